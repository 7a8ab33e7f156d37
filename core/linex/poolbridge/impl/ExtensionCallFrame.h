// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <string>
#include <vector>

#include "common/Error.h"
#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/ChangeResults.h"
#include "poolbridge/impl/ClientChannel.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/ExtensionCalls.h"
#include "poolbridge/impl/ReplyReaders.h"
#include "poolbridge/impl/StratisMethodResult.h"

namespace DuravOd::Impl {

// The frame of a call that changes the daemon's state: the call frame, then the daemon's
// return code (a refusal is StratisRequestFailed at the call's refused line over the daemon's
// record), then the first reply value handed to `read(value, changed)`, with `changed` from the
// leading boolean where the generation sends one. A failure of `read` is StratisRequestFailed
// at the call's result line over the reader's error. `read` writes only the caller's locals.
template <typename Append, typename Read>
Common::Error CallForResult(const ClientChannel& channel, const CallSite& site, const char* path,
                            bool leadingChanged, Append&& append, Read&& read) {
    return CallMethod(channel, site, path, append, [&](DBusMessageIter& reply) -> Common::Error {
        if (Common::Error refused =
                CheckResultAfterFirstValue(reply, CallLocation(site, &CallSite::refusedLine));
            refused.Failed()) {
            return refused;
        }
        bool changed = true;
        DBusMessageIter value;
        Common::Error result = OpenResult(reply, leadingChanged, changed, value);
        if (!result.Failed()) {
            result = read(value, changed);
        }
        if (result.Failed()) {
            return RequestFailed(CallLocation(site, &CallSite::pathUnreadLine), result);
        }
        return Common::SuccessError;
    });
}

}  // namespace DuravOd::Impl
