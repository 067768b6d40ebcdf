// LIST on files as today's encoders and taggers leave them (tests/data/today/), with and
// without -Exact, and on their WAV Layer III conversions: ID3v2 tags in front are passed over
// by both analyses, and a converted file's "id3 " chunk is no audio.

#include <string>
#include <vector>

#include "listing/listing_fixture.h"
#include "mp3towav/wav_writer.h"

namespace test_support {
namespace {

using TodaysFilesListingTest = ListingTest;

// The MP3 files: the committed set and the ID3v2.3 and untagged files of tests/data.
void CopyTodaysFiles(const fs::path& directory) {
  for (const char* name :
       {"cover-art", "crc-vbr", "ffmpeg-info-16k-8000", "ffmpeg-info-32k-22050", "id3v24-footer",
        "tag-past-end", "truncated-info", "truncated-vbr", "two-tags"}) {
    fs::copy_file(DataFile(std::string("today/") + name + ".mp3"),
                  directory / (std::string(name) + ".mp3"));
  }
  fs::copy_file(DataFile("id3v2-in-front-128k.mp3"), directory / "id3v23.mp3");
  fs::copy_file(DataFile("stereo-128k-44100.mp3"), directory / "no-tag.mp3");
}

// Without -Exact: the header behind the tags at its own rate, the time from the data behind
// the tags (8,352 bytes at 8,000 a second for the 64 kbit/s files), or from the Xing/Info
// header of the first frame as with -Exact: ffprobe's rates and times (85.4 kbit/s; 16 and 32
// kbit/s, 1.152 and 1.071 s, the 16 kbit/s file MPEG 2.5 at 8 kHz), the cut files' frames
// present counted (28 frames, 1.008 s; 27 whole ones of 1152 samples at 32 kHz, 0.972 s, 61.9
// kbit/s, by bench/exact/frame_count.py). A tag running past the end stays invalid: other, no
// values.
// clang-format off
const std::vector<std::string> kDefaultRows = {
    "cover-art                                          MP3     38  64 1 32 0:00:01.0",
    "crc-vbr                                            MP3     11  85 2 44 0:00:01.0",
    "ffmpeg-info-16k-8000                               MP3      3  16 1  8 0:00:01.1",
    "ffmpeg-info-32k-22050                              MP3      4  32 1 22 0:00:01.0",
    "id3v23                                             MP3     16 128 2 44 0:00:01.0",
    "id3v24-footer                                      MP3      8  64 1 32 0:00:01.0",
    "no-tag                                             MP3     16 128 2 44 0:00:01.0",
    "tag-past-end                                       MP3      3                   ",
    "truncated-info                                     MP3      8  64 1 32 0:00:01.0",
    "truncated-vbr                                      MP3      8  62 1 32 0:00:00.9",
    "two-tags                                           MP3      9  64 1 32 0:00:01.0",
};
// With -Exact the same: every file here carries a VBR header or is CBR.
const std::vector<std::string>& kExactRows = kDefaultRows;
// clang-format on

TEST_F(TodaysFilesListingTest, Mp3RowsWithAndWithoutExact) {
  CopyTodaysFiles(tree.RootPath());
  EXPECT_EQ(RowLines(ListRoot({"-Stat=0", "-USA"})), kDefaultRows);
  EXPECT_EQ(RowLines(ListRoot({"-Stat=0", "-USA", "-Exact"})), kExactRows);
}

TEST_F(TodaysFilesListingTest, TaggedFilesCountAsMpegAudio) {
  // Ten valid files and the one whose tag runs past the end.
  CopyTodaysFiles(tree.RootPath());
  const std::vector<std::string> lines = SplitLines(ListRoot({"-Stat=3", "-USA", "-Show=mp3"}));
  EXPECT_EQ(RowLines(JoinLines(lines)).size(), 10u);
  bool seen = false;
  for (const std::string& line : lines) {
    if (line.starts_with("| MPEG audio files (MP3)")) {
      seen = true;
      EXPECT_EQ(line.substr(30, 23), " | Files      :     10 ");
    }
    if (line.starts_with("| Other unknow files")) {
      EXPECT_EQ(line.substr(30, 23), " | Files      :      0 ") << "hidden by -Show=mp3";
    }
  }
  EXPECT_TRUE(seen);
}

TEST_F(TodaysFilesListingTest, ConvertedFilesListAsTheirMp3s) {
  // Each conversion's data chunk holds the audio (and an ID3v1 tag), its "id3 " chunk the tags
  // in front: the WA3 rows show the MP3's values, not a time grown by the tags' bytes (the
  // cover picture's 30 KB would add 3.8 s). KBytes count the whole file: id3v23 grows from
  // 16,870 to 16,950 bytes.
  fs::create_directories(tree / "mp3");
  CopyTodaysFiles(tree / "mp3");
  for (const fs::directory_entry& entry : fs::directory_iterator(tree / "mp3")) {
    platform::ResetConsoleForTest();
    const int exitCode = ExitCodeOf([&] { ConvertMp3ToWav(entry.path().string(), tree.Slash()); });
    // The tag running past the end converts nothing: exit code 2.
    EXPECT_EQ(exitCode, entry.path().filename() == "tag-past-end.mp3" ? 2 : -1) << entry.path();
  }
  fs::remove_all(tree / "mp3");
  auto asWav = [](std::vector<std::string> rows) {
    std::vector<std::string> wav;
    for (std::string& row : rows) {
      if (row.starts_with("tag-past-end")) {
        continue;  // not converted
      }
      row.replace(51, 3, "WA3");
      if (row.starts_with("id3v23")) {
        row.replace(55, 6, "    17");
      }
      wav.push_back(row);
    }
    return wav;
  };
  EXPECT_EQ(RowLines(ListRoot({"-Stat=0", "-USA"})), asWav(kDefaultRows));
  EXPECT_EQ(RowLines(ListRoot({"-Stat=0", "-USA", "-Exact"})), asWav(kExactRows));
}

}  // namespace
}  // namespace test_support
