// SPDX-License-Identifier: MIT
#include "PeerClients.h"

#include <cstdlib>
#include <stdexcept>

#include "BareLibdbusWalk.h"
#include "GDBusDecode.h"
#include "SdbusDecode.h"

namespace Bench {
namespace {

constexpr const char Daemon[] = "org.storage.stratis1";
constexpr const char ManagerPath[] = "/org/storage/stratis1";
constexpr const char ManagerInterface[] = "org.storage.stratis1.Manager";
constexpr const char ObjectManager[] = "org.freedesktop.DBus.ObjectManager";
constexpr const char Properties[] = "org.freedesktop.DBus.Properties";

std::string SystemBusAddress() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address == nullptr) {
        throw std::runtime_error("DBUS_SYSTEM_BUS_ADDRESS is not set");
    }
    return address;
}

DBusMessage* VersionCall() {
    DBusMessage* call = dbus_message_new_method_call(Daemon, ManagerPath, Properties, "Get");
    const char* interface = ManagerInterface;
    const char* property = "Version";
    dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                             DBUS_TYPE_INVALID);
    return call;
}

[[noreturn]] void Fail(DBusError& error) {
    std::string text = std::string(error.name) + ": " + (error.message ? error.message : "");
    dbus_error_free(&error);
    throw std::runtime_error(text);
}

}  // namespace

RawLibdbusClient::RawLibdbusClient() {
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(SystemBusAddress().c_str(), &error);
    if (connection_ == nullptr || !dbus_bus_register(connection_, &error)) {
        Fail(error);
    }
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    configurationCall_ =
        dbus_message_new_method_call(Daemon, ManagerPath, ObjectManager, "GetManagedObjects");
    versionCall_ = VersionCall();
}

RawLibdbusClient::~RawLibdbusClient() {
    dbus_message_unref(configurationCall_);
    dbus_message_unref(versionCall_);
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

DBusMessage* RawLibdbusClient::Call(DBusMessage* message) {
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(connection_, message, -1, &error);
    dbus_message_unref(message);
    if (reply == nullptr) {
        Fail(error);
    }
    return reply;
}

void RawLibdbusClient::ReadConfiguration(DBusMessage* reply,
                                         std::vector<DuravOd::StratisPool>& pools) {
    DBusMessageIter arguments;
    dbus_message_iter_init(reply, &arguments);
    BareLibdbusWalk(arguments, pools);
    dbus_message_unref(reply);
}

void RawLibdbusClient::ReadVersion(DBusMessage* reply, std::string& version) {
    DBusMessageIter arguments;
    DBusMessageIter variant;
    dbus_message_iter_init(reply, &arguments);
    dbus_message_iter_recurse(&arguments, &variant);
    const char* text = nullptr;
    dbus_message_iter_get_basic(&variant, &text);
    version = text;
    dbus_message_unref(reply);
}

void RawLibdbusClient::GetConfiguration(std::vector<DuravOd::StratisPool>& pools) {
    ReadConfiguration(
        Call(dbus_message_new_method_call(Daemon, ManagerPath, ObjectManager, "GetManagedObjects")),
        pools);
}

void RawLibdbusClient::GetVersion(std::string& version) {
    ReadVersion(Call(VersionCall()), version);
}

void RawLibdbusClient::GetConfigurationFromTemplate(std::vector<DuravOd::StratisPool>& pools) {
    ReadConfiguration(Call(dbus_message_copy(configurationCall_)), pools);
}

void RawLibdbusClient::GetVersionFromTemplate(std::string& version) {
    ReadVersion(Call(dbus_message_copy(versionCall_)), version);
}

ManagedObjectsCaller::ManagedObjectsCaller(const std::string& busName, const std::string& path)
    : busName_(busName), path_(path) {
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(SystemBusAddress().c_str(), &error);
    if (connection_ == nullptr || !dbus_bus_register(connection_, &error)) {
        Fail(error);
    }
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
}

ManagedObjectsCaller::~ManagedObjectsCaller() {
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

size_t ManagedObjectsCaller::Call(bool measure) {
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* call = dbus_message_new_method_call(busName_.c_str(), path_.c_str(), ObjectManager,
                                                     "GetManagedObjects");
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call, -1, &error);
    dbus_message_unref(call);
    if (reply == nullptr) {
        Fail(error);
    }
    int length = 0;
    if (measure) {
        char* bytes = nullptr;
        dbus_message_marshal(reply, &bytes, &length);
        dbus_free(bytes);
    }
    dbus_message_unref(reply);
    return static_cast<size_t>(length);
}

size_t ManagedObjectsReplyBytes(const std::string& busName, const std::string& path) {
    return ManagedObjectsCaller(busName, path).Call(true);
}

size_t RawLibdbusClient::ReplyBytes() {
    DBusMessage* reply =
        Call(dbus_message_new_method_call(Daemon, ManagerPath, ObjectManager, "GetManagedObjects"));
    char* bytes = nullptr;
    int length = 0;
    dbus_message_marshal(reply, &bytes, &length);
    dbus_free(bytes);
    dbus_message_unref(reply);
    return static_cast<size_t>(length);
}

SdbusClient::SdbusClient()
    : connection_(sdbus::createSystemBusConnection()),
      proxy_(sdbus::createProxy(*connection_, Daemon, ManagerPath)) {}

void SdbusClient::GetConfiguration(std::vector<DuravOd::StratisPool>& pools) {
    SdbusManagedObjects objects;
    proxy_->callMethod("GetManagedObjects").onInterface(ObjectManager).storeResultsTo(objects);
    SdbusRecords(objects, pools);
}

void SdbusClient::GetVersion(std::string& version) {
    version = proxy_->getProperty("Version").onInterface(ManagerInterface).get<std::string>();
}

GDBusClient::GDBusClient() {
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        SystemBusAddress().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection_ == nullptr) {
        std::string text = error->message;
        g_error_free(error);
        throw std::runtime_error("GDBus: " + text);
    }
}

GDBusClient::~GDBusClient() {
    g_object_unref(connection_);
}

GVariant* GDBusClient::Call(const char* interface, const char* member, GVariant* arguments,
                            const char* replyType) {
    GError* error = nullptr;
    GVariant* result = g_dbus_connection_call_sync(connection_, Daemon, ManagerPath, interface,
                                                   member, arguments, G_VARIANT_TYPE(replyType),
                                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (result == nullptr) {
        std::string text = error->message;
        g_error_free(error);
        throw std::runtime_error("GDBus: " + text);
    }
    return result;
}

void GDBusClient::GetConfiguration(std::vector<DuravOd::StratisPool>& pools) {
    GVariant* result = Call(ObjectManager, "GetManagedObjects", nullptr, "(a{oa{sa{sv}}})");
    GDBusWalk(result, pools);
    g_variant_unref(result);
}

void GDBusClient::GetVersion(std::string& version) {
    GVariant* result =
        Call(Properties, "Get", g_variant_new("(ss)", ManagerInterface, "Version"), "(v)");
    GVariant* value = nullptr;
    g_variant_get(result, "(v)", &value);
    version = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(result);
}

}  // namespace Bench
