// LIST -Check run by the real program over the frame check's fixtures (tests/data/check/): the
// listing's check block line by line, each file's check fields in the records, the totals'
// check counts and albums; the same with one reader and with many.
#include <sys/wait.h>

#include <cstdlib>

#include "listing/listing_fixture.h"
#include "support/shell_run.h"
#include "support/tmux_session.h"

namespace test_support {
namespace {

std::string Sorbatix() { return ShellQuote(SORBATIX_EXECUTABLE); }

class CheckProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path root = dir / "tree";
    fs::create_directories(root / "album");
    for (const char* name : {"cbr.mp3", "crc-bad.mp3", "cut.mp3", "flipped.mp3", "junk.mp3",
                             "retagged.mp3", "vbr.mp3"}) {
      fs::copy_file(DataFile(std::string("check/") + name), root / name);
    }
    for (const char* name : {"01.mp3", "02.mp3", "04.mp3"}) {
      fs::copy_file(DataFile(std::string("check/album/") + name), root / "album" / name);
    }
  }

  // LIST tree target -r switches in the fixture's directory, with readers readers; standard
  // output (the records for target "-"), nothing on standard error.
  std::string Run(const std::string& target, const std::string& switches, int readers = 0) {
    const std::string command =
        "cd " + ShellQuote(dir.Root()) + " && LC_ALL=C " +
        (readers > 0 ? "SORBATIX_READERS=" + std::to_string(readers) + " " : std::string()) +
        Sorbatix() + " LIST tree " + target + " -r " + switches + " 2>err.txt" +
        (target == "-" ? "" : " >/dev/null");
    const ShellResult result = RunShell(command);
    EXPECT_EQ(result.status, 0) << command;
    EXPECT_EQ(ReadFile(dir / "err.txt"), "") << command;
    return result.output;
  }

  TempTree dir;
};

// The lines of a CP437 listing from the first line that starts with start to the end.
std::vector<std::string> LinesFrom(const std::string& listing, const std::string& start) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  bool taking = false;
  while (at < listing.size()) {
    std::size_t end = listing.find("\r\n", at);
    if (end == std::string::npos) {
      end = listing.size();
    }
    const std::string line = listing.substr(at, end - at);
    taking = taking || line.starts_with(start);
    if (taking) {
      lines.push_back(line);
    }
    at = end + 2;
  }
  return lines;
}

const std::string kSeparator = "\xFA\xFA--" + std::string(72, '\xC4') + "--\xFA\xFA";

TEST_F(CheckProgramTest, TheListingEndsWithTheCheckBlock) {
  Run("list.txt", "-Check");
  const std::string listing = ReadFile(dir / "list.txt");
  // The block follows the final statistics' total line and its separator.
  const std::string checkTitle = "\xFA\xFA- C H E C K";
  const std::size_t block = listing.find(checkTitle);
  ASSERT_NE(block, std::string::npos);
  const std::size_t total = listing.rfind("Total running time: ", block);
  ASSERT_NE(total, std::string::npos);
  EXPECT_NE(listing.substr(total, block - total).find(" In 10 files using 121 KiloBytes\r\n"),
            std::string::npos);
  const std::vector<std::string> lines = LinesFrom(listing.substr(total), "Total running time: ");
  const std::vector<std::string> expected = {
      lines.empty() ? std::string() : lines.front(),
      kSeparator,
      "\xFA\xFA- C H E C K   F I N D I N G S \xFA\xFA------------\xFA\xFA C H E C K   F I N D "
      "I N G S -\xFA\xFA",
      kSeparator,
      "Checked: 10  OK: 7  Damaged: 2  Truncated: 1  CRC errors: 1  Duplicates: 1",
      "Decode errors: 1  Suspected transcodes: 0",
      kSeparator,
      "Damaged   crc-bad.mp3 (1 CRC error)",
      "Truncated cut.mp3 (318 bytes missing)",
      "Damaged   junk.mp3 (1 damaged spot)",
      kSeparator,
      "Duplicate retagged.mp3 = cbr.mp3",
      kSeparator,
      "Decoding  junk.mp3 (1 damaged frame)",
      kSeparator,
  };
  ASSERT_GE(lines.size(), expected.size() + 2);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lines[i], expected[i]) << "line " << i;
  }
  // retagged.mp3 names an album of its own (its track 3 of it alone); the untagged files beside
  // it make no "No cover" line of their own, the album's line says it.
  EXPECT_EQ(lines[expected.size()],
            "Album     Root: Other Artist - Other Album missing 1,2; no cover");
  // Tracks 1, 2 and 4 of 5: 3 missing (and 5, where the track total is read).
  EXPECT_TRUE(
      lines[expected.size() + 1].starts_with("Album     album: Check Band - Half Album missing 3"))
      << lines[expected.size() + 1];
  EXPECT_TRUE(lines.back().ends_with("no cover"));
  EXPECT_EQ(lines.size(), expected.size() + 2);
}

