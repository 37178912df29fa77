// Which keys an element's show hears: the element's keys setting, the keys the page keeps for
// itself (Tab moves the focus, a modifier alone is no key press, F11 and Alt+Enter switch full
// screen) and the start of a show by a key.

const MODIFIER_CODES = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight',
                                'MetaLeft', 'MetaRight', 'CapsLock', 'NumLock', 'ScrollLock', 'OSLeft', 'OSRight']);

// The keys attribute's value: any (the default, as the player always has), escape or none.
export function keysMode(attribute) {
  return attribute === 'escape' || attribute === 'none' ? attribute : 'any';
}

export function isFullscreenKey(e) {
  return e.code === 'F11' || (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter'));
}

// Keys that are never the show's: the page and the browser need them.
function pageKey(e) {
  return e.code === 'Tab' || MODIFIER_CODES.has(e.code) || isFullscreenKey(e) || e.metaKey;
}

// Whether a key pressed while a show runs goes to the player.
export function keyReachesShow(mode, e) {
  if (pageKey(e) || mode === 'none') return false;
  return mode === 'any' || e.code === 'Escape';
}

// Whether a key pressed before the start starts the show: a plain key, unless the show takes
// no keys at all.
export function keyStartsShow(mode, e) {
  return mode !== 'none' && !pageKey(e) && !e.ctrlKey && !e.altKey;
}

// The parts of a key event the player reads: its code and the modifiers held.
export function keyRecord(e) {
  const state = (name) => !!(e.getModifierState && e.getModifierState(name));
  return { code: e.code, shiftKey: !!e.shiftKey, ctrlKey: !!e.ctrlKey, altKey: !!e.altKey,
           capsLock: state('CapsLock'), numLock: state('NumLock') };
}
