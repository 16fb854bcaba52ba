// The content of a folder stream file in memory: folders of named entries,
// each a value, a block of bytes, an object (the object's own entries, kept
// as a folder, and its component name) or a sub-folder.
//
// Entry names are compared with ASCII letters folded to one case; other
// characters must match exactly. Entries keep the order in which they were
// first written; writing a name again replaces that entry where it stands.
#pragma once

#include <stdint.h>
#include <string.h>
#include <wchar.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ComponentTypes.h"

// Folders nest at most this deep (the root is depth 0). Deeper folders are
// refused when written and make a file unreadable; it keeps the recursion of
// objects saving objects, and of tearing a tree down, bounded.
const int kMaxFolderDepth = 200;

enum class FolderValueKind : uint8_t { Empty, Integer, Real, Text };

// A value; a Text value's characters are the entry's data (FolderData).
struct FolderValue {
  FolderValueKind kind = FolderValueKind::Empty;
  int32_t integer = 0;
  double real = 0.0;
};

enum class FolderEntryKind : uint8_t { Value, Bytes, Object, Folder };

class FolderNode;

// An entry's name. Names of up to kInline characters, which most are, are
// kept inside the object: loading a file of thousands of entries does not
// allocate one block per name. Longer names have a buffer of their own.
class FolderName {
 public:
  FolderName() { m_Inline[0] = L'\0'; }
  FolderName(const FolderName& other) : FolderName() { Assign(other.data(), other.size()); }
  FolderName(FolderName&& other) noexcept : FolderName() { Take(other); }
  FolderName& operator=(const FolderName& other) {
    if (this != &other) Assign(other.data(), other.size());
    return *this;
  }
  FolderName& operator=(FolderName&& other) noexcept {
    if (this != &other) Take(other);
    return *this;
  }

  // A copy of the length characters at text (which must not be this
  // name's own).
  void Assign(const wchar_t* text, size_t length) { Characters(length, text); }
  // Room for exactly length characters, terminated, for the caller to fill.
  wchar_t* Resize(size_t length) { return Characters(length, nullptr); }

  const wchar_t* data() const { return m_Heap ? m_Heap.get() : m_Inline; }
  size_t size() const { return m_Length; }
  bool empty() const { return m_Length == 0; }

 private:
  static const size_t kInline = 19;

  wchar_t* Characters(size_t length, const wchar_t* from);
  void Take(FolderName& other) noexcept;

  std::unique_ptr<wchar_t[]> m_Heap;  // null while the name fits m_Inline
  size_t m_Length = 0;
  wchar_t m_Inline[kInline + 1];
};

// The one part of an entry whose length varies: a Text value's characters,
// a Bytes entry's bytes or an Object entry's component name (an entry is of
// one kind, so it has one of them). Up to kInPlace bytes (a parameter's
// flags, a text of one character) are kept in the object; more have a
// block of their own.
class FolderData {
 public:
  FolderData() { Clear(); }
  ~FolderData() { Release(); }
  FolderData(const FolderData& other) : FolderData() { Copy(other); }
  FolderData(FolderData&& other) noexcept : FolderData() { Take(other); }
  FolderData& operator=(const FolderData& other) {
    if (this != &other) Copy(other);
    return *this;
  }
  FolderData& operator=(FolderData&& other) noexcept {
    if (this != &other) {
      Release();
      Take(other);
    }
    return *this;
  }

  // As characters: length characters, terminated.
  const wchar_t* Text() const { return Held(); }
  size_t TextLength() const { return m_Size / sizeof(wchar_t); }
  // Room for exactly length characters, terminated, for the caller to fill.
  wchar_t* ResizeText(size_t length);
  void AssignText(const wchar_t* text, size_t length) {
    wchar_t* into = ResizeText(length);
    if (length > 0) wmemcpy(into, text, length);
  }

