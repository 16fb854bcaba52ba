// Test helpers that change the process environment and the file system for
// one test and put them back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

// Sets (or, with a null value, unsets) one environment variable for the
// holder's life, then restores what was there before.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const char* value) : m_Name(name) {
    const char* previous = getenv(name);
    m_HadValue = previous != nullptr;
    if (previous) m_Previous = previous;
    Set(value);
  }
  ~ScopedEnvironmentVariable() { Set(m_HadValue ? m_Previous.c_str() : nullptr); }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

  void Set(const char* value) {
    if (value)
      setenv(m_Name.c_str(), value, 1);
    else
      unsetenv(m_Name.c_str());
  }

 private:
  std::string m_Name;
  std::string m_Previous;
  bool m_HadValue = false;
};

// A file with given bytes in a new temporary folder; both are removed when
// the holder goes.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& bytes, const char* fileName = "settings.ini") {
    std::string pattern = ::testing::TempDir() + "motionsteps-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
      ADD_FAILURE() << "cannot create a temporary folder from " << pattern;
      return;
    }
    m_Folder = pattern;
    m_Path = m_Folder + "/" + fileName;
    Write(bytes);
  }
  ~TemporaryFile() {
    if (!m_Path.empty()) unlink(m_Path.c_str());
    if (!m_Folder.empty()) rmdir(m_Folder.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Replaces the file's content.
  void Write(const std::string& bytes) {
    FILE* file = fopen(m_Path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << m_Path;
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(fclose(file), 0);
  }

  const std::string& Path() const { return m_Path; }
  const std::string& Folder() const { return m_Folder; }

 private:
  std::string m_Folder;
  std::string m_Path;
};
