// SPDX-License-Identifier: MIT
#include "poolbridge/impl/DetailValues.h"

#include <limits>

namespace DuravOd::Impl {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Exactly `count` digits at `at`, which moves past them.
std::optional<int> Digits(std::string_view text, std::size_t& at, std::size_t count) {
    if (text.size() < at + count) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[at + i];
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    at += count;
    return value;
}

bool Expect(std::string_view text, std::size_t& at, char wanted) {
    if (at < text.size() && text[at] == wanted) {
        ++at;
        return true;
    }
    return false;
}

// The offset at the end of an RFC 3339 time: "Z" or "+HH:MM" / "-HH:MM", in seconds east.
std::optional<int> UtcOffset(std::string_view text, std::size_t at) {
    if (at + 1 == text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        return 0;
    }
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) {
        return std::nullopt;
    }
    int sign = text[at] == '-' ? -1 : 1;
    ++at;
    auto hours = Digits(text, at, 2);
    if (!hours || !Expect(text, at, ':')) {
        return std::nullopt;
    }
    auto minutes = Digits(text, at, 2);
    if (!minutes || at != text.size() || *hours > 23 || *minutes > 59) {
        return std::nullopt;
    }
    return sign * (*hours * 3600 + *minutes * 60);
}

}  // namespace

std::optional<uint64_t> SizeInBytes(std::string_view text, uint64_t unit) {
    if (text.empty() || unit == 0) {
        return std::nullopt;
    }
    constexpr uint64_t Max = std::numeric_limits<uint64_t>::max();
    uint64_t count = 0;
    for (char c : text) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        auto digit = static_cast<uint64_t>(c - '0');
        if (count > (Max - digit) / 10) {
            return std::nullopt;
        }
        count = count * 10 + digit;
    }
    if (count > Max / unit) {
        return std::nullopt;
    }
    return count * unit;
}

std::optional<std::chrono::sys_seconds> Rfc3339Time(std::string_view text) {
    using namespace std::chrono;
    std::size_t at = 0;
    auto y = Digits(text, at, 4);
    if (!y || !Expect(text, at, '-')) {
        return std::nullopt;
    }
    auto m = Digits(text, at, 2);
    if (!m || !Expect(text, at, '-')) {
        return std::nullopt;
    }
    auto d = Digits(text, at, 2);
    if (!d || !(Expect(text, at, 'T') || Expect(text, at, 't') || Expect(text, at, ' '))) {
        return std::nullopt;
    }
    auto hh = Digits(text, at, 2);
    if (!hh || !Expect(text, at, ':')) {
        return std::nullopt;
    }
    auto mm = Digits(text, at, 2);
    if (!mm || !Expect(text, at, ':')) {
        return std::nullopt;
    }
    auto ss = Digits(text, at, 2);
    if (!ss) {
        return std::nullopt;
    }
    if (Expect(text, at, '.')) {
        std::size_t fraction = at;
        while (at < text.size() && IsDigit(text[at])) {
            ++at;
        }
        if (at == fraction) {
            return std::nullopt;
        }
    }
    auto offset = UtcOffset(text, at);
    // A leap second (":60") is read as the second after it, as system_clock has none.
    if (!offset || *hh > 23 || *mm > 59 || *ss > 60) {
        return std::nullopt;
    }
    year_month_day date{year{*y}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    return sys_seconds{sys_days{date}} + hours{*hh} + minutes{*mm} + seconds{*ss} -
           seconds{*offset};
}

}  // namespace DuravOd::Impl
