// SPDX-License-Identifier: MIT
#pragma once

// The sets of methods that the daemon's interfaces carry; interfaces of several revisions share
// a set. MethodTables gives each set's vtable entries.
namespace PoolbridgeSim {

enum class MethodSet {
    Manager1,
    Pool1,
    Filesystem1,
    BlockDev1,
    // 2.x: CreatePool without encryption (base), with a key (r1-r3), with Clevis too (r4).
    Manager2Base,
    Manager2Keyed,
    Manager2Clevis,
    // 2.x pool: AddCacheDevs creates a cache (base), or InitCache does (r1 and later).
    Pool2Base,
    Pool2Revised,
    // 3.x: CreatePool with redundancy (r0-r4), without (r5-r7), with token slots (r8).
    Manager3Redundancy,
    Manager3Plain,
    Manager3Tokens,
    // 3.x pool: CreateFilesystems with a size (r0-r5), and a size limit too (r6-r8).
    Pool3Sized,
    Pool3Limited,
    FilesystemNewer,
    BlockDevNewer,
    FetchProperties,
    SimulatorControl,
    None,
};

// The interface of the simulator's own controls, on the manager object of every generation.
inline constexpr const char SimulatorControlInterface[] = "org.poolbridge.Simulator";

}  // namespace PoolbridgeSim
