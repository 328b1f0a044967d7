#include "recognition.h"

void ombrel_find_heroes(bool) {}
