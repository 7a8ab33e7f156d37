// SPDX-License-Identifier: MIT
// What the library does when the loader maps it: note the loader's name for it, so that
// diagnostics can name the module even after the current directory changed.
#include "common/ModulePath.h"

namespace {

struct ModuleNameRecorder {
    ModuleNameRecorder() { Common::RecordModuleName(); }
};

const ModuleNameRecorder RecordedAtLoad;

}  // namespace
