// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

// A Unix socket that accepts connections as a message bus would and then never answers: a
// stopped or hung dbus-daemon. With `Stage::Silent` it never says a word; with
// `Stage::AfterAuthentication` it completes the client's authentication (EXTERNAL, unix fd
// passing agreed) and then stays silent, so the client's Hello goes unanswered. Connections
// are held open until the object goes.
class HungBus {
  public:
    enum class Stage { Silent, AfterAuthentication };

    // Listens at `socketPath`, which must not exist. Throws std::runtime_error.
    HungBus(const std::string& socketPath, Stage stage);
    ~HungBus();
    HungBus(const HungBus&) = delete;
    HungBus& operator=(const HungBus&) = delete;

  private:
    void Run();
    void Authenticate(int peer);

    std::string socketPath_;
    Stage stage_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::vector<int> peers_;
    std::thread thread_;
};

}  // namespace TestSupport
