// XML persistence of the object-valued parameters of a collection: the
// parameters whose value is an object that persists itself (a vector, a
// settings object) are written as the object itself rather than as text.
//
// One child element per such parameter, in collection order, named by the
// parameter (a missing or empty name as "Item<position>", counted from 1),
// holding in this order:
//   - "Flags": ISCreateHex of the flags, when they are non-zero;
//   - an object element opened for the value (BeginObject), into which the
//     value saves itself with the same stream and mode;
//   - "ItemDescriptor": when the descriptor persists itself, an element
//     holding an object element for it.
// Parameters whose value does not persist itself are left out, and so is a
// value that is the collection itself (it would save itself forever).
//
// Loading: PERSIST_REPLACEALL removes every parameter first and adds one per
// element that yields an object; otherwise each element resets the
// parameter of its name to what the element holds: the object (null when
// none), the flags (0 without "Flags") and the descriptor (none without
// "ItemDescriptor"). PERSIST_REUSEOBJECTS loads each stored object into the
// object the parameter already holds, when that object's component name
// agrees with the element's name.
//
// Host's thread. Saving always returns 0; loading 0 or the first failure
// (see LoadParametersXMLUnk).
#pragma once

#include <string>

#include "ParameterPersistence.h"
#include "ParametersXML.h"

#define PARAMETER_XMLUNK_FLAGS L"Flags"
#define PARAMETER_XMLUNK_DESCRIPTOR L"ItemDescriptor"

namespace parameter_xml_unk {

// True when the component name of the object agrees with the element name:
// both non-empty and equal, ignoring case, over the shorter of the two.
inline bool ComponentNameAgrees(IObjectInfo* info, tagREFString elementName) {
  tagREFString componentName = {0, nullptr};
  if (info->GetName(0, &componentName) < 0) return false;
  if (componentName.m_Length <= 0 || !componentName.m_Text) return false;
  if (elementName.m_Length <= 0 || !elementName.m_Text) return false;
  return CREFString(componentName).CompareI(elementName, 0) >= 0;
}

// Loads the object from the child element when it persists itself and, when
// it names itself, its name agrees with the element's: the object's Load
// status; S_FALSE when nothing was loaded.
inline LONG LoadIntoObject(IUnknown* object, IXMLStream* child, tagREFString childName) {
  SmartPtrAttach<IDataPersist> persist(QueryParameterInterface<IDataPersist>(object, IID_IDataPersist));
  if (!persist.Get() || !child) return S_FALSE;
  SmartPtrAttach<IObjectInfo> info(QueryParameterInterface<IObjectInfo>(object, IID_IObjectInfo));
  if (info.Get() && !ComponentNameAgrees(info, childName)) return S_FALSE;
  return persist->Load(child, 0);
}

}  // namespace parameter_xml_unk

// Writes one element per object-valued parameter (see the top of this
// file). Nothing is written when the stream is not an XML stream. Always 0.
template <class C>
LONG SaveParametersXMLUnk(C& parameters, IDataStream* stream, LONG mode) {
  using namespace parameter_xml;
  SmartPtrAttach<IXMLStream> xml(QueryParameterInterface<IXMLStream>(stream, IID_IXMLStream));
  if (!xml.Get()) return S_OK;
  IParameters* collection = &parameters;
  LONG count = 0;
  for (LONG i = 0; parameters.get_Count(&count) >= 0 && i < count; ++i) {
    IUnknown* current = nullptr;
    DropOutputOnFailure(parameters.get_Item(i, &current), current);
    SmartPtrAttach<IUnknown> value(current);
    LONG flags = 0;
    if (parameters.get_ItemFlags(i, &flags) < 0) continue;  // gone meanwhile
    if (IsParameterCollection(value, collection)) continue;
    SmartPtrAttach<IDataPersist> persist(QueryParameterInterface<IDataPersist>(value, IID_IDataPersist));
    if (!persist.Get()) continue;

    IString* ownName = nullptr;
    DropOutputOnFailure(parameters.get_ItemName(i, &ownName), ownName);
    SmartPtrAttach<IString> name(ParameterEntryName(ownName, i));
    if (!name.Get()) continue;

    xml->BeginElement(name, 0, 0);
    if (flags != 0) {
      SmartPtrAttach<IString> hex(ISCreateHex(static_cast<uint32_t>(flags)));
      WriteTextElement(xml, PARAMETER_XMLUNK_FLAGS, hex);
    }
    xml->BeginObject(persist, 0, 0);
    persist->Save(xml, mode);
    xml->EndElement();

    IUnknown* ownDescriptor = nullptr;
    DropOutputOnFailure(parameters.get_ItemDescriptor(i, &ownDescriptor), ownDescriptor);
    SmartPtrAttach<IUnknown> descriptor(ownDescriptor);
    SmartPtrAttach<IDataPersist> descriptorPersist(
        IsParameterCollection(descriptor, collection)
            ? nullptr
            : QueryParameterInterface<IDataPersist>(descriptor, IID_IDataPersist));
    if (descriptorPersist.Get()) {
      SmartPtrAttach<IString> descriptorName(ISCreate(PARAMETER_XMLUNK_DESCRIPTOR));
      xml->BeginElement(descriptorName, 0, 0);
      xml->BeginObject(descriptorPersist, 0, 0);
      descriptorPersist->Save(xml, mode);
      xml->EndElement();
      xml->EndElement();
    }
    xml->EndElement();
  }
  return S_OK;
}

