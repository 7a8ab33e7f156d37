#include "LoopbackPeer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The server's half of the authentication, sent before the client asks: it accepts the
// client's EXTERNAL credentials and agrees to pass descriptors. The client's own half ends
// with BEGIN.
constexpr char ServerAuthentication[] = "OK 00000000000000000000000000000001\r\nAGREE_UNIX_FD\r\n";
constexpr char ClientAuthenticationEnd[] = "BEGIN\r\n";
// A reply waits in the socket until the client reads it; the socket holds at least this much.
constexpr int LargestQueuedReply = 64 * 1024;
constexpr int MessageHeaderSerialOffset = 8;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "loopback peer: %s (%s)\n", what, std::strerror(errno));
    std::abort();
}

bool SendAll(int socket, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t sent = send(socket, bytes, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

uint32_t SerialOf(const std::string& message) {
    uint32_t serial = 0;
    std::memcpy(&serial, message.data() + MessageHeaderSerialOffset, sizeof serial);
    const bool littleEndian = message[0] == DBUS_LITTLE_ENDIAN;
    const bool hostLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    return littleEndian == hostLittleEndian ? serial : __builtin_bswap32(serial);
}

}  // namespace

LoopbackPeer::LoopbackPeer() {
    Open();
}

LoopbackPeer::~LoopbackPeer() {
    Close();
}

void LoopbackPeer::Open() {
    static unsigned opened = 0;
    const std::string name =
        "poolbridge-fuzz-" + std::to_string(getpid()) + "-" + std::to_string(++opened);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        Fail("socket");
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // an abstract name
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 1) != 0) {
        Fail("bind");
    }
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(("unix:abstract=" + name).c_str(), &error);
    if (connection_ == nullptr) {
        std::fprintf(stderr, "loopback peer: %s\n", error.message ? error.message : "no memory");
        std::abort();
    }
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    socket_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (socket_ < 0) {
        Fail("accept");
    }
    close(listener_);
    listener_ = -1;
    const int buffer = 4 * LargestQueuedReply;
    setsockopt(socket_, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    if (!SendAll(socket_, ServerAuthentication, sizeof ServerAuthentication - 1)) {
        Fail("send");
    }
    nextSerial_ = 1;
    answered_ = false;
    authenticated_ = false;
    received_.clear();
}

void LoopbackPeer::Close() {
    if (connection_ != nullptr) {
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
        connection_ = nullptr;
    }
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
}

bool LoopbackPeer::AnswerNextCall(DBusMessage* reply) {
    const int type = dbus_message_get_type(reply);
    if ((type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_ERROR) ||
        dbus_message_contains_unix_fds(reply) ||
        !dbus_message_set_reply_serial(reply, nextSerial_)) {
        return false;
    }
    char* bytes = nullptr;
    int length = 0;
    if (!dbus_message_marshal(reply, &bytes, &length)) {
        return false;
    }
    std::unique_ptr<char, decltype(&dbus_free)> owned(bytes, &dbus_free);
    if (length > LargestQueuedReply) {
        return false;
    }
    if (!SendAll(socket_, bytes, static_cast<size_t>(length))) {
        Fail("the reply did not fit into the socket");
    }
    answered_ = true;
    return true;
}

bool LoopbackPeer::DrainClient(std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t count = recv(socket_, buffer, sizeof buffer, 0);
        if (count > 0) {
            into.append(buffer, static_cast<size_t>(count));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
}

void LoopbackPeer::AfterCall() {
    const bool open = DrainClient(received_);
    if (!authenticated_) {
        const size_t end = received_.find(ClientAuthenticationEnd);
        if (end != std::string::npos) {
            received_.erase(0, end + sizeof ClientAuthenticationEnd - 1);
            authenticated_ = true;
        }
    }
    int calls = 0;
    while (authenticated_ && received_.size() >= DBUS_MINIMUM_HEADER_SIZE) {
        const int needed = dbus_message_demarshal_bytes_needed(received_.data(),
                                                               static_cast<int>(received_.size()));
        if (needed <= 0 || static_cast<size_t>(needed) > received_.size()) {
            break;
        }
        if (SerialOf(received_) != nextSerial_) {
            Fail("the library's call got another serial than its answer was given");
        }
        ++nextSerial_;
        ++calls;
        received_.erase(0, static_cast<size_t>(needed));
    }
    // An answer that no call took would answer the next call instead.
    const bool answerLeft = answered_ && calls == 0;
    answered_ = false;
    if (!open || answerLeft || !dbus_connection_get_is_connected(connection_)) {
        Close();
        Open();
    }
}
