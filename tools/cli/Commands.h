// SPDX-License-Identifier: MIT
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
    // Whether a change that takes a while shows a spinner on standard error.
    bool progress = false;
};

// Each command prints its result to `context.out` or throws a Failure.
void RunVersion(CommandContext& context);
void RunDaemonVersion(CommandContext& context);

void RunPoolList(CommandContext& context);
void RunPoolCreate(CommandContext& context, const std::string& name,
                   const std::vector<std::string>& devices);
void RunPoolAddData(CommandContext& context, const std::string& name,
                    const std::vector<std::string>& devices);
void RunPoolAddCache(CommandContext& context, const std::string& name,
                     const std::vector<std::string>& devices);
void RunPoolRename(CommandContext& context, const std::string& name, const std::string& newName);
void RunPoolDestroy(CommandContext& context, const std::string& name);

void RunFilesystemList(CommandContext& context, const std::optional<std::string>& pool);
void RunFilesystemCreate(CommandContext& context, const std::string& pool, const std::string& name);
void RunFilesystemSnapshot(CommandContext& context, const std::string& pool,
                           const std::string& origin, const std::string& snapshot);
void RunFilesystemRename(CommandContext& context, const std::string& pool, const std::string& name,
                         const std::string& newName);
void RunFilesystemDestroy(CommandContext& context, const std::string& pool,
                          const std::vector<std::string>& names);

void RunBlockdevList(CommandContext& context, const std::optional<std::string>& pool);

void RunUuid(CommandContext& context, const std::string& text);

// The configuration as Prometheus metrics, on standard output or into `textfile`.
void RunMetrics(CommandContext& context, const std::optional<std::string>& textfile);

// Writes a JSON document, with the daemon's API name added when the session knows it, or a line
// of text made terminal-safe.
void PrintDocument(CommandContext& context, nlohmann::ordered_json document);
void PrintLine(CommandContext& context, const std::string& text);

}  // namespace PoolbridgeCli
