/*
 * Carries each holding-register read or write to one unit over a single libmodbus TCP context.
 * Connect opens the context lazily, and Fail closes it after any error that is not a Modbus
 * exception, so the next request reconnects. Every request, whether it succeeds or not, passes
 * through Trace, and the words of the last failure stay in m_Error for LastError.
 */
#include "ModbusTcpTransport.h"

#include <errno.h>
#include <modbus.h>
#include <stdio.h>

namespace fieldbus {

ModbusTcpTransport::ModbusTcpTransport(const std::string& address, int port, int responseMs)
    : m_Address(address), m_Port(port), m_ResponseMs(responseMs > 0 ? responseMs : 1) {}

ModbusTcpTransport::~ModbusTcpTransport() { Close(); }

void ModbusTcpTransport::Close() {
  if (!m_Context) return;
  modbus_close(m_Context);
  modbus_free(m_Context);
  m_Context = nullptr;
}

BusFault ModbusTcpTransport::Fail(int error, const char* what) {
  BusFault fault = BusFault::kIo;
  // libmodbus reports a Modbus exception answer as an error number just above MODBUS_ENOBASE.
  // ETIMEDOUT keeps its own kind, and every other errno counts as kIo.
  if (error == ETIMEDOUT) fault = BusFault::kTimeout;
  else if (error > MODBUS_ENOBASE && error < MODBUS_ENOBASE + 20) fault = BusFault::kException;
  m_Error = std::string(what) + ": " + modbus_strerror(error);
  // An exception answer leaves the connection sound; anything else may have
  // left a late answer in the socket, so the next request starts afresh.
  if (fault != BusFault::kException) Close();
  return fault;
}

BusFault ModbusTcpTransport::Connect() {
  if (m_Context) return BusFault::kNone;
  m_Context = modbus_new_tcp(m_Address.c_str(), m_Port);
  if (!m_Context) {
    m_Error = "cannot use address " + m_Address;
    return BusFault::kConnect;
  }
  // For example, 2500 ms gives 2 s and 500000 µs; the same bound covers the whole answer and the
  // gap between its bytes.
  uint32_t seconds = static_cast<uint32_t>(m_ResponseMs / 1000), micros = static_cast<uint32_t>(m_ResponseMs % 1000) * 1000u;
  modbus_set_response_timeout(m_Context, seconds, micros);
  modbus_set_byte_timeout(m_Context, seconds, micros);
  if (modbus_connect(m_Context) < 0) {
    // errno is taken before Close, whose library calls could overwrite it.
    int error = errno;
    m_Error = "connect to " + m_Address + ":" + std::to_string(m_Port) + ": " + modbus_strerror(error);
    Close();
    return error == ETIMEDOUT ? BusFault::kTimeout : BusFault::kConnect;
  }
  return BusFault::kNone;
}

void ModbusTcpTransport::Trace(const char* function, int unit, int address, int count, const uint16_t* values,
                               BusFault fault) {
  if (!m_Trace) return;
  std::string line = std::string(function) + " unit " + std::to_string(unit) + " register " + std::to_string(address) +
                     " count " + std::to_string(count);
  // Values are listed only on success: for a read they are the words received, for a write the
  // words sent.
  if (fault == BusFault::kNone && values) {
    line += " values";
    for (int i = 0; i < count; ++i) {
      char text[12];
      snprintf(text, sizeof text, " 0x%04X", static_cast<unsigned>(values[i]));
      line += text;
    }
  } else if (fault != BusFault::kNone) {
    line += " failed: " + m_Error;
  }
  m_Trace(line);
}

BusFault ModbusTcpTransport::ReadRegisters(int unit, int address, int count, uint16_t* values) {
  BusFault fault = Connect();
  if (fault == BusFault::kNone) {
    // One context serves every unit, so the unit id is set again before each request.
    modbus_set_slave(m_Context, unit);
    // A short count is a failure; errno goes to Fail as an argument, so it is read before Fail
    // makes its own calls.
    if (modbus_read_registers(m_Context, address, count, values) != count) fault = Fail(errno, "read holding registers");
  }
  Trace("read(3)", unit, address, count, values, fault);
  return fault;
}

BusFault ModbusTcpTransport::WriteRegisters(int unit, int address, int count, const uint16_t* values) {
  BusFault fault = Connect();
  if (fault == BusFault::kNone) {
    modbus_set_slave(m_Context, unit);
    if (modbus_write_registers(m_Context, address, count, values) != count) fault = Fail(errno, "write multiple registers");
  }
  Trace("write(16)", unit, address, count, values, fault);
  return fault;
}

}  // namespace fieldbus
