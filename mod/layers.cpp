#include "layers.h"

// Nothing is drawn yet: the claimed sprites show as the background that
// replaced them.
void ombrel_draw_layers() {}