TEST_F(CheckProgramTest, WithoutTheSwitchTheListingHasNoCheckBlock) {
  Run("list.txt", "");
  const std::string listing = ReadFile(dir / "list.txt");
  EXPECT_EQ(listing.find("C H E C K"), std::string::npos);
  const std::size_t total = listing.rfind("Total running time: ");
  ASSERT_NE(total, std::string::npos);
  EXPECT_TRUE(listing.substr(total).ends_with(" In 10 files using 121 KiloBytes\r\n"));
}

TEST_F(CheckProgramTest, EachRecordHasItsCheckFields) {
  const std::string records = Run("-", "-Check -Json");
  struct Row {
    const char* name;
    const char* fields;  // from "check" to "duplicate_of"
  };
  const Row rows[] = {
      {"cbr.mp3",
       "\"check\":\"ok\",\"damaged_spots\":0,\"missing_bytes\":0,\"crc_errors\":0,"
       "\"music_crc\":\"ok\",\"audio_hash\":\"dd215b3568c853d40a82906758019632\","
       "\"duplicate_of\":null"},
      {"crc-bad.mp3",
       "\"check\":\"damaged\",\"damaged_spots\":0,\"missing_bytes\":0,"
       "\"crc_errors\":1,\"music_crc\":\"bad\","
       "\"audio_hash\":\"fed2699c17975a23ef39299d47fbe1e9\",\"duplicate_of\":null"},
      {"cut.mp3",
       "\"check\":\"truncated\",\"damaged_spots\":0,\"missing_bytes\":318,"
       "\"crc_errors\":0,\"music_crc\":\"bad\","
       "\"audio_hash\":\"5f466f7b43405e200b5295acc1b7b99a\",\"duplicate_of\":null"},
      {"flipped.mp3",
       "\"check\":\"ok\",\"damaged_spots\":0,\"missing_bytes\":0,\"crc_errors\":0,"
       "\"music_crc\":\"bad\",\"audio_hash\":\"539e527aabaf5f6cff8246487b56cdc5\","
       "\"duplicate_of\":null"},
      {"junk.mp3",
       "\"check\":\"damaged\",\"damaged_spots\":1,\"missing_bytes\":0,"
       "\"crc_errors\":0,\"music_crc\":\"bad\",\"audio_hash\":\""},
      {"retagged.mp3",
       "\"check\":\"ok\",\"damaged_spots\":0,\"missing_bytes\":0,"
       "\"crc_errors\":0,\"music_crc\":\"ok\","
       "\"audio_hash\":\"dd215b3568c853d40a82906758019632\","
       "\"duplicate_of\":\"tree/cbr.mp3\""},
      {"01.mp3",
       "\"check\":\"ok\",\"damaged_spots\":0,\"missing_bytes\":0,\"crc_errors\":0,"
       "\"music_crc\":null,\"audio_hash\":\"72ecc6c5aa5112add2f777f5fc0711e3\","
       "\"duplicate_of\":null"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t at = records.find(std::string("\"name\":\"") + row.name + "\"");
    ASSERT_NE(at, std::string::npos);
    const std::string record = records.substr(at, records.find('\n', at) - at);
    EXPECT_NE(record.find(row.fields), std::string::npos) << record;
  }
  const std::size_t totals = records.find("{\"totals\":");
  ASSERT_NE(totals, std::string::npos);
  EXPECT_NE(
      records.find("\"check\":{\"files\":10,\"ok\":7,\"damaged\":2,\"truncated\":1,"
                   "\"crc_errors\":1,\"music_crc_bad\":4,\"duplicates\":1,\"decode_errors\":1,"
                   "\"transcodes\":0},\"albums\":["
                   "{\"directory\":\"tree\",\"artist\":\"Other Artist\","
                   "\"album\":\"Other Album\",\"disc\":null,\"missing_tracks\":[1,2],"
                   "\"cover\":false},"
                   "{\"directory\":\"tree/album\",\"artist\":\"Check Band\","
                   "\"album\":\"Half Album\",\"disc\":null,\"missing_tracks\":[3,5],"
                   "\"cover\":false}]}}",
                   totals),
      std::string::npos)
      << records.substr(totals);
}

// A directory of untagged files and no cover is the directory alone: "No cover" and its path
// in the listing, artist and album null in the totals.
TEST_F(CheckProgramTest, UntaggedFilesWithoutACoverNameTheirDirectory) {
  fs::create_directories(dir / "tree" / "loose");
  fs::copy_file(DataFile("check/mpeg2-mono.mp3"), dir / "tree" / "loose" / "speech.mp3");
  Run("list.txt", "-Check");
  const std::vector<std::string> lines =
      LinesFrom(ReadFile(dir / "list.txt"), "Album     Root: Other Artist");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[1].starts_with("Album     album: Check Band - Half Album missing 3"));
  EXPECT_EQ(lines[2], "No cover  loose");
  const std::string records = Run("-", "-Check -Json");
  EXPECT_NE(records.find("{\"directory\":\"tree/loose\",\"artist\":null,\"album\":null,"
                         "\"disc\":null,\"missing_tracks\":[],\"cover\":false}]}}"),
            std::string::npos)
      << records.substr(records.find("{\"totals\":"));
}

