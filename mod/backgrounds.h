// Phase 8 of the present: the replacement backgrounds drawn over the
// scaled picture, step by step in their fixed order.
#pragma once

void ombrel_replace_backgrounds(bool flight);
