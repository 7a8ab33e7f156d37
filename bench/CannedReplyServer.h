// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>
#include <sys/types.h>

#include <string>

namespace Bench {

// A peer in a child process that owns `name` on the bus at `address` and answers every method
// call with a copy of `reply`: the benchmark's own reply served through a real bus, at sizes
// the simulator does not populate. Start it before this process starts any thread. Stopped by
// pid on destruction.
class CannedReplyServer {
  public:
    CannedReplyServer(const std::string& address, const char* name, DBusMessage* reply);
    ~CannedReplyServer();
    CannedReplyServer(const CannedReplyServer&) = delete;
    CannedReplyServer& operator=(const CannedReplyServer&) = delete;

    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

}  // namespace Bench
