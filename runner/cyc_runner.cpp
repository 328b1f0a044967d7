// cyc_runner: the runtime with a descriptor that names no game. It runs any
// supported cartridge and every diagnostic output, registers no plugins and
// has no game mod.
#include "cyc/app/main.h"

int main(int argc, char** argv) { return cyc_runner_main(argc, argv); }
