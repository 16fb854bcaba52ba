/*
 * Implements the folder stream component over a tree of entries held in memory and shared by every
 * folder object of one document. Each object holds the document (lock, path, open mode, last
 * message, root node) and the one folder node it works on. Writes build a FolderEntry and put it
 * into the folder under the document's lock through Store. Reads go through ReadEntry or
 * ReadEntryAt, which give either the entry in place (read-only documents) or a copy taken under
 * the lock, so object loading runs unlocked. Open swaps in a document loaded from or bound to a
 * file, and Commit saves the whole root; each failure sets the shared message that get_LastError
 * hands out.
 */
#include "FolderStreamFile.h"

#include <errno.h>
#include <sys/stat.h>

#include "FolderStorage.h"
#include "HostComponentRegistry.h"
#include "HostKeyText.h"
#include "HostObjectFactory.h"
#include "SmartPtr.h"
#include "StepInterfaces.h"
#include "StreamText.h"

HOST_COMPONENT(L"FolderStreamFile", CFolderStreamFile);

namespace {

// Turns a wide name view into UTF-8 in single quotes for messages. The length is passed because
// the views taken from host strings need not end in a null.
std::string Quoted(const wchar_t* name, size_t length) { return "'" + Utf8FromWide(name, length) + "'"; }

}  // namespace

const InterfaceMapEntry<CFolderStreamFile>* CFolderStreamFile::InterfaceMap() {
  static const InterfaceMapEntry<CFolderStreamFile> kMap[] = {
      INTERFACE_ENTRY(CFolderStreamFile, IFolderStream),
      INTERFACE_ENTRY(CFolderStreamFile, IDataStream),
      INTERFACE_ENTRY(CFolderStreamFile, INamedCollection),
      INTERFACE_ENTRY(CFolderStreamFile, ISimpleCollection),
      INTERFACE_ENTRY(CFolderStreamFile, IStreamFile),
      INTERFACE_MAP_END,
  };
  return kMap;
}

// m_Folder is set from m_Document->root, so m_Document must be built first; it is declared first
// among the fields, which makes the member initialisation order hold.
CFolderStreamFile::CFolderStreamFile()
    : m_Document(std::make_shared<FolderDocument>()), m_Folder(m_Document->root) {}

CFolderStreamFile::CFolderStreamFile(std::shared_ptr<FolderDocument> document, std::shared_ptr<FolderNode> folder)
    : m_Document(std::move(document)), m_Folder(std::move(folder)) {}

// Only a failed allocation or a throwing constructor lands in the catch. Every caller checks for
// null and returns E_FAIL.
IFolderStream* CFolderStreamFile::OnFolder(const std::shared_ptr<FolderDocument>& document,
                                           const std::shared_ptr<FolderNode>& folder) {
  try {
    // The new object carries its one creation reference for the caller.
    CFolderStreamFile* stream = new CFolderStreamFile(document, folder);
    return stream;
  } catch (...) {
    return nullptr;
  }
}

// The message lives in the shared document, so get_LastError on any folder of the document sees
// the latest failure. The status is passed through so callers can return Fail(...) directly.
LONG CFolderStreamFile::Fail(LONG status, const std::string& message) {
  m_Document->message.Set(message);
  return status;
}

// The characters are copied into the entry's own name, because a written entry outlives the
// caller's string.
bool CFolderStreamFile::NameOf(IString* name, FolderName* text) {
  const wchar_t* characters = nullptr;
  size_t length = 0;
  if (name && ViewHostString(name, &characters, &length)) {
    text->Assign(characters, length);
    return true;
  }
  m_Document->message.Set("an entry needs a name");
  return false;
}

// Reads use this uncopied view instead; it is only valid while the caller's string stays alive and
// unchanged.
bool CFolderStreamFile::NameViewOf(IString* name, const wchar_t** text, size_t* length) {
  if (name && ViewHostString(name, text, length)) return true;
  m_Document->message.Set("an entry needs a name");
  return false;
}

// A document made in memory has mode STREAMFILE_READWRITE by default, so it passes.
bool CFolderStreamFile::CheckWritable() {
  if (m_Document->mode != STREAMFILE_READ) return true;
  m_Document->message.Set("'" + m_Document->path + "' is open for reading only");
  return false;
}

