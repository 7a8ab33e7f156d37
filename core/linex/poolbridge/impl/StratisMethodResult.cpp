// SPDX-License-Identifier: MIT
#include "poolbridge/impl/StratisMethodResult.h"

#include <cstdint>
#include <string>

#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/ReplyReaders.h"

namespace DuravOd::Impl {

Common::Error CheckStratisMethodResult(DBusMessageIter iterator) {
    uint16_t returnCode = 0;
    if (Common::Error result = ExtractFromDBusValue<DBUS_TYPE_UINT16>(returnCode, iterator);
        result.Failed()) {
        return result;
    }
    if (returnCode == 0) {
        return Common::SuccessError;
    }
    dbus_message_iter_next(&iterator);
    const char* text = nullptr;
    if (Common::Error result = ExtractFromDBusValue<DBUS_TYPE_STRING>(text, iterator);
        result.Failed()) {
        return result;
    }
    std::string message = text;
    return Common::MakeRetCodeRecord(ClientLocation(ReturnCodeSite), returnCode, message);
}

Common::Error RequestFailed(const Common::ErrorLocation& location, const Common::Error& cause) {
    Common::Error wrapper = Common::MakeError(Common::StratisRequestFailed, location);
    Common::SetCause(wrapper, cause);
    return wrapper;
}

Common::Error CheckResultAfterFirstValue(DBusMessageIter reply,
                                         const Common::ErrorLocation& refused) {
    dbus_message_iter_next(&reply);
    if (Common::Error check = CheckStratisMethodResult(reply); check.Failed()) {
        return RequestFailed(refused, check);
    }
    return Common::SuccessError;
}

}  // namespace DuravOd::Impl
