// XML persistence of a parameter collection: SaveParametersXML writes one
// child element per parameter into the element the stream stands on, and
// LoadParametersXML reads such elements back.
//
// Each element is named by its parameter (a missing or empty name, which
// could not be an element name, is written as "Item<position>", counted
// from 1) and has one of two forms:
//   - simple: the element's text is the value text, for example <Wait>0</Wait>;
//   - full: child elements "Value" (the value text), "Flags" (ISCreateHex of
//     the flags, when non-zero) and an object element opened for the
//     descriptor (BeginObject), into which the descriptor saves itself with
//     the same stream and mode.
// The value text is ISCreateExact: a string as it is, an integer in
// decimal, a real with the automatic number of decimals when that text reads
// back as the same double and otherwise as the shortest text that does
// (1e+300, nan, -inf), an object by its component name.
//
// PERSIST_COMPACT (a step saving its own settings) leaves out what the step
// rebuilds itself: choice lists (the bit 0x40 drops the descriptor), the
// flags of kinds 3, 5 and 6 and of the whole flags word 9, the descriptors of
// transient results; a colour parameter (flags 0x23) holding a number is
// written as its colour text (#RRGGBB). The bit 0x08000000 is never written.
//
// Loading with PERSIST_REPLACEALL removes every parameter and adds one per
// element: the element's text typed by IVCreateConvert, flags 0, no
// descriptor. Otherwise each element updates the parameter of its name
// (compared ignoring case): a "Value" child the value, a "Flags" child the
// flags, any other child the descriptor (the object the stream recreates
// from it); an element without children is the simple form. A value read
// into an existing parameter keeps the kind the parameter holds whenever the
// text is of that kind (IVCreateConvertLike): a text parameter keeps "007"
// as text, a real parameter takes "1e+300", an integer one "2147483647";
// other text is typed from the text alone, so that nothing stored is
// refused. A save followed by a load into a collection whose parameters hold
// values of the same kinds gives back every value exactly.
//
// Host's thread. Both return 0, or the first failure (see PersistFailures
// in ParameterPersistence.h): a stream call that failed, an element that is
// there but cannot be read, a host object that could not be made.
#pragma once

#include <string>

#include "ParameterPersistence.h"

#define PARAMETER_XML_VALUE L"Value"
#define PARAMETER_XML_FLAGS L"Flags"

// Bits the XML writer looks at besides the kind.
const LONG PARAMFLAG_XML_NOTWRITTEN = 0x08000000;  // never stored
const LONG PARAMFLAG_XML_CHOICEBIT = 0x00000040;   // carried by choice parameters
const LONG PARAMFLAGS_XML_COLOUR = 0x23;           // a colour word, the whole flags value
const LONG PARAMFLAGS_XML_PLAIN = 9;               // the whole flags value written as none

