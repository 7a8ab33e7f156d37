// SPDX-License-Identifier: MIT
#include "DeviceCatalog.h"

#include <array>
#include <charconv>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace PoolbridgeSim {
namespace {

struct SizeUnit {
    std::string_view suffix;
    std::uint64_t factor;
};

constexpr std::array<SizeUnit, 10> SizeUnits{{
    {"", 1},
    {"B", 1},
    {"K", std::uint64_t{1} << 10},
    {"KiB", std::uint64_t{1} << 10},
    {"M", std::uint64_t{1} << 20},
    {"MiB", std::uint64_t{1} << 20},
    {"G", std::uint64_t{1} << 30},
    {"GiB", std::uint64_t{1} << 30},
    {"T", std::uint64_t{1} << 40},
    {"TiB", std::uint64_t{1} << 40},
}};

std::uint64_t UnitFactor(std::string_view suffix) {
    for (const SizeUnit& unit : SizeUnits) {
        if (unit.suffix == suffix) {
            return unit.factor;
        }
    }
    throw std::invalid_argument("unknown size unit \"" + std::string(suffix) + "\"");
}

constexpr std::string_view SignatureOption = "signature=";

// The text of "signature=TEXT"; throws for anything else or an empty text.
std::string SignatureFrom(std::string_view option) {
    if (!option.starts_with(SignatureOption) || option.size() == SignatureOption.size()) {
        throw std::invalid_argument("expected signature=TEXT, got \"" + std::string(option) + "\"");
    }
    return std::string(option.substr(SignatureOption.size()));
}

}  // namespace

void DeviceCatalog::SetSignature(std::string path, std::string signature) {
    signatures_.insert_or_assign(std::move(path), std::move(signature));
}

const std::string* DeviceCatalog::SignatureOf(const std::string& path) const {
    const auto found = signatures_.find(path);
    return found == signatures_.end() ? nullptr : &found->second;
}

void DeviceCatalog::SetFailure(std::string path, BlockDevState state) {
    failures_.insert_or_assign(std::move(path), state);
}

std::optional<BlockDevState> DeviceCatalog::FailureOf(const std::string& path) const {
    const auto found = failures_.find(path);
    if (found == failures_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void DeviceCatalog::SetSize(std::string path, std::uint64_t bytes) {
    sizes_.insert_or_assign(std::move(path), bytes);
}

std::uint64_t DeviceCatalog::SizeOf(const std::string& path) const {
    const auto found = sizes_.find(path);
    return found == sizes_.end() ? DefaultSizeBytes : found->second;
}

std::uint64_t ParseSizeText(std::string_view text) {
    std::uint64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end == text.data()) {
        throw std::invalid_argument("invalid size \"" + std::string(text) + "\"");
    }
    const std::uint64_t factor =
        UnitFactor(text.substr(static_cast<std::size_t>(end - text.data())));
    if (count > std::numeric_limits<std::uint64_t>::max() / factor) {
        throw std::invalid_argument("size \"" + std::string(text) + "\" is too large");
    }
    return count * factor;
}

void AddDeviceAssignment(std::string_view assignment, DeviceCatalog& catalog) {
    std::string_view sized = assignment;
    std::optional<std::string> signature;
    if (const std::size_t comma = assignment.rfind(',');
        comma != std::string_view::npos && assignment.find('=', comma) != std::string_view::npos) {
        signature = SignatureFrom(assignment.substr(comma + 1));
        sized = assignment.substr(0, comma);
    }
    const std::size_t equals = sized.rfind('=');
    if (equals == std::string_view::npos || equals == 0) {
        throw std::invalid_argument("expected PATH=SIZE, got \"" + std::string(assignment) + "\"");
    }
    const std::string path(sized.substr(0, equals));
    catalog.SetSize(path, ParseSizeText(sized.substr(equals + 1)));
    if (signature) {
        catalog.SetSignature(path, std::move(*signature));
    }
}

void AddFailureAssignment(std::string_view assignment, DeviceCatalog& catalog) {
    const std::size_t equals = assignment.rfind('=');
    const std::string_view state =
        equals == std::string_view::npos ? std::string_view() : assignment.substr(equals + 1);
    if (equals == 0 || (state != "missing" && state != "bad")) {
        throw std::invalid_argument("expected PATH=missing or PATH=bad, got \"" +
                                    std::string(assignment) + "\"");
    }
    catalog.SetFailure(std::string(assignment.substr(0, equals)),
                       state == "missing" ? BlockDevState::Missing : BlockDevState::Bad);
}

void LoadDeviceList(std::istream& input, DeviceCatalog& catalog) {
    std::string line;
    for (int lineNumber = 1; std::getline(input, line); ++lineNumber) {
        std::istringstream fields(line);
        std::string path;
        std::string size;
        std::string extra;
        if (!(fields >> path) || path.front() == '#') {
            continue;
        }
        // '#' starts a comment at the end of a line too.
        const bool sized = (fields >> size) && size.front() != '#';
        const bool extended = sized && (fields >> extra) && extra.front() != '#';
        std::string ignored;
        if (!sized || (extended && (fields >> ignored) && ignored.front() != '#')) {
            throw std::invalid_argument("line " + std::to_string(lineNumber) +
                                        ": expected \"PATH SIZE\"");
        }
        try {
            catalog.SetSize(path, ParseSizeText(size));
            if (extended) {
                catalog.SetSignature(path, SignatureFrom(extra));
            }
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument("line " + std::to_string(lineNumber) + ": " + error.what());
        }
    }
}

}  // namespace PoolbridgeSim
