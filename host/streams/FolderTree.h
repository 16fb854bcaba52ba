// The content of a folder stream file in memory: folders of named entries,
// each a value, a block of bytes, an object (the object's own entries, kept
// as a folder, and its component name) or a sub-folder.
//
// Entry names are compared with ASCII letters folded to one case; other
// characters must match exactly. Entries keep the order in which they were
// first written; writing a name again replaces that entry where it stands.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "ComponentTypes.h"

// Folders nest at most this deep (the root is depth 0). Deeper folders are
// refused when written and make a file unreadable; it keeps the recursion of
// objects saving objects, and of tearing a tree down, bounded.
const int kMaxFolderDepth = 200;

enum class FolderValueKind { Empty, Integer, Real, Text };

struct FolderValue {
  FolderValueKind kind = FolderValueKind::Empty;
  int32_t integer = 0;
  double real = 0.0;
  std::wstring text;
};

enum class FolderEntryKind { Value, Bytes, Object, Folder };

class FolderNode;

struct FolderEntry {
  std::wstring name;
  FolderEntryKind kind = FolderEntryKind::Value;
  FolderValue value;                    // Value entries
  std::vector<unsigned char> bytes;     // Bytes entries
  std::wstring component;               // Object entries: the component name, may be empty
  std::shared_ptr<FolderNode> folder;   // Object and Folder entries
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
  static const size_t kSearchedInOrder = 8;

  static size_t HashOf(const wchar_t* name, size_t length);
  long FindInOrder(const wchar_t* name, size_t length) const;
  // Enters entry index into the table unless an earlier entry of the same
  // name is there; the table has room.
  void Enter(size_t index);
  void Rebuild(size_t slots);
  // After an entry was appended.
  void Appended();

  std::vector<FolderEntry> m_Entries;
  // Open addressing, a power of two long or empty (no index yet): 0 for a
  // free slot, else an entry's index + 1.
  std::vector<uint32_t> m_Slots;
};
