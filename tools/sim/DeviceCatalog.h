#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <unordered_map>

// The simulated block devices: every path names a device, 1 GiB unless a size was given for it.
namespace PoolbridgeSim {

inline constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kSectorBytes = 512;
// The daemon refuses a device smaller than this.
inline constexpr std::uint64_t kMinimumDeviceBytes = kGiB;

class DeviceCatalog {
  public:
    static constexpr std::uint64_t kDefaultSizeBytes = kGiB;

    void SetSize(std::string path, std::uint64_t bytes);
    std::uint64_t SizeOf(std::string const& path) const;

  private:
    std::unordered_map<std::string, std::uint64_t> sizes_;
};

// A size in bytes: decimal digits with an optional binary unit, "B", "K", "KiB", "M", "MiB",
// "G", "GiB", "T" or "TiB". Throws std::invalid_argument for anything else or on overflow.
std::uint64_t ParseSizeText(std::string_view text);

// "PATH=SIZE", as given on the command line. Throws std::invalid_argument.
void AddDeviceAssignment(std::string_view assignment, DeviceCatalog& catalog);

// Lines "PATH SIZE"; blank lines and lines starting with '#' are skipped. Throws
// std::invalid_argument naming the line of the first malformed entry.
void LoadDeviceList(std::istream& input, DeviceCatalog& catalog);

}  // namespace PoolbridgeSim
