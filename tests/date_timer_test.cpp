// CDateTimer: clock, calendar arithmetic, and persistence through small
// recording XML and folder streams.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <time.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CObject.h"
#include "DateTimer.h"
#include "Framework.h"
#include "HostFixture.h"
#include "ScopedEnvironment.h"
#include "SmartPtr.h"
#include "TextOf.h"

namespace {

// Names and texts are compared and recorded as std::wstring through this helper.
std::wstring Text(IString* text) { return TextOf(text); }

// An XML stream that records what is written as "Begin name", "name=text"
// and "End", and builds the matching XML text, which it hands out through
// IString as a real stream does. Load reads that text, or a text set by the
// test. The call numbered failAt (counting BeginElement, WriteElement and
// EndElement from 0) fails with E_FAIL.
class RecordingXMLStream final : public CObject<RecordingXMLStream>, public IXMLStream, public IString {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<RecordingXMLStream>* InterfaceMap() {
    // IDataStream is listed so the object can be handed to Save and Load as a plain data stream
    // and then queried for IXMLStream, and for IString to read xml.
    static const InterfaceMapEntry<RecordingXMLStream> kMap[] = {
        INTERFACE_ENTRY(RecordingXMLStream, IXMLStream),
        INTERFACE_ENTRY(RecordingXMLStream, IDataStream),
        INTERFACE_ENTRY(RecordingXMLStream, IString),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  // events is the log the tests compare; xml is both what is written and what Load reads, so a
  // test may also assign it directly.
  std::vector<std::wstring> events;
  std::wstring xml;
  // -1 never matches, because the call count starts at 0 and only grows.
  int failAt = -1;

  // IDataStream
  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Write(const void*, LONG, LONG) override { return E_NOTIMPL; }
  // IXMLStream
  LONG Reserved9() override { return E_NOTIMPL; }
  // The failure check comes first, so a failing call leaves events, xml and the open-name stack
  // untouched; the name is pushed so EndElement knows which tag to close.
  LONG BeginElement(IString* name, LONG, LONG) override {
    if (Fails()) return E_FAIL;
    events.push_back(L"Begin " + Text(name));
    m_Open.push_back(Text(name));
    xml += L"<" + Text(name) + L">";
    return S_OK;
  }
  LONG BeginObject(IDataPersist*, LONG, LONG) override { return E_NOTIMPL; }
  // A leaf element is written whole, with no entry on the open-name stack.
  LONG WriteElement(IString* name, LONG, IString* text, LONG) override {
    if (Fails()) return E_FAIL;
    events.push_back(Text(name) + L"=" + Text(text));
    xml += L"<" + Text(name) + L">" + Text(text) + L"</" + Text(name) + L">";
    return S_OK;
  }
  // Closes the innermost open name, so nested elements close in reverse order; with nothing open,
  // only the "End" event is recorded.
  LONG EndElement() override {
    if (Fails()) return E_FAIL;
    events.push_back(L"End");
    if (!m_Open.empty()) {
      xml += L"</" + m_Open.back() + L">";
      m_Open.pop_back();
    }
    return S_OK;
  }
  LONG NextElement(tagREFString*) override { return E_NOTIMPL; }
  LONG OpenElement(tagREFString, tagREFString*, IXMLStream**, LONG) override { return E_NOTIMPL; }
  LONG ReadObject(IUnknown**) override { return E_NOTIMPL; }
  LONG ReadNamedObject(tagREFString, IUnknown**) override { return E_NOTIMPL; }
  // IString: the stream's text
  LONG GetText(const wchar_t** text, LONG* length) override {
    // Either out pointer may be null; the returned pointer stays valid only until xml changes.
    if (text) *text = xml.c_str();
    if (length) *length = static_cast<LONG>(xml.size());
    return S_OK;
  }
  LONG SetText(tagREFString) override { return E_NOTIMPL; }
  LONG Append(tagREFString) override { return E_NOTIMPL; }

 private:
  // Post-increment compares the call's own index before counting it, so failAt = 0 fails the very
  // first call, and failing calls still advance the count.
  bool Fails() { return m_Calls++ == failAt; }
  int m_Calls = 0;
  std::vector<std::wstring> m_Open;
};

// A folder stream that keeps byte entries by name and records the order in
// which they were written. A missing entry makes ReadBytes fail after
// scribbling over the caller's bytes, which a careful reader must not take.
// WriteBytes of the entry named failOn fails with E_FAIL.
class RecordingFolderStream final : public CObject<RecordingFolderStream>, public IFolderStream {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<RecordingFolderStream>* InterfaceMap() {
    static const InterfaceMapEntry<RecordingFolderStream> kMap[] = {
        INTERFACE_ENTRY(RecordingFolderStream, IFolderStream),
        INTERFACE_ENTRY(RecordingFolderStream, IDataStream),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  // written keeps every successful write in order, duplicates included; entries keeps only the
  // last bytes for each name.
  std::vector<std::wstring> written;
  std::map<std::wstring, std::vector<unsigned char>> entries;
  std::wstring failOn;

  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Write(const void*, LONG, LONG) override { return E_NOTIMPL; }
  LONG CreateFolder(IString*, LONG, IFolderStream**) override { return E_NOTIMPL; }
  LONG Reserved10() override { return E_NOTIMPL; }
  // A failing name goes into neither written nor entries.
  LONG WriteBytes(IString* name, const void* data, LONG size, LONG) override {
    if (Text(name) == failOn) return E_FAIL;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    written.push_back(Text(name));
    entries[Text(name)].assign(bytes, bytes + size);
    return S_OK;
  }
  LONG WriteValue(IString*, IVariant*) override { return E_NOTIMPL; }
  LONG WriteObject(IString*, IUnknown*, LONG) override { return E_NOTIMPL; }
  LONG Reserved14() override { return E_NOTIMPL; }
  LONG Reserved15() override { return E_NOTIMPL; }
  // A size mismatch fails without touching the caller's bytes, unlike a missing entry.
  LONG ReadBytes(IString* name, void* data, LONG size, LONG) override {
    auto found = entries.find(Text(name));
    if (found == entries.end()) {
      memset(data, 0x7F, static_cast<size_t>(size));
      return E_FAIL;
    }
    if (static_cast<LONG>(found->second.size()) != size) return E_FAIL;
    memcpy(data, found->second.data(), static_cast<size_t>(size));
    return S_OK;
  }
  LONG ReadValue(IString*, IVariant*) override { return E_NOTIMPL; }
  LONG Reserved18() override { return E_NOTIMPL; }
  LONG ReadObject(IString*, IUnknown**, LONG) override { return E_NOTIMPL; }

  // Gives a zero-initialised T when the entry is missing or its size differs from T, so a missing
  // field reads the same as zero.
  template <class T>
  T Value(const std::wstring& name) const {
    T value{};
    auto found = entries.find(name);
    if (found != entries.end() && found->second.size() == sizeof value) memcpy(&value, found->second.data(), sizeof value);
    return value;
  }
};

// A data stream that is neither an XML nor a folder stream.
class PlainStream final : public CObject<PlainStream>, public IDataStream {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<PlainStream>* InterfaceMap() {
    static const InterfaceMapEntry<PlainStream> kMap[] = {INTERFACE_ENTRY(PlainStream, IDataStream),
                                                         INTERFACE_MAP_END};
    return kMap;
  }
  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Write(const void*, LONG, LONG) override { return E_NOTIMPL; }
};

// The process's time zone for one test.
class ScopedTimeZone {
 public:
  // tzset after setting TZ makes the C library's local-time functions use the new zone.
  explicit ScopedTimeZone(const char* zone) : m_Variable(new ScopedEnvironmentVariable("TZ", zone)) { tzset(); }
  // The variable object is released first and tzset runs after it, so the library rereads TZ once
  // it has changed again; the other order would leave this zone in effect.
  ~ScopedTimeZone() {
    m_Variable.reset();
    tzset();
  }