namespace {

// What reading an entry needs of it: its kind and content, and its name
// where asked for or where an object is to be loaded (for the messages of a
// failed load).
void CopyForReading(const FolderEntry& from, FolderEntry* to, bool withName) {
  // Integer and real values need only value; text values keep their characters in data. For Object
  // and Folder entries the name is always copied, because LoadEntryObject uses it in its messages.
  // The folder pointer is shared, not copied, so the node stays alive while an object loads from
  // it.
  to->kind = from.kind;
  if (withName) to->name = from.name;
  switch (from.kind) {
    case FolderEntryKind::Value:
      to->value = from.value;
      if (from.value.kind == FolderValueKind::Text) to->data = from.data;
      break;
    case FolderEntryKind::Bytes:
      to->data = from.data;
      break;
    case FolderEntryKind::Object:
    case FolderEntryKind::Folder:
      if (!withName) to->name = from.name;
      to->data = from.data;
      to->folder = from.folder;
      break;
  }
}

}  // namespace

// In the locked path the lock is released before returning. Loading an object from the copy may
// write back into this document, and std::mutex is not recursive, so holding it would deadlock.
// The not-found message is set outside both paths, once Find has returned -1 in either.
bool CFolderStreamFile::ReadEntry(const wchar_t* name, size_t length, EntryRead* read, bool withName) {
  if (EntriesFixed()) {
    long index = m_Folder->Find(name, length);
    if (index >= 0) {
      read->node = m_Folder;
      read->entry = &m_Folder->At(static_cast<size_t>(index));
      return true;
    }
  } else {
    std::lock_guard<std::mutex> lock(m_Document->mutex);
    long index = m_Folder->Find(name, length);
    if (index >= 0) {
      CopyForReading(m_Folder->At(static_cast<size_t>(index)), &read->copy.emplace(), withName);
      read->entry = &*read->copy;
      return true;
    }
  }
  m_Document->message.Set("no entry " + Quoted(name, length));
  return false;
}

// Sets no message when out of range; get_Item turns false into E_INVALIDARG. In the unfixed path
// the bounds check runs under the lock, since the count can change between calls.
bool CFolderStreamFile::ReadEntryAt(LONG index, EntryRead* read) {
  if (EntriesFixed()) {
    if (index < 0 || static_cast<size_t>(index) >= m_Folder->Count()) return false;
    read->node = m_Folder;
    read->entry = &m_Folder->At(static_cast<size_t>(index));
    return true;
  }
  std::lock_guard<std::mutex> lock(m_Document->mutex);
  if (index < 0 || static_cast<size_t>(index) >= m_Folder->Count()) return false;
  CopyForReading(m_Folder->At(static_cast<size_t>(index)), &read->copy.emplace(), false);
  read->entry = &*read->copy;
  return true;
}

// Put adds the entry to the folder, with an earlier entry of the same name replaced, as the header
// describes for CreateFolder.
void CFolderStreamFile::Store(FolderEntry entry) {
  std::lock_guard<std::mutex> lock(m_Document->mutex);
  m_Folder->Put(std::move(entry));
}

LONG CFolderStreamFile::Write(const void*, LONG, LONG) {
  return Fail(E_NOTIMPL, "a folder stream takes entries, not raw data");
}

// The sub-folder's stream is made before Store, so a failed allocation leaves the folder
// unchanged. The new node's depth is the parent's plus one: a parent already at kMaxFolderDepth
// gives kMaxFolderDepth + 1 and is refused. The returned stream shares the stored node, so its
// writes land in the tree.
LONG CFolderStreamFile::CreateFolder(IString* name, LONG, IFolderStream** folder) {
  return WithoutExceptions([&]() -> LONG {
    if (!folder) return E_POINTER;
    *folder = nullptr;
    FolderEntry entry;
    if (!NameOf(name, &entry.name)) return E_POINTER;
    if (!CheckWritable()) return E_FAIL;
    if (m_Folder->depth + 1 > kMaxFolderDepth) return Fail(E_FAIL, "folders are nested too deeply");
    entry.kind = FolderEntryKind::Folder;
    entry.folder = std::make_shared<FolderNode>(m_Folder->depth + 1);
    IFolderStream* stream = OnFolder(m_Document, entry.folder);
    if (!stream) return E_FAIL;
    Store(std::move(entry));
    *folder = stream;
    return S_OK;
  });
}

