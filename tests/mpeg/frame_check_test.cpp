// The frame check on real files (tests/data/check/, made by make_check_fixtures.sh with lame,
// ffmpeg and python3) and on small streams built here. The audio hashes expected are those of
// `xxhsum -H2` over the frames that `ffmpeg -i FILE -c:a copy -f mp3 -write_xing 0
// -id3v2_version 0` copies out of each file; frame counts and lengths follow from the headers.
#include "mpeg/frame_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "mpeg/mpeg_test_files.h"

namespace {

using test_support::DataFile;
using test_support::ReadFile;

// Runs the frame checker over whole files and over small streams assembled in memory, and compares
// what it finds with known counts, lengths and hashes. Fixture bytes come in through CheckFixture,
// which hands them to CheckBytes; most streams built by hand go to CheckBytes directly. There the
// end of the audio is worked out first, because the checker takes the stream's length in Begin,
// before the pieces go through Feed and Finish gives the findings. The findings are stored in the
// result, which therefore outlives the checker.
struct Checked {
  FrameCheckFindings findings;
  std::uint64_t streamLength = 0;
  std::size_t mostHeld = 0;  // the checker's largest buffer while fed
};

// Checks bytes as the walk does: the tags at the end found from the last 1024 bytes, the
// whole file fed in pieces of chunk bytes, each from one room that is overwritten once fed (as
// the walk reuses its pieces: a checker that kept a pointer into one would read the scribble).
Checked CheckBytes(const std::string& bytes, std::size_t chunk) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // A file shorter than 1024 bytes is looked at whole; without the minimum, the pointer handed to
  // TrailingTagsStart would lie before the buffer. An empty string gives a tail of 0, and the loop
  // below then feeds nothing.
  const std::size_t tail = std::min<std::size_t>(bytes.size(), 1024);
  Checked checked;
  checked.streamLength = TrailingTagsStart(data + bytes.size() - tail, tail, bytes.size(), 0);
  FrameChecker checker;
  // The length given here leaves out the tags at the end, while the loop feeds the file to its
  // last byte. The checker therefore has to stop at the announced length by itself: with an ID3v1
  // tag behind the audio, 128 more bytes arrive that must not be taken for damage.
  checker.Begin(checked.streamLength);
  std::vector<std::uint8_t> piece;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    // The last piece holds what is left: 5,000 bytes in pieces of 4,096 make one of 4,096 and one
    // of 904. The bytes are copied, so overwriting the piece below leaves the caller's string as
    // it was.
    piece.assign(data + at, data + at + std::min(chunk, bytes.size() - at));
    checker.Feed(piece.data(), piece.size());
    std::fill(piece.begin(), piece.end(), std::uint8_t{0xFF});
    // Measured after each feed and not once at the end, where a peak in the middle of the stream
    // would go unseen.
    checked.mostHeld = std::max(checked.mostHeld, checker.HeldBytes());
  }
  checked.findings = checker.Finish();
  return checked;
}

Checked CheckFixture(const std::string& name, std::size_t chunk = 4096) {
  const std::string bytes = ReadFile(DataFile("check/" + name));
  // An expectation and not an assertion, because the ASSERT_ macros can't be used in a function
  // that returns a value. An empty file is reported by name and then still checked, as a stream of
  // no bytes.
  EXPECT_FALSE(bytes.empty()) << name;
  return CheckBytes(bytes, chunk);
}

// The Info frame counts in frames but not in crcFrames or the hash: crc.mp3 expects 41 frames and
// 40 checked, and lavf-mono.mp3 with its 42 frames has the same hash as mpeg2-mono.mp3 with 41. A
// frame CRC that fails makes the verdict kDamaged while damagedSpots stays 0, since the chain of
// frames is not broken. A music CRC that fails on its own leaves the verdict at kOk, as in
// flipped.mp3.
struct FixtureRow {
  const char* file;
  const char* why;
  CheckVerdict verdict;
  std::uint64_t frames;
  std::uint32_t damagedSpots;
  std::uint64_t missingBytes;
  std::uint32_t crcFrames;
  std::uint32_t crcErrors;
  bool lameTag;
  MusicCrcResult musicCrc;
  const char* hash;  // "" where ffmpeg copies other bytes (or none)
};

