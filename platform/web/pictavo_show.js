// The module script that pages load as pictavo-show.js: it defines <pictavo-show>, and gives the
// drop page its start.
export { PictavoShow } from './element.js';
export { openDropPage } from './drop_page.js';
export { playerSource } from './player_module.js';