// The name is taken first so the later messages can name the entry. A size of 0 with null data is
// allowed and stores an empty byte entry.
LONG CFolderStreamFile::WriteBytes(IString* name, const void* data, LONG size, LONG) {
  return WithoutExceptions([&]() -> LONG {
    FolderEntry entry;
    if (!NameOf(name, &entry.name)) return E_POINTER;
    if (size < 0) return Fail(E_INVALIDARG, "negative size for entry " + QuotedName(entry.name));
    if (size > 0 && !data) return Fail(E_POINTER, "no data for entry " + QuotedName(entry.name));
    if (!CheckWritable()) return E_FAIL;
    entry.kind = FolderEntryKind::Bytes;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (size > 0) entry.data.AssignBytes(bytes, static_cast<size_t>(size));
    Store(std::move(entry));
    return S_OK;
  });
}

// A variant that is neither string, number nor object falls through and stores the
// default-constructed value. An object variant holding null falls through the same way. A string
// variant whose string comes back null stores empty text, because characters stays empty.
LONG CFolderStreamFile::WriteValue(IString* name, IVariant* value) {
  return WithoutExceptions([&]() -> LONG {
    FolderEntry entry;
    if (!NameOf(name, &entry.name)) return E_POINTER;
    if (!value) return Fail(E_POINTER, "no value for entry " + QuotedName(entry.name));
    if (!CheckWritable()) return E_FAIL;
    entry.kind = FolderEntryKind::Value;
    if (value->IsString()) {
      SmartPtrAttach<IString> text;
      value->get_String(&text);
      entry.value.kind = FolderValueKind::Text;
      std::wstring characters;
      if (text && !ReadHostString(text, &characters)) {
        return Fail(E_FAIL, "the text of entry " + QuotedName(entry.name) + " cannot be read");
      }
      entry.data.AssignText(characters.data(), characters.size());
    } else if (LONG number = value->IsNumber()) {
      if (number == VARIANT_INTEGER) {
        entry.value.kind = FolderValueKind::Integer;
        entry.value.integer = value->get_Long();
      } else {
        entry.value.kind = FolderValueKind::Real;
        entry.value.real = value->get_Double();
      }
    } else if (value->IsObject()) {
      SmartPtrAttach<IUnknown> object;
      value->get_Object(&object);
      if (object) {
        // Stored as the object entry it saves itself into, or not at all.
        LONG status = WriteObject(name, object, 0);
        // An object that does not save itself stores nothing here and gives S_FALSE, though
        // WriteObject has already set its message.
        return status == E_NOINTERFACE ? S_FALSE : status;
      }
    }
    Store(std::move(entry));
    return S_OK;
  });
}

// Save writes into a fresh node that is not yet in the tree, and the entry is stored only after
// Save succeeds. A failed Save therefore leaves any older entry of that name in place. Save runs
// without the lock, because its writes into content take the lock themselves through Store. The
// component name is recorded only when IObjectInfo is offered and GetName succeeds; otherwise data
// stays empty.
LONG CFolderStreamFile::WriteObject(IString* name, IUnknown* object, LONG) {
  return WithoutExceptions([&]() -> LONG {
    FolderEntry entry;
    if (!NameOf(name, &entry.name)) return E_POINTER;
    if (!CheckWritable()) return E_FAIL;
    if (!object) return S_FALSE;
    SmartPtrAttach<IDataPersist> persist;
    if (object->QueryInterface(IID_IDataPersist, reinterpret_cast<void**>(&persist)) < 0 || !persist) {
      return Fail(E_NOINTERFACE, "the object for entry " + QuotedName(entry.name) + " does not save itself");
    }
    if (m_Folder->depth + 1 > kMaxFolderDepth) return Fail(E_FAIL, "folders are nested too deeply");
    SmartPtrAttach<IObjectInfo> info;
    if (object->QueryInterface(IID_IObjectInfo, reinterpret_cast<void**>(&info)) >= 0 && info) {
      tagREFString component = {0, nullptr};
      if (info->GetName(0, &component) >= 0) {
        const std::wstring name = TextOfRef(component);
        entry.data.AssignText(name.data(), name.size());
      }
    }
    entry.kind = FolderEntryKind::Object;
    entry.folder = std::make_shared<FolderNode>(m_Folder->depth + 1);
    SmartPtrAttach<IFolderStream> content(OnFolder(m_Document, entry.folder));
    if (!content) return E_FAIL;
    LONG status = persist->Save(content, 0);
    if (status < 0) {
      return Fail(status, "the object for entry " + QuotedName(entry.name) + " could not save itself");
    }
    Store(std::move(entry));
    return S_OK;
  });
}

