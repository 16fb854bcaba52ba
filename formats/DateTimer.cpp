// CDateTimer: clock, calendar arithmetic and persistence.
#include "DateTimer.h"

#include <math.h>
#include <stdint.h>

#include "HostComponents.h"
#include "InterfaceIds.h"
#include "SmartPtr.h"
#include "ValueConversion.h"

namespace {

// Seconds in a day; AddElapsedTime splits a running total of seconds into whole days and a time of
// day with it.
const double kSecondsPerDay = 86400.0;
const double kNanosecondsPerSecond = 1e9;
// Reset and the statx_timestamp overload start from midnight of 1 January of this year and add the
// elapsed seconds, so their result is a UTC date.
const SHORT kEpochYear = 1970;
// Beyond this many days from 1970 no year fits a SHORT.
const double kMostDays = 366.0 * 70000.0;

// The length comes from wcslen and the text is borrowed, so the literal must outlive the view.
tagREFString RefOf(const wchar_t* text) { return {static_cast<LONG>(wcslen(text)), text}; }

// Days from 1 January 1970 to the given Gregorian date; the month may lie
// outside 1..12 and the day outside the month (both carry over).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  int64_t monthIndex = month - 1;
  // Division rounds toward zero, so negative indexes are shifted by 11 first to round down: month
  // 0 of 2024 gives carriedYears -1, year 2023, month 12; month 13 of 2023 gives year 2024, month
  // 1.
  int64_t carriedYears = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;  // rounded down
  year += carriedYears;
  month = monthIndex - carriedYears * 12 + 1;
  // Counting years from March puts the leap day last, so January and February belong to the
  // previous year.
  year -= month <= 2 ? 1 : 0;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  // Maps March to 0 through February to 11 and turns that into days before the month; for 1
  // January 1970 the year becomes 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080,
  // giving 584388 + 135080 - 719468 = 0.
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The Gregorian date of a day counted from 1 January 1970.
void CivilFromDays(int64_t days, int64_t* year, int64_t* month, int64_t* day) {
  // Moves the count to start at 1 March of year 0, so eras of 146097 days (400 years) divide
  // evenly; day 0 gives era 4 and dayOfEra 135080.
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t dayOfEra = days - era * 146097;
  // Removes the era's leap days before dividing by 365; dayOfEra 135080 yields 369, then dayOfYear
  // 306 and shiftedMonth 10, so day 1, month 1 and year 369 + 1600 + 1 = 1970.
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  *month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

// Guards the narrowing of a computed year into the SHORT field.
bool FitsShort(int64_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

// The order in which fields are persisted, with their names.
struct ShortField {
  const wchar_t* name;
  SHORT DATETIME::*field;
};
// Save writes and Load reads the five SHORT fields in this order through the member pointers;
// second is handled apart because it is a float.
const ShortField kShortFields[] = {
    {L"Day", &DATETIME::day},   {L"Month", &DATETIME::month},   {L"Year", &DATETIME::year},
    {L"Hour", &DATETIME::hour}, {L"Minute", &DATETIME::minute},
};
const wchar_t kSecondName[] = L"Second";
const wchar_t kElementName[] = L"DATETIME";

// The display text of a variant, releasing the variant.
IString* TextOfVariant(IVariant* value) {
  // Takes over the caller's reference, so the variant is released whether or not ISCreate
  // succeeds.
  SmartPtrAttach<IVariant> holder(value);
  return value ? ISCreate(value) : nullptr;
}

IString* TextOfReal(double value) {
  IVariant* variant = CREFString::CreateVariant();
  if (variant) variant->put_Double(value);
  return TextOfVariant(variant);
}

LONG WriteTextElement(IXMLStream* stream, const wchar_t* name, IString* text) {
  // Takes ownership of text first, so it is released even when the name cannot be created.
  SmartPtrAttach<IString> textHolder(text);
  SmartPtrAttach<IString> nameString(ISCreate(name));
  if (!text || !nameString.Get()) return E_FAIL;
  return stream->WriteElement(nameString, 0, text, 0);
}

LONG WriteByteEntry(IFolderStream* stream, const wchar_t* name, const void* data, LONG size) {
  SmartPtrAttach<IString> nameString(ISCreate(name));
  if (!nameString.Get()) return E_FAIL;
  return stream->WriteBytes(nameString, data, size, 0);
}

// Reads a byte entry into value only when the stream has it.
template <class Field>
void ReadByteEntry(IFolderStream* stream, const wchar_t* name, Field* value) {
  SmartPtrAttach<IString> nameString(ISCreate(name));
  if (!nameString.Get()) return;
  // Reads into a copy, so a failed read leaves the field as it was.
  Field read = *value;
  if (stream->ReadBytes(nameString, &read, static_cast<LONG>(sizeof read), 0) >= 0) *value = read;
}

// The content of the first element named name in text, or false.
bool ElementContent(const CREFString& text, const wchar_t* name, CREFString* content) {
  CREFString whole = text;
  CREFString tag(RefOf(name));
  CREFString attributes;
  return XMLGetTAGGED(whole, tag, attributes, *content, 0) >= 0;
}

}  // namespace

CDateTimer::CDateTimer() : DATETIME{0, 0, 0, 0, 0, 0.0f}, utcOffsetMinutes(0), stamp{} {}

void CDateTimer::Reset() {
  time_t now = time(nullptr);
  struct tm local;
  // tm_gmtoff is in seconds; when localtime_r fails the previous offset is kept.
  if (localtime_r(&now, &local)) utcOffsetMinutes = static_cast<SHORT>(local.tm_gmtoff / 60);
  clock_gettime(CLOCK_REALTIME, &stamp);

  // The nanoseconds are added after the whole seconds; the time of day then holds whole seconds,
  // so the sum stays below 60.
  day = 1, month = 1, year = kEpochYear, hour = 0, minute = 0, second = 0.0f;
  AddElapsedTime(static_cast<double>(stamp.tv_sec));
  second = static_cast<float>(second + stamp.tv_nsec / kNanosecondsPerSecond);
}

void CDateTimer::SetLinuxTime(LONG seconds) {
  time_t value = static_cast<time_t>(seconds);
  struct tm local;
  if (!localtime_r(&value, &local)) return;
  day = static_cast<SHORT>(local.tm_mday);
  month = static_cast<SHORT>(local.tm_mon + 1);
  year = static_cast<SHORT>(local.tm_year + 1900);
  hour = static_cast<SHORT>(local.tm_hour);
  minute = static_cast<SHORT>(local.tm_min);
  second = static_cast<float>(local.tm_sec);
}

void CDateTimer::SetLinuxTime(const struct statx_timestamp* timestamp) {
  if (!timestamp) return;
  day = 1, month = 1, year = kEpochYear, hour = 0, minute = 0, second = 0.0f;
  AddElapsedTime(static_cast<double>(timestamp->tv_sec));
  second = static_cast<float>(second + timestamp->tv_nsec / kNanosecondsPerSecond);
}

void CDateTimer::AddElapsedTime(double seconds) {
  // For 23:00:00 plus 7200 the total is 90000: one whole day and a rest of 3600, so 01:00:00 on
  // the next date; 00:00:00 minus 1 gives day -1 and rest 86399, 23:59:59 on the previous date.
  double total = hour * 3600.0 + minute * 60.0 + static_cast<double>(second) + seconds;
  if (!isfinite(total)) return;
  double wholeDays = floor(total / kSecondsPerDay);
  // Keeps the day count within reach of a SHORT year and of the int64_t conversion below.
  if (fabs(wholeDays) > kMostDays) return;
  double rest = total - wholeDays * kSecondsPerDay;
  // Rounding may leave a rest a hair outside one day.
  if (rest >= kSecondsPerDay) {
    rest -= kSecondsPerDay;
    wholeDays += 1.0;
  }
  // Clamps a rest that rounding left slightly below zero.
  if (rest < 0.0) rest = 0.0;
  int64_t newHour = static_cast<int64_t>(rest / 3600.0);
  rest -= static_cast<double>(newHour) * 3600.0;
  int64_t newMinute = static_cast<int64_t>(rest / 60.0);
  double newSecond = rest - static_cast<double>(newMinute) * 60.0;

  int64_t newYear, newMonth, newDay;
  CivilFromDays(DaysFromCivil(year, month, day) + static_cast<int64_t>(wholeDays), &newYear, &newMonth, &newDay);
  // The fields are assigned only after this check, so an out-of-range result changes nothing.
  if (!FitsShort(newYear)) return;

  day = static_cast<SHORT>(newDay);
  month = static_cast<SHORT>(newMonth);
  year = static_cast<SHORT>(newYear);
  hour = static_cast<SHORT>(newHour);
  minute = static_cast<SHORT>(newMinute);
  second = static_cast<float>(newSecond);
}

LONG CDateTimer::Save(IDataStream* stream, LONG mode) {
  (void)mode;
  if (day == 0 && month == 0 && year == 0) return S_FALSE;
  if (!stream) return E_POINTER;

  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(stream);
  if (xml.Get()) {
    SmartPtrAttach<IString> elementName(ISCreate(kElementName));
    if (!elementName.Get()) return E_FAIL;
    LONG status = xml->BeginElement(elementName, 0, 0);
    if (status < 0) return status;
    for (const ShortField& entry : kShortFields) {
      // Stops at the first failing child; the element is still closed below because BeginElement
      // succeeded.
      if (status < 0) break;
      status = WriteTextElement(xml, entry.name, TextOfVariant(IVCreate(static_cast<LONG>(this->*entry.field))));
    }
    if (status >= 0) status = WriteTextElement(xml, kSecondName, TextOfReal(static_cast<double>(second)));
    // A failure while writing children takes precedence over one from EndElement.
    LONG ended = xml->EndElement();
    if (status < 0) return status;
    return ended < 0 ? ended : S_OK;
  }

  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
  if (folder.Get()) {
    for (const ShortField& entry : kShortFields) {
      LONG status = WriteByteEntry(folder, entry.name, &(this->*entry.field), static_cast<LONG>(sizeof(SHORT)));
      if (status < 0) return status;
    }
    // A zero second is not written; Load then keeps whatever second the timer already holds.
    if (second != 0.0f) {
      LONG status = WriteByteEntry(folder, kSecondName, &second, static_cast<LONG>(sizeof second));
      if (status < 0) return status;
    }
    return S_OK;
  }
  return E_NOINTERFACE;
}

LONG CDateTimer::Load(IDataStream* stream, LONG mode) {
  (void)mode;
  if (!stream) return E_POINTER;
  // Records whether either stream kind was found; a stream offering both is read as XML and then
  // as folder, so the folder entries win.
  bool answered = false;

  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(stream);
  if (xml.Get()) {
    answered = true;
    // The view borrows the stream's text, which the stream keeps alive.
    CREFString text(static_cast<IDataStream*>(xml.Get()));
    CREFString content;
    for (const ShortField& entry : kShortFields) {
      // Each search starts again at the beginning of the whole text, so the order of the child
      // elements does not matter.
      if (ElementContent(text, entry.name, &content)) this->*entry.field = static_cast<SHORT>(_IS2Integer(content, 10));
    }
    if (ElementContent(text, kSecondName, &content)) second = static_cast<float>(_IS2Double(content));
  }

  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
  if (folder.Get()) {
    answered = true;
    for (const ShortField& entry : kShortFields) ReadByteEntry(folder, entry.name, &(this->*entry.field));
    ReadByteEntry(folder, kSecondName, &second);
  }
  return answered ? S_OK : E_NOINTERFACE;
}
