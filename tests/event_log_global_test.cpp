// The host's "EventLogGlobal" component: lines with time stamp, source and
// text in the file named by MOTIONSTEPS_EVENT_LOG, from many threads at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "EventLogCapture.h"
#include "HostComponents.h"
#include "HostFixture.h"
#include "SmartPtr.h"
#include "TextOf.h"
#include "UserInterface.h"

namespace {

class EventLogGlobal : public HostFixture {
 protected:
  // Redirects the log to a temporary file once, before any test in the suite writes a line.
  static void SetUpTestSuite() { EventLogCapture::UseTemporaryFile(); }

  static IUILineDisplayable* NewLog() {
    return static_cast<IUILineDisplayable*>(CreateObject(RefOf(L"EventLogGlobal"), &IID_IUILineDisplayable));
  }

  // Writes one line through a new log object and flushes it.
  static void Write(const wchar_t* source, const wchar_t* text) {
    // Each line goes through its own log object, so the threaded test exercises many objects
    // writing to one file.
    SmartPtrAttach<IUILineDisplayable> log(NewLog());
    ASSERT_NE(log.Get(), nullptr);
    // A null source or text is passed on as a null IString, which the log writes as an empty
    // field.
    SmartPtrAttach<IString> sourceString(source ? ISCreate(source) : nullptr);
    SmartPtrAttach<IString> textString(text ? ISCreate(text) : nullptr);
    EXPECT_EQ(log->DisplayLine(sourceString, textString, static_cast<LONG>(0x80000000u)), 0);
    SmartPtrIID<IFileArchive, &IID_IFileArchive> archive(log.Get());
    ASSERT_NE(archive.Get(), nullptr);
    // Flushing through the archive interface of the same object puts the line in the file before
    // the test reads it back.
    EXPECT_EQ(archive->Flush(), 0);
  }
};

TEST_F(EventLogGlobal, LineCarriesTimeStampSourceAndText) {
  size_t mark = EventLogCapture::Mark();
  Write(L"MCHomeStep", L"Exception 0");
  std::vector<std::string> lines = EventLogCapture::LinesSince(mark);
  ASSERT_EQ(lines.size(), 1u);
  EventLogLine line = EventLogCapture::Parse(lines[0]);
  ASSERT_TRUE(line.wellFormed) << lines[0];
  EXPECT_EQ(line.source, "MCHomeStep");
  EXPECT_EQ(line.text, "Exception 0");
  // "YYYY-MM-DD HH:MM:SS.mmm"
  ASSERT_EQ(line.stamp.size(), 23u);
  for (size_t i : {4u, 7u}) EXPECT_EQ(line.stamp[i], '-');
  for (size_t i : {13u, 16u}) EXPECT_EQ(line.stamp[i], ':');
  EXPECT_EQ(line.stamp[10], ' ');
  EXPECT_EQ(line.stamp[19], '.');
}

TEST_F(EventLogGlobal, TextIsKeptOnOneLineAndWrittenAsUtf8) {
  struct Case {
    const wchar_t* source;
    const wchar_t* text;
    const char* expectedSource;
    const char* expectedText;
  };
  const Case cases[] = {
      {L"A\nB", L"one\r\ntwo\tthree", "A B", "one  two three"},
      {nullptr, nullptr, "", ""},
      {L"", L"x", "", "x"},
      {L"caf\u00e9", L"\u20ac 5", "caf\xc3\xa9", "\xe2\x82\xac 5"},
  };
  for (const Case& c : cases) {
    size_t mark = EventLogCapture::Mark();
    Write(c.source, c.text);
    std::vector<std::string> lines = EventLogCapture::LinesSince(mark);
    ASSERT_EQ(lines.size(), 1u);
    EventLogLine line = EventLogCapture::Parse(lines[0]);
    ASSERT_TRUE(line.wellFormed) << lines[0];
    EXPECT_EQ(line.source, c.expectedSource);
    EXPECT_EQ(line.text, c.expectedText);
  }
}

TEST_F(EventLogGlobal, ArchivePathIsTheConfiguredFile) {
  SmartPtrAttach<IUILineDisplayable> log(NewLog());
  ASSERT_NE(log.Get(), nullptr);
  SmartPtrIID<IFileArchive, &IID_IFileArchive> archive(log.Get());
  ASSERT_NE(archive.Get(), nullptr);
  IString* path = nullptr;
  ASSERT_EQ(archive->get_Path(&path), 0);
  std::wstring text = TakeText(path);
  // Called again only for the path chosen in SetUpTestSuite, which get_Path must report.
  const std::string& expected = EventLogCapture::UseTemporaryFile();
  EXPECT_EQ(text, std::wstring(expected.begin(), expected.end()));
  // A null output pointer is refused with E_POINTER.
  EXPECT_EQ(archive->get_Path(nullptr), E_POINTER);

  // Both interfaces are the same object; the unused archive slots say so.
  EXPECT_TRUE(IsSameObject(log.Get(), archive.Get()));
  EXPECT_EQ(archive->Reserved4(), E_NOTIMPL);
  EXPECT_EQ(archive->Reserved5(), E_NOTIMPL);
  EXPECT_EQ(archive->Reserved6(), E_NOTIMPL);
  EXPECT_EQ(archive->Reserved7(), E_NOTIMPL);
}

TEST_F(EventLogGlobal, LinesFromManyThreadsStayWhole) {
  const int kThreads = 8;
  const int kLinesEach = 40;
  size_t mark = EventLogCapture::Mark();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Threads share only the log file; each writes 40 lines tagged with its own number.
    threads.emplace_back([t] {
      std::wstring source = L"Thread" + std::to_wstring(t);
      for (int i = 0; i < kLinesEach; ++i) {
        std::wstring text = L"line " + std::to_wstring(i) + L" of " + source;
        Write(source.c_str(), text.c_str());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<std::string> lines = EventLogCapture::LinesSince(mark);
  // 8 × 40 = 320 lines, none lost or split.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
  // next[t] is the index of the line thread t should write next, so any reordering within one
  // thread fails the comparison.
  std::vector<int> next(kThreads, 0);
  for (const std::string& text : lines) {
    EventLogLine line = EventLogCapture::Parse(text);
    ASSERT_TRUE(line.wellFormed) << text;
    ASSERT_EQ(line.source.compare(0, 6, "Thread"), 0) << text;
    int t = std::stoi(line.source.substr(6));
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    // Each thread's lines arrive whole and in its own order.
    EXPECT_EQ(line.text, "line " + std::to_string(next[t]) + " of " + line.source);
    ++next[t];
  }
}

}  // namespace
