#include "listing/time_format.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// Whole minutes from 32768 on do not fit the 16-bit count; they are counted in 32 bits so
// that such times go on by the same rules (hours keep their last two digits). Durations
// beyond 2^31 minutes, negative ones and NaN count as 0.
constexpr float kLargestMinutes = 2147483520.0f;  // the largest float below 2^31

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
  const auto milliseconds = static_cast<std::int16_t>(std::nearbyint(1000.0f * rest));
  return PadLeft(std::to_string(hours), 2, "0") + ":" + PadLeft(std::to_string(minutes), 2, "0") +
         ":" + PadLeft(std::to_string(wholeSeconds), 2, "0") + "." +
         PadLeft(std::to_string(milliseconds), 3, "0");
}
