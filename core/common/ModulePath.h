// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace Common {

// Absolute, normalised path of the module (shared library or executable) that holds this
// code; the executable's path when the loader named the module without a directory. Empty
// when it cannot be found.
std::string ModulePath();

// The last component of `ModulePath()`.
std::string ModuleName();

// The last component of `path`: the text after its last "/", or all of it.
std::string LastPathComponent(const std::string& path);

// `ModulePath()` for a given loader name (null or empty when the loader gave none).
std::string ModulePathFromName(const char* name);

// Appends `path` to `base`, resolving "." and ".." and dropping empty components. An absolute
// `path` replaces `base`; ".." never climbs above "/".
void AppendPathNormalized(std::string& base, const char* path);

// Notes the loader's file name for this module. Run once from the library's static
// initialisation.
void RecordModuleName();

// The name noted by `RecordModuleName`, or null before it ran.
const char* RecordedModuleName();

}  // namespace Common
