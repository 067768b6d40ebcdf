// The -Exact analysis: the first real frame behind an ID3v2 tag, Xing/Info/VBRI times and
// average bit rates, the tags at the end, and bad input that must neither crash nor loop.
#include "mpeg/exact_analysis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "mpeg/mpeg_test_files.h"
#include "platform/console.h"
#include "platform/files.h"
#include "startup/globals.h"
#include "support/tag_bytes.h"

namespace {

using test_support::Id3v2Head;
using test_support::TempTree;
using test_support::WriteFile;

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, joint stereo: 417 bytes (418 with padding).
const std::string kStereoHeader = "\xFF\xFB\x90\x64";
// The third byte 92h is 90h with the padding bit (02h) set, so callers must give these frames a
// length of 418 or the next header is not where this one says.
const std::string kPaddedStereoHeader = "\xFF\xFB\x92\x64";
// The side information of a mono MPEG-1 frame is 17 bytes instead of 32, so a Xing header in such
// a frame stands at 4 + 17 = 21, not at 4 + 32 = 36.
const std::string kMonoHeader = "\xFF\xFB\x90\xC4";       // the same in mono
// Bit 0 of the second byte is clear (FAh, not FBh), which puts two CRC bytes behind the header and
// moves the Xing position from 36 to 38.
const std::string kCrcStereoHeader = "\xFF\xFA\x90\x64";  // protected: a CRC follows
// The same at 160 kbit/s: 522-byte frames (an Info frame written above the stream's rate).
const std::string k160StereoHeader = "\xFF\xFB\xA0\x64";
// MPEG-2 Layer III, 8 kbit/s, 24 kHz, stereo: 24-byte frames, too short for a Xing header.
const std::string kTinyMpeg2Header = std::string("\xFF\xF3\x14\x00", 4);
// Bit rate index 0: the header gives no rate, so the frame length cannot be computed from it and
// has to come from the distance to the next header.
const std::string kFreeFormatHeader = "\xFF\xFB\x00\x64";
// 9Ch keeps the bit rate index of 90h but sets both sampling frequency bits, the reserved value,
// so no stream made of these headers may be accepted.
const std::string kReservedRateHeader = "\xFF\xFB\x9C\x64";

// Four bytes, most significant first, as the Xing and VBRI fields store their numbers: 26000
// (6590h) becomes 00 00 65 90.
std::string BigEndian(std::uint32_t value) {
  std::string bytes;
  // The counter must stay signed: the loop ends when it goes from 0 to -8.
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes += static_cast<char>((value >> shift) & 0xFF);
  }
  return bytes;
}

// Four bytes, least significant first, as APEv2 tags and RIFF chunk sizes are stored: 510 (1FEh)
// becomes FE 01 00 00.
std::string LittleEndian(std::uint32_t value) {
  std::string bytes;
  for (int shift = 0; shift <= 24; shift += 8) {
    bytes += static_cast<char>((value >> shift) & 0xFF);
  }
  return bytes;
}

// One frame: the header, then body at its start, zeros up to length bytes.
std::string Frame(const std::string& header, std::size_t length, const std::string& body = "") {
  // The body follows the 4 header bytes directly, so its byte 0 is byte 4 of the frame; offsets
  // counted from the frame's start are 4 larger than offsets in the body.
  std::string frame = header + body;
  // The resize also cuts: a header and body longer than length would lose their end without a
  // word, so length must cover both.
  frame.resize(length, '\0');
  return frame;
}

// Repeats one identical, zero-filled frame, so the header's own frame length and the given length
// must agree for the result to read as a continuous stream; a count of 0 gives an empty string.
std::string Frames(const std::string& header, std::size_t length, int count) {
  std::string frames;
  for (int i = 0; i < count; ++i) {
    frames += Frame(header, length);
  }
  return frames;
}

// 100 plain stereo frames: 41,700 bytes, 2.60625 s at 16,000 bytes per second.
std::string HundredFrames() { return Frames(kStereoHeader, 417, 100); }

// A stereo frame whose Xing/Info (or VBRI) header stands at offset.
std::string VbrFrame(const std::string& header, std::size_t offset, const std::string& vbr) {
  // The offset counts from the start of the frame, header included, so 36 gives 32 zeros between
  // the 4 header bytes and the tag. An offset under 4 would wrap around in the unsigned
  // subtraction. The total stays 417 bytes, the length the 128 kbit/s headers call for.
  return Frame(header, 417, std::string(offset - header.size(), '\0') + vbr);
}

