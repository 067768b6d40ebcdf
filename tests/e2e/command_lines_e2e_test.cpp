// Command lines as a Linux user types them, run through the real executable in a fresh tree:
// the exit status, the message line of the screen and what is on disk afterwards. The tree
// holds names that share one display form ("桜" and "梅" both show as "_", and so do the en
// and the em dash) so that every name is seen to be used by its own bytes.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/shell_run.h"
#include "support/temp_tree.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using test_support::DataFile;
using test_support::ReadFile;
using test_support::ShellQuote;

// Spelled byte by byte, so the names do not depend on the character set the compiler assumes for
// this source.
const std::string kSakura = "\xE6\xA1\x9C";               // 桜
const std::string kUme = "\xE6\xA2\x85";                  // 梅
// Would show as "_" like the two above, so a search by display form would find a file. The row
// that types it expects "File _.mp3 not found."
const std::string kMatsu = "\xE6\x9D\xBE";                // 松, never made
const std::string kNihon = "\xE6\x97\xA5\xE6\x9C\xAC";    // 日本
const std::string kChugoku = "\xE4\xB8\xAD\xE5\x9B\xBD";  // 中国
// The two dash names differ in one byte, 93 against 94.
const std::string kEnDashList = "Liste \xE2\x80\x93 2024.lst";
const std::string kEmDashList = "Liste \xE2\x80\x94 2024.lst";
const std::string kIllusion = "\"Use Your Illusion\" I";

// The tree every row starts from.
void MakeTree(test_support::TempTree& tree) {
  const std::string stereo = ReadFile(DataFile("stereo-128k-44100.mp3"));
  const std::string mono = ReadFile(DataFile("mono-64k-32000.mp3"));
  tree.WriteFile("song.mp3", stereo);
  tree.WriteFile("tagged.mp3", ReadFile(DataFile("id3v2-in-front-128k.mp3")));
  tree.WriteFile("cut.mp3", ReadFile(DataFile("today/tag-past-end.mp3")));
  tree.WriteFile("l2.mp3", ReadFile(DataFile("layer2-192k-48000.mp3")));
  tree.WriteFile(kSakura + ".mp3", stereo);
  tree.WriteFile(kUme + ".mp3", mono);
  tree.WriteFile("music/Albums/Jazz/so what.mp3", stereo);
  tree.WriteFile("music/Albums/Rock/rock.mp3", mono);
  // A link beside its own target: the recursive listing must show Albums/Jazz and must not mention
  // Favourites.
  tree.MakeLink("music/Favourites", "Albums/Jazz");
  tree.WriteFile("cjk2/" + kNihon + "/nihon.mp3", stereo);
  tree.WriteFile("cjk2/" + kChugoku + "/chugoku.mp3", mono);
  // Exists beforehand under the en dash name, so the en dash row changes a file while the em dash
  // row adds one.
  tree.WriteFile(kEnDashList, "an older listing");
  tree.MakeDirectory("out");
  // A target that exists but is neither a file nor a directory.
  tree.MakeFifo("fifo");
  // Names with double quotes: balanced, unbalanced, with blanks between.
  tree.WriteFile(kIllusion + "/civil war.mp3", stereo);
  tree.WriteFile("a\"b.mp3", mono);
  tree.WriteFile("\"a b\" \"c d\".mp3", stereo);
  // The quote is in the directory's name here, so the start path itself is unbalanced.
  tree.WriteFile("say \"hi/hello.mp3", mono);
  tree.MakeDirectory("out \"q\"");
}

// Every entry below root (links not followed) with its kind and, for files, its bytes.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  // Keyed by the path below root, so that two snapshots of one tree can be compared entry by
  // entry.
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    // Links have to be tested first: is_regular_file and is_directory look at what a link points
    // to, and a link to a directory would be taken for a directory.
    if (entry.is_symlink()) {
      entries[relative] = "link:" + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      entries[relative] = "file:" + ReadFile(entry.path());
    } else {
      // A FIFO is recorded by its kind alone. Opening it to read would block, as nothing writes to
      // it.
      entries[relative] = entry.is_directory() ? "directory" : "special";
    }
  }
  return entries;
}

// What one run leaves behind; exitCode stays -1 when the program did not end by itself with a
// status.
struct ProgramRun {
  int exitCode = -1;
  std::string output;  // standard output: the transcript
  std::string errors;  // standard error
};

