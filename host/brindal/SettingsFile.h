// The settings file behind the "Registry" component: a plain INI-style text
// a user edits, for example
//
//   # where the application is installed
//   [Workspace]
//   InstallPath=/opt/motionsteps
//   AppPath=/home/operator/sequences
//
//   [Mappings]
//   Data=/srv/data
//
// Rules: UTF-8 (a leading byte-order mark is skipped); lines end in LF or CR
// LF; a line whose first non-blank character is '#' or ';' is a comment; a
// line "[name]" opens a section; a line "key=value" adds an entry to the
// section opened last (the key is the text before the first '=', the value
// all that follows it, both without surrounding blanks). Entries before the
// first section, entries with an empty key, entries after a malformed
// section line and any other lines are ignored. Section names and keys
// compare ignoring ASCII letter case. A section named twice is one section;
// a key given twice keeps its first place and its last value.
//
// Location: the file named by the environment variable MOTIONSTEPS_REGISTRY
// when it is set and not empty, else "./motionsteps-registry.ini" in the
// working directory. A file that is missing or cannot be read is an empty
// set of settings.
#pragma once

#include <string>
#include <vector>

struct SettingsEntry {
  std::wstring key;
  std::wstring value;
};

struct SettingsSection {
  std::wstring name;
  std::vector<SettingsEntry> entries;  // in file order
};

class SettingsFile {
 public:
  // The path the settings are read from, as given (not made absolute).
  static std::string ChosenPath();

  // Reads and parses the file at path; empty settings when it cannot be
  // read. May throw std::bad_alloc.
  static SettingsFile Read(const std::string& path);

  // Parses settings text. May throw std::bad_alloc.
  static SettingsFile Parse(const std::wstring& text);

  // The section named name, or null.
  const SettingsSection* FindSection(const std::wstring& name) const;
  // The value of key in section, or null.
  const std::wstring* FindValue(const std::wstring& section, const std::wstring& key) const;

  const std::vector<SettingsSection>& Sections() const { return m_Sections; }

 private:
  std::vector<SettingsSection> m_Sections;
};

// Equal lengths and the same characters, 'A' to 'Z' matching 'a' to 'z'.
bool SameSettingsName(const std::wstring& a, const std::wstring& b);
