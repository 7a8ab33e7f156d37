// SPDX-License-Identifier: MIT
#pragma once

#include <systemd/sd-bus.h>

#include <string_view>

#include "StratisNames.h"

namespace PoolbridgeSim {

// With -v, one line on stderr per incoming method call, and one per daemon method result.
class CallLog {
  public:
    explicit CallLog(bool enabled) : enabled_(enabled) {}

    void Call(sd_bus_message* call) const;
    void Result(std::string_view member, ReturnCode code, std::string_view message) const;

  private:
    bool enabled_;
};

}  // namespace PoolbridgeSim
