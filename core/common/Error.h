// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "common/ErrorInfo.h"
#include "common/Export.h"

namespace Common {

// The result of an operation: no record for success, otherwise a shared chain of records.
// Copying, assigning and destroying are inline reference-count operations. The virtual table
// belongs to the host support library (libhostcore), whose `Describe` is the key function.
class COMMON_EXPORT Error {
  public:
    Error() noexcept : head_(nullptr) {}
    // Takes a reference of its own on `head`.
    explicit Error(ErrorInfo* head) noexcept : head_(head) { AddRef(head_); }
    Error(const Error& other) noexcept : head_(other.head_) { AddRef(head_); }
    // The new reference is taken before the old one is released, so self-assignment is safe.
    Error& operator=(const Error& other) noexcept {  // NOLINT(bugprone-unhandled-self-assignment)
        AddRef(other.head_);
        ReleaseChain(head_);
        head_ = other.head_;
        return *this;
    }
    virtual ~Error() { ReleaseChain(head_); }

    [[nodiscard]] bool Failed() const noexcept { return head_ != nullptr && head_->code != 0; }
    [[nodiscard]] const ErrorInfo* Head() const noexcept { return head_; }

    // Renders the whole chain for people, one line per record. Defined in libhostcore.
    [[nodiscard]] virtual std::string Describe() const;

  private:
    friend void SetCause(Error& error, const Error& cause) noexcept;
    ErrorInfo* head_;
};

}  // namespace Common
