/*
 * Keeps each known CiA 402 object's first register in a map seeded from the fixed table kObjects,
 * which also gives each object's width and name. Place moves an object, ObjectAt and End scan the
 * current placements, and Split and Join convert 32-bit values by the chosen word order.
 */
#include "RegisterMap.h"

#include <stdio.h>
#include <stdlib.h>

namespace fieldbus {

namespace {

struct ObjectInfo {
  uint16_t object;
  int address;
  int width;
  const char* name;
};

const ObjectInfo kObjects[] = {
    {kControlword, 0, 1, "controlword"},
    {kStatusword, 1, 1, "statusword"},
    {kModesOfOperation, 2, 1, "modes-of-operation"},
    {kModesOfOperationDisplay, 3, 1, "modes-of-operation-display"},
    {kTargetPosition, 4, 2, "target-position"},
    {kPositionActual, 6, 2, "position-actual-value"},
    {kProfileVelocity, 8, 2, "profile-velocity"},
    {kProfileAcceleration, 10, 2, "profile-acceleration"},
    {kProfileDeceleration, 12, 2, "profile-deceleration"},
    {kTargetVelocity, 14, 2, "target-velocity"},
    {kHomingMethod, 16, 1, "homing-method"},
    {kDigitalInputs, 18, 2, "digital-inputs"},
    {kDigitalOutputs, 20, 2, "digital-outputs"},
};

// A linear search of the fixed table that returns null for an object it lacks; Width, Place, Name
// and Parse all rely on that null.
const ObjectInfo* Info(uint16_t object) {
  for (const ObjectInfo& info : kObjects)
    if (info.object == object) return &info;
  return nullptr;
}

}  // namespace

RegisterMap::RegisterMap() {
  for (const ObjectInfo& info : kObjects) m_Address[info.object] = info.address;
}

int RegisterMap::Address(uint16_t object) const {
  auto found = m_Address.find(object);
  return found == m_Address.end() ? -1 : found->second;
}

int RegisterMap::Width(uint16_t object) const {
  const ObjectInfo* info = Info(object);
  return info ? info->width : 1;
}

bool RegisterMap::Place(uint16_t object, int address) {
  // The highest accepted address is 65534, so even a two-register object's second word stays
  // within the 16-bit register range.
  if (!Info(object) || address < 0 || address > 65535 - 1) return false;
  m_Address[object] = address;
  return true;
}

uint16_t RegisterMap::ObjectAt(int address) const {
  // The map iterates in ascending object id, so where placements overlap, the object with the
  // lowest id wins.
  for (const auto& entry : m_Address)
    if (address >= entry.second && address < entry.second + Width(entry.first)) return entry.first;
  return 0;
}

int RegisterMap::End() const {
  // With the default map, the last object is digital outputs at 20 with width 2, which gives 22.
  int end = 0;
  for (const auto& entry : m_Address)
    if (entry.second + Width(entry.first) > end) end = entry.second + Width(entry.first);
  return end;
}

void RegisterMap::Split(uint32_t value, uint16_t words[2]) const {
  // For example, 0x12345678 high first gives words {0x1234, 0x5678} and low first gives {0x5678,
  // 0x1234}; Join reverses this.
  uint16_t high = static_cast<uint16_t>(value >> 16), low = static_cast<uint16_t>(value & 0xFFFFu);
  words[0] = m_Order == WordOrder::kHighFirst ? high : low;
  words[1] = m_Order == WordOrder::kHighFirst ? low : high;
}

uint32_t RegisterMap::Join(const uint16_t words[2]) const {
  uint32_t high = m_Order == WordOrder::kHighFirst ? words[0] : words[1];
  uint32_t low = m_Order == WordOrder::kHighFirst ? words[1] : words[0];
  return (high << 16) | low;
}

std::string RegisterMap::Name(uint16_t object) {
  const ObjectInfo* info = Info(object);
  if (info) return info->name;
  char text[16];
  snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(object));
  return text;
}

uint16_t RegisterMap::Parse(const std::string& text) {
  for (const ObjectInfo& info : kObjects)
    if (text == info.name) return info.object;
  char* end = nullptr;
  // Base 16 accepts an optional 0x prefix, so "0x6040" and "6040" both give 0x6040.
  unsigned long value = strtoul(text.c_str(), &end, 16);
  // The range test rejects text such as "16040", whose 16-bit truncation would otherwise match a
  // known object.
  if (text.empty() || *end != '\0' || !Info(static_cast<uint16_t>(value)) || value > 0xFFFF) return 0;
  return static_cast<uint16_t>(value);
}

}  // namespace fieldbus
