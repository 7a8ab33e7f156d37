#include "common/ErrorRecords.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/Operations.h"

namespace DuravOd::Impl {

Common::Error DestroyPool(DBusConnection* connection, std::string const& poolPath) {
    return Common::MakeError(Common::DBusFailure, ClientLocation("DestroyPool", 519));
}

}  // namespace DuravOd::Impl
