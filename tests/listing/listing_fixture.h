#pragma once
// Shared pieces of the LIST tests: a temporary tree, files of given bytes, a LIST run as the
// dispatcher starts it, and the fixed lines of a listing file.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listing/directory_walk.h"
#include "listing/list_command.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/host.h"
#include "platform/text_screen.h"
#include "startup/command_line.h"
#include "startup/globals.h"
#include "startup/number_format.h"
#include "sysinfo/date_utils.h"

namespace listing_test {

namespace fs = std::filesystem;

inline constexpr int kReturned = -1;  // RunList ended without leaving through ProgramExit

// The first frame header bytes of the fixtures: MPEG-1 Layer III 128 kbit/s 44100 Hz joint
// stereo (16000 bytes a second) and MPEG-2 Layer III 8 kbit/s 22050 Hz mono (1000 a second).
inline const std::string kFrame128 = "\xFF\xFB\x90\x64";
inline const std::string kFrame8Mono = "\xFF\xF3\x10\xC0";

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteBytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that starts with head and is sizeBytes long, the rest zeros (sparse on disk).
inline void WriteSized(const fs::path& path, std::string_view head, std::uintmax_t sizeBytes) {
  WriteBytes(path, head);
  fs::resize_file(path, sizeBytes);
}

inline fs::path DataFile(const std::string& name) {
  return fs::path(SORBATIX_SOURCE_DIR) / "tests" / "data" / name;
}

// A fresh directory below the system's temporary directory, removed with everything in it.
class TempTree {
 public:
  // mkdtemp makes the directory or fails, so no two tests (or test programs) share one.
  TempTree() {
    std::string pattern = (fs::temp_directory_path() / "sorbatix-listing-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp " << pattern;
    }
    root_ = pattern;
  }
  ~TempTree() {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(
             root_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const fs::path& Root() const { return root_; }
  // The root as typed on a command line, with or without the final "/".
  std::string Typed(const std::string& below = "") const {
    return below.empty() ? root_.string() : (root_ / below).string();
  }

 private:
  fs::path root_;
};

// Splits "sorbatix <command> args..." as start-up does: the command tail rebuilt from the
// argument vector, then the words and marks of the command line.
inline void SplitCommandLine(const std::string& command, const std::vector<std::string>& args,
                             ArgumentList& marks, ArgumentList& words, std::int16_t& count) {
  std::vector<std::string> argvText = {"sorbatix", command};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : argvText) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  const std::string tail =
      platform::BuildCommandTail(static_cast<int>(argvText.size()), argv.data());
  SplitArguments(tail, " /-", marks, words, count);
}

// Runs "sorbatix LIST args..." from the command tail on, as start-up and the dispatcher do:
// the exit code the run left with, or kReturned when the listing ended normally.
inline int RunListWords(const std::vector<std::string>& args) {
  ArgumentList marks;
  ArgumentList words;
  std::int16_t count = 0;
  SplitCommandLine("LIST", args, marks, words, count);
  try {
    ParseListArguments(marks, words, count);
  } catch (const platform::ProgramExit& exit) {
    return exit.code;
  }
  return kReturned;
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
    std::vector<std::string> args = {typedPath.empty() ? tree.Typed() + "/" : typedPath,
                                     listing().string()};
    args.insert(args.end(), switches.begin(), switches.end());
    EXPECT_EQ(RunListWords(args), kReturned);
    return ReadBytes(listing());
  }
  // The listing goes to a directory of its own: its temporary "Quirn.Lst" is made there,
  // and tests running at the same time must not share it.
  fs::path listing() const { return output.Root() / "list.lst"; }

  TempTree tree;
  TempTree output;
};

}  // namespace listing_test
