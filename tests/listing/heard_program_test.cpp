// LIST -Check run by the real program over what -Check hears (tests/data/heard/, made by
// tests/audiocheck/make_fixtures.sh): each record's decode_errors, cutoff_hz and transcode,
// the check block's lines of the suspected transcodes and of the files with damaged frames.
#include "listing/listing_fixture.h"
#include "support/shell_run.h"

namespace test_support {
namespace {

// The rows of EachRecordHasWhatWasHeard name the same eight files, and SetUp copies them into
// tree/. The totals tested below (one decode error, one suspected transcode) are sums over all of
// them, so a file added here can change those sums.
const char* const kFiles[] = {"noise-320.mp3",        "noise-192.mp3",         "noise-128.mp3",
                              "noise-vbr-v2.mp3",     "silence-128.mp3",       "speech-mono-32.mp3",
                              "noise-128-to-320.mp3", "junk-in-middle-128.mp3"};

class HeardProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "tree");
    for (const char* name : kFiles) {
      fs::copy_file(DataFile(std::string("heard/") + name), dir / "tree" / name);
    }
  }

  // With "-" as the target the listing is the return value. With a file name, standard output is
  // thrown away, the result is empty and the caller reads the file from dir.
  std::string Run(const std::string& target, const std::string& switches,
                  const std::string& tree = "tree") {
    // The cd makes tree, target and err.txt relative to dir. The tree, the target and the switches
    // go in unquoted, which lets "-Check -Json" become two words, so a name with blanks cannot be
    // passed here.
    const std::string command = "cd " + ShellQuote(dir.Root()) + " && LC_ALL=C " +
                                ShellQuote(SORBATIX_EXECUTABLE) + " LIST " + tree + " " + target +
                                " -r " + switches + " 2>err.txt" +
                                (target == "-" ? "" : " >/dev/null");
    const ShellResult result = RunShell(command);
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions need a function that returns
    // void.
    EXPECT_EQ(result.status, 0) << command;
    EXPECT_EQ(ReadFile(dir / "err.txt"), "") << command;
    return result.output;
  }

  TempTree dir;
};

// The value of "key": in a JSON record, up to the next comma or brace.
std::string ValueOf(const std::string& record, const std::string& key) {
  // The closing quote and the colon are part of the search, so "transcode" is not found in the
  // totals' "transcodes".
  const std::size_t at = record.find("\"" + key + "\":");
  if (at == std::string::npos) {
    return "(none)";
  }
  // The 3 passes over two quotes and the colon: for cutoff_hz, 9 characters long, the value starts
  // 12 characters after at.
  const std::size_t start = at + key.size() + 3;
  return record.substr(start, record.find_first_of(",}", start) - start);
}