// Worked cases: stored 5 with size 8 copies 5 bytes, zeroes 3 and returns S_FALSE. Stored 8 with
// size 5 copies 5 and returns S_FALSE. Size 0 touches nothing and returns S_OK only for an empty
// entry.
LONG CFolderStreamFile::ReadBytes(IString* name, void* data, LONG size, LONG) {
  return WithoutExceptions([&]() -> LONG {
    const wchar_t* text = nullptr;
    size_t length = 0;
    if (!NameViewOf(name, &text, &length)) return E_POINTER;
    if (size < 0) return Fail(E_INVALIDARG, "negative size for entry " + Quoted(text, length));
    if (size > 0 && !data) return Fail(E_POINTER, "no buffer for entry " + Quoted(text, length));
    EntryRead read;
    if (!ReadEntry(text, length, &read)) return E_FAIL;
    const FolderEntry& entry = *read.entry;
    if (entry.kind != FolderEntryKind::Bytes) {
      return Fail(E_FAIL, "entry " + Quoted(text, length) + " holds no bytes");
    }
    const size_t stored = entry.data.Size();
    const unsigned char* bytes = entry.data.Bytes();
    size_t wanted = static_cast<size_t>(size);
    size_t copied = stored < wanted ? stored : wanted;
    unsigned char* out = static_cast<unsigned char*>(data);
    for (size_t i = 0; i < wanted; ++i) out[i] = i < copied ? bytes[i] : 0;
    return stored == wanted ? S_OK : S_FALSE;
  });
}

// An empty value is written as a null object. Text is rebuilt from the stored characters with
// their length. A kind outside the switch gives E_FAIL.
LONG CFolderStreamFile::PutValueInto(const FolderEntry& entry, IVariant* into) {
  const FolderValue& value = entry.value;
  switch (value.kind) {
    case FolderValueKind::Empty:
      return into->put_Object(nullptr);
    case FolderValueKind::Integer:
      return into->put_Long(value.integer);
    case FolderValueKind::Real:
      return into->put_Double(value.real);
    case FolderValueKind::Text: {
      SmartPtrAttach<IString> text(CreateHostString(
          tagREFString{static_cast<LONG>(entry.data.TextLength()), entry.data.Text()}));
      if (!text) return Fail(E_FAIL, "no host string can be made");
      return into->put_String(text);
    }
  }
  return E_FAIL;
}

// Folder and byte entries reach the last line and fail with "holds no value"; the caller's name
// view is used only there, and no load has run by then.
LONG CFolderStreamFile::ReadValue(IString* name, IVariant* into) {
  return WithoutExceptions([&]() -> LONG {
    const wchar_t* text = nullptr;
    size_t length = 0;
    if (!NameViewOf(name, &text, &length)) return E_POINTER;
    if (!into) return Fail(E_POINTER, "no variant to read entry " + Quoted(text, length) + " into");
    EntryRead read;
    if (!ReadEntry(text, length, &read)) return E_FAIL;
    const FolderEntry& entry = *read.entry;
    if (entry.kind == FolderEntryKind::Value) return PutValueInto(entry, into);
    if (entry.kind == FolderEntryKind::Object) {
      // Loading may run any code: the caller's name is not looked at after it.
      SmartPtrAttach<IUnknown> object;
      LONG status = LoadEntryObject(entry, &object);
      if (status < 0) return status;
      return into->put_Object(object);
    }
    return Fail(E_FAIL, "entry " + Quoted(text, length) + " holds no value");
  });
}

