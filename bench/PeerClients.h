// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>
#include <gio/gio.h>
#include <sdbus-c++/sdbus-c++.h>

#include <memory>
#include <string>
#include <vector>

#include "poolbridge/StratisConfig.h"

namespace Bench {

// How a host would ask the daemon for its configuration and version with each other stack,
// on the bus this process's system bus address names. Each reads the same records as the
// library; each throws std::runtime_error when a call fails.

// Raw libdbus: a blocking call and the bare walk with copies.
class RawLibdbusClient {
  public:
    RawLibdbusClient();
    ~RawLibdbusClient();
    RawLibdbusClient(const RawLibdbusClient&) = delete;
    RawLibdbusClient& operator=(const RawLibdbusClient&) = delete;

    void GetConfiguration(std::vector<DuravOd::StratisPool>& pools);
    void GetVersion(std::string& version);
    // The same calls sending a copy of a message built once, instead of building each call:
    // libdbus rewrites the header's signature field on every argument it appends.
    void GetConfigurationFromTemplate(std::vector<DuravOd::StratisPool>& pools);
    void GetVersionFromTemplate(std::string& version);
    // The marshalled size of one GetManagedObjects reply.
    size_t ReplyBytes();

  private:
    DBusMessage* Call(DBusMessage* message);
    void ReadConfiguration(DBusMessage* reply, std::vector<DuravOd::StratisPool>& pools);
    void ReadVersion(DBusMessage* reply, std::string& version);

    DBusConnection* connection_ = nullptr;
    DBusMessage* configurationCall_ = nullptr;
    DBusMessage* versionCall_ = nullptr;
};

// The marshalled size of the GetManagedObjects reply of the daemon at `busName`, whose object
// manager is at `path`.
size_t ManagedObjectsReplyBytes(const std::string& busName, const std::string& path);

// The floor under any client of that daemon: the blocking GetManagedObjects call alone, on a
// private libdbus connection, the reply received and validated but not read.
class ManagedObjectsCaller {
  public:
    ManagedObjectsCaller(const std::string& busName, const std::string& path);
    ~ManagedObjectsCaller();
    ManagedObjectsCaller(const ManagedObjectsCaller&) = delete;
    ManagedObjectsCaller& operator=(const ManagedObjectsCaller&) = delete;

    // Returns the reply's marshalled size when `measure` is set, 0 otherwise.
    size_t Call(bool measure = false);

  private:
    DBusConnection* connection_ = nullptr;
    std::string busName_;
    std::string path_;
};

// sdbus-c++'s convenience API: callMethod into the generic maps, then the records.
class SdbusClient {
  public:
    SdbusClient();
    void GetConfiguration(std::vector<DuravOd::StratisPool>& pools);
    void GetVersion(std::string& version);

  private:
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> proxy_;
};

// GDBus: g_dbus_connection_call_sync and a GVariant walk.
class GDBusClient {
  public:
    GDBusClient();
    ~GDBusClient();
    GDBusClient(const GDBusClient&) = delete;
    GDBusClient& operator=(const GDBusClient&) = delete;

    void GetConfiguration(std::vector<DuravOd::StratisPool>& pools);
    void GetVersion(std::string& version);

  private:
    GVariant* Call(const char* interface, const char* member, GVariant* arguments,
                   const char* replyType);

    GDBusConnection* connection_ = nullptr;
};

}  // namespace Bench
