// The headless run: the frames the options ask for, with no window, then
// the end-of-run saves and files. It returns the exit code.
//
// Every output goes through the write rule (io/atomic.h): one that cannot
// be opened stops the run before the first frame; one that fails during or
// at the end of the run is reported and makes the code 2, and never costs
// the battery saves, which are written before anything else at the end. A
// save state that cannot be written ends the run after its frame.
#pragma once
#include "options.h"

int cyc_headless_run(const cyc_runner_options& options);
