#include "startup/time_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "startup/rounding.h"

namespace {

// Whole minutes from 32768 on do not fit the 16-bit count; they are counted in 32 bits so
// that such times go on by the same rules. Durations beyond 2^31 minutes, negative ones and
// NaN count as 0.
constexpr float kLargestMinutes = 2147483520.0f;  // the largest float below 2^31

// PadLeft(std::to_string(value), width, "0") without the strings: the last width characters
// of width zeros followed by the digits. The listing and the screen show one time per file.
void AppendLastDigits(std::string& out, std::int32_t value, int width) {
  std::array<char, 32> text{};
  const auto count = static_cast<std::size_t>(width);
  std::fill_n(text.begin(), count, '0');
  const char* end = std::to_chars(text.data() + count, text.data() + text.size(), value).ptr;
  out.append(end - count, count);
}

int DigitCount(std::int32_t value) {
  int digits = 1;
  for (; value >= 10; value /= 10) {
    ++digits;
  }
  return digits;
}

}  // namespace

std::string PadLeft(const std::string& text, int width, const std::string& fill) {
  if (width <= 0) {
    return "";
  }
  std::string padded;
  for (int i = 0; i < width; ++i) {
    padded += fill;
  }
  padded += text;
  const auto size = static_cast<std::size_t>(width);
  return padded.size() > size ? padded.substr(padded.size() - size) : padded;
}

std::string FormatDuration(float seconds) {
  const bool isCountable = seconds >= 0.0f && seconds / 60.0f <= kLargestMinutes;
  const float t = isCountable ? seconds : 0.0f;
  std::int32_t minutes = static_cast<std::int32_t>(std::trunc(t / 60.0f));
  std::int32_t hours = 0;
  if (minutes > 59) {
    hours = minutes / 60;
    minutes = minutes - 60 * hours;
  }
  float rest = t - 60.0f * static_cast<float>(minutes) - 3600.0f * static_cast<float>(hours);
  if (rest < 0.0f) {
    rest = 0.0f;  // beyond 2^24 s the float's own spacing can put 60 x minutes above t
  }
  const auto wholeSeconds = static_cast<std::int16_t>(std::trunc(rest));
  rest = rest - static_cast<float>(wholeSeconds);
  // Halfway milliseconds go to the even neighbour, as every real stored into a whole number.
  const auto milliseconds = static_cast<std::int16_t>(RoundHalfEven(1000.0f * rest));
  std::string text;
  // From 100 hours on every digit of the hours is shown: cutting them to two would give the
  // 517 hours of a large collection as 17.
  AppendLastDigits(text, hours, hours >= 100 ? DigitCount(hours) : 2);
  text += ':';
  AppendLastDigits(text, minutes, 2);
  text += ':';
  AppendLastDigits(text, wholeSeconds, 2);
  text += '.';
  AppendLastDigits(text, milliseconds, 3);
  return text;
}
