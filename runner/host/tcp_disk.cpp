#include "tcp_disk.h"

#include "cyc/disk/controller.h"
#include "cyc/disk/hle_config.h"

host_disk_result host_tcp_disk_op(host_disk_op op, int32_t side, uint64_t ms, long frame) {
    uint32_t f = uint32_t(frame);
    bool done = false;
    switch (op) {
    case host_disk_op::press: done = cyc_disk_press(ms, f) != CYC_DISK_NONE; break;
    case host_disk_op::choose: done = cyc_disk_select(ms, f, uint32_t(side)) != CYC_DISK_NONE; break;
    case host_disk_op::eject: done = cyc_disk_eject(f); break;
    case host_disk_op::insert: done = cyc_disk_insert(f, uint32_t(side)); break;
    }
    return done ? host_disk_result::done : host_disk_result::refused;
}

const char* host_tcp_hle_toggle(int axis, int value) {
    cyc_fds_hle_set_toggle(unsigned(axis), value);
    return cyc_fds_hle_label();
}

const char* host_tcp_hle_label() { return cyc_fds_hle_label(); }
