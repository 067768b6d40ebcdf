// The program in a real terminal (tmux): what each screen puts where, that the terminal is
// handed back as it was (also after Ctrl-C), and that no byte of a file name or a typed word
// reaches the terminal as a command.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using test_support::CapturePane;
using test_support::ScopedTmuxSession;
using test_support::ShellQuote;
using test_support::TmuxSession;
using test_support::WaitForText;

const std::string kProgram = SORBATIX_EXECUTABLE;
const std::string kSample = std::string(SORBATIX_SOURCE_DIR) + "/tests/data/stereo-128k-44100.mp3";
constexpr int kPaneRows = 40;  // room below the 25-row screen for the shell's lines

// A name that would set the window title, ring the bell and turn the text red if its bytes
// reached the terminal raw.
const std::string kEvilName =
    "evil\x1b]2;PWNED\x07\x1b[31mred\x9b"
    "1m.mp3";
// Its display form: every control byte (C0, and the C1 byte 9Bh, not valid UTF-8) is "_".
const std::string kEvilShown = "evil_]2;PWNED__[31mred_1m";

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
  }
  return lines;
}

// Row (1-based) of a plain capture, trailing blanks removed; "" past the end.
std::string Row(const std::string& pane, int row) {
  const std::vector<std::string> lines = Lines(pane);
  if (row > static_cast<int>(lines.size())) {
    return "";
  }
  std::string line = lines[row - 1];
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  return line;
}

// 1-based row of the first line holding text, 0 when none does.
int RowOf(const std::string& pane, const std::string& text) {
  const std::vector<std::string> lines = Lines(pane);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) {
      return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

// The shell line around a sorbatix run: the terminal settings before and after are compared,
// the exit status shown, and a marker printed in whatever colours the terminal is left in;
// the shell then stays, so the pane is read alive (a dead pane gets tmux's own last line).
std::string Wrapped(const std::string& sorbatixLine) {
  // The shell survives the Ctrl-C that ends the program (a handler, unlike an ignored
  // signal, is not inherited), so it can report.
  return "trap : INT; before=$(stty -g); " + sorbatixLine +
         "; code=$?; after=$(stty -g); "
         "if [ \"$before\" = \"$after\" ]; then echo TTY-RESTORED; else echo TTY-CHANGED; fi; "
         "echo EXIT=$code; echo AFTER-MARK; sleep 60";
}

// What every run must leave: the settings as before, the cursor shown, the colours reset
// (the marker line carries no colour), the shell's lines below the program's screen.
void ExpectTerminalHandedBack(const TmuxSession& session, int lastProgramRow,
                              const std::string& exitText) {
  ASSERT_TRUE(WaitForText(session, "AFTER-MARK", 30000)) << CapturePane(session);
  const std::string pane = CapturePane(session);
  EXPECT_GT(RowOf(pane, "TTY-RESTORED"), 0) << pane;
  EXPECT_GT(RowOf(pane, exitText), lastProgramRow) << pane;
  EXPECT_EQ(test_support::PaneFormat(session, "#{cursor_flag}"), "1");
  const std::string colours = CapturePane(session, true);
  for (const std::string& line : Lines(colours)) {
    if (line.find("AFTER-MARK") == std::string::npos) {
      continue;
    }
    // Cells behind the marker keep the colours the program painted them in; the marker
    // itself must come in the terminal's defaults.
    std::string rest = line.substr(0, line.find("AFTER-MARK"));
    for (const std::string reset : {"\x1b[0m", "\x1b[39m", "\x1b[49m", "\x1b[39;49m"}) {
      for (auto at = rest.find(reset); at != std::string::npos; at = rest.find(reset)) {
        rest.erase(at, reset.size());
      }
    }
    EXPECT_EQ(rest.find('\x1b'), std::string::npos) << "the marker is coloured: " << line;
  }
}

// The raw bytes the program sent to its terminal, recorded by script(1) in between.
std::string Recorded(const std::string& sorbatixLine, const std::string& logPath) {
  return "script -q -e -c " + ShellQuote(sorbatixLine) + " " + ShellQuote(logPath);
}

void ExpectNoRawNameBytes(const std::string& raw, const std::string& shownText) {
  ASSERT_NE(raw.find(shownText), std::string::npos) << "the recording lacks the screen's text";
  EXPECT_EQ(raw.find("\x1b]2;"), std::string::npos) << "an OSC title sequence reached the terminal";
  EXPECT_EQ(raw.find("PWNED\x07"), std::string::npos);
  EXPECT_EQ(raw.find("\x1b[31mred"), std::string::npos);
  EXPECT_EQ(raw.find('\x9b'), std::string::npos) << "a raw C1 byte reached the terminal";
}

class ReliabilityTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::TmuxAvailable()) {
      GTEST_SKIP() << "tmux is not installed";
    }
    fs::permissions(tree_.Root(), fs::perms::all);
  }
  std::string Program() const { return ShellQuote(kProgram); }
  test_support::TempTree tree_;
};

