#include "platform/transcript.h"

#include "platform/cp437.h"

namespace platform {

namespace {

// Rows 1 and 2 are the header every screen starts with; a screen holding only the
// header shows nothing worth keeping.
constexpr int kFirstContentRow = 3;

}  // namespace

std::string TranscriptLine(const TextScreen& screen, int row) {
  std::string text = RowText(screen, row);
  std::size_t end = text.size();
  while (end > 0 && IsBlankCharacter(static_cast<std::uint8_t>(text[end - 1]))) {
    --end;
  }
  text.resize(end);
  return Utf8FromCp437(text) + "\n";
}

std::string TranscriptOfScreen(const TextScreen& screen) {
  const int last = LastNonBlankRow(screen);
  if (last < kFirstContentRow) {
    return {};
  }
  std::string out;
  for (int row = 1; row <= last; ++row) {
    out += TranscriptLine(screen, row);
  }
  return out;
}

}  // namespace platform