TEST_F(CheckProgramTest, CsvHasTheFieldsAndNoneWithoutTheSwitch) {
  const std::string checked = Run("-", "-Check -Csv");
  EXPECT_NE(checked.find("tree/cut.mp3,tree,cut.mp3,"), std::string::npos);
  EXPECT_NE(checked.find(",truncated,0,318,0,bad,5f466f7b43405e200b5295acc1b7b99a,,"),
            std::string::npos);
  EXPECT_NE(checked.find(",ok,0,0,0,ok,dd215b3568c853d40a82906758019632,tree/cbr.mp3,"),
            std::string::npos);
  const std::string plain = Run("-", "-Csv");
  EXPECT_EQ(plain.find(",truncated,"), std::string::npos);
  EXPECT_EQ(plain.find("dd215b3568c853d40a82906758019632"), std::string::npos);
}

TEST_F(CheckProgramTest, OneReaderAndManyFindTheSame) {
  const std::string one = Run("-", "-Check -Json", 1);
  EXPECT_EQ(Run("-", "-Check -Json", 2), one);
  EXPECT_EQ(Run("-", "-Check -Json", 16), one);
}

// A file whose reads fail partway through its check (EIO injected by strace into every pread64
// of a thread from its 10th on: a 4 MiB file takes about 20): reported as the walk reports any
// unreadable file (the fatal report, exit 1, the earlier listing untouched, no temporary file),
// with one reader and with several; a damaged file beside it is a finding, never a stop.
TEST_F(CheckProgramTest, AFileThatFailsToReadPartwayIsReportedAsUnreadable) {
  if (RunShell("strace -f -qq -o /dev/null -e inject=pread64:error=EIO:when=1000 true").status !=
      0) {
    GTEST_SKIP() << "strace cannot trace here (not installed, or ptrace not allowed)";
  }
  const fs::path root = dir / "faulty";
  fs::create_directories(root);
  const std::string cbr = ReadFile(DataFile("check/cbr.mp3"));
  std::string big = cbr.substr(0, 417);  // the Info frame, then 4 MiB of audio frames
  while (big.size() < 4 * 1024 * 1024) {
    big += cbr.substr(417);
  }
  WriteFile(root / "big.mp3", big);
  fs::copy_file(DataFile("check/junk.mp3"), root / "junk.mp3");
  const std::string earlier = "the earlier listing\r\n";
  for (const int readers : {1, 4}) {
    SCOPED_TRACE("readers " + std::to_string(readers));
    const std::string environment =
        "cd " + ShellQuote(dir.Root()) +
        " && LC_ALL=C ASAN_OPTIONS=detect_leaks=0 SORBATIX_READERS=" + std::to_string(readers) +
        " ";
    const std::string list = Sorbatix() + " LIST faulty out.lst -r -Check >/dev/null 2>err.txt";
    ASSERT_EQ(RunShell(environment + list).status, 0) << ReadFile(dir / "err.txt");
    EXPECT_EQ(ReadFile(dir / "err.txt"), "");
    const std::string clean = ReadFile(dir / "out.lst");
    EXPECT_NE(clean.find("Damaged   junk.mp3 (1 damaged spot)"), std::string::npos);

    WriteFile(dir / "out.lst", earlier);
    const ShellResult failed = RunShell(
        environment + "strace -f -qq -o /dev/null -e inject=pread64:error=EIO:when=10+ " + list);
    EXPECT_TRUE(WIFEXITED(failed.status) && WEXITSTATUS(failed.status) == 1) << failed.status;
    EXPECT_EQ(ReadFile(dir / "err.txt"),
              "Sorbatix: fatal error: read 'faulty/big.mp3': Input/output error\n");
    EXPECT_EQ(ReadFile(dir / "out.lst"), earlier);
    EXPECT_FALSE(fs::exists(dir / "Quirn.Lst"));
  }
}

