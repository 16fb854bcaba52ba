// Entry look-up and replacement.
#include "FolderTree.h"

#include "StreamText.h"

long FolderNode::Find(const std::wstring& name) const {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (SameNameIgnoringAsciiCase(entries[i].name, name)) return static_cast<long>(i);
  }
  return -1;
}

void FolderNode::Put(FolderEntry entry) {
  long index = Find(entry.name);
  if (index >= 0) {
    entries[static_cast<size_t>(index)] = std::move(entry);
  } else {
    entries.push_back(std::move(entry));
  }
}
