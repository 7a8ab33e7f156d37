#include "poolbridge/StratisClient.h"

namespace DuravOd {

Common::Guid ConvertStratisUuid(const std::string& uuid) {
    (void)uuid;
    return Common::Guid{};
}

}  // namespace DuravOd
