// "-" as the listing file, through the real executable in pipes, files and a real terminal:
// the listing alone on standard output, the screens on standard error only when that is a
// terminal, a failed write to standard output reported with exit status 1, a closed pipe a
// quiet end.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/shell_run.h"
#include "support/temp_tree.h"
#include "support/test_files.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunShell;
using test_support::ShellQuote;

const std::string kFullMessage =
    "Sorbatix: fatal error: write 'standard output': No space left on device\n";

using test_support::ReadFile;

void Copy(const std::string& data, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(test_support::DataFile(data), to);
}

class StdoutListing : public ::testing::Test {
 protected:
  void SetUp() override {
    Copy("stereo-128k-44100.mp3", root / "music" / "Rock" / "Sine in A.mp3");
    Copy("id3v1-tag-128k.mp3", root / "music" / "Rock" / "Tagged.mp3");
    Copy("mono-64k-32000.mp3", root / "music" / "Jazz" / "Mono Blue.mp3");
  }
  // A bash command line run in root with the program as $S and the C locale; its standard
  // output (the command line sends standard error where it wants).
  test_support::ShellResult Bash(const std::string& commandLine) const {
    const std::string script = "cd " + ShellQuote(root.string()) +
                               " && S=" + ShellQuote(SORBATIX_EXECUTABLE) +
                               " && export LC_ALL=C && " + commandLine;
    return RunShell("bash -c " + ShellQuote(script) + " </dev/null");
  }

  // A tree whose CSV (1.2 MB: long names, each written three times) is far larger than a
  // pipe holds.
  void MakeLargeTree() const {
    for (int album = 0; album < 20; ++album) {
      const fs::path directory = root / "large" / ("Album " + std::to_string(album));
      fs::create_directories(directory);
      for (int track = 0; track < 100; ++track) {
        std::ofstream(directory /
                      ("Track " + std::to_string(track) + std::string(200, 'x') + ".txt"));
      }
    }
  }

  test_support::TempTree tree;
  const fs::path root = tree.RootPath();
};

TEST_F(StdoutListing, CsvGoesThroughAPipeIntoPythonsCsvReader) {
  const test_support::ShellResult result = Bash(
      "$S LIST music - -r -Csv 2>err.txt | /usr/bin/python3 -c 'import csv,sys; rows = "
      "list(csv.reader(sys.stdin)); print(len(rows) - 1, rows[0][0], rows[-1][17], rows[-1][18])'");
  EXPECT_EQ(result.output, "3 path Sorbatix Samples Tone A\n");
  EXPECT_EQ(ReadFile(root / "err.txt"), "");
}

