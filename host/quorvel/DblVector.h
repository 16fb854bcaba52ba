// CDblVector: the "DblVector" component, a resizable vector of doubles with
// bounds-checked access. It saves itself (IDataPersist) into folder and XML
// streams and names itself "DblVector" (IObjectInfo), so that a stream can
// create it back; DblVectorPersistence.cpp has the stored forms.
//
// Threads: one vector may be read on several threads at once; a vector that
// is being changed must not be read at the same time.
#pragma once

#include <vector>

#include "CObject.h"
#include "Collections.h"
#include "StepInterfaces.h"
#include "Streams.h"

class CDblVector final : public CObject<CDblVector>, public IDblVector, public IDataPersist, public IObjectInfo {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CDblVector>* InterfaceMap();

  LONG get_Count(LONG* count) override;
  // Slot 4. Keeps the first entries; new entries are 0.0. A negative count
  // gives E_INVALIDARG.
  LONG put_Count(LONG count) override;
  // Slot 5. E_INVALIDARG (and 0.0) for an index outside the vector.
  LONG get_Item(LONG index, double* value) override;
  // Slot 6. E_INVALIDARG for an index outside the vector.
  LONG put_Item(LONG index, double value) override;

  // IDataPersist. Save writes the values into a folder or XML stream; Load
  // replaces them with what the stream holds, and leaves them unchanged
  // (with a negative status) when the stream does not hold a vector. Other
  // streams: E_NOTIMPL. The mode is not looked at.
  LONG Save(IDataStream* stream, LONG mode) override;
  LONG Load(IDataStream* stream, LONG mode) override;
  // IObjectInfo: "DblVector".
  LONG GetName(LONG reserved, tagREFString* name) override;

 private:
  bool InRange(LONG index) const { return index >= 0 && static_cast<size_t>(index) < m_Values.size(); }

  std::vector<double> m_Values;
};
