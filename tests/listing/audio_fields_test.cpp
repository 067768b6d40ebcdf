// The audio files TagLib reads for the records, from a source of bytes made up as it is read:
// hostile files (metadata blocks chained past any real size, a file that is not what its
// extension says, as long as a disk holds) are read within the bounds, and a source whose read
// fails gives no fields.

#include "listing/audio_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A file of length bytes whose byte at offset is byteAt(offset); counts what is read of it.
class MadeUpFile : public AudioByteSource {
 public:
  MadeUpFile(std::uint64_t length, std::function<std::uint8_t(std::uint64_t)> byteAt)
      : length_(length), byteAt_(std::move(byteAt)) {}
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size,
              std::size_t& bytesRead) override {
    reads += 1;
    if (failing) {
      return false;
    }
    bytesRead = offset >= length_
                    ? 0
                    : static_cast<std::size_t>(std::min<std::uint64_t>(size, length_ - offset));
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < bytesRead; ++i) {
      bytes[i] = byteAt_(offset + i);
    }
    bytesTotal += bytesRead;
    return true;
  }
  std::uint64_t reads = 0;
  std::uint64_t bytesTotal = 0;
  bool failing = false;

 private:
  std::uint64_t length_;
  std::function<std::uint8_t(std::uint64_t)> byteAt_;
};

// "fLaC", a STREAMINFO block (44100 Hz, 2 channels, 16 bits, 44100 samples), then blocks of
// the given type and length, each 4-byte header followed by zeros; the last one flagged last.
std::vector<std::uint8_t> FlacHead() {
  // One array (inserting into a vector of the first 8 bytes makes GCC 12 see a bounds error).
  const std::uint8_t head[42] = {
      'f',  'L',  'a',  'C',  0x00, 0x00, 0x00, 34,  // the STREAMINFO block's header
      0x10, 0x00, 0x10, 0x00, 0,    0,    0,    0,    0,
      0,    0x0A, 0xC4, 0x42, 0xF0, 0x00, 0x00, 0xAC, 0x44};
  return std::vector<std::uint8_t>(head, head + sizeof head);
}

std::function<std::uint8_t(std::uint64_t)> ChainedBlocks(std::uint32_t blockLength,
                                                         std::uint64_t blocks) {
  const std::vector<std::uint8_t> head = FlacHead();
  return [head, blockLength, blocks](std::uint64_t at) -> std::uint8_t {
    if (at < head.size()) {
      return head[at];
    }
    const std::uint64_t inBlocks = at - head.size();
    const std::uint64_t block = inBlocks / (4 + std::uint64_t{blockLength});
    const std::uint64_t within = inBlocks % (4 + std::uint64_t{blockLength});
    if (block >= blocks || within >= 4) {
      return 0;
    }
    const std::uint8_t type = 1 | (block + 1 == blocks ? 0x80 : 0);  // padding
    const std::uint8_t header[4] = {type, static_cast<std::uint8_t>(blockLength >> 16),
                                    static_cast<std::uint8_t>(blockLength >> 8),
                                    static_cast<std::uint8_t>(blockLength)};
    return header[within];
  };
}