// Builds the start of a Xing or Info header: the 4-character tag, the flags, then just the fields
// the flags announce. With flags 3 that is 4 + 4 + 4 + 4 = 16 bytes; with flags 2 the byte count
// follows the flags directly, and the frames argument is not used.
std::string XingFields(const char* tag, std::uint32_t flags, std::uint32_t frames,
                       std::uint32_t bytes) {
  std::string fields = std::string(tag) + BigEndian(flags);
  // A field whose flag is clear takes no room at all, so leaving a zero in its place would shift
  // the fields behind it.
  if ((flags & 1) != 0) {
    fields += BigEndian(frames);
  }
  if ((flags & 2) != 0) {
    fields += BigEndian(bytes);
  }
  return fields;
}

std::string VbriFields(std::uint32_t bytes, std::uint32_t frames) {
  // The explicit length 10 keeps the zero bytes, at the first of which a plain C string would end.
  // The byte count comes before the frame count here, the reverse of the Xing order.
  return std::string("VBRI\x00\x01\x00\x00\x00\x50", 10) + BigEndian(bytes) + BigEndian(frames);
}

// An APEv2 tag of one item with head and footer: 32 + 18 + 32 = 82 bytes.
std::string ApeTag(std::uint32_t sizeField) {
  // The item is 4 + 4 + 9 + 1 = 18 bytes; the length 9 keeps the zero that ends the item's key. A
  // size field that fits is therefore 50: the item and the 32-byte footer, but not the header.
  const std::string item = LittleEndian(4) + LittleEndian(0) + std::string("Name\0Abcd", 9) + "x";
  // Header and footer share one 32-byte layout (8 + 4 + 4 + 4 + 4 + 8) and differ in their flags
  // alone.
  auto block = [&](std::uint32_t flags) {
    return std::string("APETAGEX") + LittleEndian(2000) + LittleEndian(sizeField) +
           LittleEndian(1) + LittleEndian(flags) + std::string(8, '\0');
  };
  // Bit 31 in both blocks says that the tag has a header, and bit 29 marks the block that is the
  // header. A reader coming from the end needs bit 31 to take off 82 bytes instead of 50.
  return block(0xA0000000u) + item + block(0x80000000u);
}

// 3 + 125 = 128 bytes, the fixed size of an ID3v1 tag, which is looked for exactly that far before
// the end of the data.
std::string Id3v1Tag() { return "TAG" + std::string(125, 'x'); }

// Turns byte strings into real files and runs the analysis on them through an open handle, so that
// seeking, file ends and the number of reads are tested along with the parsing.
class ExactAnalysisTest : public ::testing::Test {
 protected:
  // Runs before each test, so none depends on tables loaded or a screen left behind by an earlier
  // one.
  void SetUp() override {
    LoadMpegTables();
    platform::ResetConsoleForTest();
  }

  // Every call writes the same path again; that works in a loop over rows because ExamineFile
  // closes its handle before it returns.
  MpegHeaderInfo Examine(const std::string& bytes, ExactStreamFacts& facts,
                         std::uint64_t start = 0) {
    const std::string path = dir_ / "file.mp3";
    WriteFile(path, bytes);
    return ExamineFile(path, facts, start);
  }

  // Passes no end for the data, so the default of ExamineMpegStream applies; a test that needs an
  // end must open the file itself, as WavLayer3AudioEndsWithItsDataChunk does.
  MpegHeaderInfo ExamineFile(const std::string& path, ExactStreamFacts& facts,
                             std::uint64_t start = 0) {
    platform::FileHandle file;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. After a failed open the calls below still run.
    EXPECT_TRUE(platform::OpenForReading(path, file).ok()) << path;
    // The handle's position is how the start reaches the analysis; it is not passed as an
    // argument.
    EXPECT_TRUE(platform::SeekTo(file, start).ok());
    MpegHeaderInfo info;
    ExamineMpegStream(file, info, facts);
    platform::CloseFile(file);
    return info;
  }

  // GoogleTest makes a new fixture object for each test, so each test gets its own tree.
  TempTree dir_;
};

