// Playing times, bit rates and frame counts of the files in tests/data/times/ with and without
// -Exact: listing rows, records and the WAV format chunk MP3TOWAV writes. Expected values are
// those of ffprobe -count_packets and of bench/exact/frame_count.py (whole frames, the VBR
// header's frame not counted), written down here as literals.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "listing/listing_fixture.h"
#include "mp3towav/wav_writer.h"
#include "mpeg/mpeg_test_files.h"

namespace test_support {
namespace {

using VbrTimesTest = ListingTest;

struct TimesRow {
  const char* why;
  const char* name;  // in tests/data/times/, without ".mp3"
  // The listing row's columns behind the name: type, KBytes, kbit/s, channels, kHz, time.
  const char* plainColumns;
  const char* exactColumns;
  // The record's bitrate_kbps, vbr, channels, sample_rate_hz, duration_s and frames.
  const char* plainRecord;
  const char* exactRecord;
  // The WAV format chunk's channels, samples a second and average bytes a second (125 times
  // the bit rate); channels 0: nothing converted.
  std::uint16_t channels;
  std::uint32_t frequency;
  std::uint32_t plainBytesPerSecond;
  std::uint32_t exactBytesPerSecond;
};

// clang-format off
const TimesRow kRows[] = {
  // Xing headers: ffprobe's frames (40 of 1152 samples at 44.1 kHz, 41 of 576 at 22.05, 23
  // at 12 and 16 at 8 kHz) and its average over the header's byte count, the same without
  // -Exact; vbr true.
  {"lame VBR MPEG-1", "lame-vbr-mpeg1",
   "MP3     22 169 2 44 0:00:01.0", "MP3     22 169 2 44 0:00:01.0",
   "169,true,2,44100,1.045,40", "169,true,2,44100,1.045,40", 2, 44100, 21125, 21125},
  {"lame VBR MPEG-2 mono", "lame-vbr-mpeg2",
   "MP3      8  59 1 22 0:00:01.0", "MP3      8  59 1 22 0:00:01.0",
   "59,true,1,22050,1.071,41", "59,true,1,22050,1.071,41", 1, 22050, 7375, 7375},
  {"lame VBR MPEG 2.5 at 12 kHz", "lame-vbr-mpeg25-12000",
   "MP3      6  44 1 12 0:00:01.1", "MP3      6  44 1 12 0:00:01.1",
   "44,true,1,12000,1.104,23", "44,true,1,12000,1.104,23", 1, 12000, 5500, 5500},
  {"lame ABR MPEG-2", "lame-abr-mpeg2",
   "MP3      6  48 1 22 0:00:01.0", "MP3      6  48 1 22 0:00:01.0",
   "48,true,1,22050,1.071,41", "48,true,1,22050,1.071,41", 1, 22050, 6000, 6000},
  {"lame VBR with a CRC, MPEG 2.5 at 8 kHz", "lame-vbr-crc-mpeg25-8000",
   "MP3      5  34 1  8 0:00:01.1", "MP3      5  34 1  8 0:00:01.1",
   "34,true,1,8000,1.152,16", "34,true,1,8000,1.152,16", 1, 8000, 4250, 4250},
  {"ffmpeg VBR (its ID3v2 tag in front)", "ffmpeg-vbr",
   "MP3     19 150 2 44 0:00:01.0", "MP3     19 150 2 44 0:00:01.0",
   "150,true,2,44100,1.045,40", "150,true,2,44100,1.045,40", 2, 44100, 18750, 18750},
  // No header: without -Exact the first frame's rate over the data, as before (lame's and
  // ffmpeg's first frame is at 320 kbit/s); -Exact walks the frames: 40 of them, 165.4 and
  // 148.6 kbit/s by frame_count.py; vbr true.
  {"lame -t VBR", "lame-vbr-no-header",
   "MP3     21 320 2 44 0:00:00.5", "MP3     21 165 2 44 0:00:01.0",
   "320,,2,44100,0.540,21", "165,true,2,44100,1.045,40", 2, 44100, 40000, 20625},
  {"ffmpeg -write_xing 0 VBR", "ffmpeg-vbr-no-xing",
   "MP3     19 320 2 44 0:00:00.4", "MP3     19 149 2 44 0:00:01.0",
   "320,,2,44100,0.485,19", "149,true,2,44100,1.045,40", 2, 44100, 40000, 18625},
  // MPEG 2.5 CBR without an Info frame: the real 12,000 and 8,000 Hz both ways.
  {"MPEG 2.5 CBR at 12 kHz", "mpeg25-cbr24-12000",
   "MP3      3  24 1 12 0:00:01.1", "MP3      3  24 1 12 0:00:01.1",
   "24,,1,12000,1.104,23", "24,false,1,12000,1.104,23", 1, 12000, 3000, 3000},
  {"MPEG 2.5 CBR at 8 kHz", "mpeg25-cbr16-8000",
   "MP3      2  16 1  8 0:00:01.1", "MP3      2  16 1  8 0:00:01.1",
   "16,,1,8000,1.152,16", "16,false,1,8000,1.152,16", 1, 8000, 2000, 2000},
  // Free format: no rate in any header; lame's Info frame gives the time both ways, the walk
  // of -Exact the same 40 frames (frame_count.py; ffprobe and mutagen read nothing of it) and
  // 400 kbit/s over the audio frames.
  {"free format at 400 kbit/s", "free-format-400",
   "MP3     52 400 2 44 0:00:01.0", "MP3     52 400 2 44 0:00:01.0",
   "400,false,2,44100,1.045,40", "400,false,2,44100,1.045,40", 2, 44100, 50000, 50000},
  // 70,000 bytes of junk: no header at the start (not valid, nothing converted) without
  // -Exact; with it the stream behind them, 41 frames at 64 kbit/s.
  {"junk of 70,000 bytes in front", "junk-70000-in-front",
   "MP3     77                   ", "MP3     77  64 1 22 0:00:01.0",
   ",,,,,", "64,false,1,22050,1.071,41", 1, 22050, 0, 8000},
  // Cut after 45 %: 35 whole frames present (ffprobe counts the cut 36th), 150.6 kbit/s; the
  // Xing header's count of the whole file is not taken, without -Exact either.
  {"VBR with Xing cut short", "truncated-vbr-xing",
   "MP3     17 151 2 44 0:00:00.9", "MP3     17 151 2 44 0:00:00.9",
   "151,true,2,44100,0.914,35", "151,true,2,44100,0.914,35", 2, 44100, 18875, 18875},
  {"VBR without a header cut short", "truncated-vbr-no-header",
   "MP3     17 320 2 44 0:00:00.4", "MP3     17 151 2 44 0:00:00.9",
   "320,,2,44100,0.441,17", "151,true,2,44100,0.914,35", 2, 44100, 40000, 18875},
};
// clang-format on

// The record fields bitrate_kbps to frames of the record whose name is name.mp3.
std::string RecordFields(const std::string& csv, const std::string& name) {
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> split;
    std::size_t start = 0;
    while (start < csv.size()) {
      std::size_t end = csv.find('\n', start);
      end = end == std::string::npos ? csv.size() : end;
      std::string line = csv.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      split.push_back(line);
      start = end + 1;
    }
    return split;
  }();
  auto fieldsOf = [](const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = line.find(',', start);
      fields.push_back(line.substr(start, comma == std::string::npos ? comma : comma - start));
      if (comma == std::string::npos) {
        return fields;
      }
      start = comma + 1;
    }
  };
  const std::vector<std::string> header = fieldsOf(lines.at(0));
  std::size_t first = 0;
  while (first < header.size() && header[first] != "bitrate_kbps") {
    ++first;
  }
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = fieldsOf(line);
    if (fields.size() > first + 5 && fields[2] == name + ".mp3") {
      std::string picked;
      for (std::size_t i = first; i <= first + 5; ++i) {
        picked += (i == first ? "" : ",") + fields[i];
      }
      return picked;
    }
  }
  return "(no record)";
}

