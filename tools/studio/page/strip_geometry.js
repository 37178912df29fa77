// Where on the strip of cards a drop lands: the gap between two cards (0 before the first, n after
// the last) nearest to the pointer, from the cards' left and right edges in the page.
export function gapAt(cards, x) {
  for (let i = 0; i < cards.length; i++) {
    const { left, right } = cards[i];
    if (x < (left + right) / 2) return i;
  }
  return cards.length;
}
