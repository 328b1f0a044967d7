// The headless run: the frames the options ask for, with no window, then
// the end-of-run saves. It returns the exit code.
#pragma once
#include "options.h"

int cyc_headless_run(const cyc_runner_options& options);
