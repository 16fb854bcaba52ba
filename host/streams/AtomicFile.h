// Files written all at once, and files read whole.
//
// A replacement goes to a temporary file in the target's folder (named
// ".<name>.XXXXXX"), is flushed to disk, and is then renamed over the target,
// so that the target is at every moment either the previous file or the
// complete new one. A symbolic link as target is followed: the file it names
// is replaced. An abandoned replacement removes its temporary file.
#pragma once

#include <string>

class AtomicFileReplacement {
 public:
  AtomicFileReplacement() = default;
  // Removes the temporary file unless Finish succeeded.
  ~AtomicFileReplacement();
  AtomicFileReplacement(const AtomicFileReplacement&) = delete;
  AtomicFileReplacement& operator=(const AtomicFileReplacement&) = delete;

  // Creates the empty temporary file beside target (path in UTF-8). It gets
  // the target's permissions when the target exists, else 0644. False with a
  // message when it cannot be created.
  bool Begin(const std::string& target, std::string* error);
  // Where the new content is to be written (empty before Begin): directly
  // with Write, or by a library that opens the file by path.
  const std::string& TemporaryPath() const { return m_Temporary; }
  // Appends bytes to the temporary file.
  bool Write(const void* data, size_t size, std::string* error);
  // Flushes the temporary file to disk, renames it over the target and
  // flushes the folder. False with a message when any of that fails; the
  // target is then unchanged.
  bool Finish(std::string* error);

 private:
  void Discard();

  std::string m_Target;     // the file to replace (a link already followed)
  std::string m_Temporary;  // empty when there is none
  int m_Descriptor = -1;    // open on m_Temporary until Finish
  unsigned m_Mode = 0644;   // permissions the new file gets
};

// Replaces target with bytes, as above.
bool ReplaceFileContents(const std::string& target, const std::string& bytes, std::string* error);

// The whole content of the file at path. False with a message when it cannot
// be read. Files larger than maxBytes are refused.
bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string* bytes, std::string* error);

// "<what>: <system message of error>".
std::string SystemErrorText(const std::string& what, int error);