void CopyTimesFiles(const fs::path& directory) {
  for (const TimesRow& row : kRows) {
    fs::copy_file(DataFile(std::string("times/") + row.name + ".mp3"),
                  directory / (std::string(row.name) + ".mp3"));
  }
}

TEST_F(VbrTimesTest, RowsWithAndWithoutExact) {
  CopyTimesFiles(tree.RootPath());
  const std::vector<std::string> plain = RowLines(ListRoot({"-Stat=0", "-USA"}));
  const std::vector<std::string> exact = RowLines(ListRoot({"-Stat=0", "-USA", "-Exact"}));
  for (const TimesRow& row : kRows) {
    SCOPED_TRACE(row.why);
    const std::string name =
        std::string(row.name) + std::string(51 - std::string(row.name).size(), ' ');
    EXPECT_NE(std::find(plain.begin(), plain.end(), name + row.plainColumns), plain.end())
        << name + row.plainColumns;
    EXPECT_NE(std::find(exact.begin(), exact.end(), name + row.exactColumns), exact.end())
        << name + row.exactColumns;
  }
}

TEST_F(VbrTimesTest, RecordsWithAndWithoutExact) {
  CopyTimesFiles(tree.RootPath());
  const std::string plain = ListRoot({"-Csv"});
  const std::string exact = ListRoot({"-Csv", "-Exact"});
  for (const TimesRow& row : kRows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(RecordFields(plain, row.name), row.plainRecord);
    EXPECT_EQ(RecordFields(exact, row.name), row.exactRecord);
  }
}

TEST_F(VbrTimesTest, WavFormatChunkWithAndWithoutExact) {
  for (const TimesRow& row : kRows) {
    SCOPED_TRACE(row.why);
    for (const std::int16_t exactAnalysis : {std::int16_t{0}, std::int16_t{1}}) {
      const std::uint32_t bytesPerSecond =
          exactAnalysis == 1 ? row.exactBytesPerSecond : row.plainBytesPerSecond;
      TempTree dir;
      fs::copy_file(DataFile(std::string("times/") + row.name + ".mp3"), dir / "in.mp3");
      platform::ResetConsoleForTest();
      const int exitCode = ExitCodeOf(
          [&] { ConvertMp3ToWav((dir / "in.mp3").string(), dir.Slash(), exactAnalysis); });
      const bool converted = fs::exists(dir / "in.wav");
      // Only the junk in front leaves no header at the start without -Exact.
      const bool refused = exactAnalysis == 0 && std::string(row.name) == "junk-70000-in-front";
      EXPECT_EQ(converted, !refused);
      EXPECT_EQ(exitCode, refused ? 2 : -1);
      if (!converted) {
        continue;
      }
      const std::string wav = ReadFile(dir / "in.wav");
      EXPECT_EQ(Le32At(wav, 20), 0x55u | (std::uint32_t{row.channels} << 16));  // tag, channels
      EXPECT_EQ(Le32At(wav, 24), row.frequency);
      EXPECT_EQ(Le32At(wav, 28), bytesPerSecond);
    }
  }
}

}  // namespace
}  // namespace test_support
