// SPDX-License-Identifier: MIT
#include "common/ModulePath.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace Common {
namespace {

constexpr size_t PathBufferSize = 4096;

const char* recordedModuleName = nullptr;

// The loader's file name for the module that contains this function, or "" when unknown.
const char* LoaderNameOfThisModule() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LoaderNameOfThisModule), &info) == 0 ||
        info.dli_fname == nullptr) {
        return "";
    }
    return info.dli_fname;
}

std::string ExecutablePath() {
    char target[PathBufferSize];
    const ssize_t length = readlink("/proc/self/exe", target, sizeof(target));
    if (length <= 0) {
        return std::string();
    }
    return std::string(target, static_cast<size_t>(length));
}

void AppendComponent(std::string& base, const char* component, size_t length) {
    if (length == 1 && component[0] == '.') {
        return;
    }
    if (length == 2 && component[0] == '.' && component[1] == '.') {
        const size_t slash = base.rfind('/');
        base.resize(slash == std::string::npos || slash == 0 ? std::min<size_t>(base.size(), 1)
                                                             : slash);
        return;
    }
    if (base.size() > 1) {
        base += '/';
    }
    base.append(component, length);
}

}  // namespace

void AppendPathNormalized(std::string& base, const char* path) {
    if (path == nullptr) {
        return;
    }
    if (*path == '/') {
        base = "/";
        ++path;
    }
    while (*path != '\0') {
        const size_t length = std::strcspn(path, "/");
        if (length > 0) {
            AppendComponent(base, path, length);
        }
        path += length;
        if (*path == '/') {
            ++path;
        }
    }
}

std::string ModulePathFromName(const char* name) {
    if (name == nullptr || std::strchr(name, '/') == nullptr) {
        return ExecutablePath();
    }
    std::string base;
    if (name[0] != '/') {
        char directory[PathBufferSize];
        if (getcwd(directory, sizeof(directory)) == nullptr) {
            return std::string();
        }
        base = directory;
    }
    AppendPathNormalized(base, name);
    return base;
}

std::string ModulePath() {
    const char* name = recordedModuleName;
    return ModulePathFromName(name != nullptr ? name : LoaderNameOfThisModule());
}

std::string LastPathComponent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ModuleName() {
    return LastPathComponent(ModulePath());
}

void RecordModuleName() {
    recordedModuleName = LoaderNameOfThisModule();
}

const char* RecordedModuleName() {
    return recordedModuleName;
}

}  // namespace Common
