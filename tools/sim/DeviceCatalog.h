// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "SimRecords.h"

// The simulated block devices: every path names a device, 1 GiB unless a size was given for it.
// A device may carry a foreign signature (a filesystem, for example), which the daemon refuses
// like a device in use, and may be set to fail (Missing or Bad) once it is in a pool.
namespace PoolbridgeSim {

inline constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
inline constexpr std::uint64_t SectorBytes = 512;
// The daemon refuses a device smaller than this.
inline constexpr std::uint64_t MinimumDeviceBytes = GiB;

class DeviceCatalog {
  public:
    static constexpr std::uint64_t DefaultSizeBytes = GiB;

    void SetSize(std::string path, std::uint64_t bytes);
    std::uint64_t SizeOf(const std::string& path) const;

    void SetSignature(std::string path, std::string signature);
    // The signature on the device, such as "xfs"; null when it carries none.
    const std::string* SignatureOf(const std::string& path) const;

    void SetFailure(std::string path, BlockDevState state);
    // The state the device is in once it joins a pool; nothing when it works.
    std::optional<BlockDevState> FailureOf(const std::string& path) const;

  private:
    std::unordered_map<std::string, std::uint64_t> sizes_;
    std::unordered_map<std::string, std::string> signatures_;
    std::unordered_map<std::string, BlockDevState> failures_;
};

// A size in bytes: decimal digits with an optional binary unit, "B", "K", "KiB", "M", "MiB",
// "G", "GiB", "T" or "TiB". Throws std::invalid_argument for anything else or on overflow.
std::uint64_t ParseSizeText(std::string_view text);

// "PATH=SIZE" or "PATH=SIZE,signature=TEXT", as given on the command line. Throws
// std::invalid_argument.
void AddDeviceAssignment(std::string_view assignment, DeviceCatalog& catalog);

// "PATH=missing" or "PATH=bad", as given to --fail-device. Throws std::invalid_argument.
void AddFailureAssignment(std::string_view assignment, DeviceCatalog& catalog);

// Lines "PATH SIZE" or "PATH SIZE signature=TEXT"; blank lines and lines starting with '#' are
// skipped. Throws std::invalid_argument naming the line of the first malformed entry.
void LoadDeviceList(std::istream& input, DeviceCatalog& catalog);

}  // namespace PoolbridgeSim
