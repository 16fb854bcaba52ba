// CommandLog: the latest commands a simulated controller received, as text
// (entry formats in HostMotion.h), and the pieces those texts are made of.
// Not synchronised: the controller calls it under its own lock.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "ComponentTypes.h"

class CommandLog {
 public:
  explicit CommandLog(size_t limit) : m_Limit(limit) {}

  // Appends an entry, dropping the oldest beyond the limit.
  void Add(std::wstring entry);
  size_t Count() const { return m_Entries.size(); }
  // The entry at index (0 = oldest kept); the caller checks the range.
  const std::wstring& At(size_t index) const { return m_Entries[index]; }
  void Clear() { m_Entries.clear(); }

 private:
  size_t m_Limit;
  std::deque<std::wstring> m_Entries;
};

// "0x" and four upper-case hexadecimal digits of the 16-bit mask.
std::wstring MaskText(SHORT mask);
// The shortest decimal text that reads back as exactly value.
std::wstring NumberText(double value);
// "[a, b, c]"; ", ..." before the bracket when the vector held more than
// the values given.
std::wstring VectorText(const std::vector<double>& values, bool truncated);
// The text between double quotes.
std::wstring QuotedText(const std::wstring& text);