namespace parameter_xml {

inline bool IsKindWithoutStoredFlags(LONG flags) {
  const LONG kind = flags & PARAMFLAG_KIND;
  return kind == PARAMKIND_INTEGER || kind == PARAMKIND_REAL || kind == PARAMKIND_FILENAME;
}

// How a parameter is written once its flags and descriptor are settled.
enum class ElementForm { Settled, Colour };

// Applies the compact rules to flags and persist (the descriptor's
// IDataPersist); Colour means: write the colour text of the number.
inline ElementForm ApplyCompactRules(LONG* flags, SmartPtr<IDataPersist>& persist, IVariant* value) {
  if (*flags & PARAMFLAG_XML_CHOICEBIT) {
    *flags &= ~PARAMFLAG_XML_CHOICEBIT;
    persist.Release();
  }
  if (*flags & PARAMFLAG_TRANSIENT) {
    if (persist.Get()) {
      persist.Release();  // then the colour and kind rules below
    } else {
      if (IsKindWithoutStoredFlags(*flags)) *flags = 0;
      return ElementForm::Settled;
    }
  }
  if (*flags == PARAMFLAGS_XML_COLOUR) {
    if (persist.Get()) {
      *flags = 0;
      return ElementForm::Settled;
    }
    if (value && value->IsNumber()) return ElementForm::Colour;
  }
  if (IsKindWithoutStoredFlags(*flags) || *flags == PARAMFLAGS_XML_PLAIN) *flags = 0;
  return ElementForm::Settled;
}

inline LONG WriteTextElement(IXMLStream* xml, const wchar_t* name, IString* text) {
  SmartPtrAttach<IString> elementName(ISCreate(name));
  if (!elementName.Get() || !text) return E_FAIL;
  return xml->WriteElement(elementName, 0, text, 0);
}

// A new string holding the view's characters.
inline IString* NameString(const std::wstring& name) {
  tagREFString view = {static_cast<LONG>(name.size()), name.c_str()};
  return ISCreate(view);
}

// The name NextElement yielded, copied into *copy (storage reused from
// element to element): the stream may reuse its text.
inline void CopyName(tagREFString name, std::wstring* copy) {
  if (name.m_Length <= 0 || !name.m_Text) {
    copy->clear();
    return;
  }
  copy->assign(name.m_Text, static_cast<size_t>(name.m_Length));
}

inline tagREFString ViewOf(const std::wstring& name) { return {static_cast<LONG>(name.size()), name.c_str()}; }

// The child element of xml named name, which NextElement has just yielded;
// null when the stream finds nothing there to open (the element is passed
// over), or null with the failure in failures when opening it fails.
inline IXMLStream* OpenChild(IXMLStream* xml, const std::wstring& name, PersistFailures* failures) {
  tagREFString attributes = {0, nullptr};
  IXMLStream* element = nullptr;
  LONG status = xml->OpenElement(ViewOf(name), &attributes, &element, 1);
  if (status < 0 || !element) {
    if (element) element->Release();
    if (status >= 0) status = PERSIST_NOTHINGTHERE;
    failures->NoteLookup(status);
    return nullptr;
  }
  return element;
}

// The element's whole text as a view borrowed from the element (empty for
// an element without text); the status of the stream's GetText.
inline LONG ElementText(IXMLStream* element, CREFString* text) {
  *text = CREFString();
  IString* asText = nullptr;
  if (element->QueryInterface(IID_IString, reinterpret_cast<void**>(&asText)) < 0 || !asText) return E_NOINTERFACE;
  const wchar_t* characters = nullptr;
  LONG length = 0;
  LONG status = asText->GetText(&characters, &length);
  if (status >= 0 && characters && length > 0) {
    text->m_Text = characters;
    text->m_Length = length;
  }
  asText->Release();  // the stream keeps its text alive; the view borrows it
  return status;
}

// A new variant typed from the element's whole text; null, with the failure
// in failures, when the text cannot be read or no variant made.
inline IVariant* ElementValue(IXMLStream* element, PersistFailures* failures) {
  CREFString text;
  if (failures->Note(ElementText(element, &text)) < 0) return nullptr;
  IVariant* value = IVCreateConvert(text);
  failures->NoteMade(value);
  return value;
}

// A new variant from the element's whole text for parameter index: read as
// the kind of the parameter's current value whenever the text is exactly of
// that kind (IVCreateConvertLike), else typed from the text alone. Null,
// with the failure in failures, as above.
template <class C>
IVariant* ElementValueFor(C& parameters, LONG index, IXMLStream* element, PersistFailures* failures) {
  IVariant* current = nullptr;
  DropOutputOnFailure(parameters.get_ItemVariant(index, &current), current);
  SmartPtrAttach<IVariant> held(current);
  CREFString text;
  if (failures->Note(ElementText(element, &text)) < 0) return nullptr;
  IVariant* value = IVCreateConvertLike(text, held.Get());
  failures->NoteMade(value);
  return value;
}

}  // namespace parameter_xml

// Writes one element per parameter (see the top of this file). Nothing is
// written when the stream is not an XML stream. 0, or the first failure
// (the save stops there).
template <class C>
LONG SaveParametersXML(C& parameters, IDataStream* stream, LONG mode) {
  using namespace parameter_xml;
  SmartPtrAttach<IXMLStream> xml(QueryParameterInterface<IXMLStream>(stream, IID_IXMLStream));
  if (!xml.Get()) return S_OK;
  HostCreationCheck check;
  PersistFailures failures;
  IParameters* collection = &parameters;
  LONG count = 0;
  for (LONG i = 0; !failures.Failed() && parameters.get_Count(&count) >= 0 && i < count; ++i) {
    IString* ownName = nullptr;
    DropOutputOnFailure(parameters.get_ItemName(i, &ownName), ownName);
    SmartPtrAttach<IString> name(ParameterEntryName(ownName, i));
    IVariant* current = nullptr;
    DropOutputOnFailure(parameters.get_ItemVariant(i, &current), current);
    SmartPtrAttach<IVariant> value(current);
    IUnknown* ownDescriptor = nullptr;
    DropOutputOnFailure(parameters.get_ItemDescriptor(i, &ownDescriptor), ownDescriptor);
    SmartPtrAttach<IUnknown> descriptor(ownDescriptor);
    LONG flags = 0;
    if (parameters.get_ItemFlags(i, &flags) < 0) continue;  // gone meanwhile
    if (!failures.NoteMade(name.Get())) break;

    SmartPtr<IDataPersist> persist;
    // The collection never saves itself inside itself.
    if (!IsParameterCollection(descriptor, collection))
      persist.Attach(QueryParameterInterface<IDataPersist>(descriptor, IID_IDataPersist));

    flags &= ~PARAMFLAG_XML_NOTWRITTEN;
    if (mode & PERSIST_COMPACT) {
      if (ApplyCompactRules(&flags, persist, value) == ElementForm::Colour) {
        SmartPtrAttach<IString> colour(ISCreateColor(static_cast<uint32_t>(value->get_Long())));
        if (!failures.NoteMade(colour.Get())) break;
        failures.Note(xml->WriteElement(name, 0, colour, 0));
        continue;
      }
    }

    SmartPtrAttach<IString> text(ParameterValueText(value));  // ISCreateExact
    if (!failures.NoteMade(text.Get())) break;
    if (!persist.Get() && flags == 0) {
      failures.Note(xml->WriteElement(name, 0, text, 0));
      continue;
    }
    if (failures.Note(xml->BeginElement(name, 0, 0)) < 0) break;
    failures.Note(WriteTextElement(xml, PARAMETER_XML_VALUE, text));
    if (flags != 0 && !failures.Failed()) {
      SmartPtrAttach<IString> hex(ISCreateHex(static_cast<uint32_t>(flags)));
      failures.Note(WriteTextElement(xml, PARAMETER_XML_FLAGS, hex));
    }
    if (persist.Get() && !failures.Failed()) {
      if (failures.Note(xml->BeginObject(persist, 0, 0)) >= 0) {
        failures.Note(persist->Save(xml, mode));
        failures.Note(xml->EndElement());
      }
    }
    failures.Note(xml->EndElement());  // an opened element is always closed
  }
  return failures.Status(check);
}

