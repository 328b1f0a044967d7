// The control port's reach into the disk action controller and the disk
// HLE: the "disk" and "hle" commands and the HLE label of "state" go
// through these three calls and nothing else. This build has neither the
// controller nor the HLE, so the operations answer "unbuilt" and the label
// is empty; once they exist, these bodies call them (cyc_disk_press,
// cyc_disk_select, cyc_disk_eject, cyc_disk_insert, cyc_fds_hle_set_toggle,
// cyc_fds_hle_label) and the unbuilt answers go.
#pragma once
#include <cstdint>

enum class host_disk_op { press, choose, eject, insert };
enum class host_disk_result { done, refused, unbuilt };

// One drive action at SDL's millisecond tick and the host's frame; the side
// is used by choose and insert (0 or more).
host_disk_result host_tcp_disk_op(host_disk_op op, int32_t side, uint64_t ms, long frame);
// Sets an HLE axis at run time (0 auto-swap, 1 fast-load; value 1 on, 0 off,
// -1 the program's default) and gives the new status label; null when this
// build has no disk HLE.
const char* host_tcp_hle_toggle(int axis, int value);
// The HLE status label; "" without the HLE.
const char* host_tcp_hle_label();
