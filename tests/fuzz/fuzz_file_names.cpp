// File-name mapping over arbitrary paths, with the settings of FuzzHost
// (install path /opt/app, mappings Data and Share): mapping and unmapping,
// relative paths against fuzzed and configured bases, absolute paths, and
// the separator fix.
#include "FileNameMapping.h"
#include "FuzzHost.h"
#include "ValueConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  uint8_t switches = input.Byte();
  std::wstring base = input.Text();
  std::wstring path = fuzz::WideFromFuzz(input.Data(), input.Size());
  fuzz::Host();
  fuzz::Held<IString> pathString{fuzz::NewString(path)};
  fuzz::Held<IString> baseString{fuzz::NewString(base)};

  fuzz::Held<IString> mapped;
  if (FILENAMEMap(pathString.get(), mapped.out(), switches & 1) >= 0 && mapped) {
    fuzz::Held<IString> unmapped;
    FILENAMEUnmap(mapped.get(), unmapped.out());
  }
  fuzz::Held<IString> unmapped;
  FILENAMEUnmap(pathString.get(), unmapped.out());
  fuzz::Held<IString> relative;
  FILENAMECreateRelative(baseString.get(), pathString.get(), relative.out());
  fuzz::Held<IString> absolute;
  FILENAMECreateAbsolute(baseString.get(), pathString.get(), absolute.out());
  fuzz::Held<IString> relativeInstalled;
  FILENAMECreateRelative(pathString.get(), relativeInstalled.out(), switches & 2);
  fuzz::Held<IString> absoluteInstalled;
  FILENAMECreateAbsolute(pathString.get(), absoluteInstalled.out(), switches & 2);
  std::wstring copy = path;
  CheckSeparator({static_cast<LONG>(copy.size()), copy.empty() ? nullptr : &copy[0]});
  return 0;
}
