// -Csv and -Json run by the real program into standard output over a fixture tree (tagged and
// untagged files, every category, odd names and one that is not UTF-8), compared with the
// golden files in tests/data/records/ and read back with Python's csv and json modules.
// SORBATIX_UPDATE_GOLDEN=1 writes the golden files instead of comparing with them.

#include <cstdlib>

#include "listing/listing_fixture.h"
#include "support/shell_run.h"

namespace test_support {
namespace {

const std::string kPython = "/usr/bin/python3";

fs::path GoldenFile(const std::string& name) {
  return fs::path(SORBATIX_SOURCE_DIR) / "tests" / "data" / "records" / name;
}

std::string Sorbatix() { return ShellQuote(SORBATIX_EXECUTABLE); }

class RecordProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path root = dir / "tree";
    const auto copy = [&](const fs::path& from, const fs::path& to) {
      fs::create_directories(to.parent_path());
      fs::copy_file(from, to);
    };
    copy(DataFile("stereo-128k-44100.mp3"), root / "Rock" / "Sine in A.mp3");
    copy(DataFile("id3v1-tag-128k.mp3"), root / "Rock" / "Tagged v1.mp3");
    copy(DataFile("id3v2-in-front-128k.mp3"), root / "Rock" / "Tag In Front.mp3");
    copy(fs::path(SORBATIX_SOURCE_DIR) / "samples" / "Rock" / "cover.jpg",
         root / "Rock" / "cover.jpg");
    WriteFile(root / "Rock" / "Rock.m3u", "#EXTM3U\r\nSine in A.mp3\r\n");
    WriteFile(root / "Rock" / "take.wav",
              std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(28, '\0'));
    WriteFile(root / "Rock" / "sketch.aif", "FORM");
    WriteFile(root / "Rock" / "notes.txt", "liner notes\n");
    WriteFile(root / "Rock" / ".hidden.mp3", "never listed");
    copy(DataFile("mpeg2-mono-64k-22050.mp3"), root / "Jazz" / "Half Rate.mp3");
    // Converted with its ID3v2 tag: the tag goes into an "id3 " chunk behind the data.
    copy(DataFile("id3v2-in-front-128k.mp3"), root / "Jazz" / "Tagged.mp3");
    const std::string convert = "cd " + ShellQuote((root / "Jazz").string()) + " && " + Sorbatix() +
                                " MP3TOWAV 'Half Rate.mp3' >/dev/null && " + Sorbatix() +
                                " MP3TOWAV Tagged.mp3 >/dev/null && rm Tagged.mp3";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    // The Layer III layout with no frame at byte 72: a WAC file.
    std::string broken = ReadFile(root / "Jazz" / "Half Rate.wav");
    broken.replace(72, 4, std::string(4, '\0'));
    WriteFile(root / "Jazz" / "Broken.wav", broken);
    copy(DataFile("mono-64k-32000.mp3"), root / "Odd" / "comma, \"quoted\".mp3");
    copy(DataFile("mpeg25-mono-32k-11025.mp3"), root / "Odd" / "bad\xFF name.mp3");
    copy(DataFile("layer2-192k-48000.mp3"),
         root / "Odd" / "Bj\xC3\xB6rk \xE2\x80\x93 J\xC3\xB3ga.mp3");
    WriteFile(root / "Odd" / "tab\there.txt", "tab");
    WriteFile(root / "Odd" / "line\nend.m3u", "#EXTM3U\n");
    copy(fs::path(SORBATIX_SOURCE_DIR) / "tests" / "data" / "exact" / "cbr64-mono-ape-id3v1.mp3",
         root / "Odd" / "ape and v1.mp3");
    copy(fs::path(SORBATIX_SOURCE_DIR) / "tests" / "data" / "exact" / "vbr-v4.mp3",
         root / "Rock" / "Variable.mp3");
  }

  // LIST tree - switches, run in the fixture's directory; the records it wrote to standard
  // output, with nothing on standard error.
  std::string Records(const std::string& switches) {
    const std::string command = "cd " + ShellQuote(dir.Root()) + " && LC_ALL=C " + Sorbatix() +
                                " LIST tree - -r " + switches + " 2>err.txt";
    const ShellResult result = RunShell(command);
    EXPECT_EQ(result.status, 0) << command;
    EXPECT_EQ(ReadFile(dir / "err.txt"), "") << command;
    return result.output;
  }

