// The local control port as the window loop sees it: started at the run's
// set-up (from --tcp, ZANDREL_CYC_TCP or debug.ini beside the program),
// polled once per pass before the inputs are read, so that every command
// runs between two frames, and closed at the end of the run. This build has
// no control server yet: the three calls do nothing, and the holds they
// would set stay zero.
#pragma once

inline void host_tcp_start() {}
inline void host_tcp_poll() {}
inline void host_tcp_close() {}
