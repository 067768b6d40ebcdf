// FormatNumber and FormatDuration over any value (NaN, infinities, huge, tiny and negative
// ones included) and FormatNumber over the program's patterns and any pattern text.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "startup/number_format.h"
#include "startup/time_format.h"

namespace {

constexpr const char* kPatterns[] = {"###",           "##,###",        "###,###",
                                     "########",      "###,###,###",   "##,###,###",
                                     "#,###,###,###", "###,###,###.##"};
constexpr const char* kSymbolSets[] = {"*$,.", "*$.,", "*  ,"};

void CheckNumber(const std::string& pattern, double value) {
  const std::string text = FormatNumber(pattern, value);
  if (text.size() < pattern.size() && (text.empty() || text.front() != '%')) {
    fuzzing::Fail("FormatNumber narrower than its pattern", text);
  }
  if (text.size() > pattern.size() && text.front() != '%') {
    fuzzing::Fail("FormatNumber wider than its pattern without %", text);
  }
}

// HH:MM:SS.mmm, the hours in two digits or, from 100 on, in all of theirs (no leading zero).
void CheckDuration(float seconds) {
  const std::string text = FormatDuration(seconds);
  if (text.size() < 12) {
    fuzzing::Fail("FormatDuration layout", text);
  }
  const std::size_t hours = text.size() - 10;
  if (hours > 2 && text[0] == '0') {
    fuzzing::Fail("FormatDuration leading zero", text);
  }
  if (text[hours] != ':' || text[hours + 3] != ':' || text[hours + 6] != '.') {
    fuzzing::Fail("FormatDuration layout", text);
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool separator = i == hours || i == hours + 3 || i == hours + 6;
    if (!separator && (text[i] < '0' || text[i] > '9')) {
      fuzzing::Fail("FormatDuration digit", text);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  fuzzing::PrepareProgram();
  CurrentNumberSymbols = kSymbolSets[input.ConsumeIntegralInRange<std::size_t>(0, 2)];
  const bool anyPattern = input.ConsumeBool();
  const std::string pattern = anyPattern
                                  ? input.ConsumeRandomLengthString(40)
                                  : kPatterns[input.ConsumeIntegralInRange<std::size_t>(0, 7)];
  // Raw bit patterns reach every double and float, NaNs and infinities included.
  const std::uint64_t valueBits = input.ConsumeIntegral<std::uint64_t>();
  const std::uint32_t secondsBits = input.ConsumeIntegral<std::uint32_t>();
  double value = 0;
  float seconds = 0;
  std::memcpy(&value, &valueBits, sizeof value);
  std::memcpy(&seconds, &secondsBits, sizeof seconds);
  CheckNumber(pattern, value);
  CheckDuration(seconds);
  return 0;
}
