// CInputParameter: the "InputParameter" component, one binding: what an input
// or a bound parameter takes its value from.
//
// The source is either a collection moniker (a reference by name, resolved
// by the moniker's Bind against a context collection) or any other object,
// which is then the value itself: a host binds an input directly to an
// object by put_Source with that object. The binding also carries the
// interface identifier that its value should answer and two further object
// properties that it only keeps.
//
// Persistence (IDataPersist; the component name comes from IObjectInfo so
// that streams can recreate it): the identifier and, when the source is a
// named "CollectionMoniker", that name. In a folder stream they are the
// value entries "IID" (text, InterfaceIdText.h) and "Moniker"; in an XML
// stream the child elements of the same names. Loading restores exactly
// what was saved: without a "Moniker" the binding has no source. A source
// that is not a named moniker, and the two properties, are not persisted.
//
// Threads: the host's thread sets and persists the binding; a step's worker
// thread reads its value. The state is kept behind one mutex that is never
// held while another object is called.
#pragma once

#include <mutex>

#include "CObject.h"
#include "Inputs.h"
#include "SmartPtr.h"
#include "StepInterfaces.h"
#include "Streams.h"

class CInputParameter final : public CObject<CInputParameter>,
                              public IInputParameter,
                              public IDataPersist,
                              public IObjectInfo {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CInputParameter>* InterfaceMap();

  CInputParameter() : m_IID(IID_NULL) {}

  // Slot 3. The value (one reference): for a moniker source, what the
  // moniker resolved in its last Bind (ICollectionMonikerEdit); for any
  // other source, the source itself. Null and E_FAIL when there is no
  // source or the moniker is unresolved.
  LONG get_Value(IUnknown** value) override;
  LONG get_IID(IID* iid) override;
  LONG put_IID(IID iid) override;
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG get_Property1(IUnknown** value) override;
  LONG put_Property1(IUnknown* value) override;
  // Slot 9. The source with one reference; null with S_FALSE when none.
  LONG get_Source(IUnknown** source) override;
  // Slot 10. Null removes the source.
  LONG put_Source(IUnknown* source) override;
  LONG get_Property2(IUnknown** value) override;
  LONG put_Property2(IUnknown* value) override;

  // IDataPersist: a folder or an XML stream; E_NOTIMPL for another stream,
  // E_POINTER for none.
  LONG Save(IDataStream* stream, LONG mode) override;
  LONG Load(IDataStream* stream, LONG mode) override;

  // IObjectInfo: "InputParameter".
  LONG GetName(LONG reserved, tagREFString* name) override;

 private:
  // A property or the source, with one reference (S_FALSE when null).
  LONG GetHeld(SmartPtr<IUnknown> CInputParameter::*field, IUnknown** value);
  // Replaces a property or the source; the old object is released outside
  // the mutex.
  LONG PutHeld(SmartPtr<IUnknown> CInputParameter::*field, IUnknown* value);
  // The name of the source when it is a named moniker, else false.
  bool SourceMonikerName(std::wstring* name);
  // Makes the source a new moniker named name.
  LONG PutMonikerSource(const std::wstring& name);
  IID CurrentIID();

  LONG SaveToFolder(IFolderStream* folder);
  LONG SaveToXML(IXMLStream* xml);
  LONG LoadFromFolder(IFolderStream* folder);
  LONG LoadFromXML(IXMLStream* xml);
  // Applies what was read: the identifier text (when read) and the moniker
  // name (when read; else the source is removed).
  LONG ApplyLoaded(bool hasIID, const std::wstring& iidText, bool hasMoniker, const std::wstring& moniker);

  std::mutex m_Mutex;
  SmartPtr<IUnknown> m_Source;
  SmartPtr<IUnknown> m_Property1;
  SmartPtr<IUnknown> m_Property2;
  IID m_IID;
};
