#include "title.h"

bool ombrel_draw_title_backdrop() { return false; }
void ombrel_draw_title_screen() {}
