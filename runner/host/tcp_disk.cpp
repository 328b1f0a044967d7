/*
 * Stateless constant answers, so callers must handle the unbuilt result and null.
 */
#include "tcp_disk.h"

host_disk_result host_tcp_disk_op(host_disk_op, int32_t, uint64_t, long) { return host_disk_result::unbuilt; }

const char* host_tcp_hle_toggle(int, int) { return nullptr; }

const char* host_tcp_hle_label() { return ""; }
