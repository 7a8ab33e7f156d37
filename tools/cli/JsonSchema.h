#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "Failure.h"
#include "common/Error.h"
#include "common/Guid.h"
#include "poolbridge/StratisConfig.h"

// The documents that --json prints, one per command; docs/cli.md describes each. Fields may be
// added in later versions; existing fields keep their names, types and meaning.
namespace PoolbridgeCli {

nlohmann::json VersionDocument(const std::string& version);

nlohmann::json PoolJson(const DuravOd::StratisPool& pool);
nlohmann::json FilesystemJson(const DuravOd::StratisPool& pool,
                              const DuravOd::StratisVolume& filesystem);
nlohmann::json BlockdevJson(const DuravOd::StratisPool& pool,
                            const DuravOd::StratisBlockDev& blockdev);

// {"pool": {...}} or {"filesystem": {...}} for a pool or filesystem that a command changed.
nlohmann::json PoolChangeDocument(const std::string& name, const std::string& objectPath,
                                  const std::vector<std::string>& devices, const char* change);
nlohmann::json FilesystemChangeDocument(const std::string& pool, const std::string& name,
                                        const std::string& objectPath, const char* change);

nlohmann::json UuidDocument(const std::string& text, const Common::Guid& guid);

nlohmann::json ErrorChainJson(const Common::Error& error);
nlohmann::json FailureDocument(const Failure& failure);

// Two-space indented text; bytes that are not UTF-8 become U+FFFD instead of failing.
std::string DumpJson(const nlohmann::json& document);

}  // namespace PoolbridgeCli
