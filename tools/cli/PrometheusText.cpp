// SPDX-License-Identifier: MIT
#include "PrometheusText.h"

#include <fmt/format.h>

#include "SizeFormat.h"
#include "StateNames.h"
#include "TerminalText.h"

namespace PoolbridgeCli {
namespace {

using Labels = std::vector<std::pair<const char*, std::string>>;

constexpr uint16_t PoolStates[] = {1, 2, 3, 4, 5, 6};
constexpr uint16_t BlockdevStates[] = {0, 1, 2, 3, 4};

// Writes metric families one after another; each family's samples follow its HELP and TYPE.
class Exposition {
  public:
    void Family(const char* name, const char* help) {
        text_ += fmt::format("# HELP {} {}\n# TYPE {} gauge\n", name, help, name);
        name_ = name;
    }

    void Sample(const Labels& labels, double value) {
        text_ += name_;
        if (!labels.empty()) {
            text_ += '{';
            for (size_t i = 0; i < labels.size(); ++i) {
                text_ += fmt::format("{}{}=\"{}\"", i == 0 ? "" : ",", labels[i].first,
                                     EscapedLabelValue(labels[i].second));
            }
            text_ += '}';
        }
        text_ += fmt::format(" {}\n", value);
    }

    std::string Text() const { return text_; }

  private:
    std::string text_;
    std::string name_;
};

Labels PoolLabels(const Pool& pool) {
    return {{"pool", pool.Name}, {"uuid", pool.Uuid}};
}

Labels BlockdevLabels(const Pool& pool, const Blockdev& blockdev) {
    return {{"pool", pool.Name}, {"device", blockdev.Devnode}, {"uuid", blockdev.Uuid}};
}

Labels With(Labels labels, const char* name, std::string value) {
    labels.emplace_back(name, std::move(value));
    return labels;
}

// Placeholder pools have no object of their own, so no pool samples; their members are still
// shown under the pool's empty name.
void PoolFamilies(Exposition& out, std::vector<const Pool*> pools) {
    std::erase_if(pools, [](const Pool* pool) { return pool->ObjectPath.empty(); });
    out.Family("stratis_pool_size_bytes", "Total physical size of the pool's data devices.");
    for (const Pool* pool : pools) {
        if (pool->TotalPhysicalSizeBytes) {
            out.Sample(PoolLabels(*pool), static_cast<double>(*pool->TotalPhysicalSizeBytes));
        }
    }
    out.Family("stratis_pool_used_bytes", "Physical space of the pool in use.");
    for (const Pool* pool : pools) {
        if (pool->TotalPhysicalUsedBytes) {
            out.Sample(PoolLabels(*pool), static_cast<double>(*pool->TotalPhysicalUsedBytes));
        }
    }
    out.Family("stratis_pool_free_bytes", "Physical space of the pool not in use.");
    for (const Pool* pool : pools) {
        if (std::optional<uint64_t> free =
                FreeBytes(pool->TotalPhysicalSizeBytes, pool->TotalPhysicalUsedBytes)) {
            out.Sample(PoolLabels(*pool), static_cast<double>(*free));
        }
    }
    out.Family("stratis_pool_state",
               "1 for the pool's state, 0 for the others (daemons that report states).");
    for (const Pool* pool : pools) {
        if (pool->State) {
            for (uint16_t state : PoolStates) {
                out.Sample(With(PoolLabels(*pool), "state", PoolStateName(state)),
                           *pool->State == state ? 1 : 0);
            }
        }
    }
    out.Family("stratis_pool_healthy",
               "1 when the pool runs with good extend and space states, else 0.");
    for (const Pool* pool : pools) {
        out.Sample(PoolLabels(*pool), PoolIsHealthy(*pool) ? 1 : 0);
    }
}

void FilesystemFamilies(Exposition& out, const std::vector<FilesystemEntry>& entries) {
    out.Family("stratis_filesystem_used_bytes", "Space the filesystem uses in its pool.");
    for (const FilesystemEntry& entry : entries) {
        if (entry.filesystem->UsedBytes) {
            out.Sample({{"pool", entry.pool->Name},
                        {"filesystem", entry.filesystem->Name},
                        {"uuid", entry.filesystem->Uuid}},
                       static_cast<double>(*entry.filesystem->UsedBytes));
        }
    }
}

void BlockdevFamilies(Exposition& out, const std::vector<BlockdevEntry>& entries) {
    out.Family("stratis_blockdev_size_bytes", "Total physical size of the block device.");
    for (const BlockdevEntry& entry : entries) {
        if (entry.blockdev->TotalPhysicalSizeBytes) {
            out.Sample(BlockdevLabels(*entry.pool, *entry.blockdev),
                       static_cast<double>(*entry.blockdev->TotalPhysicalSizeBytes));
        }
    }
    out.Family("stratis_blockdev_tier", "The block device's tier: 0 data, 1 cache.");
    for (const BlockdevEntry& entry : entries) {
        out.Sample(With(BlockdevLabels(*entry.pool, *entry.blockdev), "tier",
                        TierName(entry.blockdev->Tier)),
                   entry.blockdev->Tier);
    }
    out.Family("stratis_blockdev_state",
               "1 for the block device's state, 0 for the others (daemons that report states).");
    for (const BlockdevEntry& entry : entries) {
        if (entry.blockdev->State) {
            for (uint16_t state : BlockdevStates) {
                out.Sample(With(BlockdevLabels(*entry.pool, *entry.blockdev), "state",
                                BlockdevStateName(state)),
                           *entry.blockdev->State == state ? 1 : 0);
            }
        }
    }
}

}  // namespace

std::string EscapedLabelValue(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size();) {
        size_t length = Utf8Length(std::string_view(value).substr(i));
        if (length == 0) {
            out += "\xef\xbf\xbd";
            ++i;
            continue;
        }
        char c = value[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out.append(value, i, length);
        }
        i += length;
    }
    return out;
}

std::string PrometheusText(const MetricsSnapshot& snapshot) {
    Exposition out;
    out.Family("poolbridge_up", "1 when the configuration query succeeded, 0 when it failed.");
    out.Sample({}, snapshot.up ? 1 : 0);
    out.Family("poolbridge_query_duration_seconds", "How long the configuration query took.");
    out.Sample({}, snapshot.durationSeconds);
    if (!snapshot.up) {
        return out.Text();
    }
    out.Family("poolbridge_daemon_info", "The Stratis daemon's version and the API it speaks.");
    out.Sample({{"version", snapshot.daemonVersion}, {"api", snapshot.api}}, 1);
    std::vector<const Pool*> pools = PoolsInOrder(snapshot.pools);
    PoolFamilies(out, pools);
    FilesystemFamilies(out, FilesystemsInOrder(pools));
    BlockdevFamilies(out, BlockdevsInOrder(pools));
    return out.Text();
}

}  // namespace PoolbridgeCli