// Folder entries are accepted too, so ReadObject can load an object from a plain sub-folder. A
// missing node is replaced by an empty one at the child depth, so the load sees an empty folder.
// With *object set, the caller's object loads the content and keeps its reference. Otherwise a
// component is created from the recorded name, loaded, and returned through QueryInterface. A
// folder entry has no recorded name, so this second path fails for it.
LONG CFolderStreamFile::LoadEntryObject(const FolderEntry& entry, IUnknown** object) {
  if (entry.kind != FolderEntryKind::Object && entry.kind != FolderEntryKind::Folder) {
    return Fail(E_FAIL, "entry " + QuotedName(entry.name) + " holds no object");
  }
  std::shared_ptr<FolderNode> folder = entry.folder ? entry.folder : std::make_shared<FolderNode>(m_Folder->depth + 1);
  SmartPtrAttach<IFolderStream> content(OnFolder(m_Document, folder));
  if (!content) return E_FAIL;
  if (*object) {
    SmartPtrAttach<IDataPersist> persist;
    if ((*object)->QueryInterface(IID_IDataPersist, reinterpret_cast<void**>(&persist)) < 0 || !persist) {
      return Fail(E_NOINTERFACE, "the object to read entry " + QuotedName(entry.name) + " into does not load itself");
    }
    LONG status = persist->Load(content, 0);
    if (status < 0) return Fail(status, "the object could not load entry " + QuotedName(entry.name));
    return S_OK;
  }
  const FolderData& component = entry.data;
  if (component.TextLength() == 0) return Fail(E_FAIL, "entry " + QuotedName(entry.name) + " names no component");
  SmartPtrAttach<IDataPersist> created(
      static_cast<IDataPersist*>(CreateHostComponent(component.Text(), IID_IDataPersist)));
  if (!created) {
    return Fail(E_FAIL, "component " + Quoted(component.Text(), component.TextLength()) + " of entry " + QuotedName(entry.name) +
                            " cannot be created");
  }
  LONG status = created->Load(content, 0);
  if (status < 0) return Fail(status, "the new object could not load entry " + QuotedName(entry.name));
  // QueryInterface adds the caller's reference; created drops its own when it goes out of scope.
  return created->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

LONG CFolderStreamFile::ReadObject(IString* name, IUnknown** object, LONG) {
  return WithoutExceptions([&]() -> LONG {
    const wchar_t* text = nullptr;
    size_t length = 0;
    if (!NameViewOf(name, &text, &length)) return E_POINTER;
    if (!object) return Fail(E_POINTER, "no place for the object of entry " + Quoted(text, length));
    EntryRead read;
    // withName is asked for so a value or byte entry can still be named in the "holds no object"
    // message.
    if (!ReadEntry(text, length, &read, true)) return E_FAIL;
    return LoadEntryObject(*read.entry, object);
  });
}

// The lock is taken even for a read-only document; the count is narrowed from size_t to LONG.
LONG CFolderStreamFile::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Document->mutex);
  *count = static_cast<LONG>(m_Folder->Count());
  return S_OK;
}

// A byte entry gives an empty variant. A failed object load also leaves it empty and still returns
// S_OK, though the load's message stays set. Detach hands the variant's one reference to the
// caller.
LONG CFolderStreamFile::VariantOfEntry(const FolderEntry& entry, IUnknown** item) {
  SmartPtrAttach<IVariant> variant(CreateHostVariant());
  if (!variant) return Fail(E_FAIL, "no host variant can be made");
  if (entry.kind == FolderEntryKind::Value) {
    LONG status = PutValueInto(entry, variant);
    if (status < 0) return status;
  } else if (entry.kind == FolderEntryKind::Object) {
    SmartPtrAttach<IUnknown> object;
    if (LoadEntryObject(entry, &object) >= 0) variant->put_Object(object);
  }
  *item = variant.Detach();
  return S_OK;
}

// A folder entry gives a stream on the same node, not a copy, so writes through it change this
// document.
LONG CFolderStreamFile::get_Item(LONG index, IUnknown** item) {
  return WithoutExceptions([&]() -> LONG {
    if (!item) return E_POINTER;
    *item = nullptr;
    EntryRead read;
    if (!ReadEntryAt(index, &read)) return E_INVALIDARG;
    const FolderEntry& entry = *read.entry;
    if (entry.kind == FolderEntryKind::Folder) {
      IFolderStream* folder = OnFolder(m_Document, entry.folder);
      if (!folder) return E_FAIL;
      *item = folder;
      return S_OK;
    }
    return VariantOfEntry(entry, item);
  });
}

