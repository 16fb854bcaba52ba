// Reading and parsing the settings file.
#include "SettingsFile.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "Utf8Decoding.h"

namespace {

// When this variable is set and non-empty it overrides kDefaultPath.
const char kPathVariable[] = "MOTIONSTEPS_REGISTRY";
const char kDefaultPath[] = "./motionsteps-registry.ini";
// Parse skips this character when it leads the decoded text.
const wchar_t kByteOrderMark = static_cast<wchar_t>(0xFEFF);

// Through uint32_t: wchar_t is signed on x86_64 and unsigned on armhf.
uint32_t CodeOf(wchar_t character) { return static_cast<uint32_t>(character); }

bool IsBlank(wchar_t character) {
  uint32_t code = CodeOf(character);
  // Newline is not listed because Parse splits lines on it first; a trailing '\r' from CRLF line
  // ends is trimmed here.
  return code == ' ' || code == '\t' || code == '\r' || code == '\v' || code == '\f';
}

uint32_t AsciiLower(wchar_t character) {
  uint32_t code = CodeOf(character);
  // Only A to Z are folded, so non-ASCII letters must match exactly.
  return code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code;
}

std::wstring Trimmed(const std::wstring& text, size_t begin, size_t end) {
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  // Example: for "  a = b " with begin 0 and end 8 the result is "a = b"; an all-blank range gives
  // an empty string.
  return text.substr(begin, end - begin);
}

SettingsSection* FindOrAddSection(std::vector<SettingsSection>* sections, const std::wstring& name) {
  for (SettingsSection& section : *sections) {
    if (SameSettingsName(section.name, name)) return &section;
  }
  // A section name seen again, in any letter case, reuses the first section so their entries
  // merge; the first spelling is kept.
  sections->push_back(SettingsSection{name, {}});
  return &sections->back();
}

void AddEntry(SettingsSection* section, const std::wstring& key, const std::wstring& value) {
  for (SettingsEntry& entry : section->entries) {
    if (SameSettingsName(entry.key, key)) {
      // A repeated key overwrites the earlier value but keeps its position and its first spelling.
      entry.value = value;
      return;
    }
  }
  section->entries.push_back(SettingsEntry{key, value});
}

}  // namespace

bool SameSettingsName(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::string SettingsFile::ChosenPath() {
  const char* configured = getenv(kPathVariable);
  return configured && *configured ? std::string(configured) : std::string(kDefaultPath);
}

SettingsFile SettingsFile::Read(const std::string& path) {
  std::string bytes;
  // A file that cannot be opened gives empty text, and so empty settings rather than an error.
  if (FILE* file = fopen(path.c_str(), "rb")) {
    char block[4096];
    size_t count;
    while ((count = fread(block, 1, sizeof block, file)) > 0) bytes.append(block, count);
    bool failed = ferror(file) != 0;
    fclose(file);
    // A read error throws away what was read, so a half-read file never yields partial settings.
    if (failed) bytes.clear();
  }
  return Parse(WideFromUtf8(bytes));
}

SettingsFile SettingsFile::Parse(const std::wstring& text) {
  SettingsFile settings;
  SettingsSection* current = nullptr;
  size_t begin = !text.empty() && text[0] == kByteOrderMark ? 1 : 0;
  while (begin < text.size()) {
    size_t end = text.find(L'\n', begin);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = Trimmed(text, begin, end);
    // Skipping past the newline can put begin beyond the text on the last line, which ends the
    // loop.
    begin = end + 1;

    if (line.empty() || line[0] == L'#' || line[0] == L';') continue;
    if (line[0] == L'[') {
      // A malformed section line closes the section before it, so that its
      // entries cannot land in the wrong section.
      current = nullptr;
      // A line of just "[]" passes this check and names a section whose name is empty.
      if (line.size() >= 2 && line.back() == L']') {
        current = FindOrAddSection(&settings.m_Sections, Trimmed(line, 1, line.size() - 1));
      }
      continue;
    }
    size_t equals = line.find(L'=');
    // Entries before any valid section header, and lines without '=', are dropped.
    if (!current || equals == std::wstring::npos) continue;
    std::wstring key = Trimmed(line, 0, equals);
    if (key.empty()) continue;
    // Only the first '=' splits the line, so "a=b=c" stores key a with value b=c.
    AddEntry(current, key, Trimmed(line, equals + 1, line.size()));
  }
  return settings;
}

const SettingsSection* SettingsFile::FindSection(const std::wstring& name) const {
  for (const SettingsSection& section : m_Sections) {
    if (SameSettingsName(section.name, name)) return &section;
  }
  return nullptr;
}

const std::wstring* SettingsFile::FindValue(const std::wstring& section, const std::wstring& key) const {
  const SettingsSection* found = FindSection(section);
  if (!found) return nullptr;
  for (const SettingsEntry& entry : found->entries) {
    if (SameSettingsName(entry.key, key)) return &entry.value;
  }
  return nullptr;
}
