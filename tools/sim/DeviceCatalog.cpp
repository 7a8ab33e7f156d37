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

constexpr std::array<SizeUnit, 10> kSizeUnits{{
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
    for (SizeUnit const& unit : kSizeUnits) {
        if (unit.suffix == suffix) {
            return unit.factor;
        }
    }
    throw std::invalid_argument("unknown size unit \"" + std::string(suffix) + "\"");
}

}  // namespace

void DeviceCatalog::SetSize(std::string path, std::uint64_t bytes) {
    sizes_.insert_or_assign(std::move(path), bytes);
}

std::uint64_t DeviceCatalog::SizeOf(std::string const& path) const {
    const auto found = sizes_.find(path);
    return found == sizes_.end() ? kDefaultSizeBytes : found->second;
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
    const std::size_t equals = assignment.rfind('=');
    if (equals == std::string_view::npos || equals == 0) {
        throw std::invalid_argument("expected PATH=SIZE, got \"" + std::string(assignment) + "\"");
    }
    catalog.SetSize(std::string(assignment.substr(0, equals)),
                    ParseSizeText(assignment.substr(equals + 1)));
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
        if (!sized || ((fields >> extra) && extra.front() != '#')) {
            throw std::invalid_argument("line " + std::to_string(lineNumber) +
                                        ": expected \"PATH SIZE\"");
        }
        try {
            catalog.SetSize(path, ParseSizeText(size));
        } catch (std::invalid_argument const& error) {
            throw std::invalid_argument("line " + std::to_string(lineNumber) + ": " + error.what());
        }
    }
}

}  // namespace PoolbridgeSim
