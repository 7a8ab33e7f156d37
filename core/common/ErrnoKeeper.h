// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>

namespace Common {

// Restores errno at the end of its scope, so that reporting a problem does not change what
// the reporting code sees in errno afterwards.
class ErrnoKeeper {
  public:
    ErrnoKeeper() noexcept : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

  private:
    int saved_;
};

}  // namespace Common
