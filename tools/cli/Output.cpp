#include "Commands.h"
#include "JsonSchema.h"
#include "TerminalText.h"

namespace PoolbridgeCli {

void PrintDocument(CommandContext& context, const nlohmann::ordered_json& document) {
    context.out << DumpJson(document) << '\n';
}

void PrintLine(CommandContext& context, const std::string& text) {
    context.out << TerminalSafe(text) << '\n';
}

}  // namespace PoolbridgeCli
