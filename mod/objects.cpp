#include "recognition.h"

#include "sprite_lists.h"

void ombrel_find_objects(bool) {
#define OMBREL_RESET_COUNT(type, list, count, capacity) count = 0;
    OMBREL_OBJECT_LISTS(OMBREL_RESET_COUNT)
#undef OMBREL_RESET_COUNT
    ombrel_late_guardian_count = 0;
}
