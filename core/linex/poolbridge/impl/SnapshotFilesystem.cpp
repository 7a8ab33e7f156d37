#include "common/ErrorRecords.h"
#include "poolbridge/impl/ExtensionCallFrame.h"
#include "poolbridge/impl/ExtensionOperations.h"

namespace DuravOd::Impl {
namespace {

constexpr uint16_t AlreadyExistsReturnCode = 2;

// 2.x and 3.x answer a snapshot name in use with "nothing to do" and no snapshot; the host
// gets the refusal 1.x gives, ALREADY_EXISTS with the name, so that it never takes an older
// filesystem of that name for the copy it asked for.
Common::Error NameInUse(std::string const& snapshotName) {
    return RequestFailed(CallLocation(SnapshotCall, &CallSite::refusedLine),
                         Common::MakeRetCodeRecord(ClientLocation(SnapshotNameInUseSite),
                                                   AlreadyExistsReturnCode, snapshotName));
}

}  // namespace

Common::Error SnapshotFilesystem(const ClientChannel& channel, std::string const& poolPath,
                                 std::string const& originPath, std::string const& snapshotName,
                                 std::string& snapshotPath) {
    if (Common::Error invalid = ValidateObjectPath(
            CallLocation(SnapshotCall, &CallSite::invalidPoolPathLine), poolPath);
        invalid.Failed()) {
        return invalid;
    }
    if (Common::Error invalid = ValidateObjectPath(
            CallLocation(SnapshotCall, &CallSite::invalidFilesystemPathLine), originPath);
        invalid.Failed()) {
        return invalid;
    }
    std::string path;
    bool created = true;
    Common::Error result = CallForResult(
        channel, SnapshotCall, poolPath.c_str(), ResultsLeadWithChanged,
        [&](MessageWriter& writer) {
            writer.ObjectPath(originPath);
            writer.String(snapshotName, "The snapshot name");
        },
        [&](DBusMessageIter value, bool changed) {
            created = changed;
            return ReadObjectPath(value, path);
        });
    if (result.Failed()) {
        return result;
    }
    if (!created) {
        return NameInUse(snapshotName);
    }
    snapshotPath = path;
    return result;
}

}  // namespace DuravOd::Impl
