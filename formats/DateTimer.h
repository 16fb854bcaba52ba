// CDateTimer: a calendar time stamp (date, time of day, fractional seconds)
// that can be taken from the system clock or a POSIX time, advanced by a
// number of seconds, and saved to and loaded from XML and folder streams.
// A framework utility: no step keeps one. Not shared between threads.
#pragma once

#include <stddef.h>
#include <sys/stat.h>
#include <time.h>

#include "ComponentTypes.h"
#include "Streams.h"

// A date and time of day, as persisted.
struct DATETIME {
  SHORT day;     // day of the month, 1-based
  SHORT month;   // 1 to 12
  SHORT year;    // full year, for example 2024
  SHORT hour;    // 0 to 23
  SHORT minute;  // 0 to 59
  float second;  // seconds with fraction
};

static_assert(offsetof(DATETIME, day) == 0 && offsetof(DATETIME, month) == 2 && offsetof(DATETIME, year) == 4 &&
                  offsetof(DATETIME, hour) == 6 && offsetof(DATETIME, minute) == 8,
              "five 16-bit fields first");
static_assert(offsetof(DATETIME, second) == 12, "second follows the 16-bit fields at the next 4-byte boundary");
static_assert(sizeof(DATETIME) == 16, "DATETIME record size");

class CDateTimer : public DATETIME {
 public:
  // All fields zero: a timer that holds no date.
  CDateTimer();

  // The current time: the UTC date and time with the clock's fraction of a
  // second, the local offset from UTC and the clock reading itself.
  virtual void Reset();
  // The local date and time of a POSIX time value (utcOffsetMinutes and
  // stamp are left as they are). Nothing changes when the value cannot be
  // converted.
  virtual void SetLinuxTime(LONG seconds);
  // The UTC date and time of a file time stamp; nothing changes for null.
  virtual void SetLinuxTime(const struct statx_timestamp* timestamp);
  // Writes the date and time into the stream. 1 (nothing written) when day,
  // month and year are all zero. XML: element "DATETIME" with the child
  // elements "Day", "Month", "Year", "Hour", "Minute" and "Second" (the
  // float as a real with automatic decimals). Folder: byte entries of 2
  // bytes each and, only when second is not zero, "Second" of 4 bytes.
  // 0 when written; the first failing status of the stream; E_POINTER for a
  // null stream, E_NOINTERFACE for a stream that is neither. mode is not
  // read.
  virtual LONG Save(IDataStream* stream, LONG mode);
  // Reads what Save writes. XML: the first element of each name anywhere in
  // the stream's text; folder: the byte entries. A field whose element or
  // entry is missing keeps its value. 0; E_POINTER for a null stream,
  // E_NOINTERFACE for a stream that is neither. mode is not read.
  virtual LONG Load(IDataStream* stream, LONG mode);
  virtual ~CDateTimer() {}

  // Advances the date and time by seconds (negative goes back). Any date,
  // including one whose month is not January, is advanced by the calendar
  // (Gregorian, leap years included). A result outside the years a SHORT
  // holds, or a sum that is not finite, leaves the fields unchanged.
  void AddElapsedTime(double seconds);

  SHORT utcOffsetMinutes;  // local offset from UTC, in minutes, as of Reset
  struct timespec stamp;   // the real-time clock reading of Reset
};

// The record layout, checked where it matters: the vtable pointer first,
// then the DATETIME fields, then the timer's own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#if defined(__arm__)
static_assert(sizeof(struct timespec) == 8, "32-bit seconds and nanoseconds on armhf");
static_assert(offsetof(CDateTimer, day) == 4 && offsetof(CDateTimer, second) == 16, "DATETIME after the vtable");
static_assert(offsetof(CDateTimer, utcOffsetMinutes) == 20 && offsetof(CDateTimer, stamp) == 24,
              "timer fields after DATETIME");
static_assert(sizeof(CDateTimer) == 32, "CDateTimer size on armhf");
#elif defined(__x86_64__)
static_assert(offsetof(CDateTimer, day) == 8 && offsetof(CDateTimer, second) == 20, "DATETIME after the vtable");
static_assert(offsetof(CDateTimer, utcOffsetMinutes) == 24 && offsetof(CDateTimer, stamp) == 32,
              "timer fields after DATETIME");
static_assert(sizeof(CDateTimer) == 48, "CDateTimer size on x86_64");
#endif
#pragma GCC diagnostic pop