// Short names that keep the table's rows in columns. The first three are verdicts, the last three
// results of the music CRC, so kOk and kCrcOk are not interchangeable.
constexpr auto kOk = CheckVerdict::kOk;
constexpr auto kDamaged = CheckVerdict::kDamaged;
constexpr auto kTruncated = CheckVerdict::kTruncated;
constexpr auto kCrcOk = MusicCrcResult::kOk;
constexpr auto kCrcBad = MusicCrcResult::kBad;
constexpr auto kNoCrc = MusicCrcResult::kNone;

// clang-format off
const FixtureRow kFixtures[] = {
    {"cbr.mp3", "CBR 128 kbit/s with a LAME Info frame: 40 audio frames",
     kOk, 41, 0, 0, 0, 0, true, kCrcOk, "dd215b3568c853d40a82906758019632"},
    {"vbr.mp3", "VBR -V 4 with a LAME Xing frame",
     kOk, 41, 0, 0, 0, 0, true, kCrcOk, "3028f93694374e44492f8d66cc38c815"},
    {"free.mp3", "free format 400 kbit/s: each frame's length from the next header",
     kOk, 41, 0, 0, 0, 0, true, kCrcOk, ""},
    {"crc.mp3", "CRC-protected: 40 audio frames checked (the Info frame is no audio)",
     kOk, 41, 0, 0, 40, 0, true, kCrcOk, "4908ca97e3bfe2856736e48dc06630c3"},
    {"crc-bad.mp3", "one side information byte changed: that frame's CRC fails",
     kDamaged, 41, 0, 0, 40, 1, true, kCrcBad, "fed2699c17975a23ef39299d47fbe1e9"},
    {"flipped.mp3", "one main data byte flipped: only the music CRC sees it",
     kOk, 41, 0, 0, 0, 0, true, kCrcBad, "539e527aabaf5f6cff8246487b56cdc5"},
    {"junk.mp3", "2 KiB of junk inside a frame: one damaged spot, the chain found again",
     kDamaged, 41, 1, 0, 0, 0, true, kCrcBad, ""},
    {"cut.mp3", "cut 100 bytes into a frame of 418: 318 bytes missing",
     kTruncated, 31, 0, 318, 0, 0, true, kCrcBad, "5f466f7b43405e200b5295acc1b7b99a"},
    {"retagged.mp3", "cbr.mp3 with an ID3v2 tag in front and an ID3v1 tag behind",
     kOk, 41, 0, 0, 0, 0, true, kCrcOk, "dd215b3568c853d40a82906758019632"},
    {"lavf.mp3", "ffmpeg's muxer: a Lavc tag in the Info frame, MPEG-1 stereo",
     kOk, 41, 0, 0, 0, 0, true, kCrcOk, "96a55276129c07640ba873e78cf1961f"},
    {"lavf-mono.mp3", "ffmpeg's muxer, MPEG-2 mono: its tag CRC unchecked, its music CRC right",
     kOk, 42, 0, 0, 0, 0, true, kCrcOk, "1d86d506a95ebfc1b412eaf64b57baa4"},
    {"mpeg2-mono.mp3", "lame at 32 kbit/s, 22050 Hz: no room for an Info frame; the same frames",
     kOk, 41, 0, 0, 0, 0, false, kNoCrc, "1d86d506a95ebfc1b412eaf64b57baa4"},
    {"layer1-crc.mp3", "Layer I stereo with CRCs over the bit allocation (ffmpeg agrees)",
     kOk, 20, 0, 0, 20, 0, false, kNoCrc, ""},
    {"layer1-crc-bad.mp3", "one bit allocation byte of a Layer I frame changed",
     kDamaged, 20, 0, 0, 20, 1, false, kNoCrc, ""},
    {"layer2-stereo-b.mp2", "Layer II stereo, 192 kbit/s at 44.1 kHz (table B.2b), CRCs",
     kOk, 20, 0, 0, 20, 0, false, kNoCrc, "12975381a30d9a5a8454b7a4ccf74681"},
    {"layer2-joint-a.mp2", "Layer II, 128 kbit/s at 48 kHz (B.2a), frames 0 and 20 joint "
     "stereo with bound 4: 21 frames of 384 bytes, the file's every byte (its hash xxhsum's of "
     "the file; ffmpeg's demuxer passes over the first frame)",
     kOk, 21, 0, 0, 21, 0, false, kNoCrc, "1bbe76c47156358053b80a9403b29541"},
    {"layer2-joint-bad.mp2", "one bit of the shared allocation above the bound of frame 20",
     kDamaged, 21, 0, 0, 21, 1, false, kNoCrc, "d1466586f50df06ab7368ff32959c870"},
    {"layer2-stereo-c.mp2", "Layer II stereo, 64 kbit/s at 44.1 kHz (B.2c)",
     kOk, 20, 0, 0, 20, 0, false, kNoCrc, "feaba3984413a00ac147ce6b63119779"},
    {"layer2-mono-d.mp2", "Layer II mono, 48 kbit/s at 32 kHz (B.2d)",
     kOk, 14, 0, 0, 14, 0, false, kNoCrc, "c0a12a39c48fe2656dbffa3a1d98bea6"},
    {"layer2-mono-lsf.mp2", "Layer II mono at 24 kHz (the lower sampling frequencies' table)",
     kOk, 11, 0, 0, 11, 0, false, kNoCrc, "73d66ecac16a95094b117d3d99c21cfd"},
    {"layer2-dual-c.mp2", "Layer II dual channel, 96 kbit/s at 48 kHz (B.2c)",
     kOk, 21, 0, 0, 21, 0, false, kNoCrc, "2d960e22edcb1595dcab4ebbf3f95472"},
    {"layer2-allocation-bad.mp2", "one bit of a Layer II frame's bit allocation changed",
     kDamaged, 20, 0, 0, 20, 1, false, kNoCrc, "d887054552c03b840f6d9ef7c51090c3"},
    {"layer2-selection-bad.mp2", "one bit of a Layer II frame's scale factor selection changed",
     kDamaged, 20, 0, 0, 20, 1, false, kNoCrc, "e3e85aaa2981105ace55c22130d17642"},
    {"album/01.mp3", "tagged by lame: ID3v2 in front, ID3v1 behind",
     kOk, 41, 0, 0, 0, 0, false, kNoCrc, "72ecc6c5aa5112add2f777f5fc0711e3"},
};
// clang-format on

