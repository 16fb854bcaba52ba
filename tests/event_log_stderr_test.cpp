// MOTIONSTEPS_EVENT_LOG_STDERR=1 copies every event-log line to standard
// error. The host reads the variable once, so this program sets it before
// its first line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "EventLogCapture.h"
#include "HostComponents.h"
#include "HostFixture.h"
#include "SmartPtr.h"
#include "TextOf.h"
#include "UserInterface.h"

namespace {

class EventLogToStandardError : public HostFixture {
 protected:
  // Runs once before any test in the suite; the log file is redirected to a temporary file so its
  // lines can be read back and compared.
  static void SetUpTestSuite() {
    EventLogCapture::UseTemporaryFile();
    setenv("MOTIONSTEPS_EVENT_LOG_STDERR", "1", 1);
  }
};

TEST_F(EventLogToStandardError, EveryLineAlsoGoesToStandardError) {
  SmartPtrAttach<IUILineDisplayable> log(
      static_cast<IUILineDisplayable*>(CreateObject(RefOf(L"EventLogGlobal"), &IID_IUILineDisplayable)));
  ASSERT_NE(log.Get(), nullptr);
  SmartPtrAttach<IString> source(ISCreate(L"MCMoveStep"));
  SmartPtrAttach<IString> text(ISCreate(L"Exception Async 0"));

  // Mark notes the log's current end, so LinesSince below returns only what this DisplayLine
  // wrote.
  size_t mark = EventLogCapture::Mark();
  testing::internal::CaptureStderr();
  EXPECT_EQ(log->DisplayLine(source, text, 0), 0);
  std::string copied = testing::internal::GetCapturedStderr();
  // Standard error is read before the flush, so the copy must appear at display time; the flush
  // then makes the file's line readable.
  SmartPtrIID<IFileArchive, &IID_IFileArchive> archive(log.Get());
  ASSERT_NE(archive.Get(), nullptr);
  EXPECT_EQ(archive->Flush(), 0);

  std::vector<std::string> lines = EventLogCapture::LinesSince(mark);
  // One DisplayLine gives exactly one line, and standard error holds that same line followed by a
  // newline.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(copied, lines[0] + "\n");
  EXPECT_NE(copied.find("[MCMoveStep] Exception Async 0"), std::string::npos);
}

}  // namespace