// Reads the elements back (see the top of this file). Nothing is read when
// the stream is not an XML stream: 0. Else 0, or the first failure, where
// the load stops: a stream call that fails with another status than the
// E_FAIL that says nothing is there (no further element, no element of that
// name, no object in an element), a name string that cannot be made, an
// object that fails to load itself or a store into the collection that
// fails. The parameters read before it keep what they were given.
template <class C>
LONG LoadParametersXMLUnk(C& parameters, IDataStream* stream, LONG mode) {
  using namespace parameter_xml;
  using namespace parameter_xml_unk;
  SmartPtrAttach<IXMLStream> xml(QueryParameterInterface<IXMLStream>(stream, IID_IXMLStream));
  if (!xml.Get()) return S_OK;
  HostCreationCheck check;
  PersistFailures failures;
  const bool replaceAll = (mode & PERSIST_REPLACEALL) != 0;
  if (replaceAll) parameters.RemoveAll();

  std::wstring elementName;
  std::wstring childName;
  tagREFString yielded = {0, nullptr};
  while (!failures.Failed() && failures.NoteLookup(xml->NextElement(&yielded))) {
    CopyName(yielded, &elementName);
    SmartPtrAttach<IString> name(NameString(elementName));
    if (!failures.NoteMade(name.Get())) break;
    SmartPtr<IUnknown> object;
    SmartPtr<IUnknown> descriptor;
    LONG flags = 0;

    if (mode & PERSIST_REUSEOBJECTS) {
      LONG index = -1;
      if (parameters.get_Index(name, &index) >= 0) {  // else no parameter of that name holds one
        IUnknown* held = nullptr;
        LONG status = parameters.get_Item(index, &held);
        DropOutputOnFailure(status, held);
        object.Attach(held);
        if (failures.Note(status) < 0) break;
      }
    }

    // An element that is not there to open still resets its parameter.
    SmartPtrAttach<IXMLStream> element(OpenChild(xml, elementName, &failures));
    if (failures.Failed()) break;
    tagREFString childYielded = {0, nullptr};
    while (element.Get() && !failures.Failed() && failures.NoteLookup(element->NextElement(&childYielded))) {
      CopyName(childYielded, &childName);
      const tagREFString childView = ViewOf(childName);
      SmartPtrAttach<IXMLStream> child(OpenChild(element, childName, &failures));
      if (failures.Failed()) break;
      if (ElementNameIs(childView, PARAMETER_XMLUNK_FLAGS)) {
        CREFString text;
        if (child.Get() && failures.Note(ElementText(child.Get(), &text)) < 0) break;
        flags = _IS2Integer(text, 10);
      } else if (ElementNameIs(childView, PARAMETER_XMLUNK_DESCRIPTOR)) {
        IUnknown* read = nullptr;
        if (child.Get()) {
          LONG status = child->ReadObject(&read);
          DropOutputOnFailure(status, read);
          if (!failures.NoteLookup(status) && failures.Failed()) break;
        }
        descriptor.Attach(read);  // replaces an earlier one, null included
      } else if (!object.Get()) {
        IUnknown* created = nullptr;
        LONG status = element->ReadNamedObject(childView, &created);
        DropOutputOnFailure(status, created);
        object.Attach(created);
        if (!failures.NoteLookup(status) && failures.Failed()) break;
      } else {
        failures.Note(LoadIntoObject(object, child, childView));
      }
    }
    if (failures.Failed()) break;

    if (!replaceAll) {
      LONG index = -1;
      if (parameters.get_Index(name, &index) < 0) continue;  // not a parameter of this collection
      failures.Note(parameters.put_Item(index, object));
      failures.Note(parameters.put_ItemFlags(index, flags));
      failures.Note(parameters.put_ItemDescriptor(index, descriptor));
    } else if (!elementName.empty() && object.Get()) {
      parameters.CollectionLock();
      failures.Note(parameters.AddNOLOCK(name, object, descriptor, flags));
      parameters.CollectionUnlock();
    }
  }
  return failures.Status(check);
}
