// cyc_runner: the runtime with a descriptor that names no game. It runs any
// supported cartridge and every diagnostic output, registers no plugins and
// has no game mod. Without a headless option it plays in the window host.
#include "cyc/app/main.h"
#include "host/host.h"

int main(int argc, char** argv) {
    cyc_runner_set_host(&host_entry);
    return cyc_runner_main(argc, argv);
}
