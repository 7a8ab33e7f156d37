// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <array>

#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/DBusOwners.h"

namespace DuravOd::Impl {

// The messages of the calls whose arguments never change, each built once and sent as copies,
// so that libdbus validates and appends their names and arguments only once. A call site
// belongs to one daemon generation, so it names its message. Held by one client, which is used
// from one thread at a time.
class CallTemplates {
  public:
    // The message kept for `call`, or null when none is.
    [[nodiscard]] DBusMessage* Find(const CallSite& call) const noexcept;

    // Keeps `message`, never sent, for `call` and returns it.
    DBusMessage* Keep(const CallSite& call, MessagePtr message) noexcept;

  private:
    struct Kept {
        const CallSite* call = nullptr;
        MessagePtr message;
    };
    // Two calls for each of the three daemon generations.
    std::array<Kept, 6> kept_;
};

}  // namespace DuravOd::Impl
