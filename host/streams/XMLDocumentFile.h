// The libxml2 document behind an XML stream, and reading and writing it as a
// file. The document's root element is <MotionSteps>; a file with another
// root element, a document type declaration, or anything that is not
// well-formed XML is refused.
#pragma once

#include <libxml/tree.h>

#include <mutex>
#include <string>

#include "ComponentTypes.h"
#include "StreamFileSupport.h"

extern const char kXMLRootElement[];  // "MotionSteps"

// What the element streams of one document share.
struct XMLDocument {
  // A new document holding only the root element.
  XMLDocument();
  // No document yet: one that LoadXMLFile is about to fill.
  struct ToBeLoaded {};
  explicit XMLDocument(ToBeLoaded);
  ~XMLDocument();
  XMLDocument(const XMLDocument&) = delete;
  XMLDocument& operator=(const XMLDocument&) = delete;

  xmlNodePtr Root() const { return xmlDocGetRootElement(document); }

  std::mutex mutex;                  // guards the tree
  // Elements added to the tree so far; an index of an element's children
  // (XMLStreamFile.h) is good while this has not changed.
  uint64_t elementsAdded = 0;
  // Storage that the element streams reuse for names and text on their way
  // in or out, under the mutex.
  std::wstring wideScratch;
  std::string utf8Scratch;
  std::string nameScratch;
  xmlDocPtr document = nullptr;      // owned
  std::string path;                  // UTF-8; empty for a document in memory
  LONG mode = STREAMFILE_READWRITE;  // how it was opened; in memory: readable and writable
  StreamFileMessage message;
};

// Parses the file at path into target->document (replacing the empty one).
// False with a message when it cannot be read or is not a stream file.
bool LoadXMLFile(const std::string& path, XMLDocument* target, std::string* error);

// Writes the document (UTF-8, indented) to its path, replacing the file at
// once (AtomicFile.h). False with a message; the file is then unchanged.
bool SaveXMLFile(const XMLDocument& source, std::string* error);
