// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include "common/Error.h"
#include "poolbridge/impl/ApiGeneration.h"
#include "poolbridge/impl/ClientChannel.h"

namespace DuravOd::Impl {

// Which generation of the daemon one client talks to. It starts at 1.x, not yet known; an
// answer from a daemon settles it, and a daemon that has gone sends the client back to 1.x.
class DaemonGeneration {
  public:
    [[nodiscard]] const ApiGeneration& Api() const noexcept { return *api_; }
    // The bus name of the generation in use, e.g. "org.storage.stratis3".
    [[nodiscard]] const char* BusName() const noexcept { return api_->busName; }
    // True once a daemon of Api() has answered and has not been seen gone since.
    [[nodiscard]] bool Known() const noexcept { return known_; }

    void Settle(const ApiGeneration& api) noexcept {
        api_ = &api;
        known_ = true;
    }
    void Forget() noexcept {
        api_ = &Stratis1Api;
        known_ = false;
    }

  private:
    const ApiGeneration* api_ = &Stratis1Api;
    bool known_ = false;
};

// True when `result` is the bus's answer that nothing owns the name the call was sent to, so
// that the call reached no daemon and can be sent to another generation.
bool NoDaemonAnswered(const Common::Error& result) noexcept;

// The newest of 3.x and 2.x whose name has an owner on the bus; null when neither has one or
// the bus could not be asked.
const ApiGeneration* FindNewerGeneration(const ClientChannel& channel);

// The generation in use, asking the bus (1.x, then 3.x, then 2.x) when it is not known yet.
// With no generation on the bus, the error is a ServiceUnknown DBusFailure naming the three.
Common::Error IdentifyDaemon(const ClientChannel& channel, DaemonGeneration& generation,
                             const ApiGeneration*& api);

// Carries out `operation(api)` on the daemon that is there. Against 1.x the operation runs
// exactly once, as it always has. Only when its call finds no owner of the 1.x name does the
// client ask the bus for a newer generation and run it there; a remembered newer daemon that
// has gone is looked for again, 1.x first. With no daemon at all, the 1.x error is the result.
template <typename Operation>
Common::Error OnDaemon(const ClientChannel& channel, DaemonGeneration& generation,
                       Operation&& operation) {
    if (generation.Api().major != Stratis1Api.major) {
        Common::Error result = operation(generation.Api());
        if (!NoDaemonAnswered(result)) {
            return result;
        }
        generation.Forget();
    }
    Common::Error result = operation(Stratis1Api);
    if (!NoDaemonAnswered(result)) {
        generation.Settle(Stratis1Api);
        return result;
    }
    const ApiGeneration* newer = FindNewerGeneration(channel);
    if (newer == nullptr) {
        return result;
    }
    Common::Error newerResult = operation(*newer);
    if (NoDaemonAnswered(newerResult)) {
        return result;
    }
    generation.Settle(*newer);
    return newerResult;
}

}  // namespace DuravOd::Impl
