#include "poolbridge/impl/IterateDBusDict.h"

#include "common/ErrorRecords.h"
#include "poolbridge/impl/ClientLocation.h"

namespace DuravOd::Impl {

Common::Error UnexpectedDictionaryError() noexcept {
    return Common::MakeError(Common::UnexpectedReply, ClientLocation("IterateDBusDict", 140));
}

}  // namespace DuravOd::Impl
