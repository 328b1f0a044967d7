// The enhanced title screen: the title artwork over the whole canvas with
// the menu, the legal and credit lines and the cursor redrawn (the last
// step of every present), and the title backdrop behind the screen whose
// background shows a text band (a step of the replacement backgrounds).
// Both test the snapshot of the current call and redraw the whole canvas
// when their screen is recognised.
#pragma once

// True when the backdrop was drawn in this call.
bool ombrel_draw_title_backdrop();
void ombrel_draw_title_screen();
