// Entry look-up and replacement.
#include "FolderTree.h"

#include <string.h>
#include <wchar.h>

#include "StreamText.h"

wchar_t* FolderName::Characters(size_t length, const wchar_t* from) {
  wchar_t* into = m_Inline;
  if (length > kInline) {
    // The new buffer is made before the old one goes: a failed allocation
    // leaves the name as it was.
    std::unique_ptr<wchar_t[]> grown(new wchar_t[length + 1]);
    m_Heap = std::move(grown);
    into = m_Heap.get();
  } else {
    m_Heap.reset();
  }
  if (from && length > 0) wmemcpy(into, from, length);
  into[length] = L'\0';
  m_Length = length;
  return into;
}

void FolderName::Take(FolderName& other) noexcept {
  m_Heap = std::move(other.m_Heap);
  m_Length = other.m_Length;
  if (!m_Heap) memcpy(m_Inline, other.m_Inline, sizeof m_Inline);
  other.m_Length = 0;
  other.m_Inline[0] = L'\0';
}

void FolderData::Allocate(size_t size) {
  if (size <= kInPlace) {
    Release();
    m_Size = size;
    return;
  }
  // The new block is made before the old one goes: a failed allocation
  // leaves the data as it was.
  const size_t characters = (size + sizeof(wchar_t) - 1) / sizeof(wchar_t) + 1;
  wchar_t* block = new wchar_t[characters];
  block[characters - 1] = L'\0';
  Release();
  m_Block = block;
  m_Size = size;
}

wchar_t* FolderData::ResizeText(size_t length) {
  Allocate(length * sizeof(wchar_t));
  wchar_t* into = Held();
  into[length] = L'\0';
  return into;
}

unsigned char* FolderData::ResizeBytes(size_t size) {
  Allocate(size);
  return reinterpret_cast<unsigned char*>(Held());
}

void FolderData::Copy(const FolderData& other) {
  Allocate(other.m_Size);
  if (m_Size > 0) memcpy(Held(), other.Held(), m_Size);
}

std::string QuotedName(const FolderName& name) { return "'" + Utf8FromWide(name.data(), name.size()) + "'"; }

size_t FolderNode::HashOf(const wchar_t* name, size_t length) {
  // FNV-1a over the characters with ASCII letters folded, so that names the
  // look-up takes for the same meet in one chain.
  uint64_t hash = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < length; ++i) {
    uint32_t code = static_cast<uint32_t>(name[i]);
    if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
    hash = (hash ^ code) * 0x100000001B3ull;
  }
  return static_cast<size_t>(hash ^ (hash >> 32));
}

long FolderNode::FindInOrder(const wchar_t* name, size_t length) const {
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    const FolderName& held = m_Entries[i].name;
    if (held.size() == length && SameNameIgnoringAsciiCase(held.data(), length, name, length)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

long FolderNode::Find(const wchar_t* name, size_t length) const {
  if (!m_Repeated) {
    // The entry found last (a name is often looked up twice running),
    // then the one after it.
    const size_t count = m_Entries.size();
    const size_t last = m_Last.load(std::memory_order_relaxed);
    for (size_t index = last; index <= last + 1; ++index) {
      if (index >= count) break;
      const FolderName& candidate = m_Entries[index].name;
      if (candidate.size() == length && SameNameIgnoringAsciiCase(candidate.data(), length, name, length)) {
        if (index != last) m_Last.store(static_cast<uint32_t>(index), std::memory_order_relaxed);
        return static_cast<long>(index);
      }
    }
  }
  if (m_Slots.empty()) {
    long found = FindInOrder(name, length);
    if (found >= 0) m_Last.store(static_cast<uint32_t>(found), std::memory_order_relaxed);
    return found;
  }
  const size_t mask = m_Slots.size() - 1;
  for (size_t slot = HashOf(name, length) & mask;; slot = (slot + 1) & mask) {
    uint32_t held = m_Slots[slot];
    if (held == 0) return -1;
    const FolderName& candidate = m_Entries[held - 1].name;
    if (SameNameIgnoringAsciiCase(candidate.data(), candidate.size(), name, length)) {
      m_Last.store(held - 1, std::memory_order_relaxed);
      return static_cast<long>(held - 1);
    }
  }
}

void FolderNode::Enter(size_t index) {
  const size_t mask = m_Slots.size() - 1;
  const FolderName& name = m_Entries[index].name;
  for (size_t slot = HashOf(name.data(), name.size()) & mask;; slot = (slot + 1) & mask) {
    uint32_t held = m_Slots[slot];
    if (held == 0) {
      m_Slots[slot] = static_cast<uint32_t>(index + 1);
      return;
    }
    const FolderName& earlier = m_Entries[held - 1].name;
    if (SameNameIgnoringAsciiCase(earlier.data(), earlier.size(), name.data(), name.size())) {
      m_Repeated = true;
      return;  // the earlier one stays found
    }
  }
}

void FolderNode::Rebuild(size_t slots) {
  m_Slots.assign(slots, 0);
  m_Repeated = false;
  for (size_t i = 0; i < m_Entries.size(); ++i) Enter(i);
}

void FolderNode::Appended() {
  const size_t count = m_Entries.size();
  if (count <= kSearchedInOrder) return;
  // At most half full: probe chains stay short.
  if (m_Slots.size() < 2 * count) {
    size_t slots = 64;
    while (slots < 4 * count) slots *= 2;
    Rebuild(slots);
  } else {
    Enter(count - 1);
  }
}

void FolderNode::Put(FolderEntry entry) {
  long index = Find(entry.name);
  if (index >= 0) {
    // The name may differ in case; the entry stays where, and as what, the
    // table finds it.
    m_Entries[static_cast<size_t>(index)] = std::move(entry);
  } else {
    m_Entries.push_back(std::move(entry));
    Appended();
  }
}

void FolderNode::Append(FolderEntry entry) {
  // An indexed folder finds a repeated name as it enters it; one searched
  // in order checks here.
  if (m_Slots.empty() && !m_Repeated && FindInOrder(entry.name.data(), entry.name.size()) >= 0) m_Repeated = true;
  m_Entries.push_back(std::move(entry));
  Appended();
}
