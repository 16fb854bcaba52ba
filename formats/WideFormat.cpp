// _swprintf: wide formatting that never writes past its buffer.
#include <stdarg.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

#include "ValueConversion.h"

namespace {

// vswprintf answers -1 both when the text does not fit and when the format
// fails. Formatting again into growing scratch space tells the two apart;
// past this many characters the format counts as failed.
const size_t kLargestScratch = size_t(1) << 20;

int FormatBounded(wchar_t* buffer, size_t size, const wchar_t* format, va_list args) {
  va_list attempt;
  va_copy(attempt, args);
  int count = vswprintf(buffer, size, format, attempt);
  va_end(attempt);
  if (count >= 0 && static_cast<size_t>(count) < size) {
    buffer[count] = L'\0';
    return count;
  }
  for (size_t scratchSize = std::max<size_t>(size * 2, 512); scratchSize <= kLargestScratch; scratchSize *= 4) {
    std::vector<wchar_t> scratch(scratchSize);
    va_copy(attempt, args);
    count = vswprintf(scratch.data(), scratchSize, format, attempt);
    va_end(attempt);
    if (count >= 0) {
      size_t kept = std::min(static_cast<size_t>(count), size - 1);
      wmemcpy(buffer, scratch.data(), kept);
      buffer[kept] = L'\0';
      return static_cast<int>(kept);
    }
  }
  buffer[0] = L'\0';
  return 0;
}

}  // namespace

int _swprintf(wchar_t* buffer, unsigned int size, const wchar_t* format, ...) {
  if (!buffer || size == 0) return 0;
  buffer[0] = L'\0';
  if (!format) return 0;
  va_list args;
  va_start(args, format);
  int count = FormatBounded(buffer, size, format, args);
  va_end(args);
  return count;
}
