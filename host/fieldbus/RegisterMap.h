// Where a drive's CiA 402 objects sit among its holding registers, and how
// a 32-bit object is split over two registers.
//
// Default map (register addresses, 0-based as on the wire):
//   object  name                          registers  width
//   0x6040  controlword                   0          16
//   0x6041  statusword                    1          16
//   0x6060  modes of operation            2          16 (signed 8-bit value)
//   0x6061  modes of operation display    3          16 (signed 8-bit value)
//   0x607A  target position               4, 5       32 signed
//   0x6064  position actual value         6, 7       32 signed
//   0x6081  profile velocity              8, 9       32 unsigned
//   0x6083  profile acceleration          10, 11     32 unsigned
//   0x6084  profile deceleration          12, 13     32 unsigned
//   0x60FF  target velocity               14, 15     32 signed
//   0x6098  homing method                 16         16 (signed 8-bit value)
//   0x60FD  digital inputs                18, 19     32 unsigned
//   0x60FE  digital outputs               20, 21     32 unsigned
// Word order: high word first (the default) or low word first.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace fieldbus {

enum DriveObject : uint16_t {
  kControlword = 0x6040,
  kStatusword = 0x6041,
  kModesOfOperation = 0x6060,
  kModesOfOperationDisplay = 0x6061,
  kPositionActual = 0x6064,
  kTargetPosition = 0x607A,
  kProfileVelocity = 0x6081,
  kProfileAcceleration = 0x6083,
  kProfileDeceleration = 0x6084,
  kHomingMethod = 0x6098,
  kDigitalInputs = 0x60FD,
  kDigitalOutputs = 0x60FE,
  kTargetVelocity = 0x60FF,
};

enum class WordOrder { kHighFirst, kLowFirst };

class RegisterMap {
 public:
  RegisterMap();  // the default map, high word first

  // The first register of object, or -1 for an object the map lacks.
  int Address(uint16_t object) const;
  // 1 or 2.
  int Width(uint16_t object) const;
  // Moves object to address; false for an object the map does not know.
  bool Place(uint16_t object, int address);
  WordOrder Order() const { return m_Order; }
  void SetOrder(WordOrder order) { m_Order = order; }
  // The object whose registers include address, or 0.
  uint16_t ObjectAt(int address) const;
  // One past the highest register used.
  int End() const;
  const std::map<uint16_t, int>& Objects() const { return m_Address; }

  void Split(uint32_t value, uint16_t words[2]) const;
  uint32_t Join(const uint16_t words[2]) const;

  // "controlword" etc., or the object as hexadecimal.
  static std::string Name(uint16_t object);
  // An object from "0x6040", "6040" or a name; 0 when unknown.
  static uint16_t Parse(const std::string& text);

 private:
  std::map<uint16_t, int> m_Address;
  WordOrder m_Order = WordOrder::kHighFirst;
};

}  // namespace fieldbus
