// SPDX-License-Identifier: MIT
#include "CannedReplyServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace Bench {
namespace {

void Answer(DBusConnection* connection, DBusMessage* call, DBusMessage* reply) {
    DBusMessage* answer = dbus_message_copy(reply);
    if (answer == nullptr ||
        !dbus_message_set_reply_serial(answer, dbus_message_get_serial(call)) ||
        !dbus_message_set_destination(answer, dbus_message_get_sender(call)) ||
        !dbus_connection_send(connection, answer, nullptr)) {
        _exit(2);
    }
    dbus_message_unref(answer);
}

[[noreturn]] void Serve(const std::string& address, const char* name, DBusMessage* reply,
                        int ready) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (connection == nullptr || !dbus_bus_register(connection, &error) ||
        dbus_bus_request_name(connection, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        _exit(1);
    }
    if (write(ready, "ready\n", 6) != 6) {
        _exit(1);
    }
    close(ready);
    while (dbus_connection_read_write(connection, -1)) {
        while (DBusMessage* message = dbus_connection_pop_message(connection)) {
            if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
                Answer(connection, message, reply);
            }
            dbus_message_unref(message);
        }
    }
    _exit(0);
}

}  // namespace

CannedReplyServer::CannedReplyServer(const std::string& address, const char* name,
                                     DBusMessage* reply) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(ends[0]);
        Serve(address, name, reply, ends[1]);
    }
    close(ends[1]);
    pollfd descriptor{ends[0], POLLIN, 0};
    char line[8] = {};
    bool ready = poll(&descriptor, 1, 30000) == 1 && read(ends[0], line, 6) == 6;
    close(ends[0]);
    if (!ready) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("the canned reply server did not come up");
    }
}

CannedReplyServer::~CannedReplyServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

}  // namespace Bench
