// The host's XML stream file over arbitrary bytes: Open either refuses the
// file or gives a document whose every element can be walked, read as text
// and asked for the objects it stores.
#include "FuzzHost.h"
#include "HostStreams.h"
#include "Streams.h"

namespace {

// The visit count is shared by every level of Walk and reset for each input, so it caps the total
// work over the whole tree.
int gVisited = 0;

// Walk reads the element's text if it answers IString, then its stored object, then opens each
// child by name and recurses into it.
void Walk(IXMLStream* element, int depth) {
  // The 2000-visit and depth-12 limits bound the work on wide or deeply nested documents.
  if (++gVisited > 2000 || depth > 12) return;
  if (fuzz::Held<IString> text{fuzz::Query<IString>(element, IID_IString)}) {
    const wchar_t* characters = nullptr;
    LONG length = 0;
    text->GetText(&characters, &length);
  }
  // Object reads are skipped at the root and stop after 500 visits. Any object returned is
  // released at once.
  if (depth >= 1 && gVisited < 500) {
    IUnknown* object = nullptr;
    if (element->ReadObject(&object) >= 0 && object) object->Release();
  }
  tagREFString name{0, nullptr};
  while (element->NextElement(&name) >= 0) {
    // The view from NextElement is copied into a string this iteration owns, and the request is
    // built on that copy. A null text becomes an empty name.
    std::wstring copied(name.m_Text ? std::wstring(name.m_Text, name.m_Text + name.m_Length) : std::wstring());
    tagREFString wanted{static_cast<LONG>(copied.size()), copied.c_str()};
    fuzz::Held<IXMLStream> child;
    if (element->OpenElement(wanted, nullptr, child.out(), 0) >= 0 && child) Walk(child.get(), depth + 1);
    // Named-object reads stop sooner, after 300 visits.
    if (gVisited < 300) {
      IUnknown* object = nullptr;
      if (element->ReadNamedObject(wanted, &object) >= 0 && object) object->Release();
    }
    // Once a child's subtree has used up the budget, this return ends the loop at every level
    // above it.
    if (gVisited > 2000) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::WriteInputFile("stream.xml", data, size);
  std::wstring wide(path.begin(), path.end());
  fuzz::Held<IStreamFile> file{fuzz::Create<IStreamFile>(L"XMLStreamFile", IID_IStreamFile)};
  if (!file) return 0;
  if (file->Open(wide.c_str(), STREAMFILE_READ) < 0) {
    fuzz::Held<IString> message;
    // A refused file still has its error message read.
    file->get_LastError(message.out());
    return 0;
  }
  fuzz::Held<IXMLStream> root{fuzz::Query<IXMLStream>(file.get(), IID_IXMLStream)};
  // An opened file that does not answer IXMLStream aborts, so it is reported as a finding.
  if (!root) abort();
  gVisited = 0;
  Walk(root.get(), 0);
  return 0;
}
