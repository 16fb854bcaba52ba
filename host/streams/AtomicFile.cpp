// Atomic replacement of files by rename.
#include "AtomicFile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that a link at path names; path itself when it is no link or the
// link cannot be resolved.
std::string FollowLink(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return path;
  return resolved;
}

bool WriteAllTo(int descriptor, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = write(descriptor, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

std::string SystemErrorText(const std::string& what, int error) {
  char buffer[256];
  // GNU strerror_r: returns the message, which may or may not be in buffer.
  const char* message = strerror_r(error, buffer, sizeof buffer);
  return what + ": " + (message ? message : "unknown error");
}

AtomicFileReplacement::~AtomicFileReplacement() { Discard(); }

void AtomicFileReplacement::Discard() {
  if (m_Descriptor >= 0) close(m_Descriptor);
  m_Descriptor = -1;
  if (!m_Temporary.empty()) unlink(m_Temporary.c_str());
  m_Temporary.clear();
}

bool AtomicFileReplacement::Begin(const std::string& target, std::string* error) {
  Discard();
  if (target.empty()) {
    *error = "no file name";
    return false;
  }
  m_Target = FollowLink(target);
  std::string pattern = FolderOf(m_Target) + "/." + BaseNameOf(m_Target) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int descriptor = mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) {
    *error = SystemErrorText("cannot create a temporary file beside '" + m_Target + "'", errno);
    return false;
  }
  m_Descriptor = descriptor;
  m_Temporary = name.data();
  struct stat info;
  m_Mode = stat(m_Target.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
  return true;
}

bool AtomicFileReplacement::Write(const void* data, size_t size, std::string* error) {
  if (m_Descriptor < 0) {
    *error = "no temporary file";
    return false;
  }
  if (!WriteAllTo(m_Descriptor, data, size)) {
    *error = SystemErrorText("cannot write '" + m_Temporary + "'", errno);
    return false;
  }
  return true;
}

bool AtomicFileReplacement::Finish(std::string* error) {
  if (m_Descriptor < 0) {
    *error = "no temporary file";
    return false;
  }
  // The final permissions only now: a library may still have had to open
  // the temporary file for writing by its path.
  fchmod(m_Descriptor, m_Mode);
  // Whatever wrote the content (this object or a library through the path),
  // fsync on any descriptor of the file flushes it.
  if (fsync(m_Descriptor) != 0) {
    *error = SystemErrorText("cannot flush '" + m_Temporary + "'", errno);
    Discard();
    return false;
  }
  close(m_Descriptor);
  m_Descriptor = -1;
  if (rename(m_Temporary.c_str(), m_Target.c_str()) != 0) {
    *error = SystemErrorText("cannot replace '" + m_Target + "'", errno);
    Discard();
    return false;
  }
  m_Temporary.clear();
  // The rename itself reaches the disk with the folder. Not every file system
  // can flush a folder; the replacement has happened either way.
  int folder = open(FolderOf(m_Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

bool ReplaceFileContents(const std::string& target, const std::string& bytes, std::string* error) {
  AtomicFileReplacement replacement;
  return replacement.Begin(target, error) && replacement.Write(bytes.data(), bytes.size(), error) &&
         replacement.Finish(error);
}

bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string* bytes, std::string* error) {
  int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    *error = SystemErrorText("cannot open '" + path + "'", errno);
    return false;
  }
  struct stat info;
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = "'" + path + "' is not a regular file";
    close(descriptor);
    return false;
  }
  if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    *error = "'" + path + "' is too large";
    close(descriptor);
    return false;
  }
  // Read straight into the string, sized for the length the file has now;
  // a file that grows meanwhile is read to its end all the same.
  std::string content;
  size_t used = 0;
  content.resize(static_cast<size_t>(info.st_size) + 1);
  for (;;) {
    if (used == content.size()) content.resize(content.size() + 65536);
    ssize_t got = read(descriptor, &content[used], content.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = SystemErrorText("cannot read '" + path + "'", errno);
      close(descriptor);
      return false;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
    if (used > maxBytes) {
      *error = "'" + path + "' is too large";
      close(descriptor);
      return false;
    }
  }
  close(descriptor);
  content.resize(used);
  bytes->swap(content);
  return true;
}
