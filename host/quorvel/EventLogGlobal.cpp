// "EventLogGlobal": the host's event log. Every instance writes to the one
// process-wide log file (EventLogFile); instances are cheap and callers
// create one per line. Any thread.
//
//   IUILineDisplayable::DisplayLine  appends "time [source] text"
//   IFileArchive::get_Path           the log file's absolute path
//   IFileArchive::Flush              writes pending lines out
#include "CObject.h"
#include "EventLogFile.h"
#include "HostComponentRegistry.h"
#include "HostObjectFactory.h"
#include "StringsAndVariants.h"
#include "UserInterface.h"

namespace {

// The text of a borrowed host string; empty for null or an unreadable one.
std::wstring TextOf(IString* string) {
  if (!string) return std::wstring();
  const wchar_t* characters = nullptr;
  LONG length = 0;
  if (string->GetText(&characters, &length) < 0 || length <= 0 || !characters) return std::wstring();
  return std::wstring(characters, static_cast<size_t>(length));
}

}  // namespace

class CEventLogGlobal final : public CObject<CEventLogGlobal>, public IUILineDisplayable, public IFileArchive {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CEventLogGlobal>* InterfaceMap() {
    static const InterfaceMapEntry<CEventLogGlobal> kMap[] = {
        INTERFACE_ENTRY(CEventLogGlobal, IUILineDisplayable),
        INTERFACE_ENTRY(CEventLogGlobal, IFileArchive),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  // IUILineDisplayable. The flags are accepted and not recorded.
  LONG DisplayLine(IString* source, IString* text, LONG) override {
    try {
      return EventLogFile::Shared().AppendLine(TextOf(source), TextOf(text)) ? S_OK : E_FAIL;
    } catch (...) {
      return E_FAIL;
    }
  }

  // IFileArchive
  LONG get_Path(IString** path) override {
    if (!path) return E_POINTER;
    *path = nullptr;
    try {
      std::wstring text = EventLogFile::Shared().Path();
      *path = CreateHostString(tagREFString{static_cast<LONG>(text.size()), text.c_str()});
    } catch (...) {
      return E_FAIL;
    }
    return *path ? S_OK : E_FAIL;
  }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Flush() override { return EventLogFile::Shared().Flush() ? S_OK : E_FAIL; }
};

HOST_COMPONENT(L"EventLogGlobal", CEventLogGlobal);