TEST_F(HeardProgramTest, EachRecordHasWhatWasHeard) {
  const std::string records = Run("-", "-Check -Json");
  struct Row {
    const char* name;
    const char* decodeErrors;
    int lowestCutoff;  // within lame 3.100's transition band (its own report), -1 for null
    int highestCutoff;
    const char* transcode;
  };
  // The range of 0 to 11025 for the speech file is wide on purpose of the check: a number must be
  // there although transcode is null. Silence has null for both.
  const Row rows[] = {
      {"noise-320.mp3", "0", 20000, 20700, "false"},
      {"noise-192.mp3", "0", 18600, 19300, "false"},
      {"noise-128.mp3", "0", 16500, 17100, "false"},
      {"noise-vbr-v2.mp3", "0", 18600, 19300, "false"},
      {"silence-128.mp3", "0", -1, -1, "null"},
      {"speech-mono-32.mp3", "0", 0, 11025, "null"},
      {"noise-128-to-320.mp3", "0", 16500, 17100, "true"},
      {"junk-in-middle-128.mp3", "1", 16500, 17100, "false"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t at = records.find(std::string("\"name\":\"") + row.name + "\"");
    ASSERT_NE(at, std::string::npos);
    // Cut at the end of the line, or ValueOf could take a missing field's value from the next
    // record.
    const std::string record = records.substr(at, records.find('\n', at) - at);
    // In the order of the fields: after duplicate_of, path_bytes still last.
    EXPECT_LT(record.find("\"duplicate_of\""), record.find("\"decode_errors\""));
    EXPECT_LT(record.find("\"transcode\""), record.find("\"path_bytes\""));
    EXPECT_EQ(ValueOf(record, "decode_errors"), row.decodeErrors);
    const std::string cutoff = ValueOf(record, "cutoff_hz");
    if (row.lowestCutoff < 0) {
      EXPECT_EQ(cutoff, "null");
    } else {
      // Fatal, because std::stoi throws on "null".
      ASSERT_NE(cutoff, "null");
      EXPECT_GE(std::stoi(cutoff), row.lowestCutoff);
      EXPECT_LE(std::stoi(cutoff), row.highestCutoff);
    }
    EXPECT_EQ(ValueOf(record, "transcode"), row.transcode);
  }
  // The 1 and 1 come from junk-in-middle-128.mp3 and noise-128-to-320.mp3; the brace pins
  // transcodes as the last total.
  EXPECT_NE(records.find("\"duplicates\":0,\"decode_errors\":1,\"transcodes\":1}"),
            std::string::npos);
}

TEST_F(HeardProgramTest, TheLameTagsLowpassJudgesWhatTheBitRateCannot) {
  fs::create_directories(dir / "tagged");
  struct Row {
    const char* name;
    const char* why;
    const char* transcode;
  };
  const Row rows[] = {
      {"noise-128-to-v0.mp3", "-V0 of a 128 kbit/s file: its tag's lowpass 22,100 Hz", "true"},
      {"noise-320-lowpass-15k.mp3", "320 kbit/s with its user's lowpass of 15 kHz", "false"},
      {"falling-vbr-v2.mp3", "-V2 cut where scale factor band 21 begins", "null"},
  };
  // All three files are copied before the one run that lists them; the rows are then looked up in
  // its output.
  for (const Row& row : rows) {
    fs::copy_file(DataFile(std::string("heard/") + row.name), dir / "tagged" / row.name);
  }
  const std::string records = Run("-", "-Check -Json", "tagged");
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + ": " + row.why);
    const std::size_t at = records.find(std::string("\"name\":\"") + row.name + "\"");
    ASSERT_NE(at, std::string::npos);
    const std::string record = records.substr(at, records.find('\n', at) - at);
    EXPECT_EQ(ValueOf(record, "transcode"), row.transcode);
  }
}

TEST_F(HeardProgramTest, TheCheckBlockNamesTheTranscodeAndTheDamagedFrames) {
  Run("list.txt", "-Check");
  const std::string listing = ReadFile(dir / "list.txt");
  // 2 + 2 + 72 + 2 + 2 bytes make a rule 80 columns wide in CP437, where a character is one byte.
  const std::string separator = "\xFA\xFA--" + std::string(72, '\xC4') + "--\xFA\xFA\r\n";
  EXPECT_NE(listing.find("Decode errors: 1  Suspected transcodes: 1\r\n" + separator),
            std::string::npos);
  EXPECT_NE(listing.find(separator + "Transcode noise-128-to-320.mp3 (cut off at 16,"),
            std::string::npos);
  // Together with the search above, this fixes the order: separator, transcode, damaged file,
  // separator. The last digits of the cutoff are left open.
  EXPECT_NE(listing.find(" Hz, 320 kbit/s)\r\nDecoding  junk-in-middle-128.mp3 (1 damaged "
                         "frame)\r\n" +
                         separator),
            std::string::npos)
      << listing.substr(listing.find("C H E C K"));
}

TEST_F(HeardProgramTest, CsvLeavesTheFieldsEmptyWithoutTheSwitch) {
  const std::string checked = Run("-", "-Check -Csv");
  const std::string header = checked.substr(0, checked.find('\n'));
  EXPECT_TRUE(header.ends_with(",duplicate_of,decode_errors,cutoff_hz,transcode,path_bytes"))
      << header;
  // Read from the end: path_bytes empty, transcode true, cutoff 16900, no decode errors,
  // duplicate_of empty.
  EXPECT_NE(checked.find(",,0,16900,true,\n"), std::string::npos) << checked;
  const std::string plain = Run("-", "-Csv");
  EXPECT_EQ(plain.find(",true,\n"), std::string::npos);
}

}  // namespace
}  // namespace test_support