TEST(FrameCheck, FixturesGiveTheirFindings) {
  for (const FixtureRow& row : kFixtures) {
    SCOPED_TRACE(std::string(row.file) + ": " + row.why);
    const FrameCheckFindings f = CheckFixture(row.file).findings;
    EXPECT_EQ(f.verdict, row.verdict);
    EXPECT_EQ(f.frames, row.frames);
    EXPECT_EQ(f.damagedSpots, row.damagedSpots);
    EXPECT_EQ(f.missingBytes, row.missingBytes);
    EXPECT_EQ(f.crcFrames, row.crcFrames);
    EXPECT_EQ(f.crcErrors, row.crcErrors);
    EXPECT_EQ(f.lameTag, row.lameTag);
    EXPECT_EQ(f.musicCrc, row.musicCrc);
    // Rows such as free.mp3 and junk.mp3 have no hash from elsewhere to compare with; their other
    // findings are compared all the same.
    if (row.hash[0] != '\0') {
      EXPECT_EQ(AudioHashText(f.audioHash), row.hash);
    }
  }
}

TEST(FrameCheck, TheLameTagsLowpass) {
  // Byte 10 of each LAME tag times 100 Hz, as python3 reads it from the files; lame 3.100 says
  // "transition band: 16538 Hz - 17071 Hz" for -b 128; ffmpeg's muxer writes 0.
  const struct {
    const char* file;
    std::uint32_t lowpassHz;
  } rows[] = {{"cbr.mp3", 17000}, {"vbr.mp3", 17500}, {"lavf.mp3", 0}, {"mpeg2-mono.mp3", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    // A result of 0 has two causes that this value does not tell apart: lavf.mp3 has a tag that
    // holds 0, mpeg2-mono.mp3 has no tag. The lameTag finding separates them, true for the first
    // and false for the second in the fixture table.
    EXPECT_EQ(CheckFixture(row.file).findings.lowpassHz, row.lowpassHz);
  }
}

TEST(FrameCheck, JunkIsCountedAndLeftOutOfTheChain) {
  const FrameCheckFindings f = CheckFixture("junk.mp3").findings;
  // The frame keeps the length its header gives, so junk put inside it pushes the rest of the
  // frame behind that length. From this header to the next there are then 2,048 bytes more than
  // one frame, and that surplus is what counts as broken.
  EXPECT_EQ(f.brokenBytes, 2048u);
  EXPECT_EQ(f.leadingBytes, 0u);
  // The frame count is still 41, as for cbr.mp3, so the hash is what shows that the frames no
  // longer hold the same bytes.
  EXPECT_NE(AudioHashText(f.audioHash), AudioHashText(CheckFixture("cbr.mp3").findings.audioHash));
}

TEST(FrameCheck, TheEncodersLowpassComesFromTheLameTag) {
  // The values are byte 10 of each file's LAME tag as xxd shows it, times 100 Hz; lame prints
  // the same filters ("transition band: 16538 Hz - 17071 Hz" at 128 kbit/s).
  struct Row {
    const char* file;
    const char* why;
    std::int32_t lowpassHz;
  };
  const Row rows[] = {
      {"cbr.mp3", "lame -b 128: 170", 17000},
      {"vbr.mp3", "lame -V 4: 175", 17500},
      {"free.mp3", "lame at 400 kbit/s, free format: 205", 20500},
      {"retagged.mp3", "the same tag behind an ID3v2 tag", 17000},
      {"lavf.mp3", "ffmpeg's muxer writes no lowpass (0)", 0},
      {"mpeg2-mono.mp3", "no Info frame, so no tag ('LAME' in the frames' padding only)", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + ": " + row.why);
    // This reads encoderLowpassHz, a finding apart from the lowpassHz compared further up. Both
    // are expected to be the tag's byte times 100, so 170 gives 17000 in either.
    EXPECT_EQ(CheckFixture(row.file).findings.encoderLowpassHz, row.lowpassHz);
  }
}

TEST(FrameCheck, TheTagsAtTheEndAreNoAudio) {
  // retagged.mp3: 17,135 bytes of cbr.mp3, 1,169 of ID3v2 in front, 128 of ID3v1 behind.
  const Checked checked = CheckFixture("retagged.mp3");
  EXPECT_EQ(checked.streamLength, 18432u);
  EXPECT_EQ(checked.findings.damagedSpots, 0u);
  // The ID3v2 tag in front does not count as leading bytes; those are bytes before the first frame
  // that belong to no tag, such as the seven zeros in StreamsBuiltByHand.
  EXPECT_EQ(checked.findings.leadingBytes, 0u);
}

TEST(FrameCheck, PiecesOfAnySizeGiveTheSameFindings) {
  for (const char* name :
       {"cbr.mp3", "vbr.mp3", "free.mp3", "junk.mp3", "cut.mp3", "retagged.mp3", "crc-bad.mp3"}) {
    // Pieces of 1 MiB take the 41 frames of such a file in one feed, which gives the findings the
    // smaller pieces are measured against.
    const FrameCheckFindings whole = CheckFixture(name, 1 << 20).findings;
    // Pieces of 1 and 3 bytes split each four-byte header between feeds. 417 is the length of an
    // unpadded frame at 128 kbit/s and 44100 Hz, so there the cuts fall on or near the starts of
    // frames.
    for (const std::size_t chunk : {1u, 3u, 417u, 4096u}) {
      SCOPED_TRACE(std::string(name) + " in pieces of " + std::to_string(chunk));
      const FrameCheckFindings f = CheckFixture(name, chunk).findings;
      EXPECT_EQ(f.verdict, whole.verdict);
      EXPECT_EQ(f.frames, whole.frames);
      EXPECT_EQ(f.damagedSpots, whole.damagedSpots);
      EXPECT_EQ(f.missingBytes, whole.missingBytes);
      EXPECT_EQ(f.brokenBytes, whole.brokenBytes);
      EXPECT_EQ(f.musicCrc, whole.musicCrc);
      EXPECT_EQ(f.crcFrames, whole.crcFrames);
      EXPECT_EQ(f.crcErrors, whole.crcErrors);
      EXPECT_EQ(AudioHashText(f.audioHash), AudioHashText(whole.audioHash));
    }
  }
}

TEST(FrameCheck, MemoryStaysBoundedOverALongStream) {
  // 16 MiB: the audio frames of cbr.mp3 over and over (CBR frames chain at any join).
  const std::string cbr = ReadFile(DataFile("check/cbr.mp3"));
  // The cut has to fall exactly on a frame's header: the string is fed again and again, and a
  // start inside a frame would leave broken bytes at each join.
  const std::string frames = cbr.substr(417);  // behind the 417-byte Info frame
  FrameChecker checker;
  // The division rounds down, so the stream is a whole number of rounds and at most 16 MiB. Begin
  // gets that product and not 16 MiB, or the stream would seem to end early.
  const std::uint64_t rounds = 16 * 1024 * 1024 / frames.size();
  checker.Begin(rounds * frames.size());
  std::size_t mostHeld = 0;
  for (std::uint64_t i = 0; i < rounds; ++i) {
    checker.Feed(reinterpret_cast<const std::uint8_t*>(frames.data()), frames.size());
    mostHeld = std::max(mostHeld, checker.HeldBytes());
  }
  const FrameCheckFindings& f = checker.Finish();
  EXPECT_EQ(f.verdict, CheckVerdict::kOk);
  EXPECT_EQ(f.frames, rounds * 40);
  // With the Info frame cut off, the stream is audio frames alone, so the hash must have taken in
  // each byte that was fed.
  EXPECT_EQ(f.hashedBytes, rounds * frames.size());
  // The limit is 1/256 of 16 MiB. A checker that kept the whole stream, or a growing share of it,
  // would pass the other expectations and fail here.
  EXPECT_LT(mostHeld, 64u * 1024);
}

// Takes int so that values such as 0xFF can be listed without a cast, which a list of char would
// refuse as narrowing where char is signed. Zeros are kept like other values, since the string
// carries its own length.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int v : values) {
    bytes.push_back(static_cast<char>(v));
  }
  return bytes;
}

