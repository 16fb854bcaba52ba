// Folder-stream persistence of a parameter collection: the layout written by
// SaveParametersFolderStream and read back by LoadParametersFolderStream.
//
// One entry per stored parameter, in collection order, named by the
// parameter (a missing or empty name is stored as "Item<position>", counted
// from 1). An entry is either
//   - a value entry: the parameter's variant itself (WriteValue), for a
//     parameter with flags 0, no descriptor and a number or string value; or
//   - a folder entry: a sub-folder holding, in this order, "Value" (a string
//     or number value; a file path in its stored form), or "Unknown" (an
//     object value that persists itself, left out for a bound parameter and
//     for the collection itself), then "Flags" (4 bytes, little-endian, when
//     non-zero) and "Descriptor" (the descriptor object, unless it is the
//     collection itself).
//
// PERSIST_COMPACT (a step saving its own settings) leaves out choice lists
// (only the chosen position is kept), the flags of integer and real
// parameters (kinds 3 and 5, and the whole flags word 9) and the results
// that Execute writes (PARAMFLAG_TRANSIENT without a descriptor).
// PARAMFLAG_NOSAVE parameters are never written, except, in compact mode,
// those of kinds 3 and 5, whose flags are not stored.
//
// File paths (kind PARAMKIND_FILENAME) are stored portably: relative to the
// install path when PARAMFLAG_SUBTYPE asks for it and the path lies under
// the install path (PARAMFLAG_UNDERINSTALLPATH is then stored with the
// flags), else in a mapped form ("[InstallPath]..." or "[Mapping]...") when
// one applies, else unchanged; loading turns them back into absolute paths.
//
// Loading either updates the existing parameters by name (values and
// descriptors only; flags, names and order stay), or, with
// PERSIST_REPLACEALL (which first removes every parameter) or
// PERSIST_ADDENTRIES, appends one parameter per entry in the folder's order.
//
// Neither function holds the collection bracket for its whole run: each
// parameter is read or written by the collection's own bracketed or NOLOCK
// operations. Host's thread. Both return 0, or the first failure (see
// PersistFailures in ParameterPersistence.h): a stream call that failed, an
// entry that is there but cannot be read, a host object that could not be
// made.
#pragma once

#include <stdint.h>

#include "FileNameMapping.h"
#include "ParameterPersistence.h"

// Entry names inside a folder entry.
#define PARAMETER_FOLDER_VALUE L"Value"
#define PARAMETER_FOLDER_UNKNOWN L"Unknown"
#define PARAMETER_FOLDER_FLAGS L"Flags"
#define PARAMETER_FOLDER_DESCRIPTOR L"Descriptor"