TEST_F(ReliabilityTerminal, UsageScreenIsDrawnAndTheTerminalHandedBack) {
  ScopedTmuxSession tmux("cd " + ShellQuote(tree_.Root()) + " && " + Wrapped(Program()), 80,
                         kPaneRows);
  ASSERT_TRUE(tmux.session.started);
  ExpectTerminalHandedBack(tmux.session, 10, "EXIT=0");
  const std::string pane = CapturePane(tmux.session);
  // Header bar (row 1) and the line of 80 "~" (row 2).
  EXPECT_EQ(Row(pane, 1).rfind("\u00b7", 0), 0u) << Row(pane, 1);
  EXPECT_NE(Row(pane, 1).find("Sorbatix 0.75 \u00df"
                              "eta"),
            std::string::npos)
      << Row(pane, 1);
  EXPECT_EQ(Row(pane, 2), std::string(80, '~'));
  EXPECT_GT(RowOf(pane, "Copy Uploaded to: "), 2) << pane;
  // Yellow on blue: bright yellow foreground (93) on blue background (44) in row 1.
  const std::string firstRow = Lines(CapturePane(tmux.session, true)).front();
  EXPECT_NE(firstRow.find("44"), std::string::npos) << firstRow;
  EXPECT_NE(firstRow.find("93"), std::string::npos) << firstRow;
}

TEST_F(ReliabilityTerminal, TypedControlBytesAreShownConverted) {
  const std::string raw = tree_.Path("raw.log");
  // An unknown switch is echoed in the LIST usage message.
  const std::string line = Program() + " LIST -\"$(printf 'x\\033]2;PWNED\\007\\033[31mred')\"";
  ScopedTmuxSession tmux("cd " + ShellQuote(tree_.Root()) + " && " + Wrapped(Recorded(line, raw)),
                         80, kPaneRows);
  ASSERT_TRUE(tmux.session.started);
  ExpectTerminalHandedBack(tmux.session, 20, "EXIT=2");
  const std::string pane = CapturePane(tmux.session);
  EXPECT_GT(RowOf(pane, "Unknown switch x_]2;PWNED__[31mred for command LIST."), 0) << pane;
  EXPECT_NE(test_support::PaneFormat(tmux.session, "#{pane_title}"), "PWNED");
  ExpectNoRawNameBytes(ReadWhole(raw), "x_]2;PWNED__[31mred");
}

TEST_F(ReliabilityTerminal, ListShowsItsPanelAndTotalsAndNoRawNameByte) {
  tree_.MakeDirectory("music");
  fs::copy_file(kSample, tree_.Path("music/a song.mp3"));
  fs::copy_file(kSample, tree_.Path("music/" + kEvilName));
  const std::string raw = tree_.Path("raw.log");
  const std::string line = Program() + " LIST music/ out.lst";
  ScopedTmuxSession tmux("cd " + ShellQuote(tree_.Root()) + " && " + Wrapped(Recorded(line, raw)),
                         80, kPaneRows);
  ASSERT_TRUE(tmux.session.started);
  ExpectTerminalHandedBack(tmux.session, 17, "EXIT=0");
  const std::string pane = CapturePane(tmux.session);
  // The last file scanned (byte order: "a song" < "evil...") on row 4, its panel from
  // row 5, the totals on row 17.
  EXPECT_NE(Row(pane, 4).find(kEvilShown), std::string::npos) << pane;
  EXPECT_EQ(Row(pane, 5).rfind("\u250c", 0), 0u) << Row(pane, 5);
  EXPECT_GT(RowOf(pane, "Lenght       : 00:00:01.045"), 5) << pane;
  EXPECT_EQ(Row(pane, 17).rfind(" Total Files: 2", 0), 0u) << Row(pane, 17);
  EXPECT_NE(Row(pane, 17).find("Total Time: 00:00:02.090"), std::string::npos) << Row(pane, 17);
  EXPECT_NE(test_support::PaneFormat(tmux.session, "#{pane_title}"), "PWNED");
  ExpectNoRawNameBytes(ReadWhole(raw), kEvilShown);
  // The listing holds the display form as well.
  EXPECT_NE(ReadWhole(tree_.Path("out.lst")).find(kEvilShown.substr(0, 25)), std::string::npos);
}

