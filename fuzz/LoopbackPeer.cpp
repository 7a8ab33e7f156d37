// SPDX-License-Identifier: MIT
#include "LoopbackPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The server's half of the authentication, sent before the client asks: it accepts the
// client's EXTERNAL credentials and agrees to pass descriptors. The client's own half ends
// with BEGIN.
constexpr char ServerAuthentication[] = "OK 00000000000000000000000000000001\r\nAGREE_UNIX_FD\r\n";
constexpr char ClientAuthenticationEnd[] = "BEGIN\r\n";
// The answers of one operation together; the socket holds several times this much.
constexpr size_t LargestAnswers = 64 * 1024;
// A reply serial no answer really has: each marshalled answer carries it until the call it
// answers is known. Its bytes cannot stand in a header's (valid UTF-8) texts.
constexpr uint32_t PlaceholderSerial = 0xA5C3F00D;
constexpr char PeerName[] = ":1.1";
constexpr size_t FixedHeaderSize = 12;
constexpr size_t SerialOffset = 8;
constexpr size_t HeaderFieldsOffset = 16;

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
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{socket, POLLOUT, 0};
            if (poll(&writable, 1, 1000) <= 0) {
                return false;
            }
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

// A 32-bit field of a marshalled message, in the message's byte order.
uint32_t ReadUint32(const std::string& message, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, message.data() + offset, sizeof value);
    const bool littleEndian = message[0] == DBUS_LITTLE_ENDIAN;
    const bool hostLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    return littleEndian == hostLittleEndian ? value : __builtin_bswap32(value);
}

void WriteUint32(std::string& message, size_t offset, uint32_t value) {
    const bool littleEndian = message[0] == DBUS_LITTLE_ENDIAN;
    const bool hostLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    const uint32_t ordered = littleEndian == hostLittleEndian ? value : __builtin_bswap32(value);
    std::memcpy(message.data() + offset, &ordered, sizeof ordered);
}

// Writes `serial` over the placeholder reply serial in the header of `answer`.
void PatchReplySerial(std::string& answer, uint32_t serial) {
    const size_t fieldsEnd = HeaderFieldsOffset + ReadUint32(answer, FixedHeaderSize);
    for (size_t offset = HeaderFieldsOffset; offset + 4 <= fieldsEnd; offset += 4) {
        if (ReadUint32(answer, offset) == PlaceholderSerial) {
            WriteUint32(answer, offset, serial);
            return;
        }
    }
}

// The bytes of `reply`, answering the placeholder serial. A bus names the sender of every
// message it passes on, so an answer without one gets the peer's name.
bool Marshal(DBusMessage* reply, std::string& marshalled) {
    char* bytes = nullptr;
    int length = 0;
    if ((dbus_message_get_sender(reply) == nullptr && !dbus_message_set_sender(reply, PeerName)) ||
        !dbus_message_set_reply_serial(reply, PlaceholderSerial) ||
        !dbus_message_marshal(reply, &bytes, &length)) {
        return false;
    }
    marshalled.assign(bytes, static_cast<size_t>(length));
    dbus_free(bytes);
    return true;
}

std::string FallbackAnswer() {
    DBusMessage* error = dbus_message_new(DBUS_MESSAGE_TYPE_ERROR);
    if (error == nullptr) {
        Fail("no memory for the fallback answer");
    }
    dbus_message_set_serial(error, 1);
    const char* text = "the fuzz input holds no answer to this call";
    std::string marshalled;
    if (!dbus_message_set_error_name(error, DBUS_ERROR_FAILED) ||
        !dbus_message_append_args(error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) ||
        !Marshal(error, marshalled)) {
        Fail("no memory for the fallback answer");
    }
    dbus_message_unref(error);
    return marshalled;
}

}  // namespace

LoopbackPeer::LoopbackPeer() : fallback_(FallbackAnswer()) {
    Open();
}

LoopbackPeer::~LoopbackPeer() {
    Close();
}