namespace parameter_folder_stream {

// What a saved parameter becomes.
enum class EntryForm { Skip, Value, Folder };

// The form of one parameter and, through flags and descriptor, what of it is
// stored. bound: the descriptor is an IInputParameter.
inline EntryForm DecideEntryForm(LONG mode, LONG* flags, SmartPtr<IUnknown>& descriptor, bool bound,
                                 IVariant* value) {
  if (mode & PERSIST_COMPACT) {
    // A choice list is the step's own: keep only the chosen position.
    if ((*flags & PARAMFLAG_CHOICEMASK) == PARAMFLAG_CHOICE && !bound) {
      descriptor.Release();  // the holder lets go; the parameter keeps its list
      *flags = 0;
    }
    const LONG kind = *flags & PARAMFLAG_KIND;
    if (kind == PARAMKIND_INTEGER || kind == PARAMKIND_REAL || *flags == 9) *flags = 0;
    if (descriptor.Get()) return (*flags & PARAMFLAG_NOSAVE) ? EntryForm::Skip : EntryForm::Folder;
    if (*flags & (PARAMFLAG_TRANSIENT | PARAMFLAG_NOSAVE)) return EntryForm::Skip;
    if (*flags != 0) return EntryForm::Folder;
  } else {
    if (*flags & PARAMFLAG_NOSAVE) return EntryForm::Skip;
    if (*flags != 0 || descriptor.Get()) return EntryForm::Folder;
  }
  // A plain parameter: flags 0 and no descriptor.
  return (value && value->IsObject()) ? EntryForm::Folder : EntryForm::Value;
}

// The string a variant holds (new reference), or null.
inline IString* HeldString(IVariant* value) {
  if (!value) return nullptr;
  IString* text = nullptr;
  if (value->get_String(&text) < 0) {
    if (text) text->Release();
    return nullptr;
  }
  return text;
}

// True when path lies in the folder or is the folder (FILENAMEIsUnder:
// letter case counts, the match ends at a folder boundary); both non-empty.
inline bool LiesUnder(IString* path, IString* folder) {
  return FILENAMEIsUnder(PersistTextOf(path), PersistTextOf(folder));
}

// The stored form of the file path (new reference, never null when path is
// not null); *flags gains PARAMFLAG_UNDERINSTALLPATH when the path is stored
// relative to the install path.
inline IString* StoredPathForm(IString* path, LONG* flags) {
  if (*flags & PARAMFLAG_SUBTYPE) {
    SmartPtr<IString> installPath;
    if (!(*flags & PARAMFLAG_UNDERINSTALLPATH)) {
      FILENAMEGetInstallPath(&installPath);
      if (LiesUnder(path, installPath)) *flags |= PARAMFLAG_UNDERINSTALLPATH;
    }
    if (!(*flags & PARAMFLAG_UNDERINSTALLPATH)) {
      path->AddRef();
      return path;
    }
    if (!installPath.Get()) FILENAMEGetInstallPath(&installPath);
    IString* relative = nullptr;
    // An empty relative form (the path is the install folder itself, with
    // its final "/") would load back as an empty path: the mapped form
    // below keeps it.
    if (FILENAMECreateRelative(installPath.Get(), path, &relative) == S_OK && relative &&
        PersistTextOf(relative).m_Length > 0)
      return relative;
    if (relative) relative->Release();
  }
  IString* mapped = nullptr;
  if (FILENAMEMap(path, &mapped, 0) >= 0 && mapped) return mapped;
  if (mapped) mapped->Release();
  path->AddRef();
  return path;
}

// The absolute path of a stored path form, or null when the stored text is
// neither mapped nor (with PARAMFLAG_UNDERINSTALLPATH) relative to the
// install path.
inline IString* RestoredPath(IString* stored, LONG flags) {
  IString* path = nullptr;
  if (FILENAMEUnmap(stored, &path) >= 0 && path) return path;
  if (path) path->Release();
  path = nullptr;
  if (!(flags & PARAMFLAG_UNDERINSTALLPATH)) return nullptr;
  SmartPtr<IString> installPath;
  FILENAMEGetInstallPath(&installPath);
  FILENAMECreateAbsolute(installPath.Get(), stored, &path);
  return path;
}

// Every backslash of the string's own characters made a slash.
inline void SlashSeparatorsInPlace(IString* text) {
  CREFString view = PersistTextOf(text);
  if (view.m_Length > 0) CheckSeparator(view);
}

inline IString* NewName(const wchar_t* text) { return ISCreate(text); }

// Writes one folder entry for a parameter whose form was decided; failures
// go to failures.
inline void WriteFolderEntry(IFolderStream* folder, IString* name, IVariant* value, IUnknown* descriptor,
                             LONG flags, bool bound, IParameters* collection, PersistFailures* failures) {
  IFolderStream* created = nullptr;
  LONG status = folder->CreateFolder(name, 0, &created);
  if (status < 0 || !created) {
    if (created) created->Release();
    failures->Note(status < 0 ? status : E_FAIL);
    return;
  }
  SmartPtrAttach<IFolderStream> entry(created);

  // The stored form of a file path replaces the value for this save only.
  SmartPtr<IVariant> stored(value);
  if ((flags & PARAMFLAG_KIND) == PARAMKIND_FILENAME) {
    SmartPtrAttach<IString> path(HeldString(value));
    if (path.Get()) {
      SmartPtrAttach<IString> form(StoredPathForm(path, &flags));
      SmartPtrAttach<IVariant> formValue(form.Get() ? IVCreate(form.Get()) : nullptr);
      if (!failures->NoteMade(formValue.Get())) return;  // the path would be stored as it is here
      stored = formValue.Get();
    }
  }

  if (stored.Get()) {
    if (stored->IsString()) {
      SmartPtrAttach<IString> entryName(NewName(PARAMETER_FOLDER_VALUE));
      failures->Note(entry->WriteValue(entryName, stored));
    } else if (stored->IsObject()) {
      IUnknown* object = nullptr;
      stored->get_Object(&object);
      SmartPtrAttach<IUnknown> held(object);
      // A bound object's value comes from its binding; the collection does
      // not store itself inside itself.
      if (held.Get() && !bound && !IsParameterCollection(held, collection)) {
        SmartPtrAttach<IString> entryName(NewName(PARAMETER_FOLDER_UNKNOWN));
        failures->NoteObjectWrite(entry->WriteObject(entryName, held, 0));
      }
    } else {
      SmartPtrAttach<IString> entryName(NewName(PARAMETER_FOLDER_VALUE));
      failures->Note(entry->WriteValue(entryName, stored));
    }
  }

  if (flags != 0) {
    uint8_t bytes[4];
    FlagsToBytes(flags, bytes);
    SmartPtrAttach<IString> entryName(NewName(PARAMETER_FOLDER_FLAGS));
    failures->Note(entry->WriteBytes(entryName, bytes, 4, 0));
  }

  if (descriptor && !IsParameterCollection(descriptor, collection)) {
    SmartPtrAttach<IString> entryName(NewName(PARAMETER_FOLDER_DESCRIPTOR));
    failures->NoteObjectWrite(entry->WriteObject(entryName, descriptor, 0));
  }
}

// What a folder entry holds, read back.
struct FolderEntryContent {
  LONG flags = 0;
  SmartPtr<IVariant> value;        // never null after ReadFolderEntry succeeds
  SmartPtr<IUnknown> descriptor;   // null when absent
};

// Reads "Flags", "Value" or "Unknown", and "Descriptor" of a sub-folder.
// An entry that is not there leaves its part as it is (flags 0, an empty
// value, no descriptor). False, with the failure in failures, when an entry
// that is there cannot be read or no variant can be made.
inline bool ReadFolderEntry(IFolderStream* entry, FolderEntryContent* content, PersistFailures* failures) {
  uint8_t bytes[4] = {0, 0, 0, 0};
  {
    SmartPtrAttach<IString> entryName(NewName(PARAMETER_FOLDER_FLAGS));
    // Exactly 4 bytes are asked for; the buffer is 4 bytes whatever was stored.
    if (failures->NoteLookup(entry->ReadBytes(entryName, bytes, 4, 0))) content->flags = FlagsFromBytes(bytes);
    if (failures->Failed()) return false;
  }
  SmartPtrAttach<IVariant> value(CREFString::CreateVariant());
  if (!failures->NoteMade(value.Get())) return false;
  {
    SmartPtrAttach<IString> entryName(NewName(PARAMETER_FOLDER_VALUE));
    if (!failures->NoteLookup(entry->ReadValue(entryName, value))) {
      if (failures->Failed()) return false;
      SmartPtrAttach<IString> unknownName(NewName(PARAMETER_FOLDER_UNKNOWN));
      IUnknown* object = nullptr;
      LONG status = entry->ReadObject(unknownName, &object, 0);
      SmartPtrAttach<IUnknown> held(object);
      if (failures->NoteLookup(status) && held.Get()) failures->Note(value->put_Object(held));
      if (failures->Failed()) return false;
    }
  }
  content->value = value.Get();
  {
    SmartPtrAttach<IString> entryName(NewName(PARAMETER_FOLDER_DESCRIPTOR));
    IUnknown* descriptor = nullptr;
    LONG status = entry->ReadObject(entryName, &descriptor, 0);
    SmartPtrAttach<IUnknown> held(descriptor);
    if (failures->NoteLookup(status) && held.Get()) content->descriptor = held.Get();
  }
  return !failures->Failed();
}

// A new variant read from the value entry name of folder, which is there;
// null, with the failure in failures, when it cannot be read.
inline IVariant* ReadValueEntry(IFolderStream* folder, IString* name, PersistFailures* failures) {
  SmartPtrAttach<IVariant> value(CREFString::CreateVariant());
  if (!failures->NoteMade(value.Get())) return nullptr;
  if (failures->Note(folder->ReadValue(name, value)) < 0) return nullptr;
  return value.Detach();
}

// The sub-folder an entry of the folder's collection is, or null for a
// value entry, or null with the failure in failures when the entry cannot
// be had.
inline IFolderStream* EntryAsFolder(INamedCollection* entries, LONG index, PersistFailures* failures) {
  IUnknown* item = nullptr;
  LONG status = entries->get_Item(index, &item);
  if (status < 0) {
    if (item) item->Release();
    failures->Note(status);
    return nullptr;
  }
  SmartPtrAttach<IUnknown> held(item);
  return QueryParameterInterface<IFolderStream>(held, IID_IFolderStream);
}

}  // namespace parameter_folder_stream

