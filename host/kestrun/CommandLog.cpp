/*
 * Keeps a bounded log of wide-text entries and formats masks, numbers and vectors for them.
 */
#include "CommandLog.h"

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

void CommandLog::Add(std::wstring entry) {
  if (m_Limit == 0) return;
  while (m_Entries.size() >= m_Limit) m_Entries.pop_front();
  m_Entries.push_back(std::move(entry));
}

std::wstring MaskText(SHORT mask) {
  wchar_t text[8];
  // The cast through uint16_t prints a negative mask as four hex digits, so -1 becomes 0xFFFF.
  swprintf(text, sizeof text / sizeof text[0], L"0x%04X", static_cast<unsigned>(static_cast<uint16_t>(mask)));
  return text;
}

std::wstring NumberText(double value) {
  wchar_t text[40];
  // Uses the fewest significant digits that read back to the same value; for example, 0.1 stops at
  // precision 1.
  for (int precision = 1; precision <= 17; ++precision) {
    swprintf(text, sizeof text / sizeof text[0], L"%.*g", precision, value);
    if (wcstod(text, nullptr) == value) break;  // never true for NaN: it ends at 17 digits
  }
  return text;
}

std::wstring VectorText(const std::vector<double>& values, bool truncated) {
  std::wstring text = L"[";
  for (size_t j = 0; j < values.size(); ++j) {
    if (j) text += L", ";
    text += NumberText(values[j]);
  }
  // For example, {1, 2} truncated gives "[1, 2, ...]" and an empty vector gives "[...]".
  if (truncated) text += values.empty() ? L"..." : L", ...";
  text += L"]";
  return text;
}

std::wstring QuotedText(const std::wstring& text) { return L"\"" + text + L"\""; }
