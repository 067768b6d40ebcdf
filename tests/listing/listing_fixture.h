#pragma once
// Shared pieces of the LIST tests: a LIST run as the dispatcher starts it and the fixed lines
// of a listing file; temporary trees and files come from tests/support.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listing/directory_table.h"
#include "listing/directory_walk.h"
#include "listing/file_classes.h"
#include "listing/list_command.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/host.h"
#include "platform/text_screen.h"
#include "startup/command_line.h"
#include "startup/globals.h"
#include "startup/number_format.h"
#include "support/exit_code.h"
#include "support/temp_tree.h"
#include "support/test_files.h"
#include "sysinfo/date_utils.h"

namespace test_support {

namespace fs = std::filesystem;

// The first frame header bytes of the fixtures: MPEG-1 Layer III 128 kbit/s 44100 Hz joint
// stereo (16000 bytes a second) and MPEG-2 Layer III 8 kbit/s 22050 Hz mono (1000 a second).
inline const std::string kFrame128 = "\xFF\xFB\x90\x64";
inline const std::string kFrame8Mono = "\xFF\xF3\x10\xC0";

// Takes "sorbatix <command> args..." as start-up does: each argument of the argument vector
// one word, with its mark and its bytes (natives).
inline void SplitCommandLine(const std::string& command, const std::vector<std::string>& args,
                             ArgumentList& marks, ArgumentList& words, std::int16_t& count,
                             ArgumentList& natives) {
  std::vector<std::string> argvText = {"sorbatix", command};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : argvText) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  TakeArguments(platform::CommandArguments(static_cast<int>(argvText.size()), argv.data()), marks,
                words, natives, count);
}

// Runs "sorbatix LIST args..." from the command tail on, as start-up and the dispatcher do:
// the exit code the run left with, or kReturned when the listing ended normally.
inline int RunListWords(const std::vector<std::string>& args) {
  ArgumentList marks;
  ArgumentList words;
  ArgumentList natives;
  std::int16_t count = 0;
  SplitCommandLine("LIST", args, marks, words, count, natives);
  return ExitCodeOf([&] { ParseListArguments(marks, words, count, natives); });
}

// Every row of the screen as text, one line each, for searching.
inline std::string ScreenText() {
  std::string text;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    text += platform::RowText(platform::Screen(), row) + "\n";
  }
  return text;
}

// An 80-column (or width) line of blanks with each text written from its 1-based column.
inline std::string Columns(std::initializer_list<std::pair<int, std::string>> texts,
                           std::size_t width = 80) {
  std::string line(width, ' ');
  for (const auto& [column, text] : texts) {
    line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  }
  return line;
}

// The fixed lines of a listing, in CP437.
inline const std::string kTopFrame = "\xDA" + std::string(78, '\xC4') + "\xBF";
inline const std::string kBottomFrame = "\xC0" + std::string(78, '\xC4') + "\xD9";
inline const std::string kSeparator = "\xFA\xFA--" + std::string(72, '\xC4') + "--\xFA\xFA";
inline const std::string kTitle =
    "\xFA\xFA- F I N A L   S T A T I S T I C S \xFA\xFA----\xFA\xFA"
    " F I N A L   S T A T I S T I C S -\xFA\xFA";
inline const std::string kColumnHeader =
    "FileName                                           Typ KBytes Bit C SA Time";
inline const std::string kUnderline = "\xFA\xFA--" + std::string(42, '\xC4') +
                                      "--\xFA\xFA \xFA-\xFA \xFA-\xC4--\xFA \xFA-\xFA - \xFA- "
                                      "\xFA\xFA--\xC4--\xFA\xFA";
inline const std::string kNotice = "Test Maker Notice";

// The header block: frames, the notice from column 2 and today's date ending at column 78.
inline std::vector<std::string> HeaderLines(const std::string& notice = kNotice) {
  DateRecord today;
  GetToday(today);
  std::string date = FormatLongDate(today);
  std::string body = "\xB3" + std::string(78, ' ') + "\xB3";
  body.replace(1, notice.size() + 2, "\xFA" + notice + "\xFA");
  body.replace(78 - date.size(), date.size(), date);
  return {kTopFrame, body, kBottomFrame, ""};
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  return text;
}

// The listing's lines (CR LF removed); a line without its CR is kept with a marker.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The lines of every directory block's rows (between a column underline and the next
// separator or empty line).
inline std::vector<std::string> RowLines(const std::string& listing) {
  std::vector<std::string> rows;
  bool inRows = false;
  for (const std::string& line : SplitLines(listing)) {
    if (line == kUnderline) {
      inRows = true;
    } else if (line.empty() || line == kSeparator) {
      inRows = false;
    } else if (inRows) {
      rows.push_back(line);
    }
  }
  return rows;
}

inline std::vector<std::string> PathLines(const std::string& listing) {
  std::vector<std::string> paths;
  for (const std::string& line : SplitLines(listing)) {
    if (line.starts_with("Path: ")) {
      paths.push_back(line);
    }
  }
  return paths;
}

// Start-up's tables and settings as a LIST run needs them, on a blank screen in memory.
class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillGlobalTables();
    NumberFormatSymbols = "*$,.";
    CurrentNumberSymbols = "*$,.";
    MakerNotice = kNotice;
    platform::ResetConsoleForTest();
    SetBeforeOpenHookForTest(nullptr);
  }
  void TearDown() override {
    CurrentNumberSymbols = "*$,.";
    SetBeforeOpenHookForTest(nullptr);
  }

  // LIST of the tree's root (as typed, with its final "/") into list.lst of its own directory.
  std::string ListRoot(std::vector<std::string> switches, const std::string& typedPath = "") {
    std::vector<std::string> args = {typedPath.empty() ? tree.Slash() : typedPath,
                                     listing().string()};
    args.insert(args.end(), switches.begin(), switches.end());
    EXPECT_EQ(RunListWords(args), kReturned);
    return ReadFile(listing());
  }
  // The listing goes to a directory of its own: its temporary "Quirn.Lst" is made there,
  // and tests running at the same time must not share it.
  fs::path listing() const { return output / "list.lst"; }

  TempTree tree;
  TempTree output;
};

}  // namespace test_support
