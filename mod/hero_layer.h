// The heroes' artwork and the overlays drawn with them: the recognised
// heroes from their sheets (recoloured for the second player, for golden
// poses and the special form), the special form's own sprites copied back
// where no artwork in front took the pixel, and the status digits redrawn
// with the ui-font, outlined. All through the pixel claim, so the console's
// sprite priority holds.
#pragma once

void ombrel_draw_heroes();
void ombrel_repaint_special_form();
void ombrel_draw_status_text();
