#include "listing/read_plan.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "listing/file_classes.h"
#include "mp3towav/wav_layer3_layout.h"
#include "mpeg/id3v2_tags.h"

namespace {

// ID3v2 tags in front of the audio whose end is looked for ahead; more are found by the walk.
constexpr int kMostTagsAhead = 2;

bool EndsWithIgnoringCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) {
    return false;
  }
  name.remove_prefix(name.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const char ch =
        name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (ch != ending[i]) {
      return false;
    }
  }
  return true;
}

bool IsWav(std::string_view nativeName) { return EndsWithIgnoringCase(nativeName, ".wav"); }

bool IsAnalysed(std::string_view nativeName) {
  return EndsWithIgnoringCase(nativeName, ".mp3") || IsWav(nativeName);
}

bool IsAnalysedOrAudio(std::string_view nativeName) {
  if (IsAnalysed(nativeName)) {
    return true;
  }
  static const std::vector<std::string> kAudio = ExtensionsReadByTagLib();
  return std::any_of(kAudio.begin(), kAudio.end(), [&](const std::string& extension) {
    return EndsWithIgnoringCase(nativeName, extension);
  });
}

// The range of bytes at offset to read next when the bytes read ahead do not hold held of them.
bool Unless(const platform::FileBytesAhead& ahead, std::uint64_t offset, std::uint64_t held,
            std::uint64_t length, platform::PlannedRange& range) {
  if (platform::HoldsAhead(ahead, offset, static_cast<std::size_t>(held))) {
    return false;
  }
  range = platform::PlannedRange{offset, length, false};
  return true;
}

// The steps, each asked again from the start with what is held by now: the head (for a WAV
// file with room for its 72-byte header; a file of no more than a head and a tail whole); for a
// WAV Layer III file ("RIFF" at 0, "fact" at 52) its audio from byte 72 to the data chunk's end,
// for a plain WAV file nothing more; behind up to two ID3v2 tags at the audio's start, its first
// frames; the audio's last bytes; in a WAV Layer III file the chunk behind its data (where the
// tags of the converted file stand, in an "id3 " chunk) with a head's worth of its bytes.
bool NextRange(std::string_view nativeName, const platform::FileBytesAhead& ahead,
               platform::PlannedRange& range) {
  const bool wav = IsWav(nativeName);
  std::uint64_t headBytes = kFileHeadBytes + (wav ? kWavLayer3HeaderSize : 0);
  if (ahead.size <= kFileHeadBytes + kFileTailBytes) {
    headBytes = std::max(headBytes, ahead.size);
  }
  if (Unless(ahead, 0, headBytes, headBytes, range)) {
    return true;
  }
  std::uint64_t audio = 0;
  std::uint64_t audioEnd = ahead.size;
  if (wav) {
    std::array<std::uint8_t, kWavLayer3HeaderSize> header{};
    std::size_t got = 0;
    if (!platform::ReadFromAhead(ahead, 0, header.data(), header.size(), got) ||
        got < header.size() ||
        std::string_view(reinterpret_cast<char*>(header.data()), 4) != "RIFF" ||
        std::string_view(reinterpret_cast<char*>(header.data()) + kWavLayer3FactOffset, 4) !=
            "fact") {
      return false;
    }
    audio = kWavLayer3HeaderSize;
    const std::uint64_t dataEnd = WavLayer3DataEnd(header.data());
    audioEnd = dataEnd == 0 ? ahead.size : std::min(ahead.size, dataEnd);
  }
  for (int tags = 0; tags < kMostTagsAhead; ++tags) {
    std::array<std::uint8_t, kId3v2HeadBytes> head{};
    std::size_t got = 0;
    if (!platform::ReadFromAhead(ahead, audio, head.data(), head.size(), got) ||
        got < head.size()) {
      break;
    }
    const std::uint64_t tag = Id3v2TagSize(head.data(), head.size());
    if (tag == 0) {
      break;
    }
    audio += tag;
    if (Unless(ahead, audio, kId3v2HeadBytes, kFileHeadBytes, range)) {
      return true;
    }
  }
  const std::uint64_t tailStart = audioEnd > kFileTailBytes ? audioEnd - kFileTailBytes : 0;
  if (audioEnd > tailStart &&
      Unless(ahead, tailStart, audioEnd - tailStart, audioEnd - tailStart, range)) {
    return true;
  }
  if (!wav || audioEnd >= ahead.size) {
    return false;
  }
  // The chunk behind the data: its 8-byte head (behind a pad byte when the data's length is
  // odd) and the first bytes of what it holds.
  constexpr std::uint64_t kChunkHeadBytes = 8;
  const std::uint64_t chunkBytes =
      std::min(ahead.size - audioEnd, (audioEnd & 1) + kChunkHeadBytes + kFileHeadBytes);
  return Unless(ahead, audioEnd, chunkBytes, chunkBytes, range);
}

// The ranges of NextRange, then the whole file streamed once.
bool NextRangeThenWhole(std::string_view nativeName, const platform::FileBytesAhead& ahead,
                        platform::PlannedRange& range) {
  if (NextRange(nativeName, ahead, range)) {
    return true;
  }
  if (IsAnalysed(nativeName) && ahead.streamedBytes == 0 && ahead.streamError == 0 &&
      ahead.size > 0) {
    range = platform::PlannedRange{0, ahead.size, true};
    return true;
  }
  return false;
}

}  // namespace

platform::ReadPlan AnalysedFilesReadPlan(TakePiece takePiece, bool audioFiles) {
  const auto wants = audioFiles ? IsAnalysedOrAudio : IsAnalysed;
  if (takePiece == nullptr) {
    return platform::ReadPlan{wants, NextRange, nullptr};
  }
  return platform::ReadPlan{wants, NextRangeThenWhole, takePiece};
}
