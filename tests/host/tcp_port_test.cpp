// The port a window run asks for: --tcp first, then ZANDREL_CYC_TCP, then
// debug.ini beside the program; a negative choice keeps the server off.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/exe_dir.h"
#include "host/host.h"
#include "host/tcp_commands.h"

namespace {

struct port_case {
    int option;           // --tcp, 0 = not given
    const char* env;      // ZANDREL_CYC_TCP, null = unset
    bool debug_ini;       // a debug.ini beside the program
    int wanted;
};

TEST(TcpPort, OptionThenEnvironmentThenDebugIni) {
    const port_case cases[] = {
        {0, nullptr, false, 0},   {0, nullptr, true, HOST_TCP_DEBUG_PORT},
        {5000, "6000", true, 5000}, {0, "6000", true, 6000},
        {0, "", true, HOST_TCP_DEBUG_PORT}, {0, "abc", true, HOST_TCP_DEBUG_PORT},
        {-1, nullptr, true, -1},  {0, "-3", true, -3},
        {70000, nullptr, false, 70000},
    };
    std::string debug = host_exe_dir_path("debug.ini");
    for (const port_case& c : cases) {
        host_options.tcp_port = c.option;
        if (c.env)
            setenv("ZANDREL_CYC_TCP", c.env, 1);
        else
            unsetenv("ZANDREL_CYC_TCP");
        if (c.debug_ini)
            std::ofstream(debug) << "";
        else
            std::remove(debug.c_str());
        EXPECT_EQ(c.wanted, host_tcp_wanted_port()) << c.option << " " << (c.env ? c.env : "(unset)") << " "
                                                    << c.debug_ini;
    }
    std::remove(debug.c_str());
    unsetenv("ZANDREL_CYC_TCP");
    host_options.tcp_port = 0;
}

}  // namespace