// Runs the program from inside directory, so that relative names on the command line refer to the
// tree. errorsPath should lie outside that tree, or the file made for standard error would count
// as new there.
ProgramRun RunIn(const std::string& directory, const std::vector<std::string>& arguments,
                 const std::string& errorsPath) {
  // The timeout turns a program that hangs into a failed row: the command then ends with status
  // 124, which no row expects.
  std::string line =
      "cd " + ShellQuote(directory) + " && timeout 60 " + ShellQuote(SORBATIX_EXECUTABLE);
  for (const std::string& argument : arguments) {
    // Quoting one argument at a time hands its bytes over as a single word. Blanks and double
    // quotes survive, and "~/Music" reaches the program with its tilde unexpanded.
    line += ' ';
    line += ShellQuote(argument);
  }
  // Standard input is empty, so the key prompts of the HELP row meet the end of input and do not
  // wait on the terminal of whoever runs the tests.
  line += " </dev/null 2>" + ShellQuote(errorsPath);
  const test_support::ShellResult shell = test_support::RunShell(line);
  ProgramRun run;
  // WEXITSTATUS has a meaning only after a normal end. A failed start or an end by a signal
  // becomes -1, which no row expects.
  run.exitCode = shell.status != -1 && WIFEXITED(shell.status) ? WEXITSTATUS(shell.status) : -1;
  run.output = shell.output;
  run.errors = ReadFile(errorsPath);
  return run;
}

// The text after "Message: " in the transcript, "" when the screen has no message.
std::string MessageLine(const std::string& transcript) {
  // The line break in front keeps the word from matching in the middle of a line.
  const std::size_t at = transcript.find("\nMessage: ");
  if (at == std::string::npos) {
    return "";
  }
  // Skips the ten characters of the search text: the line break, the eight of "Message:" and the
  // blank.
  const std::size_t start = at + 10;
  // Takes the text up to the end of the line. Without a further line break find gives npos, and
  // substr then takes the rest of the transcript.
  return transcript.substr(start, transcript.find('\n', start) - start);
}

// One command line and all it may do. Entries that appear or change without being named in added
// or changed fail the row. There is no field for removed entries, as no command line here may
// remove one.
struct Row {
  const char* why;
  // The words as the program receives them, after the shell; RunIn does the quoting.
  std::vector<std::string> arguments;
  int exitCode;
  std::string message;             // the screen's message line ("" for none)
  std::set<std::string> added;     // entries that are new afterwards
  std::set<std::string> changed;   // files whose bytes changed
  std::vector<std::string> holds;  // "file|text": text (UTF-8 of CP437) in the file
  std::vector<std::string> lacks;  // "file|text": text not in the file
  // The default lets rows leave the field out. Rows that expect a report give its beginning.
  std::string errors = "";         // what standard error begins with ("" for nothing)
};

// The listing's CP437 bytes as UTF-8 of the plain ASCII lines: enough to look for path
// lines and names, which are ASCII here or "_".
bool FileHolds(const std::string& root, const std::string& check) {
  // Splits at the first bar: "x.lst|Path: Albums/Jazz" looks in x.lst for "Path: Albums/Jazz". The
  // file name therefore cannot hold a bar, though the text may.
  const std::size_t bar = check.find('|');
  return ReadFile(root + "/" + check.substr(0, bar)).find(check.substr(bar + 1)) !=
         std::string::npos;
}