TEST_F(StdoutListing, EveryListingGoesToStandardOutputAloneAsItWouldToAFile) {
  struct Row {
    const char* switches;
    const char* why;
  };
  const Row rows[] = {
      {"-r -Stat=3", "the classic listing, CP437 with CR LF"},
      {"-r -UTF8", "the UTF-8 listing"},
      {"-r -Csv", "CSV"},
      {"-r -Json", "JSON Lines"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    fs::create_directory(root / "out");
    const std::string switches = row.switches;
    const test_support::ShellResult toFile =
        Bash("$S LIST music out/list.lst " + switches + " >screen.txt 2>&1; echo $?");
    EXPECT_EQ(toFile.output, "0\n");
    const test_support::ShellResult toStdout =
        Bash("$S LIST music - " + switches + " 2>err.txt; echo \"status $?\"");
    EXPECT_EQ(toStdout.output, ReadFile(root / "out" / "list.lst") + "status 0\n");
    // Standard error is no terminal: no screen and no transcript, there or anywhere.
    EXPECT_EQ(ReadFile(root / "err.txt"), "");
    EXPECT_FALSE(fs::exists(root / "Quirn.Lst"));
    EXPECT_FALSE(fs::exists(root / "-"));
    fs::remove_all(root / "out");
  }
}

// The records written into the walked tree, to a file or through standard output, are no file
// of the tree: neither the temporary file, nor the file under the listing's name (an older
// listing it replaces), nor the file standard output is. The classic listing keeps its rule:
// its temporary file and standard output's file are passed over, an older listing is listed.
TEST_F(StdoutListing, TheOutputInsideTheWalkedTreeIsNoFileOfIt) {
  // The names of the rows of the listing in file: the records' name fields, or the first 50
  // columns of the classic listing's rows (those with a type in columns 52 to 54).
  const std::string kNames =
      "/usr/bin/python3 -c 'import csv,json,sys; p=sys.argv[1]; t=open(p,encoding=\"latin-1\")."
      "read(); print(\" \".join(sorted([r[2] for r in list(csv.reader(t.splitlines()))[1:]] if "
      "p.endswith(\".csv\") else [json.loads(l)[\"name\"] for l in t.splitlines() if "
      "\"totals\" not in l] if p.endswith(\".jsonl\") else [l[:50].strip() for l in "
      "t.splitlines() if len(l) > 54 and l[51:54] in (\"MP3\",\"LST\",\"CSV\")])))' ";
  struct Row {
    const char* why;
    const char* commandLine;  // run in root; writes the listing into music/
    const char* listing;      // the listing it makes, below root
    const char* names;        // the names of its rows
  };
  const Row rows[] = {
      {"CSV into the tree", "$S LIST music music/out.csv -r -Csv >/dev/null", "music/out.csv",
       "Mono Blue.mp3 Sine in A.mp3 Tagged.mp3"},
      {"CSV over an older one in the tree",
       "echo old >music/out.csv; $S LIST music music/out.csv -r -Csv >/dev/null", "music/out.csv",
       "Mono Blue.mp3 Sine in A.mp3 Tagged.mp3"},
      {"JSON over an older one in the tree",
       "echo old >music/out.jsonl; $S LIST music music/out.jsonl -r -Json >/dev/null",
       "music/out.jsonl", "Mono Blue.mp3 Sine in A.mp3 Tagged.mp3"},
      {"CSV through standard output into the tree", "$S LIST music - -r -Csv >music/all.csv",
       "music/all.csv", "Mono Blue.mp3 Sine in A.mp3 Tagged.mp3"},
      {"JSON through standard output into the tree", "$S LIST music - -r -Json >>music/all.jsonl",
       "music/all.jsonl", "Mono Blue.mp3 Sine in A.mp3 Tagged.mp3"},
      {"the classic listing into the tree", "$S LIST music music/list.lst -r >/dev/null",
       "music/list.lst", "Mono Blue Sine in A Tagged"},
      {"the classic listing lists an older one",
       "echo old >music/list.lst; $S LIST music music/list.lst -r >/dev/null", "music/list.lst",
       "Mono Blue Sine in A Tagged list"},
      {"the classic listing through standard output", "$S LIST music - -r >music/list.lst",
       "music/list.lst", "Mono Blue Sine in A Tagged"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const test_support::ShellResult run =
        Bash(std::string(row.commandLine) + " 2>err.txt; echo \"status $?\"");
    EXPECT_EQ(run.output, "status 0\n");
    const test_support::ShellResult names = Bash(kNames + row.listing);
    EXPECT_EQ(names.output, std::string(row.names) + "\n");
    EXPECT_FALSE(fs::exists(root / "music" / "Quirn.Lst"));
    fs::remove(root / row.listing);
  }
}

TEST_F(StdoutListing, FailedWriteToStandardOutputIsReportedWithExitStatusOne) {
  struct Row {
    const char* command;
    const char* why;
  };
  const Row rows[] = {
      {"$S LIST music - -r -Csv", "records written to standard output"},
      {"$S LIST music - -r", "the classic listing written to standard output"},
      {"$S LIST music list.lst -r", "the screen's transcript of a listing written to a file"},
      {"$S HELP", "the transcript of the help pages"},
      {"$S", "the general usage screen"},
      {"$S --version", "the version answer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const test_support::ShellResult result =
        Bash(std::string(row.command) + " >/dev/full 2>err.txt; echo $?");
    EXPECT_EQ(result.output, "1\n");
    EXPECT_EQ(ReadFile(root / "err.txt"), kFullMessage);
  }
  // The listing written to a file is finished all the same.
  EXPECT_NE(ReadFile(root / "list.lst").find("Total running time"), std::string::npos);
}

TEST_F(StdoutListing, ClosedPipeEndsQuietly) {
  MakeLargeTree();
  const test_support::ShellResult result =
      Bash("$S LIST large - -r -Csv 2>err.txt | head -1; echo \"status ${PIPESTATUS[0]}\"");
  EXPECT_EQ(result.output.substr(0, 5), "path,");
  // Death by SIGPIPE, as a pipe's writer ends.
  EXPECT_EQ(result.output.substr(result.output.find("status")), "status 141\n");
  EXPECT_EQ(ReadFile(root / "err.txt"), "");

  // With SIGPIPE ignored the write fails with EPIPE: still no message, exit status 1.
  const test_support::ShellResult ignored = Bash(
      "trap '' PIPE; $S LIST large - -r -Csv 2>err.txt | head -1 >/dev/null; "
      "echo \"status ${PIPESTATUS[0]}\"");
  EXPECT_EQ(ignored.output, "status 1\n");
  EXPECT_EQ(ReadFile(root / "err.txt"), "");

  // The transcript of the screens stops as quietly.
  const test_support::ShellResult transcript =
      Bash("$S LIST large large.lst -r 2>err.txt | head -1 >/dev/null; echo ${PIPESTATUS[0]}");
  EXPECT_TRUE(transcript.output == "141\n" || transcript.output == "0\n") << transcript.output;
  EXPECT_EQ(ReadFile(root / "err.txt"), "");
}

TEST_F(StdoutListing, OnATerminalTheListingIsUtf8AndIntoAPipeAsChosen) {
  if (Bash("command -v script >/dev/null && echo yes").output != "yes\n") {
    GTEST_SKIP() << "script (util-linux) is not installed";
  }
  Copy("stereo-128k-44100.mp3", root / "music" / "Pop" / "Bj\xC3\xB6rk.mp3");
  const std::string utf8Name = "Bj\xC3\xB6rk ";
  const std::string cp437Name = "Bj\x94rk ";
  const std::string utf8Rule = "\xE2\x94\x80\xE2\x94\x80";  // "──"
  const std::string cp437Rule = "\xC4\xC4";
  // script(1) runs the command on a terminal of its own and keeps every byte written to it.
  const test_support::ShellResult run =
      Bash("TERM=xterm script -q -e -c \"$S LIST music/Pop -\" typescript >/dev/null; echo $?");
  EXPECT_EQ(run.output, "0\n");
  const std::string terminal = ReadFile(root / "typescript");
  EXPECT_NE(terminal.find(utf8Name), std::string::npos) << terminal;
  EXPECT_NE(terminal.find(utf8Rule), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find(cp437Rule), std::string::npos) << terminal;
  struct Case {
    const char* why;
    const char* commandLine;
    const std::string& name;
    const std::string& rule;
  };
  const Case cases[] = {
      {"into a pipe: code page 437 as chosen", "$S LIST music/Pop - 2>/dev/null | cat", cp437Name,
       cp437Rule},
      {"into a file: code page 437",
       "$S LIST music/Pop - >listing.txt 2>/dev/null; cat listing.txt", cp437Name, cp437Rule},
      {"-UTF8 into a pipe: UTF-8", "$S LIST music/Pop - -UTF8 2>/dev/null | cat", utf8Name,
       utf8Rule},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    const std::string listing = Bash(row.commandLine).output;
    EXPECT_NE(listing.find(row.name), std::string::npos) << listing;
    EXPECT_NE(listing.find(row.rule), std::string::npos) << listing;
  }
}

class StdoutListingInTerminal : public StdoutListing {
 protected:
  void SetUp() override {
    if (!test_support::TmuxAvailable()) {
      GTEST_SKIP() << "tmux is not installed";
    }
    StdoutListing::SetUp();
  }
  std::string InRoot(const std::string& command) const {
    return "cd " + ShellQuote(root.string()) + " && LC_ALL=C " + ShellQuote(SORBATIX_EXECUTABLE) +
           " " + command + "; echo \"status $?\"; sleep 60";
  }
};

TEST_F(StdoutListingInTerminal, ScreensGoToStandardErrorWhenThatIsTheTerminal) {
  test_support::ScopedTmuxSession tmux(InRoot("LIST music - -r -Csv >out.csv"));
  ASSERT_TRUE(tmux.session.started);
  ASSERT_TRUE(test_support::WaitForText(tmux.session, "status 0"))
      << test_support::CapturePane(tmux.session);
  const std::string pane = test_support::CapturePane(tmux.session);
  EXPECT_NE(pane.find("Total Files: 3"), std::string::npos) << pane;
  const std::string csv = ReadFile(root / "out.csv");
  EXPECT_EQ(csv.substr(0, 5), "path,");
  EXPECT_EQ(csv.find('\x1B'), std::string::npos);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
}

TEST_F(StdoutListingInTerminal, ListingToTheTerminalItselfDrawsNoScreenOverIt) {
  test_support::ScopedTmuxSession tmux(InRoot("LIST music - -r -Csv"));
  ASSERT_TRUE(tmux.session.started);
  ASSERT_TRUE(test_support::WaitForText(tmux.session, "status 0"))
      << test_support::CapturePane(tmux.session);
  const std::string pane = test_support::CapturePane(tmux.session);
  EXPECT_EQ(pane.substr(0, 5), "path,") << pane;
  EXPECT_NE(pane.find("music/Rock/Tagged.mp3"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("Total Files"), std::string::npos) << pane;
}

}  // namespace