// Reads the elements back (see the top of this file); unused is not read.
// A null stream or one that is not an XML stream reads nothing. 0, or the
// first failure (the load stops there).
template <class C>
LONG LoadParametersXML(C& parameters, IDataStream* stream, LONG mode, LONG unused) {
  using namespace parameter_xml;
  (void)unused;
  SmartPtrAttach<IXMLStream> xml(QueryParameterInterface<IXMLStream>(stream, IID_IXMLStream));
  if (!xml.Get()) return S_OK;
  HostCreationCheck check;
  PersistFailures failures;
  const bool replaceAll = (mode & PERSIST_REPLACEALL) != 0;
  if (replaceAll) parameters.RemoveAll();

  // The names yielded, copied into storage kept for the whole load.
  std::wstring elementName;
  std::wstring childName;
  tagREFString yielded = {0, nullptr};
  while (!failures.Failed() && failures.NoteLookup(xml->NextElement(&yielded))) {
    CopyName(yielded, &elementName);
    SmartPtrAttach<IXMLStream> element(OpenChild(xml, elementName, &failures));
    if (!element.Get()) continue;  // passed over, or the loop ends on the failure

    if (replaceAll) {
      // The new parameter keeps the name: a string of its own.
      SmartPtrAttach<IString> name(NameString(elementName));
      if (!failures.NoteMade(name.Get())) break;
      SmartPtrAttach<IVariant> value(ElementValue(element, &failures));
      if (!value.Get()) break;
      parameters.CollectionLock();
      failures.Note(parameters.AddNOLOCK(name, value, nullptr, 0));
      parameters.CollectionUnlock();
      continue;
    }

    // Found as get_Index finds a string key, straight from the name's text.
    LONG index = -1;
    if (parameters.IndexOfName(elementName.data(), static_cast<LONG>(elementName.size()), &index) < 0) {
      continue;  // not a parameter of this collection
    }
    bool hasChildren = false;
    tagREFString childYielded = {0, nullptr};
    while (!failures.Failed() && failures.NoteLookup(element->NextElement(&childYielded))) {
      hasChildren = true;
      CopyName(childYielded, &childName);
      const tagREFString childView = ViewOf(childName);
      if (ElementNameIs(childView, PARAMETER_XML_VALUE)) {
        SmartPtrAttach<IXMLStream> child(OpenChild(element, childName, &failures));
        if (!child.Get()) continue;
        SmartPtrAttach<IVariant> value(ElementValueFor(parameters, index, child.Get(), &failures));
        if (!value.Get()) break;
        failures.Note(parameters.put_Item(index, value));
      } else if (ElementNameIs(childView, PARAMETER_XML_FLAGS)) {
        SmartPtrAttach<IXMLStream> child(OpenChild(element, childName, &failures));
        if (!child.Get()) continue;
        CREFString text;
        if (failures.Note(ElementText(child.Get(), &text)) < 0) break;
        failures.Note(parameters.put_ItemFlags(index, _IS2Integer(text, 10)));
      } else {
        IUnknown* object = nullptr;
        LONG status = element->ReadNamedObject(childView, &object);
        DropOutputOnFailure(status, object);
        SmartPtrAttach<IUnknown> descriptor(object);
        if (!failures.NoteLookup(status) && failures.Failed()) break;
        failures.Note(parameters.put_ItemDescriptor(index, descriptor));  // none created: no descriptor
      }
    }
    if (!hasChildren && !failures.Failed()) {
      SmartPtrAttach<IVariant> value(ElementValueFor(parameters, index, element.Get(), &failures));
      if (!value.Get()) break;
      failures.Note(parameters.put_Item(index, value));
    }
  }
  return failures.Status(check);
}