void LoopbackPeer::Open() {
    static unsigned opened = 0;
    const std::string name =
        "poolbridge-fuzz-" + std::to_string(getpid()) + "-" + std::to_string(++opened);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        Fail("socket");
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // an abstract name
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener, 1) != 0) {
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
    socket_ = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    close(listener);
    if (socket_ < 0) {
        Fail("accept");
    }
    const int buffer = 4 * static_cast<int>(LargestAnswers);
    setsockopt(socket_, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    if (!SendAll(socket_, ServerAuthentication, sizeof ServerAuthentication - 1)) {
        Fail("send");
    }
    int stop[2];
    if (pipe2(stop, O_CLOEXEC) != 0) {
        Fail("pipe");
    }
    stopReader_ = stop[0];
    stopWriter_ = stop[1];
    authenticated_ = false;
    received_.clear();
    server_ = std::thread([this] { Serve(); });
}

void LoopbackPeer::Close() {
    if (server_.joinable()) {
        const char stop = 0;
        if (write(stopWriter_, &stop, 1) != 1) {
            Fail("write");
        }
        server_.join();
    }
    for (int* fd : {&stopReader_, &stopWriter_, &socket_}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
    if (connection_ != nullptr) {
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
        connection_ = nullptr;
    }
    std::lock_guard<std::mutex> held(lock_);
    answers_.clear();
}

bool LoopbackPeer::AnswerNextCalls(const std::vector<DBusMessage*>& replies) {
    std::deque<std::string> answers;
    size_t total = 0;
    for (DBusMessage* reply : replies) {
        const int type = dbus_message_get_type(reply);
        if ((type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_ERROR) ||
            dbus_message_contains_unix_fds(reply) || !Marshal(reply, answers.emplace_back())) {
            return false;
        }
        total += answers.back().size();
    }
    if (total > LargestAnswers) {
        return false;
    }
    std::lock_guard<std::mutex> held(lock_);
    answers_ = std::move(answers);
    return true;
}

void LoopbackPeer::AfterCall() {
    {
        std::lock_guard<std::mutex> held(lock_);
        answers_.clear();
    }
    if (!dbus_connection_get_is_connected(connection_)) {
        Close();
        Open();
    }
}

void LoopbackPeer::Serve() {
    pollfd watched[2] = {{socket_, POLLIN, 0}, {stopReader_, POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0 && errno != EINTR) {
            Fail("poll");
        }
        if (watched[1].revents != 0) {
            return;
        }
        if (watched[0].revents != 0 && !ReadCalls()) {
            // The client is gone; wait for the stop.
            watched[0].fd = -1;
        }
    }
}

bool LoopbackPeer::ReadCalls() {
    char buffer[4096];
    bool open = true;
    for (;;) {
        const ssize_t count = recv(socket_, buffer, sizeof buffer, 0);
        if (count > 0) {
            received_.append(buffer, static_cast<size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        open = count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        break;
    }
    if (!authenticated_) {
        const size_t end = received_.find(ClientAuthenticationEnd);
        if (end == std::string::npos) {
            return open;
        }
        received_.erase(0, end + sizeof ClientAuthenticationEnd - 1);
        authenticated_ = true;
    }
    while (received_.size() >= DBUS_MINIMUM_HEADER_SIZE) {
        const int needed = dbus_message_demarshal_bytes_needed(received_.data(),
                                                               static_cast<int>(received_.size()));
        if (needed <= 0 || static_cast<size_t>(needed) > received_.size()) {
            break;
        }
        const uint32_t serial = ReadUint32(received_, SerialOffset);
        received_.erase(0, static_cast<size_t>(needed));
        std::string answer = fallback_;
        {
            std::lock_guard<std::mutex> held(lock_);
            if (!answers_.empty()) {
                answer = std::move(answers_.front());
                answers_.pop_front();
            }
        }
        PatchReplySerial(answer, serial);
        if (!SendAll(socket_, answer.data(), answer.size())) {
            return false;
        }
    }
    return open;
}
