// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "support/ChildProcess.h"

namespace TestSupport {

// A dbus-daemon of our own, started from data/test-bus.conf on a socket in a fresh temporary
// directory. Constructing it points DBUS_SYSTEM_BUS_ADDRESS (and the session address) at that
// socket before anything is started, so code under test can never reach the machine's buses.
// libdbus reads the system bus address once per process, so the address stays the same for
// the life of the object: Kill() and Restart() reuse it.
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Starts the daemon and waits until it has printed its address. Throws std::runtime_error.
    void Start();
    // SIGTERM, wait for the exit; the socket is gone afterwards.
    void Stop();
    // SIGKILL, wait, remove the socket: the address now names a socket that does not exist.
    void Kill();
    // Stops the daemon if it runs and starts a new one at the same address.
    void Restart();

    bool Running() const { return daemon_ != nullptr; }
    pid_t Pid() const { return daemon_ != nullptr ? daemon_->Pid() : -1; }
    // "unix:path=<dir>/bus", as handed to libdbus.
    const std::string& Address() const { return address_; }
    const std::string& SocketPath() const { return socketPath_; }

  private:
    void Terminate(int signal);

    std::string directory_;
    std::string socketPath_;
    std::string address_;
    std::unique_ptr<ChildProcess> daemon_;
};

}  // namespace TestSupport