 private:
  std::unique_ptr<ScopedEnvironmentVariable> m_Variable;
};

// A plain copy of the DATETIME fields, so expected values can be written as brace lists and
// compared.
struct Fields {
  SHORT day, month, year, hour, minute;
  float second;
};

Fields FieldsOf(const DATETIME& value) {
  return {value.day, value.month, value.year, value.hour, value.minute, value.second};
}

void Assign(DATETIME* target, const Fields& fields) {
  target->day = fields.day;
  target->month = fields.month;
  target->year = fields.year;
  target->hour = fields.hour;
  target->minute = fields.minute;
  target->second = fields.second;
}

// Seconds are printed to six decimals, so equality of floats is tested at microsecond rounding.
std::string Describe(const Fields& f) {
  char text[96];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%09.6f", f.year, f.month, f.day, f.hour, f.minute, f.second);
  return text;
}

// Equality goes through the printed text, so two fields match when they print the same, and gtest
// prints that same text on a mismatch.
bool operator==(const Fields& a, const Fields& b) { return Describe(a) == Describe(b); }
std::ostream& operator<<(std::ostream& out, const Fields& f) { return out << Describe(f); }

// The whole struct is zeroed first, so any members not set here are defined.
struct statx_timestamp Timestamp(int64_t seconds, uint32_t nanoseconds) {
  struct statx_timestamp timestamp;
  memset(&timestamp, 0, sizeof timestamp);
  timestamp.tv_sec = seconds;
  timestamp.tv_nsec = nanoseconds;
  return timestamp;
}

// A fixture for the persistence tests; the calendar tests use plain TEST.
class DateTimer : public HostFixture {};

TEST(DateTimerCalendar, FileTimeStampGivesTheUtcDate) {
  struct Case {
    int64_t seconds;
    uint32_t nanoseconds;
    Fields expected;
  };
  // 951782400 is 11016 whole days after 1970, which lands on 2000-02-29; 1709251230 with 500000000
  // ns shows that the nanoseconds go into the fractional second (30.5).
  const Case cases[] = {
      {0, 0, {1, 1, 1970, 0, 0, 0.0f}},
      {951782400, 0, {29, 2, 2000, 0, 0, 0.0f}},  // a leap day of a year divisible by 400
      {951868800, 0, {1, 3, 2000, 0, 0, 0.0f}},
      {946684799, 0, {31, 12, 1999, 23, 59, 59.0f}},
      {1709251230, 500000000, {1, 3, 2024, 0, 0, 30.5f}},
      {4102444799, 0, {31, 12, 2099, 23, 59, 59.0f}},  // beyond 32-bit seconds
      {4107542400, 0, {1, 3, 2100, 0, 0, 0.0f}},       // 2100 is no leap year
      {-1, 0, {31, 12, 1969, 23, 59, 59.0f}},
  };
  for (const Case& c : cases) {
    CDateTimer timer;
    struct statx_timestamp timestamp = Timestamp(c.seconds, c.nanoseconds);
    timer.SetLinuxTime(&timestamp);
    EXPECT_EQ(FieldsOf(timer), c.expected) << c.seconds;
  }
}

// gmtime_r is the reference, with tm_mon + 1 and tm_year + 1900 converted into the DATETIME
// convention.
TEST(DateTimerCalendar, AgreesWithTheCLibraryOverFourCenturies) {
  // From 1850 to 2250 in steps of a little more than 11 days and a prime
  // number of seconds, so that every month, time of day and leap rule is met.
  const int64_t first = -3786825600LL;  // 1850-01-01
  const int64_t last = 8835955200LL;    // 2250-01-01
  // Each step is 86400 * 11 + 7919 = 958319 s, so the time of day drifts from sample to sample.
  for (int64_t seconds = first; seconds < last; seconds += 86400LL * 11 + 7919) {
    time_t value = static_cast<time_t>(seconds);
    // A time_t narrower than 64 bits cannot hold the far ends, so those samples are skipped.
    if (static_cast<int64_t>(value) != seconds) continue;  // outside time_t on this platform
    struct tm expected;
    ASSERT_NE(gmtime_r(&value, &expected), nullptr);
    CDateTimer timer;
    struct statx_timestamp timestamp = Timestamp(seconds, 0);
    timer.SetLinuxTime(&timestamp);
    Fields want = {static_cast<SHORT>(expected.tm_mday), static_cast<SHORT>(expected.tm_mon + 1),
                   static_cast<SHORT>(expected.tm_year + 1900), static_cast<SHORT>(expected.tm_hour),
                   static_cast<SHORT>(expected.tm_min), static_cast<float>(expected.tm_sec)};
    ASSERT_EQ(FieldsOf(timer), want) << seconds;
  }
}

TEST(DateTimerCalendar, AddElapsedTimeAdvancesAnyDate) {
  struct Case {
    Fields start;
    double seconds;
    Fields expected;
  };
  // 59.5 + 0.5 carries through second, minute, hour, day and month at once; -1 s from March 1
  // steps back onto the leap day; 1461 days are 3 * 365 + 366.
  const Case cases[] = {
      {{31, 1, 2023, 23, 59, 59.5f}, 0.5, {1, 2, 2023, 0, 0, 0.0f}},
      {{28, 2, 2024, 12, 0, 0.0f}, 86400.0, {29, 2, 2024, 12, 0, 0.0f}},
      {{28, 2, 2023, 12, 0, 0.0f}, 86400.0, {1, 3, 2023, 12, 0, 0.0f}},
      {{1, 3, 2024, 0, 0, 0.0f}, -1.0, {29, 2, 2024, 23, 59, 59.0f}},
      {{31, 12, 2023, 6, 0, 0.0f}, 86400.0, {1, 1, 2024, 6, 0, 0.0f}},
      {{20, 12, 2023, 0, 0, 0.0f}, 20 * 86400.0, {9, 1, 2024, 0, 0, 0.0f}},  // a day past January 1 crosses the year
      {{15, 6, 2021, 10, 20, 30.0f}, 3.25, {15, 6, 2021, 10, 20, 33.25f}},
      {{1, 1, 1970, 0, 0, 0.0f}, 1461 * 86400.0, {1, 1, 1974, 0, 0, 0.0f}},  // 1972 is a leap year
  };
  for (const Case& c : cases) {
    CDateTimer timer;
    Assign(&timer, c.start);
    timer.AddElapsedTime(c.seconds);
    EXPECT_EQ(FieldsOf(timer), c.expected) << Describe(c.start) << " + " << c.seconds;
  }
}

TEST(DateTimerCalendar, ResultsOutsideTheYearRangeChangeNothing) {
  const Fields start = {15, 6, 2021, 10, 20, 30.0f};
  // Each value, including NaN and infinity, must leave all six fields exactly as they were.
  for (double seconds : {1e15, -1e15, 40000.0 * 366 * 86400, double(NAN), double(INFINITY)}) {
    CDateTimer timer;
    Assign(&timer, start);
    timer.AddElapsedTime(seconds);
    EXPECT_EQ(FieldsOf(timer), start) << seconds;
  }
  CDateTimer timer;
  Assign(&timer, start);
  // A null timestamp must also change nothing.
  timer.SetLinuxTime(static_cast<const struct statx_timestamp*>(nullptr));
  EXPECT_EQ(FieldsOf(timer), start);
}

// The LONG overload converts to local time, unlike the timestamp overload, which gives UTC.
TEST(DateTimerCalendar, LinuxTimeIsTakenInLocalTime) {
  {
    ScopedTimeZone zone("UTC");
    CDateTimer timer;
    timer.SetLinuxTime(static_cast<LONG>(1709251230));
    EXPECT_EQ(FieldsOf(timer), (Fields{1, 3, 2024, 0, 0, 30.0f}));
  }
  {
    // In POSIX TZ syntax "-5:30" means 5 h 30 min east of UTC, so the epoch reads as 05:30 local.
    ScopedTimeZone zone("<+0530>-5:30");
    CDateTimer timer;
    timer.SetLinuxTime(static_cast<LONG>(0));
    EXPECT_EQ(FieldsOf(timer), (Fields{1, 1, 1970, 5, 30, 0.0f}));
    EXPECT_EQ(timer.utcOffsetMinutes, 0);  // only Reset takes the offset
  }
}

// Reset reads the clock into stamp, stores the fields as UTC and records the local offset
// separately.
TEST(DateTimerCalendar, ResetTakesTheClockInUtcAndTheLocalOffset) {
  ScopedTimeZone zone("<+0530>-5:30");
  time_t before = time(nullptr);
  CDateTimer timer;
  timer.Reset();
  time_t after = time(nullptr);

  // 5 * 60 + 30 = 330 minutes for the +05:30 zone.
  EXPECT_EQ(timer.utcOffsetMinutes, 330);
  EXPECT_GE(static_cast<time_t>(timer.stamp.tv_sec), before);
  // after + 1 allows for a second boundary crossed between the reading and the check.
  EXPECT_LE(static_cast<time_t>(timer.stamp.tv_sec), after + 1);

  // The fields are the UTC calendar time of the clock reading.
  time_t stampSeconds = timer.stamp.tv_sec;
  struct tm utc;
  ASSERT_NE(gmtime_r(&stampSeconds, &utc), nullptr);
  EXPECT_EQ(timer.day, utc.tm_mday);
  EXPECT_EQ(timer.month, utc.tm_mon + 1);
  EXPECT_EQ(timer.year, utc.tm_year + 1900);
  EXPECT_EQ(timer.hour, utc.tm_hour);
  EXPECT_EQ(timer.minute, utc.tm_min);
  // The second includes the nanoseconds; the 1e-4 tolerance covers the float's precision.
  EXPECT_NEAR(timer.second, utc.tm_sec + timer.stamp.tv_nsec / 1e9, 1e-4);
}

// With no date set, every Save returns S_FALSE, even to a null stream, and nothing is written.
TEST_F(DateTimer, ZeroTimerSavesNothing) {
  CDateTimer timer;
  SmartPtrAttach<RecordingXMLStream> xml(new RecordingXMLStream());
  SmartPtrAttach<RecordingFolderStream> folder(new RecordingFolderStream());
  timer.hour = 5;  // a time of day without a date still counts as zero
  EXPECT_EQ(timer.Save(static_cast<IXMLStream*>(xml.Get()), 0), S_FALSE);
  EXPECT_EQ(timer.Save(static_cast<IFolderStream*>(folder.Get()), 0), S_FALSE);
  EXPECT_EQ(timer.Save(nullptr, 0), S_FALSE);
  EXPECT_TRUE(xml->events.empty());
  EXPECT_TRUE(folder->written.empty());
}

// The second is written from the float's own value to nine decimals with trailing zeros dropped:
// 12.3f holds 12.30000019..., while 30.5 and 0 are exact.
TEST_F(DateTimer, SavesAnXmlElementWithSixChildren) {
  struct Case {
    float second;
    const wchar_t* text;
  };
  const Case cases[] = {
      {12.3f, L"12.300000191"},  // the float's own value with nine decimals
      {30.5f, L"30.5"},
      {0.0f, L"0"},
  };
  for (const Case& c : cases) {
    CDateTimer timer;
    Assign(&timer, {5, 3, 2024, 7, 9, c.second});
    SmartPtrAttach<RecordingXMLStream> xml(new RecordingXMLStream());
    EXPECT_EQ(timer.Save(static_cast<IXMLStream*>(xml.Get()), PERSIST_WITHNAMES), S_OK);
    const std::vector<std::wstring> expected = {L"Begin DATETIME", L"Day=5",    L"Month=3",
                                                L"Year=2024",      L"Hour=7",   L"Minute=9",
                                                std::wstring(L"Second=") + c.text, L"End"};
    EXPECT_EQ(xml->events, expected);
  }
}

// Each SHORT field takes 2 bytes and the float 4; the entries are written in the order Day, Month,
// Year, Hour, Minute, then Second.
TEST_F(DateTimer, SavesFolderEntriesOfTheFieldBytes) {
  for (float second : {12.3f, 0.0f}) {
    CDateTimer timer;
    Assign(&timer, {29, 2, 2000, 23, 59, second});
    SmartPtrAttach<RecordingFolderStream> folder(new RecordingFolderStream());
    EXPECT_EQ(timer.Save(static_cast<IFolderStream*>(folder.Get()), 0), S_OK);
    std::vector<std::wstring> expected = {L"Day", L"Month", L"Year", L"Hour", L"Minute"};
    if (second != 0.0f) expected.push_back(L"Second");  // no entry for a zero second
    EXPECT_EQ(folder->written, expected);
    for (const wchar_t* name : {L"Day", L"Month", L"Year", L"Hour", L"Minute"})
      EXPECT_EQ(folder->entries[name].size(), 2u) << name;
    EXPECT_EQ(folder->Value<SHORT>(L"Day"), 29);
    EXPECT_EQ(folder->Value<SHORT>(L"Month"), 2);
    EXPECT_EQ(folder->Value<SHORT>(L"Year"), 2000);
    EXPECT_EQ(folder->Value<SHORT>(L"Hour"), 23);
    EXPECT_EQ(folder->Value<SHORT>(L"Minute"), 59);
    if (second != 0.0f) {
      EXPECT_EQ(folder->entries[L"Second"].size(), 4u);
      EXPECT_EQ(folder->Value<float>(L"Second"), second);
    }
  }
}

// Load finds each name at any depth (Month sits inside Other) and takes its first occurrence, so
// the later Day 3 is ignored.
TEST_F(DateTimer, LoadsTheFirstElementOfEachNameAnywhereInTheText) {
  CDateTimer timer;
  Assign(&timer, {1, 1, 1999, 1, 1, 1.0f});
  SmartPtrAttach<RecordingXMLStream> xml(new RecordingXMLStream());
  xml->xml =
      L"<Step><Day>29</Day><Other><Month>2</Month></Other><Year>2000</Year>"
      L"<Second>58.25</Second><Day>3</Day></Step>";
  EXPECT_EQ(timer.Load(static_cast<IXMLStream*>(xml.Get()), 0), S_OK);
  // Hour and Minute are missing and keep their values.
  EXPECT_EQ(FieldsOf(timer), (Fields{29, 2, 2000, 1, 1, 58.25f}));
}

// The XML copy loads into a fresh timer; the folder copy loads into one preset to 9s, which shows
// which fields the load left alone.
TEST_F(DateTimer, XmlAndFolderRoundTrips) {
  const Fields values[] = {{29, 2, 2000, 23, 59, 58.25f}, {5, 3, 2024, 7, 9, 12.3f}, {31, 12, 1969, 0, 0, 0.0f}};
  for (const Fields& value : values) {
    CDateTimer saved;
    Assign(&saved, value);

    SmartPtrAttach<RecordingXMLStream> xml(new RecordingXMLStream());
    ASSERT_EQ(saved.Save(static_cast<IXMLStream*>(xml.Get()), 0), S_OK);
    CDateTimer fromXml;
    EXPECT_EQ(fromXml.Load(static_cast<IXMLStream*>(xml.Get()), 0), S_OK);
    EXPECT_EQ(FieldsOf(fromXml), value) << Describe(value);

    SmartPtrAttach<RecordingFolderStream> folder(new RecordingFolderStream());
    ASSERT_EQ(saved.Save(static_cast<IFolderStream*>(folder.Get()), 0), S_OK);
    CDateTimer fromFolder;
    Assign(&fromFolder, {9, 9, 1999, 9, 9, 9.0f});
    EXPECT_EQ(fromFolder.Load(static_cast<IFolderStream*>(folder.Get()), 0), S_OK);
    // A zero second was not written: the field keeps what it had.
    Fields expected = value;
    if (value.second == 0.0f) expected.second = 9.0f;
    EXPECT_EQ(FieldsOf(fromFolder), expected) << Describe(value);
  }
}

// Every failure below must leave the timer's fields as set here, which the last check confirms.
TEST_F(DateTimer, StreamFailuresAreReported) {
  CDateTimer timer;
  Assign(&timer, {5, 3, 2024, 7, 9, 1.5f});

  SmartPtrAttach<RecordingXMLStream> begin(new RecordingXMLStream());
  begin->failAt = 0;
  EXPECT_EQ(timer.Save(static_cast<IXMLStream*>(begin.Get()), 0), E_FAIL);
  EXPECT_TRUE(begin->events.empty());  // nothing opened, nothing closed

  SmartPtrAttach<RecordingXMLStream> month(new RecordingXMLStream());
  // Calls are counted from 0: BeginElement is 0, Day is 1 and Month is 2; the closing EndElement
  // is call 3 and succeeds.
  month->failAt = 2;  // Begin, Day, then Month fails
  EXPECT_EQ(timer.Save(static_cast<IXMLStream*>(month.Get()), 0), E_FAIL);
  const std::vector<std::wstring> expected = {L"Begin DATETIME", L"Day=5", L"End"};
  EXPECT_EQ(month->events, expected);  // the element opened is still closed

  SmartPtrAttach<RecordingFolderStream> folder(new RecordingFolderStream());
  folder->failOn = L"Year";
  // Day and Month are written before Year fails, and the result is still E_FAIL.
  EXPECT_EQ(timer.Save(static_cast<IFolderStream*>(folder.Get()), 0), E_FAIL);

  SmartPtrAttach<PlainStream> plain(new PlainStream());
  // A stream with neither the XML nor the folder interface gives E_NOINTERFACE on both paths; a
  // null stream gives E_POINTER on Load.
  EXPECT_EQ(timer.Save(plain.Get(), 0), E_NOINTERFACE);
  EXPECT_EQ(timer.Load(plain.Get(), 0), E_NOINTERFACE);
  EXPECT_EQ(timer.Load(nullptr, 0), E_POINTER);
  EXPECT_EQ(FieldsOf(timer), (Fields{5, 3, 2024, 7, 9, 1.5f}));
}

// Calls virtual slots 2, 3 and 4 directly through the table, so these checks depend on the order
// in which the slots are declared.
TEST_F(DateTimer, VirtualOperationsSitInTheirSlots) {
  // Slots: Reset, SetLinuxTime(LONG), SetLinuxTime(statx_timestamp*), Save, Load.
  CDateTimer timer;
  // Takes the table pointer from the object's first word and calls each slot as a free function
  // with the object as its first argument.
  void** table = *reinterpret_cast<void***>(&timer);
  typedef void (*SetFromTimestamp)(CDateTimer*, const struct statx_timestamp*);
  typedef LONG (*Persist)(CDateTimer*, IDataStream*, LONG);
  struct statx_timestamp timestamp = Timestamp(951782400, 0);
  reinterpret_cast<SetFromTimestamp>(table[2])(&timer, &timestamp);
  EXPECT_EQ(FieldsOf(timer), (Fields{29, 2, 2000, 0, 0, 0.0f}));

  SmartPtrAttach<RecordingFolderStream> folder(new RecordingFolderStream());
  // A zero second writes no Second entry, so the Save in slot 3 leaves exactly five entries.
  EXPECT_EQ(reinterpret_cast<Persist>(table[3])(&timer, static_cast<IFolderStream*>(folder.Get()), 0), S_OK);
  EXPECT_EQ(folder->written.size(), 5u);
  CDateTimer loaded;
  EXPECT_EQ(reinterpret_cast<Persist>(table[4])(&loaded, static_cast<IFolderStream*>(folder.Get()), 0), S_OK);
  EXPECT_EQ(FieldsOf(loaded), FieldsOf(timer));
}

}  // namespace