// One file and what must be found in it. With valid 0 the fields behind it are not compared, so
// their zeros in the table are no expectations.
struct StreamRow {
  const char* why;
  std::string bytes;
  int valid;
  // Counted from the start of the file, tags and junk included. In rows with a Xing, Info or VBRI
  // header it is the offset of the frame that holds that header.
  std::uint64_t firstFrame;
  double seconds;
  int bitRate;
  bool usedVbrHeader;
};

TEST_F(ExactAnalysisTest, FindsTheFirstFrameAndItsTime) {
  // These frames would pass as a stream if the search went into the tag, giving offset 10;
  // skipping the tag gives 10 + 1251 = 1261.
  const std::string fakeStream = Frames(kStereoHeader, 417, 3);  // 1,251 bytes
  // Seconds come from one of two sums. With a believed frame count or a walk: frames x 1152 /
  // 44100, so 50 frames give 1.3061224 s, and 26000 x 8 bits over that time give 159 kbit/s. With
  // the CBR estimate: data bytes / 16000, where a Xing frame counts as data. A tag left in the
  // data shows: 41700 + 82 bytes give 2.611375 s. Rates are rounded to the nearest: 30000 bytes in
  // 2.0897959 s are 114.8, expected as 115.
  const StreamRow rows[] = {
      {"plain CBR stream: data length over the bit rate", HundredFrames(), 1, 0, 2.60625, 128,
       false},
      {"padded frames are 418 bytes, not 419", Frames(kPaddedStereoHeader, 418, 100), 1, 0, 2.6125,
       128, false},
      {"ID3v2 tag of 1000 bytes skipped",
       Id3v2Head(4, 1000) + std::string(1000, 'a') + HundredFrames(), 1, 1010, 2.60625, 128, false},
      {"ID3v2 footer flag adds 10 bytes",
       Id3v2Head(4, 1000, 0x10) + std::string(1010, 'a') + HundredFrames(), 1, 1020, 2.60625, 128,
       false},
      {"a stream of frames inside the tag is not taken",
       Id3v2Head(4, 1251) + fakeStream + HundredFrames(), 1, 1261, 2.60625, 128, false},
      {"size byte with bit 7 set: no tag, its bytes are searched past",
       std::string("ID3\x04\x00\x00\x00\x00\x08\x80", 10) + std::string(200, '\0') +
           HundredFrames(),
       1, 210, 2.60625, 128, false},
      {"60 KiB of junk in front is searched", std::string(61440, '\0') + HundredFrames(), 1, 61440,
       2.60625, 128, false},
      {"ID3v1 and APEv2 (with its header) left out of the data",
       HundredFrames() + ApeTag(50) + Id3v1Tag(), 1, 0, 2.60625, 128, false},
      {"APEv2 at the very end", HundredFrames() + ApeTag(50), 1, 0, 2.60625, 128, false},
      {"APEv2 size larger than the file: its bytes stay data",
       HundredFrames() + ApeTag(0x7FFFFFFF) + Id3v1Tag(), 1, 0, 2.611375, 128, false},
      {"a single frame that ends the file", Frame(kStereoHeader, 417), 1, 0, 0.0260625, 128, false},
      {"Xing frames and bytes give time and average",
       VbrFrame(kStereoHeader, 36, XingFields("Xing", 3, 50, 26000)) +
           Frames(kStereoHeader, 417, 99),
       1, 0, 1.3061224, 159, true},
      {"Xing without a byte count: the data length",
       VbrFrame(kStereoHeader, 36, XingFields("Xing", 1, 50, 0)) + Frames(kStereoHeader, 417, 99),
       1, 0, 1.3061224, 255, true},
      {"Xing in a mono frame stands at 21",
       VbrFrame(kMonoHeader, 21, XingFields("Xing", 3, 50, 26000)) + Frames(kMonoHeader, 417, 99),
       1, 0, 1.3061224, 159, true},
      {"Xing behind the CRC stands at 38",
       VbrFrame(kCrcStereoHeader, 38, XingFields("Xing", 3, 50, 26000)) +
           Frames(kCrcStereoHeader, 417, 99),
       1, 0, 1.3061224, 159, true},
      {"Xing of a CRC frame where it would stand without the CRC (lame) at 36",
       VbrFrame(kCrcStereoHeader, 36, XingFields("Xing", 3, 50, 26000)) +
           Frames(kCrcStereoHeader, 417, 99),
       1, 0, 1.3061224, 159, true},
      {"Xing at the mono offset of a stereo frame is not looked at",
       VbrFrame(kStereoHeader, 21, XingFields("Xing", 3, 50, 26000)) +
           Frames(kStereoHeader, 417, 99),
       1, 0, 2.60625, 128, false},
      {"Info: exact time, the header's rate",
       VbrFrame(kStereoHeader, 36, XingFields("Info", 3, 99, 41700)) +
           Frames(kStereoHeader, 417, 99),
       1, 0, 2.5861224, 128, true},
      {"Info at 160 kbit/s in front of 128 kbit/s frames: the stream's 128",
       Frame(k160StereoHeader, 522, std::string(32, '\0') + XingFields("Info", 3, 99, 41805)) +
           Frames(kStereoHeader, 417, 99),
       1, 0, 2.5861224, 128, true},
      {"Info at 160 kbit/s, its count not believed: the CBR estimate at the stream's 128",
       Frame(k160StereoHeader, 522, std::string(32, '\0') + XingFields("Info", 3, 0, 0)) +
           Frames(kStereoHeader, 417, 99),
       1, 0, 2.6128125, 128, false},
      // 100 frames counted, 49 present behind the Xing frame: walked, 49 x 1152 / 44100 s.
      {"Xing counting more bytes than present (a cut file): the frames present",
       VbrFrame(kStereoHeader, 36, XingFields("Xing", 3, 100, 41700)) +
           Frames(kStereoHeader, 417, 49),
       1, 0, 1.28, 128, true},
      {"Info of a cut CBR file: 49 of 99 frames",
       VbrFrame(kStereoHeader, 36, XingFields("Info", 3, 99, 41700)) +
           Frames(kStereoHeader, 417, 49),
       1, 0, 1.28, 128, true},
      {"Xing of a cut file without a frame count: the CBR estimate",
       VbrFrame(kStereoHeader, 36, XingFields("Xing", 2, 0, 41700)) +
           Frames(kStereoHeader, 417, 49),
       1, 0, 1.303125, 128, false},
      {"VBRI 32 bytes behind the header",
       VbrFrame(kStereoHeader, 36, VbriFields(30000, 80)) + Frames(kStereoHeader, 417, 99), 1, 0,
       2.0897959, 115, true},
      {"Xing frame count 0: CBR estimate",
       VbrFrame(kStereoHeader, 36, XingFields("Xing", 3, 0, 26000)) +
           Frames(kStereoHeader, 417, 99),
       1, 0, 2.60625, 128, false},
      {"Xing frame count far too large: CBR estimate",
       VbrFrame(kStereoHeader, 36, XingFields("Xing", 3, 0xFFFFFFFF, 26000)) +
           Frames(kStereoHeader, 417, 99),
       1, 0, 2.60625, 128, false},
      {"Xing frame count more than the data holds: CBR estimate",
       VbrFrame(kStereoHeader, 36, XingFields("Xing", 3, 1000, 26000)) +
           Frames(kStereoHeader, 417, 99),
       1, 0, 2.60625, 128, false},
      {"Xing frame count far too small (12,770 kbit/s): CBR estimate",
       VbrFrame(kStereoHeader, 36, XingFields("Xing", 3, 1, 41700)) +
           Frames(kStereoHeader, 417, 99),
       1, 0, 2.60625, 128, false},
      {"Xing fields cut by the frame's end: CBR estimate",
       Frame(kTinyMpeg2Header, 24, std::string(17, '\0') + "Xin") +
           Frames(kTinyMpeg2Header, 24, 199),
       1, 0, 4.8, 8, false},
      {"ID3v2 size past the end of the file", Id3v2Head(4, 0x0FFFFFFF) + HundredFrames(), 0, 0, 0,
       0, false},
      {"six stacked ID3v2 tags, beyond the first window",
       Id3v2Head(4, 1000) + std::string(1000, 'a') + Id3v2Head(4, 1000) + std::string(1000, 'a') +
           Id3v2Head(4, 1000) + std::string(1000, 'a') + Id3v2Head(4, 1000) +
           std::string(1000, 'a') + Id3v2Head(4, 1000) + std::string(1000, 'a') +
           Id3v2Head(4, 1000) + std::string(1000, 'a') + HundredFrames(),
       1, 6060, 2.60625, 128, false},
      {"an ID3v2 tag that ends the file", Id3v2Head(4, 1000) + std::string(1000, 'a'), 0, 0, 0, 0,
       false},
      {"file cut inside the first frame's Xing header",
       Id3v2Head(4, 0) + Frame(kStereoHeader, 60, std::string(32, '\0') + "Xing\0\0\0\x03"), 0, 0,
       0, 0, false},
      // 50 frames at 128 kbit/s (417 bytes) and 50 at 160 (522), no header: walked, 100 x 1152
      // / 44100 s; 46,950 bytes over that time.
      {"VBR without a header: the frames walked",
       Frames(kStereoHeader, 417, 50) + Frames(k160StereoHeader, 522, 50), 1, 0, 2.6122449, 144,
       false},
      {"VBR without a header whose rate changes only at the end: the tail shows it",
       Frames(kStereoHeader, 417, 97) + Frames(k160StereoHeader, 522, 3), 1, 0, 2.6122449, 129,
       false},
      {"a walk over a cut last frame counts the whole frames",
       Frames(kStereoHeader, 417, 50) + Frames(k160StereoHeader, 522, 50) + kStereoHeader +
           std::string(100, '\0'),
       1, 0, 2.6122449, 144, false},
      // 100 whole frames and a cut one (104 of 417 bytes): the tail shows the cut frame.
      {"CBR without a header cut inside its last frame: the whole frames walked",
       Frames(kStereoHeader, 417, 100) + kStereoHeader + std::string(100, '\0'), 1, 0, 2.6122449,
       128, false},
      {"a walk over junk in the middle goes on behind it",
       Frames(kStereoHeader, 417, 50) + std::string(3000, 'j') + Frames(k160StereoHeader, 522, 50),
       1, 0, 2.6122449, 144, false},
      {"70 KiB of junk in front: searched in long reads",
       std::string(71680, '\0') + HundredFrames(), 1, 71680, 2.60625, 128, false},
      {"a false sync in junk past 64 KiB is not taken",
       std::string(70000, '\0') + kStereoHeader + std::string(2000, '\0') + HundredFrames(), 1,
       72004, 2.60625, 128, false},
      // 417-byte frames without a bit rate: 100 of 1152 samples, 41,700 bytes in 2.6122449 s.
      {"free format: the distance to the next header, the frames walked",
       Frames(kFreeFormatHeader, 417, 100), 1, 0, 2.6122449, 128, false},
      {"free format behind junk", std::string(5000, 'j') + Frames(kFreeFormatHeader, 417, 100), 1,
       5000, 2.6122449, 128, false},
      {"reserved sampling frequency", Frames(kReservedRateHeader, 417, 100), 0, 0, 0, 0, false},
      {"a lone frame behind junk is not taken", std::string(100, 'j') + Frame(kStereoHeader, 417),
       0, 0, 0, 0, false},
      {"a header whose successor is of another layer",
       Frame(kStereoHeader, 417) + Frame("\xFF\xFD\x90\x64", 417) + std::string(3000, '\0'), 0, 0,
       0, 0, false},
  };
  for (const StreamRow& row : rows) {
    SCOPED_TRACE(row.why);
    ExactStreamFacts facts;
    const MpegHeaderInfo info = Examine(row.bytes, facts);
    EXPECT_EQ(info.valid, row.valid);
    // Nothing but the verdict is compared for a rejected file.
    if (row.valid != 1) {
      continue;
    }
    EXPECT_EQ(facts.firstFrameOffset, row.firstFrame);
    // Tight enough to tell the methods apart: the same 100 frames last 2.60625 s by data length
    // and 2.6122449 s by frame count.
    EXPECT_NEAR(info.length, row.seconds, 1e-5);
    EXPECT_EQ(info.bitRate, row.bitRate);
    // Tells a header that was used from one that was found but not believed, where time and rate
    // fall back to the estimate.
    EXPECT_EQ(facts.usedVbrHeader, row.usedVbrHeader);
    // The allowance grows by one read for each ID3v2 tag. Rows that walk 100 frames are held to it
    // too, so a read per frame would fail here.
    EXPECT_LE(facts.readCount, 4 + facts.id3v2Tags);
  }
}