// A key offering IString is viewed without a copy; any other key has its text copied by
// HostKeyText, and a null key gives E_POINTER. A name that is not found gives E_FAIL with no
// message, and *index stays -1.
LONG CFolderStreamFile::get_Index(IUnknown* key, LONG* index) {
  return WithoutExceptions([&]() -> LONG {
    if (!index) return E_POINTER;
    *index = -1;
    // A string key is looked up in place; a variant's text is copied.
    SmartPtrAttach<IString> string;
    const wchar_t* text = nullptr;
    size_t length = 0;
    std::wstring copied;
    if (key && key->QueryInterface(IID_IString, reinterpret_cast<void**>(&string)) >= 0 && string) {
      if (!ViewHostString(string, &text, &length)) return E_INVALIDARG;
    } else {
      string.Release();
      if (!HostKeyText(key, &copied)) return key ? E_INVALIDARG : E_POINTER;
      text = copied.data();
      length = copied.size();
    }
    long found;
    if (EntriesFixed()) {
      found = m_Folder->Find(text, length);
    } else {
      std::lock_guard<std::mutex> lock(m_Document->mutex);
      found = m_Folder->Find(text, length);
    }
    if (found < 0) return E_FAIL;
    *index = static_cast<LONG>(found);
    return S_OK;
  });
}

// In the locked path the name is copied under the lock and handed out after the lock is released.
LONG CFolderStreamFile::get_ItemName(LONG index, IString** name) {
  return WithoutExceptions([&]() -> LONG {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (EntriesFixed()) {
      if (index < 0 || static_cast<size_t>(index) >= m_Folder->Count()) return E_INVALIDARG;
      const FolderName& held = m_Folder->At(static_cast<size_t>(index)).name;
      return HandOutHostString(held.data(), held.size(), name);
    }
    FolderName text;
    {
      std::lock_guard<std::mutex> lock(m_Document->mutex);
      if (index < 0 || static_cast<size_t>(index) >= m_Folder->Count()) return E_INVALIDARG;
      text = m_Folder->At(static_cast<size_t>(index)).name;
    }
    return HandOutHostString(text.data(), text.size(), name);
  });
}

// The new document is complete before it replaces m_Document. If loading fails, this object keeps
// its old document, and the message goes to that old document. STREAMFILE_READ always loads.
// STREAMFILE_READWRITE loads unless stat reports ENOENT; any other stat error counts as present
// and is left for LoadFolderFile to report. Other modes start empty. Other folder objects keep the
// old document.
LONG CFolderStreamFile::Open(const wchar_t* path, LONG mode) {
  return WithoutExceptions([&]() -> LONG {
    if (!IsStreamFileMode(mode)) return Fail(E_INVALIDARG, "unknown open mode " + std::to_string(mode));
    std::string file;
    if (!FileNameOfPath(path, &file)) return Fail(E_INVALIDARG, "no file name");
    auto document = std::make_shared<FolderDocument>();
    document->path = file;
    document->mode = mode;
    struct stat info;
    bool absent = stat(file.c_str(), &info) != 0 && errno == ENOENT;
    bool load = mode == STREAMFILE_READ || (mode == STREAMFILE_READWRITE && !absent);
    if (load) {
      std::string error;
      if (!LoadFolderFile(file, &document->root, &error)) return Fail(E_FAIL, error);
    }
    m_Document = document;
    m_Folder = document->root;
    return S_OK;
  });
}

// The lock is held through the save so no write through another folder object changes the tree
// while it is written. The whole root is saved, whichever folder this object is on.
LONG CFolderStreamFile::Commit() {
  return WithoutExceptions([&]() -> LONG {
    if (m_Document->mode == STREAMFILE_READ) return Fail(E_FAIL, "'" + m_Document->path + "' is open for reading only");
    if (m_Document->path.empty()) return Fail(E_FAIL, "no file was opened for writing");
    std::string error;
    std::lock_guard<std::mutex> lock(m_Document->mutex);
    if (!SaveFolderFile(m_Document->path, *m_Document->root, &error)) return Fail(E_FAIL, error);
    return S_OK;
  });
}

// Gives the document's latest message.
LONG CFolderStreamFile::get_LastError(IString** message) {
  return WithoutExceptions([&]() -> LONG { return HandOutHostString(m_Document->message.Get(), message); });
}
