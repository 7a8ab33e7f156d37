// SPDX-License-Identifier: MIT
// Process-wide defaults of every test binary, linked in whether or not a test refers to them.
#include <cstdlib>

namespace {

// Until a private bus is started (which points these at its own socket), libdbus finds no bus
// at all: a test that forgot to start one fails instead of reaching the machine's buses.
const bool BusesPointNowhere = [] {
    const char* nowhere = "unix:path=/nonexistent/poolbridge-tests-start-a-private-bus";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", nowhere, 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", nowhere, 1);
    unsetenv("DBUS_STARTER_ADDRESS");
    unsetenv("DBUS_STARTER_BUS_TYPE");
    return true;
}();

}  // namespace

// Named by the test_support target's link options so that the linker always takes this file.
extern "C" const int poolbridge_test_process_guards = 1;

// libdbus takes its global bus lock and a connection's lock in both orders: connecting takes the
// bus lock first, handling a lost bus the connection's lock first. ThreadSanitizer reports that
// cycle, inside libdbus, in every process that sees its bus go away.
extern "C" const char* __tsan_default_suppressions() {
    return "deadlock:libdbus-1.so\n";
}