  // The records compared with a golden file, then read by tests/listing/check_records.py.
  void CheckAgainstGolden(const std::string& switches, const std::string& format,
                          const std::string& golden) {
    SCOPED_TRACE(switches);
    const std::string records = Records(switches);
    const char* update = std::getenv("SORBATIX_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
      WriteFile(GoldenFile(golden), records);
    } else {
      EXPECT_EQ(records, ReadFile(GoldenFile(golden)));
    }
    WriteFile(dir / golden, records);
    const std::string check = "cd " + ShellQuote(dir.Root()) + " && " + kPython + " " +
                              ShellQuote(SORBATIX_SOURCE_DIR "/tests/listing/check_records.py") +
                              " " + format + " " + golden + " 2>&1";
    const ShellResult result = RunShell(check);
    EXPECT_EQ(result.status, 0) << result.output;
  }

  TempTree dir;
};

TEST_F(RecordProgramTest, CsvOfTheTreeAsGolden) { CheckAgainstGolden("-Csv", "csv", "tree.csv"); }

TEST_F(RecordProgramTest, JsonLinesOfTheTreeAsGolden) {
  CheckAgainstGolden("-Json", "json", "tree.jsonl");
}

TEST_F(RecordProgramTest, ShowFilterListsTheSameRecordsAsTheListingWould) {
  CheckAgainstGolden("-Json -Show=mp3+playlist", "json", "tree-show.jsonl");
}

TEST_F(RecordProgramTest, ExactAnalysisGivesTheTaggedFileItsStreamAndTheVbrColumn) {
  CheckAgainstGolden("-Csv -Exact", "csv", "tree-exact.csv");
}

TEST_F(RecordProgramTest, LaterRecordSwitchWinsAndTheListingSwitchesChangeNothing) {
  EXPECT_EQ(Records("-Json -Csv -Stat=3 -f -Empty -UTF8"), Records("-Csv"));
  EXPECT_EQ(Records("-Csv -Json"), Records("-Json"));
}

// Files tagged by the id3v2 tool, ffmpeg and mutagen (ID3v2.2, 2.3 with UTF-16 and with
// unsynchronisation, 2.4 with UTF-8, ID3v1, APEv2): the records' artist, title and album are
// what mutagen and ffprobe read (tests/listing/check_tag_fields.py).
TEST(RecordTagFields, AgreeWithMutagenAndFfprobe) {
  const std::string tools = "command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null && " +
                            kPython + " -c 'import mutagen' 2>/dev/null && " +
                            "command -v id3v2 >/dev/null";
  if (std::system(tools.c_str()) != 0) {
    GTEST_SKIP() << "ffmpeg, id3v2 or python3-mutagen is not installed";
  }
  TempTree work;
  const ShellResult result = RunShell(
      kPython + " " + ShellQuote(SORBATIX_SOURCE_DIR "/tests/listing/check_tag_fields.py") + " " +
      Sorbatix() + " " + ShellQuote(work.Root()) + " 2>&1");
  EXPECT_EQ(result.status, 0) << result.output;
}

// One tagged file of each of today's formats the records read with TagLib (FLAC, Ogg Vorbis,
// Opus, M4A with AAC, AIFF, WAV PCM; tests/data/audio/, made by
// tests/listing/make_audio_fixtures.sh), an untagged FLAC file, a FLAC file named .ogg and one
// that is no audio: each record's tag fields are what mutagen reads, its codec, sample rate,
// channels and bits per sample what ffprobe reads, its time mutagen's
// (tests/listing/check_audio_fields.py); read on the walk (one reader) and ahead by readers.
TEST(RecordAudioFields, AgreeWithMutagenAndFfprobe) {
  const std::string tools =
      "command -v ffprobe >/dev/null && " + kPython + " -c 'import mutagen' 2>/dev/null";
  if (std::system(tools.c_str()) != 0) {
    GTEST_SKIP() << "ffprobe or python3-mutagen is not installed";
  }
  for (const char* readers : {"1", "4"}) {
    SCOPED_TRACE(std::string("readers: ") + readers);
    const ShellResult result =
        RunShell(std::string("SORBATIX_READERS=") + readers + " " + kPython + " " +
                 ShellQuote(SORBATIX_SOURCE_DIR "/tests/listing/check_audio_fields.py") + " " +
                 Sorbatix() + " " + ShellQuote(SORBATIX_SOURCE_DIR "/tests/data/audio") + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
  }
}

}  // namespace
}  // namespace test_support
