// The content of a folder stream file in memory: folders of named entries,
// each a value, a block of bytes, an object (the object's own entries, kept
// as a folder, and its component name) or a sub-folder.
//
// Entry names are compared with ASCII letters folded to one case; other
// characters must match exactly. Entries keep the order in which they were
// first written; writing a name again replaces that entry where it stands.
#pragma once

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

struct FolderNode;

struct FolderEntry {
  std::wstring name;
  FolderEntryKind kind = FolderEntryKind::Value;
  FolderValue value;                    // Value entries
  std::vector<unsigned char> bytes;     // Bytes entries
  std::wstring component;               // Object entries: the component name, may be empty
  std::shared_ptr<FolderNode> folder;   // Object and Folder entries
};

struct FolderNode {
  explicit FolderNode(int nodeDepth) : depth(nodeDepth) {}

  // The index of the entry named name, or -1.
  long Find(const std::wstring& name) const;
  // Replaces the entry of the same name in place, or appends it.
  void Put(FolderEntry entry);

  int depth;
  std::vector<FolderEntry> entries;
};
