// SPDX-License-Identifier: MIT
#include "poolbridge/impl/IterateDBusDict.h"

#include <memory>
#include <new>

#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallSites.h"

namespace DuravOd::Impl {

Common::Error UnexpectedDictionaryError() noexcept {
    return Common::MakeError(Common::UnexpectedReply, ClientLocation(UnexpectedDictionarySite));
}

bool HasTextKeys(DBusMessageIter dictionary) {
    // "a{" followed by the key's type code.
    std::unique_ptr<char, decltype(&dbus_free)> signature(
        dbus_message_iter_get_signature(&dictionary), &dbus_free);
    if (signature == nullptr) {
        throw std::bad_alloc();
    }
    return IsTextType(signature.get()[2]);
}

}  // namespace DuravOd::Impl
