// The one-element XML extractor over arbitrary text and tags, consuming and
// not: whatever it answers stays inside the text it was given. The cutters
// that share its views run over the same text.
#include "FuzzHost.h"
#include "ValueConversion.h"

namespace {

void CheckInside(const CREFString& part, const std::wstring& text) {
  if (part.m_Length == 0) return;
  if (part.m_Length < 0 || !part.m_Text) abort();
  const wchar_t* begin = text.c_str();
  if (part.m_Text < begin || part.m_Text + part.m_Length > begin + text.size()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  SHORT consume = input.Byte() & 1;
  std::wstring tag = input.Text();
  std::wstring text = fuzz::WideFromFuzz(input.Data(), input.Size());
  CREFString view(static_cast<LONG>(text.size()), text.c_str());
  CREFString tagView(static_cast<LONG>(tag.size()), tag.c_str());
  CREFString attributes, content;
  for (int round = 0; round < 4; ++round) {
    if (XMLGetTAGGED(view, tagView, attributes, content, consume) < 0) break;
    CheckInside(view, text);
    CheckInside(attributes, text);
    CheckInside(content, text);
    if (!consume) break;
  }
  CREFString line(static_cast<LONG>(text.size()), text.c_str()), out;
  while (line.GetLineCRLF(&out, true, true) >= 0 && line.m_Length > 0) CheckInside(out, text);
  CREFString words(static_cast<LONG>(text.size()), text.c_str());
  for (int i = 0; i < 64 && words.GetFirstWord(&out, true) >= 0; ++i) CheckInside(out, text);
  CREFString head, tail;
  CREFString(static_cast<LONG>(text.size()), text.c_str()).Split(&head, &tail, tagView, 1);
  CREFString(static_cast<LONG>(text.size()), text.c_str()).CompareI(tagView, 1);
  CREFString(static_cast<LONG>(text.size()), text.c_str()).Contains(tagView);
  return 0;
}
