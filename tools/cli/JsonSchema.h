// SPDX-License-Identifier: MIT
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "Failure.h"
#include "Listing.h"
#include "common/Error.h"
#include "common/Guid.h"

// The documents that --json prints, one per command; docs/cli.md describes each. Fields may be
// added in later versions; existing fields keep their names, types and meaning.
namespace PoolbridgeCli {

nlohmann::ordered_json VersionDocument(const std::string& version);
// --version: the client's version, and the daemon's or null.
nlohmann::ordered_json ClientVersionDocument(const std::string& clientVersion,
                                             const std::optional<std::string>& daemonVersion);

nlohmann::ordered_json PoolJson(const Pool& pool);
nlohmann::ordered_json FilesystemJson(const Pool& pool, const Filesystem& filesystem);
nlohmann::ordered_json BlockdevJson(const Pool& pool, const Blockdev& blockdev);

// {"pool": {...}} or {"filesystem": {...}} for a pool or filesystem that a command changed.
nlohmann::ordered_json PoolChangeDocument(const std::string& name, const std::string& objectPath,
                                          const std::vector<std::string>& devices,
                                          const char* change);
nlohmann::ordered_json FilesystemChangeDocument(const std::string& pool, const std::string& name,
                                                const std::string& objectPath, const char* change);

nlohmann::ordered_json UuidDocument(const std::string& text, const Common::Guid& guid);

nlohmann::ordered_json ErrorChainJson(const Common::Error& error);
nlohmann::ordered_json FailureDocument(const Failure& failure);

// Two-space indented text; bytes that are not UTF-8 become U+FFFD instead of failing.
std::string DumpJson(const nlohmann::ordered_json& document);

}  // namespace PoolbridgeCli
