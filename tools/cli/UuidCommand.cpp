// SPDX-License-Identifier: MIT
#include "Commands.h"
#include "Failure.h"
#include "GuidFormat.h"
#include "JsonSchema.h"
#include "poolbridge/StratisClient.h"

namespace PoolbridgeCli {

// The library turns any unreadable text into the zero GUID, which is also the GUID of 32
// zeros; checking the text first keeps a typo from printing a plausible identifier.
void RunUuid(CommandContext& context, const std::string& text) {
    if (!IsStratisUuidText(text)) {
        throw Failure(FailureKind::InvalidUuid,
                      "\"" + text + "\" is not a Stratis UUID (32 hexadecimal digits, no dashes)");
    }
    Common::Guid guid = DuravOd::ConvertStratisUuid(text);
    if (context.json) {
        PrintDocument(context, UuidDocument(text, guid));
    } else {
        PrintLine(context, FormatGuid(guid));
    }
}

}  // namespace PoolbridgeCli