TEST_F(ReliabilityTerminal, Mp3ToWavDrawsTheProgressBarAndCtrlCHandsTheTerminalBack) {
  // A long conversion (a sparse 3 GB input) to see the bar move and to interrupt.
  fs::copy_file(kSample, tree_.Path("long.mp3"));
  fs::resize_file(tree_.Path("long.mp3"), 3'000'000'000ull);
  tree_.MakeDirectory("out");
  std::ofstream(tree_.Path("out/long.wav")) << "earlier";
  ScopedTmuxSession tmux("cd " + ShellQuote(tree_.Root()) + " && " +
                             Wrapped(Program() + " MP3TOWAV long.mp3 -Target=out"),
                         80, kPaneRows);
  ASSERT_TRUE(tmux.session.started);
  ASSERT_TRUE(WaitForText(tmux.session, "Bytes remaining :")) << CapturePane(tmux.session);
  // Row 19: the remaining bytes and a bar that has begun to fill. The screen reaches the
  // terminal in pieces, so the wait is for the bar's cells (light cyan on cyan) as well.
  std::string colours;
  EXPECT_TRUE(test_support::WaitUntil([&] {
    colours = CapturePane(tmux.session, true);
    const std::vector<std::string> lines = Lines(colours);
    return lines.size() >= 19 && lines[18].find("\x1b[46m") != std::string::npos;
  })) << colours;
  const std::string pane = CapturePane(tmux.session);
  EXPECT_EQ(Row(pane, 19).rfind("Bytes remaining :", 0), 0u) << Row(pane, 19);
  // The name lines show names without their extension.
  EXPECT_EQ(Row(pane, 4), " Input File : long") << pane;
  EXPECT_EQ(Row(pane, 5), " Output Path: out/") << pane;
  test_support::SendKeys(tmux.session, "C-c");
  // Killed by SIGINT: the shell sees 130, the terminal is as before, the earlier file stays.
  ExpectTerminalHandedBack(tmux.session, 19, "EXIT=130");
  EXPECT_EQ(ReadWhole(tree_.Path("out/long.wav")), "earlier");
  EXPECT_TRUE(fs::exists(tree_.Path("out/Quirn.wav")));  // the part copied so far
}

TEST_F(ReliabilityTerminal, Mp3ToWavEndsWithAFullBar) {
  fs::copy_file(kSample, tree_.Path("song.mp3"));
  tree_.MakeDirectory("out");
  ScopedTmuxSession tmux("cd " + ShellQuote(tree_.Root()) + " && " +
                             Wrapped(Program() + " MP3TOWAV song.mp3 -Target=out"),
                         80, kPaneRows);
  ASSERT_TRUE(tmux.session.started);
  ExpectTerminalHandedBack(tmux.session, 19, "EXIT=0");
  const std::string pane = CapturePane(tmux.session);
  const std::string bar = Row(pane, 19);
  EXPECT_EQ(bar.rfind("Bytes remaining :            0", 0), 0u) << bar;
  // The bar ends the row: nothing but full blocks (U+2588) after the number.
  const std::string fullBlock = "\u2588";
  const std::size_t first = bar.find(fullBlock);
  ASSERT_NE(first, std::string::npos) << bar;
  for (std::size_t at = first; at < bar.size(); at += fullBlock.size()) {
    ASSERT_EQ(bar.compare(at, fullBlock.size(), fullBlock), 0) << bar;
  }
  EXPECT_TRUE(fs::exists(tree_.Path("out/song.wav")));
}

TEST_F(ReliabilityTerminal, HelpTakesKeysAndEscAndCtrlCHandsTheTerminalBack) {
  const std::string prompt = "Press almost any key to continue...";
  {
    ScopedTmuxSession tmux(Wrapped(Program() + " help"), 80, kPaneRows);
    ASSERT_TRUE(tmux.session.started);
    ASSERT_TRUE(WaitForText(tmux.session, prompt, 20000)) << CapturePane(tmux.session);
    test_support::SendKeys(tmux.session, "Escape");  // a key, and every later animation fast
    ASSERT_TRUE(WaitForText(tmux.session, "Software acknowledges:", 20000))
        << CapturePane(tmux.session);
    ASSERT_TRUE(WaitForText(tmux.session, "Portions of code from WinLib 1.0", 10000));
    test_support::SendKeys(tmux.session, "Enter");
    ExpectTerminalHandedBack(tmux.session, 12, "EXIT=0");
  }
  {
    // Ctrl-C at the first key wait: the program dies of SIGINT after handing the terminal back.
    ScopedTmuxSession tmux(Wrapped(Program() + " help"), 80, kPaneRows);
    ASSERT_TRUE(tmux.session.started);
    ASSERT_TRUE(WaitForText(tmux.session, prompt, 20000)) << CapturePane(tmux.session);
    test_support::SendKeys(tmux.session, "C-c");
    ExpectTerminalHandedBack(tmux.session, 20, "EXIT=130");
  }
}

}  // namespace
