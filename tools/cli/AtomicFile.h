// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace PoolbridgeCli {

// Replaces the file at `path` with `content` in one step: the content goes to a new file in
// the same directory, is flushed to the disk and renamed over `path`, so that a reader (such as
// node_exporter's textfile collector) sees the old file or the new one, never a part. The file
// is readable by everyone (0644). Throws a Failure naming the step that failed.
void ReplaceFile(const std::string& path, const std::string& content);

}  // namespace PoolbridgeCli