// Each row starts from a fresh tree, compares snapshots from before and after the run, and so
// checks side effects as strictly as the exit status. For the name kUme the row passes just when
// that one WAV file is new: a second output, a temporary file left behind or a changed input would
// fail it. Exit status 0 stands for success or usage asked for, 2 for a refusal and 1 for a fatal
// error.
TEST(CommandLinesEndToEnd, StatusMessageAndDiskForEachCommandLine) {
  const std::string stereoWav = "song.wav";
  // clang-format off
  const Row rows[] = {
    // Usage asked for, and words that are no command.
    {"no arguments", {}, 0, "", {}, {}, {}, {}},
    {"--help", {"--help"}, 0, "", {}, {}, {}, {}},
    {"-h", {"-h"}, 0, "", {}, {}, {}, {}},
    {"-? after a command word", {"LIST", "-?"}, 0, "", {}, {}, {}, {}},
    {"HELP", {"HELP"}, 0, "", {}, {}, {}, {}},
    {"an unknown command word", {"FROB"}, 2, "Unknown command FROB.", {}, {}, {}, {}},
    {"a near miss is no command", {"LIST2", ".", "x.lst"}, 2, "Unknown command LIST2.", {}, {}, {}, {}},

    // MP3TOWAV: typed names by their bytes.
    {"the second of two names of one display form", {"MP3TOWAV", kUme + ".mp3"}, 0, "",
     {kUme + ".wav"}, {}, {}, {}},
    {"the first of them, typed without .mp3", {"MP3TOWAV", kSakura}, 0, "",
     {kSakura + ".wav"}, {}, {}, {}},
    {"a name that shows like an existing one but does not exist", {"MP3TOWAV", kMatsu + ".mp3"},
     2, "File _.mp3 not found.", {}, {}, {}, {}},
    {"into a target", {"MP3TOWAV", "song.mp3", "-Target=out"}, 0, "", {"out/song.wav"}, {}, {}, {}},
    {"a target of its own bytes, not its display twin",
     {"MP3TOWAV", "song.mp3", "-Target=cjk2/" + kChugoku}, 0, "", {"cjk2/" + kChugoku + "/song.wav"},
     {}, {}, {}},
    {"\"/\" starts a path, never a switch", {"MP3TOWAV", "song.mp3", "/Target=out"}, 2,
     "Duplicate files to convert. Only one FILENAME is allowed", {}, {}, {}, {}},
    {"a target that is no directory", {"MP3TOWAV", "song.mp3", "-Target=nosuch"}, 2,
     "-Target MUST be a existing DIRECTORY", {}, {}, {}, {}},
    {"a tag in front: passed over, into the WAV file's id3 chunk", {"MP3TOWAV", "tagged.mp3"}, 0,
     "", {"tagged.wav"}, {}, {"tagged.wav|id3 "}, {}},
    {"a tag running past the end: the invalid header panel", {"MP3TOWAV", "cut.mp3"}, 2, "", {},
     {}, {}, {}},
    {"Layer II: refused on the usage screen", {"MP3TOWAV", "l2.mp3"}, 2,
     "File l2.mp3 holds MPEG Layer 2 audio, not Layer III", {}, {}, {}, {}},
    {"a temporary file that cannot be made: the fatal report names the output too",
     {"MP3TOWAV", "song.mp3", "-Target=/proc"}, 1, "", {}, {}, {}, {},
     "Sorbatix: fatal error: create '/proc/Quirn.wav' for '/proc/song.wav': "},
    {"an unknown switch", {"MP3TOWAV", "song.mp3", "-x"}, 2,
     "Parameter X unknow for command MP3TOWAV", {}, {}, {}, {}},

    // LIST: the start path.
    {"a start path without its final /", {"LIST", "music", "x.lst", "-r"}, 0, "", {"x.lst"}, {},
     {"x.lst|Path: Albums/Jazz", "x.lst|Path: Albums/Rock"},
     {"x.lst|Favourites", "x.lst|Path: /"}},
    {"the current directory as .", {"LIST", ".", "x.lst"}, 0, "", {"x.lst"}, {},
     {"x.lst|Path: Root"}, {}},
    {"a missing start path", {"LIST", "music/Nosuch", "x.lst"}, 2,
     "Path music/Nosuch not found.", {}, {}, {}, {}},
    {"no shell expanded the tilde", {"LIST", "~/Music", "x.lst"}, 2, "Path ~/Music not found.", {},
     {}, {}, {}},
    {"a file as start path", {"LIST", "song.mp3", "x.lst"}, 2, "Path song.mp3 not found.", {}, {},
     {}, {}},
    {"the command line first, then the path", {"LIST", "nosuch", "x.lst", "-Xyz"}, 2,
     "Unknown switch Xyz for command LIST.", {}, {}, {}, {}},
    {"a directory of its own bytes, not its display twin", {"LIST", "cjk2/" + kNihon + "/", "j.lst"},
     0, "", {"j.lst"}, {}, {"j.lst|nihon"}, {"j.lst|chugoku"}},

    // LIST: the target.
    {"a directory target", {"LIST", "music", "out"}, 2, "Target out is not a file", {}, {}, {}, {}},
    {"a FIFO target", {"LIST", "music", "fifo"}, 2, "Target fifo is not a file", {}, {}, {}, {}},
    {"the start path is checked before the target", {"LIST", "nosuch", "out"}, 2,
     "Path nosuch not found.", {}, {}, {}, {}},
    {"an en dash target replaces its own file", {"LIST", "music", kEnDashList}, 0, "", {},
     {kEnDashList}, {}, {}},
    {"an em dash target is another file", {"LIST", "music", kEmDashList}, 0, "", {kEmDashList}, {},
     {}, {}},
    {"a target beginning with a dot", {"LIST", "music", ".hidden.lst"}, 0, "", {".hidden.lst"}, {},
     {}, {}},
    {"the listing inside the listed tree", {"LIST", "music", "music/in.lst", "-r"}, 0, "",
     {"music/in.lst"}, {}, {"music/in.lst|so what"}, {"music/in.lst|Quirn"}},
    {"a target in a missing directory: the fatal report names both",
     {"LIST", "music", "nodir/x.lst"}, 1, "", {}, {}, {}, {},
     "Sorbatix: fatal error: create 'nodir/Quirn.Lst' for 'nodir/x.lst': "
     "No such file or directory\n"},

    // Names that hold double quotes are the one word they are, quotes and all.
    {"LIST: a start path with balanced quotes and blanks", {"LIST", kIllusion + "/", "x.lst"}, 0,
     "", {"x.lst"}, {}, {"x.lst|civil war"}, {}},
    {"LIST: the same without its final /, recursive", {"LIST", kIllusion, "x.lst", "-r"}, 0, "",
     {"x.lst"}, {}, {"x.lst|civil war"}, {}},
    {"LIST: a start path with an unbalanced quote and a blank", {"LIST", "say \"hi", "x.lst"}, 0,
     "", {"x.lst"}, {}, {"x.lst|hello"}, {}},
    {"LIST: a listing name with balanced quotes", {"LIST", "music", "my \"list\".lst"}, 0, "",
     {"my \"list\".lst"}, {}, {}, {}},
    {"LIST: a listing name with an unbalanced quote, blanks between",
     {"LIST", "music", "a \"b c.lst", "-r"}, 0, "", {"a \"b c.lst"}, {},
     {"a \"b c.lst|so what"}, {}},
    {"LIST: a missing start path is named with its quotes", {"LIST", "\"nosuch\" dir", "x.lst"},
     2, "Path \"nosuch\" dir not found.", {}, {}, {}, {}},
    {"LIST: a third name with quotes is still one too many",
     {"LIST", kIllusion + "/", "x.lst", "\"y\""}, 2,
     "Excess files and paths. Please review sintaxis.", {}, {}, {}, {}},
    {"LIST: \"-\" in quotes is a file of that name, not standard output",
     {"LIST", "music", "\"-\""}, 0, "", {"\"-\""}, {}, {}, {}},
    {"MP3TOWAV: an unbalanced quote, into a target", {"MP3TOWAV", "a\"b.mp3", "-Target=out"}, 0,
     "", {"out/a\"b.wav"}, {}, {}, {}},
    {"MP3TOWAV: the same typed without .mp3", {"MP3TOWAV", "a\"b"}, 0, "", {"a\"b.wav"}, {}, {},
     {}},
    {"MP3TOWAV: a path with balanced quotes and blanks",
     {"MP3TOWAV", kIllusion + "/civil war.mp3"}, 0, "", {kIllusion + "/civil war.wav"}, {}, {},
     {}},
    {"MP3TOWAV: two quoted sections with a blank between",
     {"MP3TOWAV", "\"a b\" \"c d\".mp3"}, 0, "", {"\"a b\" \"c d\".wav"}, {}, {}, {}},
    {"MP3TOWAV: a target with quotes and a blank", {"MP3TOWAV", "song.mp3", "-Target=out \"q\""},
     0, "", {"out \"q\"/song.wav"}, {}, {}, {}},
    {"MP3TOWAV: a missing name is named with its quote", {"MP3TOWAV", "no\"such"}, 2,
     "File no\"such.mp3 not found.", {}, {}, {}, {}},
    {"MP3TOWAV: two names with quotes are two names", {"MP3TOWAV", "a\"b.mp3", "c\"d.mp3"}, 2,
     "Duplicate files to convert. Only one FILENAME is allowed", {}, {}, {}, {}},

    // LIST: switches.
    {"a negative statistics level", {"LIST", "music", "x.lst", "-Stat=-1"}, 2,
     "Unknow stat value for -STAT= switch.", {}, {}, {}, {}},
    {"a level above 3", {"LIST", "music", "x.lst", "-Stat=4"}, 2,
     "Unknow stat value for -STAT= switch.", {}, {}, {}, {}},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Made inside the loop, so that the output of one row cannot be the input of the next.
    test_support::TempTree tree;
    // A tree of its own for standard error, which keeps that file out of the snapshots.
    test_support::TempTree errorsDirectory;
    MakeTree(tree);
    // Has to come after MakeTree and before the run, or the tree's own entries would count as
    // added.
    const std::map<std::string, std::string> before = Snapshot(tree.Root());
    const ProgramRun run = RunIn(tree.Root(), row.arguments, errorsDirectory.Path("errors"));
    // The transcript is added to the failure text, since the status alone seldom tells what was
    // refused.
    EXPECT_EQ(run.exitCode, row.exitCode) << run.output << run.errors;
    EXPECT_EQ(MessageLine(run.output), row.message) << run.output;
    if (row.errors.empty()) {
      // A row without an expected report demands silence: a stray warning on standard error fails
      // it.
      EXPECT_EQ(run.errors, "");
    } else {
      // Compares the beginning alone, so a row may stop before the system's own words for the
      // error, as the one with /proc does.
      EXPECT_EQ(run.errors.substr(0, row.errors.size()), row.errors) << run.errors;
    }

    const std::map<std::string, std::string> after = Snapshot(tree.Root());
    std::set<std::string> added;
    std::set<std::string> changed;
    std::set<std::string> removed;
    for (const auto& [path, contents] : after) {
      const auto old = before.find(path);
      if (old == before.end()) {
        // Directories and links are entries too, so a directory made by mistake is found as well.
        added.insert(path);
      } else if (old->second != contents) {
        // The strings hold the kind and the bytes, so a file replaced by a directory is a change
        // even if the name stays.
        changed.insert(path);
      }
    }
    // The first loop walks the entries that exist afterwards and cannot see one that has gone;
    // this one walks the earlier snapshot.
    for (const auto& [path, contents] : before) {
      if (after.find(path) == after.end()) {
        removed.insert(path);
      }
    }
    // Compares whole sets, so an entry too many fails as surely as a missing one.
    EXPECT_EQ(added, row.added);
    EXPECT_EQ(changed, row.changed);
    EXPECT_TRUE(removed.empty());
    for (const std::string& check : row.holds) {
      EXPECT_TRUE(FileHolds(tree.Root(), check)) << check;
    }
    // Absent text matters where a wrong listing would still hold the expected lines, such as the
    // twin directory's chugoku in the listing of the other.
    for (const std::string& check : row.lacks) {
      EXPECT_FALSE(FileHolds(tree.Root(), check)) << check;
    }
  }
}

