// SPDX-License-Identifier: MIT
#include "Commands.h"
#include "JsonSchema.h"
#include "TerminalText.h"

namespace PoolbridgeCli {

void PrintDocument(CommandContext& context, nlohmann::ordered_json document) {
    if (std::optional<std::string> api = context.session.KnownApi()) {
        document["api"] = *api;
    }
    context.out << DumpJson(document) << '\n';
}

void PrintLine(CommandContext& context, const std::string& text) {
    context.out << TerminalSafe(text) << '\n';
}

}  // namespace PoolbridgeCli