TEST(AudioFields, HostileFilesAreReadWithinTheBounds) {
  constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
  constexpr std::uint32_t kLargestBlock = 0xFFFFFF;  // a FLAC block's 24-bit length
  struct Row {
    const char* why;
    const char* name;
    std::uint64_t length;
    std::function<std::uint8_t(std::uint64_t)> bytes;
  };
  const Row rows[] = {
      {"FLAC metadata blocks of 16 MiB chained through 4 GiB: TagLib reads each whole",
       "chained.flac", 4 * kGiB, ChainedBlocks(kLargestBlock, 255)},
      {"a file named .flac with no \"fLaC\" in its 4 GiB: TagLib searches it to the end",
       "video.flac", 4 * kGiB, [](std::uint64_t at) { return static_cast<std::uint8_t>(at); }},
      {"a file named .ape with no \"MAC \" in its 4 GiB: the same search", "text.ape", 4 * kGiB,
       [](std::uint64_t) { return 'x'; }},
      {"zeros named .m4a", "zeros.m4a", 4 * kGiB, [](std::uint64_t) { return 0; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    MadeUpFile file(row.length, row.bytes);
    const AudioFields fields = ReadAudioFields(file, row.length, row.name);
    EXPECT_FALSE(fields.readFailed);
    // Nothing of it is audio (TagLib may still take it for a file of its extension's kind).
    EXPECT_EQ(fields.codec, "");
    EXPECT_EQ(fields.sampleRateHz, 0);
    EXPECT_EQ(fields.durationMs, 0);
    EXPECT_LE(file.bytesTotal, kMostAudioReadBytes);
    EXPECT_LE(file.reads, std::uint64_t{kMostAudioReads});
  }
}

TEST(AudioFields, AFlacFileWithinTheBoundsIsReadAndAFailedReadGivesNoFields) {
  // Two padding blocks of 64 KiB: read as FLAC, whatever its name.
  const std::uint64_t length = 42 + 2 * (4 + 65536) + 4096;
  {
    MadeUpFile file(length, ChainedBlocks(65536, 2));
    const AudioFields fields = ReadAudioFields(file, length, "named.ogg");
    EXPECT_TRUE(fields.isRead);
    EXPECT_EQ(fields.codec, "FLAC");
    EXPECT_EQ(fields.sampleRateHz, 44100);
    EXPECT_EQ(fields.channels, 2);
    EXPECT_EQ(fields.bitsPerSample, 16);
    EXPECT_EQ(fields.durationMs, 1000);
    EXPECT_EQ(fields.tags.coverArt, -1);  // no tag at all
  }
  {
    MadeUpFile file(length, ChainedBlocks(65536, 2));
    file.failing = true;
    const AudioFields fields = ReadAudioFields(file, length, "named.flac");
    EXPECT_TRUE(fields.readFailed);
    EXPECT_FALSE(fields.isRead);
  }
}

// A FLAC file of FlacHead's STREAMINFO and one Vorbis comment block holding the given fields.
std::vector<std::uint8_t> FlacWithComments(const std::vector<std::string>& comments) {
  std::string body;
  const auto little32 = [&body](std::size_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
      body += static_cast<char>(static_cast<std::uint8_t>(value >> shift));
    }
  };
  const std::string vendor = "test";
  little32(vendor.size());
  body += vendor;
  little32(comments.size());
  for (const std::string& comment : comments) {
    little32(comment.size());
    body += comment;
  }
  const std::vector<std::uint8_t> head = FlacHead();
  std::string file(head.begin(), head.end());
  file += static_cast<char>(0x80 | 4);  // the last block, a Vorbis comment
  for (int shift = 16; shift >= 0; shift -= 8) {
    file += static_cast<char>(static_cast<std::uint8_t>(body.size() >> shift));
  }
  file += body;
  file.append(4096, '\0');
  return std::vector<std::uint8_t>(file.begin(), file.end());
}

TEST(AudioFields, ReplayGainsAreKeptAsTheNumbersJsonWrites) {
  struct Row {
    const char* why;
    const char* gain;
    const char* kept;
  };
  const Row rows[] = {
      {"as most taggers write it", "-6.50 dB", "-6.50"},
      {"a plus sign, which JSON has not", "+3.50 dB", "3.50"},
      {"zeros in front of the units", "-00.25 dB", "-0.25"},
      {"no digit before the point", "-.5 dB", "-0.5"},
      {"a point with nothing behind it", "2. dB", "2"},
      {"no unit", "+1.2", "1.2"},
      {"no number", "loud", ""},
      {"another unit", "-6.5 LU", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::vector<std::uint8_t> bytes =
        FlacWithComments({std::string("REPLAYGAIN_TRACK_GAIN=") + row.gain,
                          std::string("REPLAYGAIN_ALBUM_GAIN=") + row.gain});
    MadeUpFile file(bytes.size(), [&bytes](std::uint64_t at) { return bytes[at]; });
    const AudioFields fields = ReadAudioFields(file, bytes.size(), "gain.flac");
    ASSERT_TRUE(fields.isRead);
    EXPECT_EQ(fields.tags.replayGainTrackDb, row.kept);
    EXPECT_EQ(fields.tags.replayGainAlbumDb, row.kept);
  }
}

}  // namespace
