// SPDX-License-Identifier: MIT
#include "poolbridge/impl/CallTemplates.h"

#include <utility>

namespace DuravOd::Impl {

DBusMessage* CallTemplates::Find(const CallSite& call) const noexcept {
    for (const Kept& kept : kept_) {
        if (kept.call == &call) {
            return kept.message.get();
        }
    }
    return nullptr;
}

DBusMessage* CallTemplates::Keep(const CallSite& call, MessagePtr message) noexcept {
    // A new call takes the first free place; with none free, the first place's.
    Kept* place = &kept_.front();
    for (Kept& kept : kept_) {
        if (kept.call == &call || kept.call == nullptr) {
            place = &kept;
            break;
        }
    }
    place->call = &call;
    place->message = std::move(message);
    return place->message.get();
}

}  // namespace DuravOd::Impl
