// CFolderStreamFile: the "FolderStreamFile" component, a folder stream kept
// in one file (FolderStorage.h). Each object is one folder of a document;
// sub-folders and the folders that objects save themselves into are objects
// of this class on the same document.
//
// A new object is an empty document in memory, readable and writable; Open
// (IStreamFile) loads a file or starts one to be written, and Commit writes
// the whole document from any of its folders. See FolderTree.h for how
// entries are named and ordered.
//
// Entries through IFolderStream:
// - values: WriteValue stores an empty, integer, real or text variant; a
//   variant holding an object stores that object as an object entry when it
//   saves itself (IDataPersist), else nothing (S_FALSE). ReadValue puts the
//   value back into the given variant (an object entry: the object, created
//   and loaded).
// - bytes: ReadBytes copies at most size bytes, zero-fills the rest of a
//   larger buffer, and returns S_FALSE when the stored size differs.
// - objects: WriteObject asks the object for IDataPersist and lets it Save
//   into a new folder, and records its component name (IObjectInfo::GetName)
//   when it has one; a null object writes nothing (S_FALSE), an object that
//   does not save itself E_NOINTERFACE, a failed Save keeps the old entry.
//   ReadObject loads into *object when it is non-null (keeping it), else
//   creates the recorded component through the host collection and loads it.
// - folders: CreateFolder replaces or appends an empty sub-folder.
// Reads of an absent entry, or of an entry of another kind, return E_FAIL.
//
// Entries through INamedCollection: get_Item gives a new host variant for a
// value entry, the sub-folder (IFolderStream) for a folder entry, a variant
// holding the loaded object for an object entry (empty when it cannot be
// created) and an empty variant for a byte entry; get_Index finds a name;
// get_ItemName gives the entry's name.
//
// A document opened with STREAMFILE_READ refuses every write (E_FAIL and a
// message). One document is used by one thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "CObject.h"
#include "Collections.h"
#include "FolderTree.h"
#include "HostStreams.h"
#include "StreamFileSupport.h"
#include "Streams.h"

// What the folders of one document share.
struct FolderDocument {
  std::mutex mutex;                  // guards the tree
  std::string path;                  // UTF-8; empty for a document in memory
  LONG mode = STREAMFILE_READWRITE;  // how it was opened; in memory: readable and writable
  std::shared_ptr<FolderNode> root = std::make_shared<FolderNode>(0);
  StreamFileMessage message;
};

class CFolderStreamFile final : public CObject<CFolderStreamFile>,
                                public IFolderStream,
                                public INamedCollection,
                                public IStreamFile {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CFolderStreamFile>* InterfaceMap();

  // An empty document in memory.
  CFolderStreamFile();
  // A folder of an existing document.
  CFolderStreamFile(std::shared_ptr<FolderDocument> document, std::shared_ptr<FolderNode> folder);

  // A new object on a folder of a document, as IFolderStream, or null.
  static IFolderStream* OnFolder(const std::shared_ptr<FolderDocument>& document,
                                 const std::shared_ptr<FolderNode>& folder);

  // IDataStream: raw writes are not part of a folder stream.
  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Write(const void* data, LONG size, LONG reserved) override;

  // IFolderStream
  LONG CreateFolder(IString* name, LONG reserved, IFolderStream** folder) override;
  LONG Reserved10() override { return E_NOTIMPL; }
  LONG WriteBytes(IString* name, const void* data, LONG size, LONG reserved) override;
  LONG WriteValue(IString* name, IVariant* value) override;
  LONG WriteObject(IString* name, IUnknown* object, LONG reserved) override;
  LONG Reserved14() override { return E_NOTIMPL; }
  LONG Reserved15() override { return E_NOTIMPL; }
  LONG ReadBytes(IString* name, void* data, LONG size, LONG reserved) override;
  LONG ReadValue(IString* name, IVariant* into) override;
  LONG Reserved18() override { return E_NOTIMPL; }
  LONG ReadObject(IString* name, IUnknown** object, LONG reserved) override;

  // INamedCollection
  LONG get_Count(LONG* count) override;
  LONG get_Item(LONG index, IUnknown** item) override;
  LONG get_Index(IUnknown* key, LONG* index) override;
  LONG get_ItemName(LONG index, IString** name) override;

  // IStreamFile
  LONG Open(const wchar_t* path, LONG mode) override;
  LONG Commit() override;
  LONG EndRecord() override { return S_FALSE; }
  LONG get_LastError(IString** message) override;

 private:
  // The entry's name, or false (and the message set) for a null name.
  bool NameOf(IString* name, FolderName* text);
  // The same as a view of the string's own characters (valid while the
  // caller's string is neither changed nor released).
  bool NameViewOf(IString* name, const wchar_t** text, size_t* length);
  // False (and the message set) when the document refuses writes.
  bool CheckWritable();
  // True for a document opened for reading: it refuses every write, so its
  // entries never change once loaded and are read in place, without the
  // document's lock.
  bool EntriesFixed() const { return m_Document->mode == STREAMFILE_READ; }
  // An entry as reading it needs it: the entry itself where the entries are
  // fixed (node keeps its folder alive while it is used, whatever the
  // entry's loading does to this object), else a copy taken under the lock.
  struct EntryRead {
    std::shared_ptr<FolderNode> node;
    std::optional<FolderEntry> copy;
    const FolderEntry* entry = nullptr;
  };
  // The named entry of this folder, or false (and the message set). A copy
  // holds what reading needs (the name only for an object or folder, or
  // when asked for).
  bool ReadEntry(const wchar_t* name, size_t length, EntryRead* read, bool withName = false);
  // The same for the entry at index, or false.
  bool ReadEntryAt(LONG index, EntryRead* read);
  // Puts the stored value of a Value entry into the variant.
  LONG PutValueInto(const FolderEntry& entry, IVariant* into);
  // The object of an Object (or Folder) entry, loaded into *object or
  // created and loaded when *object is null.
  LONG LoadEntryObject(const FolderEntry& entry, IUnknown** object);
  // A new host variant showing the entry for get_Item.
  LONG VariantOfEntry(const FolderEntry& entry, IUnknown** item);
  void Store(FolderEntry entry);
  LONG Fail(LONG status, const std::string& message);

  std::shared_ptr<FolderDocument> m_Document;
  std::shared_ptr<FolderNode> m_Folder;
};
