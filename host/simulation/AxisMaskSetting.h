// AxisMaskSetting: the axis selection of a motion-settings object, and how
// it persists.
//
// The mask is a 16-bit value, -1 (every axis) until set. A step's worker
// thread reads it while the host's thread may set or load it: it is held
// atomically, so any thread may use this object.
//
// Persistence, into the stream a settings object is saved into:
// - folder stream: a value entry "AxisMask", an integer variant holding the
//   signed mask (IFolderStream::WriteValue / ReadValue);
// - XML stream: a child element "AxisMask" whose text is the signed mask in
//   decimal, for example -1 or 5 (IXMLStream::WriteElement). Loading walks
//   the element's children (NextElement) and reads the text of every child
//   named "AxisMask", in any letter case (OpenElement, then IString).
// A stored value may also be written as hexadecimal ("0x0005", "#0005");
// values from -32768 to 65535 are accepted, 32768 and above standing for
// the 16-bit pattern (65535 is -1).
#pragma once

#include <atomic>
#include <string>

#include "Streams.h"

class AxisMaskSetting {
 public:
  SHORT Get() const { return m_Mask.load(); }
  void Set(SHORT mask) { m_Mask.store(mask); }

  // Writes the mask into a folder or XML stream: the stream's status;
  // E_POINTER for a null stream, E_NOINTERFACE for another kind of stream.
  LONG Save(IDataStream* stream) const;
  // Reads the mask back: S_OK when read; S_FALSE, mask unchanged, when the
  // stream holds none; E_INVALIDARG, mask unchanged, when the stored value
  // is not a mask; E_POINTER / E_NOINTERFACE as for Save.
  LONG Load(IDataStream* stream);

 private:
  std::atomic<SHORT> m_Mask{-1};
};

// The mask that text stands for (see above); false when it stands for none.
bool ParseAxisMaskText(const std::wstring& text, SHORT* mask);
