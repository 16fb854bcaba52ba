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
  swprintf(text, sizeof text / sizeof text[0], L"0x%04X", static_cast<unsigned>(static_cast<uint16_t>(mask)));
  return text;
}

std::wstring NumberText(double value) {
  const size_t size = 40;
  wchar_t text[size];
  int precision = 1;
  for (; precision <= 17; ++precision) {
    swprintf(text, size, L"%.*g", precision, value);
    if (wcstod(text, nullptr) == value) break;  // never true for NaN: it ends at 17 digits
  }
  // %g turns to an exponent once the exponent reaches the precision (10 at
  // one digit is 1e+01); whole numbers below 1e17 read better in full.
  if (const wchar_t* e = wcschr(text, L'e')) {
    long exponent = wcstol(e + 1, nullptr, 10);
    if (exponent >= precision && exponent < 17) swprintf(text, size, L"%.*g", static_cast<int>(exponent) + 1, value);
  }
  return text;
}

std::wstring VectorText(const std::vector<double>& values, bool truncated) {
  std::wstring text = L"[";
  for (size_t j = 0; j < values.size(); ++j) {
    if (j) text += L", ";
    text += NumberText(values[j]);
  }
  if (truncated) text += values.empty() ? L"..." : L", ...";
  text += L"]";
  return text;
}

std::wstring QuotedText(const std::wstring& text) { return L"\"" + text + L"\""; }
