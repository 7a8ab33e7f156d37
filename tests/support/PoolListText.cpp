// SPDX-License-Identifier: MIT
#include "support/PoolListText.h"

#include <sstream>

namespace TestSupport {

std::string DescribePools(const std::vector<DuravOd::StratisPool>& pools) {
    std::ostringstream out;
    for (const DuravOd::StratisPool& pool : pools) {
        out << "pool [" << pool.ObjectPath << "] uuid=[" << pool.Uuid << "] name=[" << pool.Name
            << "] size=[" << pool.TotalPhysicalSize << "] used=[" << pool.TotalPhysicalUsed
            << "]\n";
        for (const DuravOd::StratisBlockDev& dev : pool.BlockDevs) {
            out << "  blockdev [" << dev.ObjectPath << "] uuid=[" << dev.Uuid << "] devnode=["
                << dev.Devnode << "] size=[" << dev.TotalPhysicalSize << "] tier=" << dev.Tier
                << "\n";
        }
        for (const DuravOd::StratisVolume& volume : pool.Volumes) {
            out << "  volume [" << volume.ObjectPath << "] uuid=[" << volume.Uuid << "] name=["
                << volume.Name << "] devnode=[" << volume.Devnode << "] used=[" << volume.Used
                << "]\n";
        }
    }
    return out.str();
}

}  // namespace TestSupport
