#include "common/ErrorRecords.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/Operations.h"

namespace DuravOd::Impl {

Common::Error DestroyFilesystem(DBusConnection* connection, std::string const& poolPath, std::string const& filesystemPath) {
    return Common::MakeError(Common::DBusFailure, ClientLocation("DestroyFilesystem", 547));
}

}  // namespace DuravOd::Impl
