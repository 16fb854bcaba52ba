// Holding registers over Modbus TCP (libmodbus): function 3 to read, 16 to
// write. The connection is made on the first request and after any failure:
// a request that fails closes the socket, so the next one connects anew.
// Every request is bounded by the response timeout (connecting included).
// A trace sink, when set, receives one line per transaction.
#pragma once

#include <functional>
#include <string>

#include "RegisterTransport.h"

typedef struct _modbus modbus_t;

namespace fieldbus {

class ModbusTcpTransport final : public RegisterTransport {
 public:
  ModbusTcpTransport(const std::string& address, int port, int responseMs);
  ~ModbusTcpTransport() override;
  ModbusTcpTransport(const ModbusTcpTransport&) = delete;
  ModbusTcpTransport& operator=(const ModbusTcpTransport&) = delete;

  BusFault ReadRegisters(int unit, int address, int count, uint16_t* values) override;
  BusFault WriteRegisters(int unit, int address, int count, const uint16_t* values) override;
  std::string LastError() const override { return m_Error; }

  void SetTrace(std::function<void(const std::string&)> sink) { m_Trace = std::move(sink); }
  bool Connected() const { return m_Context != nullptr; }

 private:
  BusFault Connect();
  BusFault Fail(int error, const char* what);
  void Close();
  void Trace(const char* function, int unit, int address, int count, const uint16_t* values, BusFault fault);

  std::string m_Address;
  int m_Port;
  int m_ResponseMs;
  modbus_t* m_Context = nullptr;
  std::string m_Error;
  std::function<void(const std::string&)> m_Trace;
};

}  // namespace fieldbus