// Converts both twins in one tree, the second while the first output is already there. If the
// outputs were named by the display form, the second would fall on the first.
TEST(CommandLinesEndToEnd, EachOutputNameIsTheBytesOfItsInput) {
  test_support::TempTree tree;
  test_support::TempTree errorsDirectory;
  MakeTree(tree);
  const std::string errors = errorsDirectory.Path("errors");
  // Asserted and not just expected, because the checks below read the files these runs make.
  ASSERT_EQ(RunIn(tree.Root(), {"MP3TOWAV", kUme + ".mp3"}, errors).exitCode, 0);
  ASSERT_EQ(RunIn(tree.Root(), {"MP3TOWAV", kSakura + ".mp3"}, errors).exitCode, 0);
  // Each WAV file holds its own input behind the 72-byte header.
  EXPECT_EQ(ReadFile(tree.Path(kUme + ".wav")).substr(72), ReadFile(tree.Path(kUme + ".mp3")));
  // A WAV file shorter than the 72 bytes makes substr throw, so a cut-off output fails the test as
  // well.
  EXPECT_EQ(ReadFile(tree.Path(kSakura + ".wav")).substr(72),
            ReadFile(tree.Path(kSakura + ".mp3")));
  // Guards the two checks above: if the inputs were equal, swapped outputs would pass unnoticed.
  EXPECT_NE(ReadFile(tree.Path(kUme + ".mp3")), ReadFile(tree.Path(kSakura + ".mp3")));
}

// Uses a tree without MakeTree, so that a file written while answering shows at once.
TEST(CommandLinesEndToEnd, VersionIsAnswered) {
  test_support::TempTree tree;
  test_support::TempTree errorsDirectory;
  const ProgramRun run = RunIn(tree.Root(), {"--version"}, errorsDirectory.Path("errors"));
  EXPECT_EQ(run.exitCode, 0);
  // The whole output is compared, so a screen header or a colour code around the line would fail.
  // The literals join at compile time, which needs SORBATIX_VERSION to be a string literal.
  EXPECT_EQ(run.output, "sorbatix " SORBATIX_VERSION "\n");
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(tree.Names().empty());
}

}  // namespace
