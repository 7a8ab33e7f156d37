#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "DaemonSession.h"

namespace PoolbridgeCli {

// What every command writes to: the daemon session, the output stream and the output form.
struct CommandContext {
    DaemonSession& session;
    std::ostream& out;
    bool json = false;
};

// Each command prints its result to `context.out` or throws a Failure.
void RunVersion(CommandContext& context);
void RunDaemonVersion(CommandContext& context);

void RunPoolList(CommandContext& context);
void RunPoolCreate(CommandContext& context, const std::string& name,
                   const std::vector<std::string>& devices);
void RunPoolAddCache(CommandContext& context, const std::string& name,
                     const std::vector<std::string>& devices);
void RunPoolDestroy(CommandContext& context, const std::string& name);

void RunFilesystemList(CommandContext& context, const std::optional<std::string>& pool);
void RunFilesystemCreate(CommandContext& context, const std::string& pool, const std::string& name);
void RunFilesystemDestroy(CommandContext& context, const std::string& pool,
                          const std::string& name);

void RunBlockdevList(CommandContext& context, const std::optional<std::string>& pool);

void RunUuid(CommandContext& context, const std::string& text);

// Writes a JSON document, or a line of text made terminal-safe.
void PrintDocument(CommandContext& context, const nlohmann::ordered_json& document);
void PrintLine(CommandContext& context, const std::string& text);

}  // namespace PoolbridgeCli
