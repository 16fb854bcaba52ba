// The transport under a drive: holding registers of a unit, read and
// written in one request each. The Modbus TCP transport is one; tests put a
// fake in its place. Every call returns within the transport's response
// timeout; a failed call leaves the values untouched and says why in
// LastError().
#pragma once

#include <stdint.h>

#include <string>

namespace fieldbus {

enum class BusFault {
  kNone = 0,
  kConnect,    // no connection could be made (refused, unreachable)
  kTimeout,    // no answer within the response timeout
  kException,  // the server answered with a Modbus exception
  kIo,         // the connection broke or the answer was malformed
};

class RegisterTransport {
 public:
  virtual ~RegisterTransport() = default;
  virtual BusFault ReadRegisters(int unit, int address, int count, uint16_t* values) = 0;
  virtual BusFault WriteRegisters(int unit, int address, int count, const uint16_t* values) = 0;
  // Words of the last failure.
  virtual std::string LastError() const = 0;
};

}  // namespace fieldbus
