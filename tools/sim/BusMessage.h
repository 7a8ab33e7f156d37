// SPDX-License-Identifier: MIT
#pragma once

#include <systemd/sd-bus.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Small helpers over sd-bus messages: ownership, failures as exceptions, and the argument and
// value shapes the simulator reads and writes.
namespace PoolbridgeSim {

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

// An sd-bus call that failed with a negative errno value.
class BusFailure : public std::runtime_error {
  public:
    BusFailure(int result, const std::string& what);
    int Result() const { return result_; }

  private:
    int result_;
};

// `result` itself when it is not negative; throws BusFailure otherwise.
int CheckBus(int result, const char* what);

MessagePtr NewMethodReturn(sd_bus_message* call);

// An array of strings ('s') or object paths ('o').
std::vector<std::string> ReadTextArray(sd_bus_message* message, char type);
void AppendTextArray(sd_bus_message* message, char type, const std::vector<std::string>& texts);

// Runs a message handler body at the C boundary of sd-bus: an exception becomes the negative
// errno value or the D-Bus error that sd-bus turns into an error reply.
template <typename Body>
int Guarded(sd_bus_error* error, Body&& body) noexcept {
    try {
        return body();
    } catch (const BusFailure& failure) {
        return failure.Result();
    } catch (const std::bad_alloc&) {
        return -ENOMEM;
    } catch (const std::exception& exception) {
        return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, exception.what());
    }
}

}  // namespace PoolbridgeSim
