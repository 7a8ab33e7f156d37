#include "common/ErrorRecords.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/Operations.h"

namespace DuravOd::Impl {

Common::Error GetConfiguration(DBusConnection* connection, std::vector<StratisPool>& pools) {
    return Common::MakeError(Common::DBusFailure, ClientLocation("GetConfiguration", 389));
}

}  // namespace DuravOd::Impl