// The scan screen's row of the check (row 18 of the pane, counted from 1).
std::string CheckRow(const std::string& pane) {
  std::size_t at = 0;
  for (int row = 1; row < 18 && at != std::string::npos; ++row) {
    at = pane.find('\n', at);
    at = at == std::string::npos ? at : at + 1;
  }
  return at == std::string::npos ? std::string() : pane.substr(at, pane.find('\n', at) - at);
}

// The percents of "Checking: N %" in the order the program drew them on its terminal.
std::vector<int> DrawnPercents(const std::string& raw) {
  std::vector<int> percents;
  const std::string text = "Checking: ";
  for (std::size_t at = raw.find(text); at != std::string::npos; at = raw.find(text, at + 1)) {
    percents.push_back(std::atoi(raw.c_str() + at + text.size()));
  }
  return percents;
}

// A large file (16 MiB of frames) checked slowly (each pread64 held back 50 ms by strace, so
// that its 64 pieces take seconds): the scan screen shows "Checking: N %" on the check's row
// while it goes, whether the walk checks the file itself (one reader) or waits for a reader
// that checks it; each percent is drawn once, rising, and the row is blank again when the
// file is done; the listing holds what a run without the delay gives.
TEST_F(CheckProgramTest, ALargeFileShowsHowItsCheckProgresses) {
  if (!TmuxAvailable()) {
    GTEST_SKIP() << "tmux is not installed";
  }
  const std::string delay =
      "strace -f -qq -o /dev/null -e trace=pread64 "
      "-e inject=pread64:delay_exit=50000 ";
  if (RunShell(delay + "true").status != 0) {
    GTEST_SKIP() << "strace cannot trace here (not installed, or ptrace not allowed)";
  }
  const fs::path root = dir / "large";
  fs::create_directories(root);
  const std::string cbr = ReadFile(DataFile("check/cbr.mp3"));
  std::string big = cbr.substr(0, 417);  // the Info frame, then 16 MiB of audio frames
  while (big.size() < 16 * 1024 * 1024) {
    big += cbr.substr(417);
  }
  WriteFile(root / "big.mp3", big);
  struct Row {
    int readers;
    const char* why;
  };
  for (const Row row : {Row{1, "the walk checks the file on its own thread"},
                        Row{4, "the walk waits for the reader that checks the file"}}) {
    SCOPED_TRACE(row.why);
    const std::string environment =
        "cd " + ShellQuote(dir.Root()) +
        " && LC_ALL=C ASAN_OPTIONS=detect_leaks=0 SORBATIX_READERS=" + std::to_string(row.readers) +
        " ";
    const std::string list = Sorbatix() + " LIST large out.lst -r -Check";
    ASSERT_EQ(RunShell(environment + list + " >/dev/null 2>err.txt").status, 0);
    const std::string quick = ReadFile(dir / "out.lst");
    fs::remove(dir / "out.lst");

    ScopedTmuxSession tmux(
        environment + "script -q -e -c " + ShellQuote(delay + list) + " raw.log; echo EXIT=$?", 80,
        25);
    ASSERT_TRUE(tmux.session.started);
    std::string shown;
    ASSERT_TRUE(test_support::WaitUntil([&] {
      shown = CheckRow(CapturePane(tmux.session));
      return shown.find("Checking: ") != std::string::npos;
    })) << CapturePane(tmux.session);
    EXPECT_EQ(shown.find("Checking: "), 39u) << shown;
    const int percent = std::atoi(shown.c_str() + shown.find("Checking: ") + 10);
    EXPECT_LT(percent, 100) << shown;
    EXPECT_NE(shown.find(std::to_string(percent) + " %"), std::string::npos) << shown;

    ASSERT_TRUE(test_support::WaitForText(tmux.session, "EXIT=0")) << CapturePane(tmux.session);
    EXPECT_EQ(CheckRow(CapturePane(tmux.session)).find("Checking"), std::string::npos)
        << CapturePane(tmux.session);
    const std::vector<int> percents = DrawnPercents(ReadFile(dir / "raw.log"));
    ASSERT_FALSE(percents.empty());
    for (std::size_t i = 1; i < percents.size(); ++i) {
      EXPECT_LT(percents[i - 1], percents[i]) << "drawn at " << i;
    }
    EXPECT_LT(percents.back(), 100);
    // The listing as without the delay and the terminal, but for its running time.
    const std::string slow = ReadFile(dir / "out.lst");
    const auto withoutTime = [](const std::string& listing) {
      const std::size_t at = listing.find("Total running time: ");
      return at == std::string::npos
                 ? listing
                 : listing.substr(0, at) + listing.substr(listing.find('\r', at));
    };
    EXPECT_EQ(withoutTime(slow), withoutTime(quick));
    fs::remove(dir / "out.lst");
  }
}

}  // namespace
}  // namespace test_support