// Pins the exact number of reads for common layouts, where the table test above sets just an upper
// bound.
TEST_F(ExactAnalysisTest, TypicalFilesCostAtMostOneReadMore) {
  struct Row {
    const char* why;
    std::string bytes;
    int reads;
  };
  // Five frames are 2,085 bytes, so the first read already holds the tail. The 1000-byte tag
  // leaves the first frame at 1010, still within the first window; the 100000-byte tag pushes it
  // out and costs the third read.
  const Row rows[] = {
      {"a file inside the head window: one read", Frames(kStereoHeader, 417, 5), 1},
      {"no tag: the head window and the tail", HundredFrames(), 2},
      {"small ID3v2 tag inside the head window",
       Id3v2Head(4, 1000) + std::string(1000, 'a') + HundredFrames(), 2},
      {"large ID3v2 tag: one more window behind it",
       Id3v2Head(4, 100000) + std::string(100000, 'a') + HundredFrames(), 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ExactStreamFacts facts;
    EXPECT_EQ(Examine(row.bytes, facts).valid, 1);
    // An equality, so a change that saves a read fails as well and the table must be brought in
    // line with it.
    EXPECT_EQ(facts.readCount, row.reads);
  }
}

// Tags stand at both ends here, so the values show that neither is counted as audio.
TEST_F(ExactAnalysisTest, FillsTheFieldsTheCallersRead) {
  ExactStreamFacts facts;
  const MpegHeaderInfo info =
      Examine(Id3v2Head(4, 1000) + std::string(1000, 'a') + HundredFrames() + Id3v1Tag(), facts);
  EXPECT_EQ(info.valid, 1);
  EXPECT_EQ(info.frequency, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.layer, 3);
  EXPECT_EQ(info.frameSize, 413);  // the real 417-byte frame less its header
  // The file has 1010 + 41700 + 128 bytes; both tags are taken off.
  EXPECT_EQ(info.dataLength, 41700u);
  EXPECT_EQ(info.hasTag, 1);
  // 41700 / 417 = 100, which comes out right only with the full frame length, not with the 413 of
  // frameSize.
  EXPECT_EQ(info.frames, 100);
  EXPECT_EQ(info.firstFrames, 100);
}

TEST_F(ExactAnalysisTest, WavLayer3DataFromByte72) {
  // Filler, not a real WAV header: the analysis is told where to begin by the seek alone.
  const std::string head(72, 'w');
  ExactStreamFacts facts;
  const MpegHeaderInfo info =
      Examine(head + Id3v2Head(4, 500) + std::string(500, 'a') + HundredFrames(), facts, 72);
  EXPECT_EQ(info.valid, 1);
  // 72 + 10 + 500: the offset stays relative to the file, not to the start position.
  EXPECT_EQ(facts.firstFrameOffset, 582u);
  EXPECT_NEAR(info.length, 2.60625, 1e-5);
}

TEST_F(ExactAnalysisTest, WavLayer3AudioEndsWithItsDataChunk) {
  // A converted file: the data chunk holds the frames and the ID3v1 tag, the ID3v2 tag
  // follows in an "id3 " chunk that is no audio.
  const std::string data = HundredFrames() + Id3v1Tag();
  // 10 + 500 = 510 bytes, the size written into the chunk header below.
  const std::string tag = Id3v2Head(4, 500) + std::string(500, 'a');
  const std::string bytes = std::string(72, 'w') + data + "id3 " + LittleEndian(510) + tag;
  ExactStreamFacts facts;
  const std::string path = dir_ / "converted.wav";
  WriteFile(path, bytes);
  platform::FileHandle file;
  // ASSERT, since the steps below are pointless without an open file, and a test body may return
  // early.
  ASSERT_TRUE(platform::OpenForReading(path, file).ok());
  ASSERT_TRUE(platform::SeekTo(file, 72).ok());
  MpegHeaderInfo info;
  // The last argument is the file offset at which the audio ends: 72 + 41700 + 128 = 41900. The
  // ID3v1 tag is found because it ends there; measured from the end of the file, 518 bytes of
  // chunk header and ID3v2 tag would lie behind it.
  ExamineMpegStream(file, info, facts, 72 + data.size());
  platform::CloseFile(file);
  EXPECT_EQ(info.valid, 1);
  EXPECT_EQ(info.hasTag, 1);
  EXPECT_EQ(info.dataLength, 41700u);
  EXPECT_NEAR(info.length, 2.60625, 1e-5);
}

TEST_F(ExactAnalysisTest, PanelBeepAndSilenceAsWithoutExact) {
  // What the screen and the speaker must show for one file; frequencyCell is compared just in rows
  // that expect a panel.
  struct Row {
    const char* why;
    std::string bytes;
    std::uint64_t start;
    bool panel;
    int beeps;
    const char* frequencyCell;
  };
  // Three bytes are less than one 4-byte frame header, and a start of 72 lies behind the end of a
  // 50-byte file; with nothing to examine, neither a panel nor a beep is expected, unlike for
  // junk.
  const Row rows[] = {
      {"valid: the panel", HundredFrames(), 0, true, 0, "44,100 Khz."},
      {"junk: invalid panel and a beep", std::string(5000, 'j'), 0, true, 1, "Invalid"},
      {"3 bytes: nothing", "\xFF\xFB\x90", 0, false, 0, ""},
      {"start behind the end: nothing", std::string(50, 'j'), 72, false, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Needed in each round: a panel left by the row before would otherwise be found in the rows
    // that expect none.
    platform::ResetConsoleForTest();
    const std::string path = dir_ / "panel.mp3";
    WriteFile(path, row.bytes);
    platform::FileHandle file;
    ASSERT_TRUE(platform::OpenForReading(path, file).ok());
    ASSERT_TRUE(platform::SeekTo(file, row.start).ok());
    // Rows and columns count from 1 here but from 0 in the check below, so position 8, 1 is cell 0
    // of row 7.
    platform::GotoRowCol(8, 1);
    // The difference to this count is compared, so beeps from before the call do not matter.
    const int beepsBefore = platform::BeepCountForTest();
    MpegHeaderInfo info;
    AnalyzeFrameHeaderExact(file, info, 1);
    platform::CloseFile(file);
    EXPECT_EQ(platform::RowText(platform::Screen(), 7)[0] == '\xDA', row.panel);
    EXPECT_EQ(platform::BeepCountForTest() - beepsBefore, row.beeps);
    if (row.panel) {
      std::string screen;
      // Joins the twelve rows 7 to 18, so the text may stand in any of them; the test does not pin
      // its exact place.
      for (int r = 7; r <= 18; ++r) {
        screen += test_support::ScreenRow(r);
      }
      EXPECT_NE(screen.find(row.frequencyCell), std::string::npos) << screen;
    }
  }
}

// Frequencies, channels and Xing/Info use of the committed lame and ffmpeg files; times and bit
// rates as ffprobe 5.1 and mediainfo 23.04 report them (tests/data/README.md), or from the
// frame count where they trust a header that no longer fits the file.
TEST_F(ExactAnalysisTest, CommittedLameFiles) {
  // The expected reads are exact, while seconds and kbits are compared with a tolerance.
  struct Row {
    const char* name;
    int frequency;
    int channels;
    VbrHeaderKind kind;
    double seconds;
    int kbits;
    int reads;
  };
  // The seconds are whole frames times samples over frequency, with 1152 samples per frame at 32
  // and 44.1 kHz and 576 at the lower rates: 40 x 1152 / 44100 = 1.044898, 41 x 576 / 22050 =
  // 1.071020, 16 x 576 / 8000 = 1.152.
  const Row rows[] = {
      {"exact/cbr128-info-id3v2.mp3", 44100, 2, VbrHeaderKind::kInfo, 1.044898, 128, 2},
      {"exact/cbr64-mono-id3v2-5k.mp3", 32000, 1, VbrHeaderKind::kNone, 1.044, 64, 3},
      {"exact/cbr64-mono-ape-id3v1.mp3", 32000, 1, VbrHeaderKind::kNone, 1.044, 64, 2},
      {"exact/abr96.mp3", 32000, 2, VbrHeaderKind::kXing, 1.044, 98, 2},
      {"exact/vbr-v0-id3v2.mp3", 44100, 2, VbrHeaderKind::kXing, 1.044898, 233, 2},
      {"exact/vbr-v4.mp3", 44100, 2, VbrHeaderKind::kXing, 1.044898, 132, 2},
      {"exact/vbr-v9.mp3", 22050, 2, VbrHeaderKind::kXing, 1.071020, 58, 2},
      {"exact/vbr-v2-mpeg2-mono.mp3", 22050, 1, VbrHeaderKind::kXing, 1.071020, 70, 2},
      {"exact/vbr-v6-mpeg25-8000.mp3", 8000, 1, VbrHeaderKind::kXing, 1.152, 32, 2},
      // Tags in front: 29 frames of 1152 samples at 32 kHz (ffprobe -count_packets; it reads
      // 1.06 s for the cover-art file and nothing at all of the one with two tags).
      {"today/id3v24-footer.mp3", 32000, 1, VbrHeaderKind::kNone, 1.044, 64, 2},
      {"today/two-tags.mp3", 32000, 1, VbrHeaderKind::kNone, 1.044, 64, 2},
      {"today/cover-art.mp3", 32000, 1, VbrHeaderKind::kNone, 1.044, 64, 3},
      {"today/crc-vbr.mp3", 44100, 2, VbrHeaderKind::kXing, 1.044898, 85, 2},
      {"today/ffmpeg-info-32k-22050.mp3", 22050, 1, VbrHeaderKind::kInfo, 1.071020, 32, 2},
      {"today/ffmpeg-info-16k-8000.mp3", 8000, 1, VbrHeaderKind::kInfo, 1.152, 16, 1},
      // Cut in half, the frames present walked (one read more): 28 whole frames are left of 57
      // behind the Info frame; 27 whole ones of the VBR file and a cut one, which ffprobe
      // -count_packets counts as a 28th (bench/exact/frame_count.py: 27, 61.9 kbit/s).
      {"today/truncated-info.mp3", 32000, 1, VbrHeaderKind::kInfo, 1.008, 64, 3},
      {"today/truncated-vbr.mp3", 32000, 1, VbrHeaderKind::kXing, 0.972, 62, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExactStreamFacts facts;
    const MpegHeaderInfo info = ExamineFile(test_support::DataFile(row.name), facts);
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.frequency, row.frequency);
    EXPECT_EQ(info.channels, row.channels);
    // The kind says what header was found, not whether its count was used: the truncated files
    // keep kInfo and kXing although their frames are walked.
    EXPECT_EQ(facts.vbr.kind, row.kind);
    // The shortest frame in these files lasts about 26 ms, so a count wrong by a single frame
    // fails.
    EXPECT_NEAR(info.length, row.seconds, 0.001);
    // One kbit/s of room for averages that are rounded, such as 61.9 given as 62.
    EXPECT_NEAR(info.bitRate, row.kbits, 1);
    EXPECT_EQ(facts.readCount, row.reads);
  }
}

// Random bytes, random tags in front and cut files: every call ends, nothing crashes.
TEST_F(ExactAnalysisTest, ArbitraryBytesNeverCrashOrHang) {
  // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
  // Adding or removing a draw, or changing the list of pieces, changes the files of the rounds
  // that follow.
  std::mt19937 random(7);
  // Fragments that lead the parser into its branches and then let it down: a tag larger than the
  // file, headers without a frame behind them, magic words without fields, and runs of FFh that
  // look like syncs.
  const std::string pieces[] = {
      Id3v2Head(4, 300),
      Id3v2Head(4, 0x0FFFFFFF),
      Id3v2Head(4, 5, 0x10),
      kStereoHeader,
      kMonoHeader,
      kTinyMpeg2Header,
      "Xing",
      "Info",
      "VBRI",
      "APETAGEX",
      "TAG",
      kFreeFormatHeader,
      std::string(417, 0),
      std::string(9, '\xFF'),
  };
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    // 0 to 39 pieces; 0 gives an empty file.
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      // About a third of the pieces are single random bytes, which shift the fragments against
      // each other and put noise between them.
      if (random() % 3 == 0) {
        bytes += static_cast<char>(random() & 0xFF);
      } else {
        bytes += pieces[random() % std::size(pieces)];
      }
    }
    ExactStreamFacts facts;
    // About a third of the files are examined from byte 72, which may lie behind the end of a
    // short one.
    const MpegHeaderInfo info = Examine(bytes, facts, random() % 3 == 0 ? 72 : 0);
    EXPECT_TRUE(info.valid == 0 || info.valid == 1);
    // Catches a search that keeps reading without getting on; a loop that does not read would show
    // as a test that never ends.
    EXPECT_LE(facts.readCount, 4 + facts.id3v2Tags);
  }
}

}  // namespace