// Writes the collection into the folder stream (see the top of this file).
// A stream that is not a folder stream, or an empty collection, writes
// nothing. 0, or the first failure.
template <class C>
LONG SaveParametersFolderStream(C& parameters, IDataStream* stream, LONG mode) {
  using namespace parameter_folder_stream;
  SmartPtrAttach<IFolderStream> folder(QueryParameterInterface<IFolderStream>(stream, IID_IFolderStream));
  if (!folder.Get()) return S_OK;
  HostCreationCheck check;
  PersistFailures failures;
  IParameters* collection = &parameters;
  LONG count = 0;
  for (LONG i = 0; !failures.Failed() && parameters.get_Count(&count) >= 0 && i < count; ++i) {
    IString* ownName = nullptr;
    DropOutputOnFailure(parameters.get_ItemNameNOLOCK(i, &ownName), ownName);
    SmartPtrAttach<IString> name(ParameterEntryName(ownName, i));
    IVariant* current = nullptr;
    DropOutputOnFailure(parameters.get_ItemVariant(i, &current), current);
    SmartPtrAttach<IVariant> value(current);
    IUnknown* ownDescriptor = nullptr;
    DropOutputOnFailure(parameters.get_ItemDescriptor(i, &ownDescriptor), ownDescriptor);
    SmartPtr<IUnknown> descriptor;
    descriptor.Attach(ownDescriptor);
    LONG flags = 0;
    if (parameters.get_ItemFlags(i, &flags) < 0) continue;  // gone meanwhile
    if (!failures.NoteMade(name.Get())) break;
    if (!value.Get()) continue;  // nothing that could be written

    SmartPtrAttach<IInputParameter> binding(
        QueryParameterInterface<IInputParameter>(descriptor.Get(), IID_IInputParameter));
    const bool bound = binding.Get() != nullptr;

    switch (DecideEntryForm(mode, &flags, descriptor, bound, value)) {
      case EntryForm::Skip:
        break;
      case EntryForm::Value:
        failures.Note(folder->WriteValue(name, value));
        break;
      case EntryForm::Folder:
        WriteFolderEntry(folder, name, value, descriptor.Get(), flags, bound, collection, &failures);
        break;
    }
  }
  return failures.Status(check);
}

