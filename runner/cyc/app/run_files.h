// The files of a run: which options read and which write, checked before
// the first frame by the write rule (io/atomic.h).
//
// Every file an option writes must be one the write rule accepts, and must
// be neither an input of the run (the image, the --input script, the disk
// BIOS and IPS import, the loaded state) nor the file of another output
// (requests of --save-state may share one file). The files a run reads
// and then replaces (battery saves, the miss log) count as outputs. An
// output that the options will never write (--trace-out without
// --trace-frame) is not checked.
#pragma once
#include "options.h"

// False after printing "OPTION PATH: REASON" on standard error.
bool cyc_run_files_check(const cyc_runner_options& o);
// For names formed during the run (numbered pictures): the input option
// that names the same file ("the image" for the image), or null.
const char* cyc_run_input_named(const cyc_runner_options& o, const char* path);