  // As bytes.
  const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(Held()); }
  size_t Size() const { return m_Size; }
  // Room for exactly size bytes, for the caller to fill.
  unsigned char* ResizeBytes(size_t size);
  void AssignBytes(const unsigned char* bytes, size_t size) {
    unsigned char* into = ResizeBytes(size);
    if (size > 0) memcpy(into, bytes, size);
  }

 private:
  static const size_t kInPlace = sizeof(wchar_t);

  bool InPlace() const { return m_Size <= kInPlace; }
  const wchar_t* Held() const { return InPlace() ? m_InPlace : m_Block; }
  wchar_t* Held() { return InPlace() ? m_InPlace : m_Block; }
  // Empty, in place.
  void Clear() {
    m_InPlace[0] = L'\0';
    m_InPlace[1] = L'\0';
    m_Size = 0;
  }
  void Release() {
    if (!InPlace()) delete[] m_Block;
    Clear();
  }
  void Take(FolderData& other) noexcept {
    if (other.InPlace()) {
      m_InPlace[0] = other.m_InPlace[0];
      m_InPlace[1] = L'\0';
    } else {
      m_Block = other.m_Block;
    }
    m_Size = other.m_Size;
    other.Clear();
  }
  void Copy(const FolderData& other);
  // Room for size bytes and a terminating character after them.
  void Allocate(size_t size);

  // Characters, or bytes in the same storage, followed by a zero
  // character: in place (one character and the terminator) or a block.
  union {
    wchar_t* m_Block;
    wchar_t m_InPlace[2];
  };
  size_t m_Size = 0;  // in bytes
};

// The name in single quotes and in UTF-8, as messages show it.
std::string QuotedName(const FolderName& name);

struct FolderEntry {
  FolderName name;
  FolderEntryKind kind = FolderEntryKind::Value;
  FolderValue value;                   // Value entries
  FolderData data;                     // a Text value's characters, a Bytes entry's bytes, an
                                       // Object entry's component name (may be empty)
  std::shared_ptr<FolderNode> folder;  // Object and Folder entries
};

// The entries of one folder, in order, with an index by folded name (a
// hash table of entry positions, kept in step with the entries) once there
// are more than a few: a folder of a thousand saved steps neither writes
// nor reads its entries in quadratic time.
class FolderNode {
 public:
  explicit FolderNode(int nodeDepth) : depth(nodeDepth) {}

  // The index of the first entry named name, or -1.
  long Find(const std::wstring& name) const { return Find(name.data(), name.size()); }
  long Find(const FolderName& name) const { return Find(name.data(), name.size()); }
  // The same for the length characters at name.
  long Find(const wchar_t* name, size_t length) const;
  // Replaces the first entry of the same name in place, or appends it.
  void Put(FolderEntry entry);
  // Appends the entry even when one of the same name is there already (as
  // a file may hold them); Find keeps finding the first.
  void Append(FolderEntry entry);
  // Room for count entries in all.
  void Reserve(size_t count) { m_Entries.reserve(count); }

  const std::vector<FolderEntry>& Entries() const { return m_Entries; }
  size_t Count() const { return m_Entries.size(); }
  const FolderEntry& At(size_t index) const { return m_Entries[index]; }

  int depth;

 private:
  // Folders of up to this many entries are searched one by one.
  static const size_t kSearchedInOrder = 16;

  static size_t HashOf(const wchar_t* name, size_t length);
  long FindInOrder(const wchar_t* name, size_t length) const;
  // Enters entry index into the table unless an earlier entry of the same
  // name is there; the table has room.
  void Enter(size_t index);
  void Rebuild(size_t slots);
  // After an entry was appended.
  void Appended();

  std::vector<FolderEntry> m_Entries;
  // Entries are mostly read in the order they were written, and a name is
  // often looked up twice running: a look-up first tries the entry found
  // last and the one after it. Either is the first
  // of its name, as Find must give, unless some name is held by more than
  // one entry; then the table alone answers. The hint is only a guess, kept
  // without the document's lock (reads of a document opened for reading may
  // run at once).
  mutable std::atomic<uint32_t> m_Last{0};
  bool m_Repeated = false;  // some name is held by more than one entry
  // Open addressing, a power of two long or empty (no index yet): 0 for a
  // free slot, else an entry's index + 1.
  std::vector<uint32_t> m_Slots;
};
