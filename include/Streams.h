// Persistence: objects that save themselves, and the host's data, folder,
// XML and CSV streams. Called on the host's thread.
#pragma once

#include "Unknown.h"

class IString;
class IVariant;
class IDataStream;

class IDataPersist : public IUnknown {
 public:
  // Slot 3. Writes the object into the stream; mode is a PERSIST_* word.
  virtual LONG Save(IDataStream* stream, LONG mode) = 0;
  // Slot 4. Restores the object from the stream.
  virtual LONG Load(IDataStream* stream, LONG mode) = 0;
};

// Persistence mode bits.
const LONG PERSIST_WITHNAMES = 0x00010000;
const LONG PERSIST_COMPACT = 0x00800000;
const LONG PERSIST_REPLACEALL = 0x01000000;
const LONG PERSIST_REUSEOBJECTS = 0x02000000;
const LONG PERSIST_ADDENTRIES = 0x10000000;

class IDataStream : public IUnknown {
 public:
  virtual LONG Reserved3() = 0;
  virtual LONG Reserved4() = 0;
  virtual LONG Reserved5() = 0;
  virtual LONG Reserved6() = 0;
  virtual LONG Reserved7() = 0;
  // Slot 8. Appends size bytes of data.
  virtual LONG Write(const void* data, LONG size, LONG reserved) = 0;
};

class IFolderStream : public IDataStream {
 public:
  // Slot 9. A new sub-folder entry, with one reference.
  virtual LONG CreateFolder(IString* name, LONG reserved, IFolderStream** folder) = 0;
  virtual LONG Reserved10() = 0;
  // Slot 11. A byte-block entry.
  virtual LONG WriteBytes(IString* name, const void* data, LONG size, LONG reserved) = 0;
  // Slot 12. A value entry.
  virtual LONG WriteValue(IString* name, IVariant* value) = 0;
  // Slot 13. An object entry; the object saves itself (IDataPersist).
  virtual LONG WriteObject(IString* name, IUnknown* object, LONG reserved) = 0;
  virtual LONG Reserved14() = 0;
  virtual LONG Reserved15() = 0;
  // Slot 16. Reads a byte block; negative status when absent.
  virtual LONG ReadBytes(IString* name, void* data, LONG size, LONG reserved) = 0;
  // Slot 17. Reads a value into the given variant; negative status when absent.
  virtual LONG ReadValue(IString* name, IVariant* into) = 0;
  virtual LONG Reserved18() = 0;
  // Slot 19. Reads an object entry. *object may hold an object to load into;
  // it may be replaced by a new one. Negative status when absent.
  virtual LONG ReadObject(IString* name, IUnknown** object, LONG reserved) = 0;
};

class IXMLStream : public IDataStream {
 public:
  virtual LONG Reserved9() = 0;
  // Slot 10. Opens a child element.
  virtual LONG BeginElement(IString* name, LONG reserved1, LONG reserved2) = 0;
  // Slot 11. Opens an element for the object, which then saves itself into
  // the same stream.
  virtual LONG BeginObject(IDataPersist* object, LONG reserved1, LONG reserved2) = 0;
  // Slot 12. Writes a complete child element holding text.
  virtual LONG WriteElement(IString* name, LONG reserved1, IString* text, LONG reserved2) = 0;
  // Slot 13. Closes the element opened last.
  virtual LONG EndElement() = 0;
  // Slot 14. The name of the next child element; negative status when none is left.
  virtual LONG NextElement(tagREFString* name) = 0;
  // Slot 15. A stream positioned on the named child; its text is read by
  // querying it for IString.
  virtual LONG OpenElement(tagREFString name, tagREFString* attributes, IXMLStream** element,
                           LONG reserved) = 0;
  // Slot 16. The object stored in the current element, created and loaded.
  virtual LONG ReadObject(IUnknown** object) = 0;
  // Slot 17. The component named by the element, created and loaded from it.
  virtual LONG ReadNamedObject(tagREFString name, IUnknown** object) = 0;
};

// A stream meant for comma-separated text; the text goes through Write.
class ICSVStream : public IDataStream {};
