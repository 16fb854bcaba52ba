// The exception line of a step, written through the host's event log.
#include "StepEventLog.h"

#include "HostComponents.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "ValueConversion.h"

namespace {

const wchar_t kEventLogComponent[] = L"EventLogGlobal";
const unsigned int kMessageCharacters = 256;

// The step's component name, or an empty view when it has none. The text
// belongs to the step's module.
tagREFString StepComponentName(IStep* step) {
  tagREFString name = {0, L""};
  SmartPtrIID<IObjectInfo, &IID_IObjectInfo> info(step);
  if (!info.Get()) return name;
  tagREFString answer = {0, nullptr};
  if (info->GetName(0, &answer) < 0 || !answer.m_Text || answer.m_Length < 0) return name;
  return answer;
}

}  // namespace

void STEPWriteExceptionLine(IStep* step, const wchar_t* format, LONG value) noexcept {
  try {
    tagREFString logName = {static_cast<LONG>(sizeof(kEventLogComponent) / sizeof(wchar_t)) - 1,
                            kEventLogComponent};
    SmartPtrAttach<IUILineDisplayable> log(
        static_cast<IUILineDisplayable*>(CreateObject(logName, &IID_IUILineDisplayable)));

    wchar_t message[kMessageCharacters] = {};
    _swprintf(message, kMessageCharacters, format, value);

    tagREFString source = StepComponentName(step);

    if (!log.Get()) return;
    {
      SmartPtrAttach<IString> sourceText(ISCreate(source));
      SmartPtrAttach<IString> messageText(ISCreate(message));
      log->DisplayLine(sourceText, messageText, STEP_EXCEPTION_LINE_FLAGS);
    }
    SmartPtrIID<IFileArchive, &IID_IFileArchive> archive(log.Get());
    if (archive.Get()) archive->Flush();
  } catch (...) {
    // A failing log must not turn the step's caught exception into another.
  }
}