// Reads the collection back from the folder stream (see the top of this
// file). A null stream or one that is not a folder stream reads nothing.
// 0, or the first failure (the load stops there).
template <class C>
LONG LoadParametersFolderStream(C& parameters, IDataStream* stream, LONG mode) {
  using namespace parameter_folder_stream;
  SmartPtrAttach<IFolderStream> folder(QueryParameterInterface<IFolderStream>(stream, IID_IFolderStream));
  if (!folder.Get()) return S_OK;
  SmartPtrAttach<INamedCollection> entries(
      QueryParameterInterface<INamedCollection>(folder.Get(), IID_INamedCollection));
  if (!entries.Get()) return S_OK;
  HostCreationCheck check;
  PersistFailures failures;

  if (mode & (PERSIST_REPLACEALL | PERSIST_ADDENTRIES)) {
    if (mode & PERSIST_REPLACEALL) parameters.RemoveAll();
    LONG entryCount = 0;
    if (failures.Note(entries->get_Count(&entryCount)) < 0) return failures.Status(check);
    for (LONG e = 0; e < entryCount && !failures.Failed(); ++e) {
      IString* entryName = nullptr;
      LONG nameStatus = entries->get_ItemName(e, &entryName);
      DropOutputOnFailure(nameStatus, entryName);
      SmartPtrAttach<IString> name(entryName);
      if (failures.Note(nameStatus) < 0) break;
      SmartPtrAttach<IFolderStream> entry(EntryAsFolder(entries, e, &failures));
      if (failures.Failed()) break;
      if (!entry.Get()) {
        if (!name.Get()) continue;  // a value entry cannot be read without its name
        SmartPtrAttach<IVariant> value(ReadValueEntry(folder, name, &failures));
        if (!value.Get()) break;
        parameters.CollectionLock();
        failures.Note(parameters.AddNOLOCK(name, value, nullptr, 0));
        parameters.CollectionUnlock();
        continue;
      }
      FolderEntryContent content;
      if (!ReadFolderEntry(entry, &content, &failures)) break;
      // Any kind with bit 1 or 2 may hold a stored path form.
      if (content.flags & 6) {
        SmartPtrAttach<IString> storedPath(HeldString(content.value));
        if (storedPath.Get()) {
          SmartPtrAttach<IString> path(RestoredPath(storedPath, content.flags));
          if (path.Get()) content.value->put_String(path);
          // Reaches the value only when it still holds the stored text.
          if (content.flags & PARAMFLAG_SUBTYPE) SlashSeparatorsInPlace(storedPath);
        }
      }
      parameters.CollectionLock();
      failures.Note(parameters.AddNOLOCK(name, content.value, content.descriptor, content.flags));
      parameters.CollectionUnlock();
    }
    return failures.Status(check);
  }

  // Update mode: entries are matched to the existing parameters by name.
  LONG count = 0;
  for (LONG i = 0; !failures.Failed() && parameters.get_Count(&count) >= 0 && i < count; ++i) {
    IString* ownName = nullptr;
    if (parameters.get_ItemName(i, &ownName) < 0 || !ownName) {
      if (ownName) ownName->Release();
      continue;  // a parameter without a name matches no entry
    }
    SmartPtrAttach<IString> name(ownName);
    LONG e = -1;
    if (!failures.NoteLookup(entries->get_Index(name, &e))) continue;  // not stored: kept as it is
    SmartPtrAttach<IFolderStream> entry(EntryAsFolder(entries, e, &failures));
    if (failures.Failed()) break;
    if (!entry.Get()) {
      // Read under the entry's own spelling: the folder may have matched the
      // name ignoring case.
      IString* entryName = nullptr;
      LONG nameStatus = entries->get_ItemName(e, &entryName);
      DropOutputOnFailure(nameStatus, entryName);
      SmartPtrAttach<IString> storedName(entryName);
      if (failures.Note(nameStatus) < 0) break;
      SmartPtrAttach<IVariant> value(
          ReadValueEntry(folder, storedName.Get() ? storedName.Get() : name.Get(), &failures));
      if (!value.Get()) break;
      failures.Note(parameters.put_Item(i, value));
      continue;
    }
    FolderEntryContent content;
    if (!ReadFolderEntry(entry, &content, &failures)) break;
    if ((content.flags & PARAMFLAG_KIND) == PARAMKIND_FILENAME) {
      SmartPtrAttach<IString> storedPath(HeldString(content.value));
      if (storedPath.Get()) {
        SmartPtrAttach<IString> path(RestoredPath(storedPath, content.flags));
        if (path.Get())
          content.value->put_String(path);
        else if (content.flags & PARAMFLAG_SUBTYPE)
          SlashSeparatorsInPlace(storedPath);
      }
    }
    failures.Note(parameters.put_Item(i, content.value));
    // The stored flags are not applied: the step's own flags stay.
    if (content.descriptor.Get()) failures.Note(parameters.put_ItemDescriptor(i, content.descriptor));
  }
  return failures.Status(check);
}