// A stream of frames of MPEG-1 Layer III, 128 kbit/s, 44100 Hz, no padding (417 bytes each),
// their data zeros.
std::string PlainFrames(int count) {
  // 144000 x 128 / 44100 is 417.96, and a frame without the padding byte has the whole part of it,
  // 417. Another length here would put the next header where the chain does not expect it.
  std::string frame = test_support::Padded(Bytes({0xFF, 0xFB, 0x90, 0x64}), 417);
  return test_support::Repeat(frame, count);
}

// Bytes outside the frames are told apart by place: before the first frame they are leadingBytes
// and no damage, behind it they are brokenBytes and make a damaged spot. Where no frame is found
// at all, the whole stream is leading, as with the 5,000 bytes of 'x'.
struct StreamRow {
  const char* why;
  std::string bytes;
  CheckVerdict verdict;
  std::uint64_t frames;
  std::uint32_t damagedSpots;
  std::uint64_t missingBytes;
  std::uint64_t leadingBytes;
  std::uint64_t brokenBytes;
};

TEST(FrameCheck, StreamsBuiltByHand) {
  // The size in a tag's head leaves out the head itself: 20 bytes of content behind 10 bytes of
  // head make the 30 padded to here.
  const std::string id3v2 = test_support::Padded(Bytes({'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20}), 30);
  const StreamRow rows[] = {
      {"nothing at all", "", CheckVerdict::kNoAudio, 0, 0, 0, 0, 0},
      {"an ID3v2 tag and nothing behind it", id3v2, CheckVerdict::kNoAudio, 0, 0, 0, 0, 0},
      {"bytes without a frame", std::string(5000, 'x'), CheckVerdict::kNoAudio, 0, 0, 0, 5000, 0},
      {"one frame alone, ending the stream", PlainFrames(1), kOk, 1, 0, 0, 0, 0},
      {"a tag and zeros before the chain: not damage",
       id3v2 + std::string(7, '\0') + PlainFrames(5), kOk, 5, 0, 0, 7, 0},
      {"two frames and a third cut after its header", PlainFrames(2) + PlainFrames(1).substr(0, 4),
       kTruncated, 3, 0, 413, 0, 0},
      {"two bytes behind the last frame", PlainFrames(4) + "ab", kDamaged, 4, 1, 0, 0, 2},
      {"a header of another sampling frequency between frames",
       PlainFrames(3) + test_support::Padded(Bytes({0xFF, 0xFB, 0x94, 0x64}), 417) + PlainFrames(3),
       kDamaged, 6, 1, 0, 0, 417},
      {"a single 0xFF between frames", PlainFrames(3) + Bytes({0xFF}) + PlainFrames(3), kDamaged, 6,
       1, 0, 0, 1},
  };
  for (const StreamRow& row : rows) {
    SCOPED_TRACE(row.why);
    // Single bytes split each header, pieces of 100 cut the 417-byte frames at changing places,
    // and 65,536 is more than the longest stream here, which so arrives in one piece.
    for (const std::size_t chunk : {1u, 100u, 1u << 16}) {
      SCOPED_TRACE("pieces of " + std::to_string(chunk));
      const FrameCheckFindings f = CheckBytes(row.bytes, chunk).findings;
      EXPECT_EQ(f.verdict, row.verdict);
      EXPECT_EQ(f.frames, row.frames);
      EXPECT_EQ(f.damagedSpots, row.damagedSpots);
      EXPECT_EQ(f.missingBytes, row.missingBytes);
      EXPECT_EQ(f.leadingBytes, row.leadingBytes);
      EXPECT_EQ(f.brokenBytes, row.brokenBytes);
    }
  }
}

TEST(FrameCheck, AStreamFedShortEndsWhereItsBytesEnd) {
  const std::string bytes = PlainFrames(3);
  FrameChecker checker;
  // The announced length is 1,000 bytes more than exists, as if the file had shrunk after it was
  // measured.
  checker.Begin(bytes.size() + 1000);
  checker.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() - 17);
  const FrameCheckFindings& f = checker.Finish();
  EXPECT_EQ(f.verdict, CheckVerdict::kTruncated);
  // 1,251 - 17 = 1,234 bytes are fed; the third frame starts at 834 and has 400 of its 417 bytes.
  // Only what that frame lacks counts, not the 1,017 bytes lacking to the announced length.
  EXPECT_EQ(f.missingBytes, 17u);
}

// The expected value is an offset from the file's start, the first byte behind the audio. No tag
// may begin before audioStart.
struct TailRow {
  const char* why;
  std::string file;
  std::uint64_t audioStart;
  std::uint64_t expected;
};

// Puts the lowest byte first: 2000, which is 0x7D0, becomes D0 07 00 00. The last shift needs no
// mask, since at most 8 bits are left.
std::string Le32(std::uint32_t v) {
  return Bytes({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF), static_cast<int>(v >> 24)});
}

// Makes 32 bytes: 8 of name, four numbers of 4, and 8 zeros. The size counts the items and this
// footer but not a header, so 40 bytes of items give 72. Bit 31 of the flags says that a header
// exists, for which 32 more bytes have to be stepped over. The tests use the same bytes as the
// header itself.
std::string ApeFooter(std::uint32_t size, bool withHeader) {
  return "APETAGEX" + Le32(2000) + Le32(size) + Le32(1) + Le32(withHeader ? 0x80000000u : 0u) +
         std::string(8, '\0');
}

TEST(FrameCheck, TrailingTagsStartBehindTheAudio) {
  const std::string audio(1000, 'a');
  const std::string id3v1 = test_support::Padded("TAG", 128);
  const std::string apeItems(40, 'i');
  const TailRow rows[] = {
      {"no tags", audio, 0, 1000},
      {"an ID3v1 tag", audio + id3v1, 0, 1000},
      {"an APEv2 tag with a header, then ID3v1",
       audio + ApeFooter(72, true) + apeItems + ApeFooter(72, true) + id3v1, 0, 1000},
      {"an APEv2 tag without a header at the very end", audio + apeItems + ApeFooter(72, false), 0,
       1000},
      {"an APEv2 size reaching before the audio's start", audio + apeItems + ApeFooter(72, false),
       1001, 1072},
      {"an APEv2 size below its footer's", audio + ApeFooter(31, false), 0, 1032},
      {"a file of the tag alone", id3v1, 0, 0},
      {"a file shorter than a tag", "TAG", 0, 3},
  };
  for (const TailRow& row : rows) {
    SCOPED_TRACE(row.why);
    const auto* data = reinterpret_cast<const std::uint8_t*>(row.file.data());
    // 160 bytes are just an ID3v1 tag and an APE footer, 128 + 32. In the row with both, the
    // header and items lie before this window, so the start must come from the footer's numbers:
    // 1232 - 128 - 72 - 32 = 1000.
    const std::size_t tail = std::min<std::size_t>(row.file.size(), 160);
    EXPECT_EQ(
        TrailingTagsStart(data + row.file.size() - tail, tail, row.file.size(), row.audioStart),
        row.expected);
  }
}

TEST(FrameCheck, HashTextIsThirtyTwoHexDigits) {
  // The braces set the bytes to zero, so the text checks that a small byte keeps its leading zero,
  // 0x01 giving "01", and that letters come out in lower case.
  std::array<std::uint8_t, kAudioHashBytes> hash{};
  hash[0] = 0xAB;
  hash[15] = 0x01;
  EXPECT_EQ(AudioHashText(hash), "ab000000000000000000000000000001");
}

}  // namespace
