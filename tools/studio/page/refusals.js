// The server's refusals of a state ({slide, field, message} each) sorted to where the page shows
// them: beside an inspector field of the selected slide, on a slide's card, or for the show.

// The inspector shows these fields; a refusal of another key of a slide (its picture, kept
// bytes) stands at the top of the inspector.
export const kInspectorFields = ['name', 'description', 'in', 'out', 'duration', 'direct', 'options', 'fit',
                                 'gravity', 'dither', 'keep_indices', 'palette', 'form'];

export function sortRefusals(errors, selected) {
  const fields = new Map();  // field of the selected slide -> message
  const slides = new Map();  // slide index -> messages
  const show = [];           // messages about the show as a whole
  const slideTop = [];       // messages about the selected slide that no field shows
  for (const e of errors) {
    if (e.slide === null || e.slide === undefined) {
      show.push(e.message);
      continue;
    }
    if (!slides.has(e.slide)) slides.set(e.slide, []);
    slides.get(e.slide).push(e.message);
    if (e.slide !== selected) continue;
    if (kInspectorFields.includes(e.field) && !fields.has(e.field)) fields.set(e.field, e.message);
    else slideTop.push(e.message);
  }
  return { fields, slides, show, slideTop };
}
