// The LIST command line: switches, their effects and every command-line error.

#include "listing/listing_fixture.h"
#include "platform/find.h"
#include "support/temp_tree.h"

namespace test_support {
namespace {

using ListCommandTest = ListingTest;

// The text after "Message: " on the screen, its wrapped rows joined; "" when there is none.
std::string ShownMessage() {
  std::string message;
  bool inMessage = false;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    // Rows are numbered from 1. The text must not be empty, since back() is called on it below.
    const std::string text = platform::RowText(platform::Screen(), row);
    if (!inMessage && text.starts_with("Message: ")) {
      inMessage = true;
      // "Message: " is 9 characters long, so the text proper starts at index 9.
      message = text.substr(9);
    } else if (inMessage) {
      // Rows are joined with nothing between them, so a path broken at column 80 comes out whole
      // again.
      message += text;
    }
    if (inMessage && text.back() == ' ') {
      break;  // a row that does not reach column 80 is the message's last
    }
  }
  // The last row brings its trailing blanks along. A message that ends exactly in column 80 also
  // takes in the row after it, and if that row is blank the trim removes it again.
  return platform::TrimBlanks(message);
}

// The options of "LIST args..." as ParseListArguments reads them before it runs the listing.
ListOptions OptionsOf(const std::vector<std::string>& args) {
  ArgumentList marks;
  ArgumentList words;
  ArgumentList natives;
  std::int16_t count = 0;
  SplitCommandLine("LIST", args, marks, words, count, natives);
  ListOptions options;
  // ExitCodeOf gives kReturned when the lambda comes back normally. Another value means that
  // ReadListOptions ended the run on the usage screen, and options was not assigned.
  const int exitCode = ExitCodeOf([&] { options = ReadListOptions(marks, words, count, natives); });
  if (exitCode != kReturned) {
    // The failure is recorded without stopping the test: the caller gets default options, and its
    // own comparisons may then fail as well.
    ADD_FAILURE() << "usage screen (exit " << exitCode << ") for a good command line";
    return {};
  }
  return options;
}

TEST_F(ListCommandTest, SwitchesSetTheirOptions) {
  struct Case {
    const char* why;
    std::vector<std::string> switches;
    ListOptions expected;
  };
  // Builds the expected options from the defaults plus one change, so a row also checks that its
  // switch leaves the other compared fields alone. The path and file name match the two words that
  // the loop below appends.
  auto with = [](auto change) {
    ListOptions options;
    options.path = "music/";
    options.fileName = "out.lst";
    change(options);
    return options;
  };
  const Case cases[] = {
      {"defaults", {}, with([](ListOptions&) {})},
      {"-r", {"-r"}, with([](ListOptions& o) { o.recursive = 1; })},
      {"-RECURSIVE", {"-RECURSIVE"}, with([](ListOptions& o) { o.recursive = 1; })},
      {"-s", {"-s"}, with([](ListOptions& o) { o.recursive = 1; })},
      {"-f", {"-f"}, with([](ListOptions& o) { o.fullPath = 1; })},
      {"-FullPath", {"-FullPath"}, with([](ListOptions& o) { o.fullPath = 1; })},
      {"-full", {"-full"}, with([](ListOptions& o) { o.fullPath = 1; })},
      {"-Empty", {"-Empty"}, with([](ListOptions& o) { o.showEmpty = 1; })},
      {"-usa", {"-usa"}, with([](ListOptions& o) { o.countrySeparators = 0; })},
      {"-VL", {"-VL"}, with([](ListOptions& o) { o.volumeLabel = 1; })},
      {"-vlabel", {"-vlabel"}, with([](ListOptions& o) { o.volumeLabel = 1; })},
      {"-VolumeLabel", {"-VolumeLabel"}, with([](ListOptions& o) { o.volumeLabel = 1; })},
      {"-stat=3", {"-stat=3"}, with([](ListOptions& o) { o.statLevel = 3; })},
      {"-Stat=0", {"-Stat=0"}, with([](ListOptions& o) { o.statLevel = 0; })},
      {"-Stat= gives 0", {"-Stat="}, with([](ListOptions& o) { o.statLevel = 0; })},
      {"-Stat=abc gives 0", {"-Stat=abc"}, with([](ListOptions& o) { o.statLevel = 0; })},
      {"-Stat=2.6 gives 3", {"-Stat=2.6"}, with([](ListOptions& o) { o.statLevel = 3; })},
      {"-Stat=1x gives 1", {"-Stat=1x"}, with([](ListOptions& o) { o.statLevel = 1; })},
      {"-Stat=2.5 goes to the even 2", {"-Stat=2.5"}, with([](ListOptions& o) {
         // Halves go to the even neighbour: 2.5 becomes 2, while 3.5 becomes 4, which is out of
         // range and refused in the test of command-line errors.
         o.statLevel = 2;
       })},
      {"-Stat=3.4 gives 3", {"-Stat=3.4"}, with([](ListOptions& o) { o.statLevel = 3; })},
      {"a later switch overrides", {"-Stat=1", "-Stat=3"}, with([](ListOptions& o) {
         o.statLevel = 3;
       })},
      {"-Show=mp3+audio", {"-Show=mp3+audio"}, with([](ListOptions& o) {
         // Words joined by + are flags combined with OR; their case does not matter.
         o.showFilter = FilterMpeg | FilterAudio;
       })},
      {"-Show= lists nothing", {"-Show="}, with([](ListOptions& o) { o.showFilter = 0; })},
      {"-Show=MP3 -Show=GR", {"-Show=MP3", "-Show=GR"}, with([](ListOptions& o) {
         // A second -Show replaces the first and does not add to it: the MP3 flag is gone here.
         o.showFilter = FilterGraphics;
       })},
      {"every filter word", {"-Show=M3+AU+GRAPH+PLAYLIST+OF"}, with([](ListOptions& o) {
         // Five words must give five flags. A word that is not recognised would end on the usage
         // screen, and OptionsOf would report it.
         o.showFilter = FilterMpeg | FilterAudio | FilterGraphics | FilterPlaylist | FilterOther;
       })},
      {"-Stat=-0.4 rounds to 0", {"-Stat=-0.4"}, with([](ListOptions& o) { o.statLevel = 0; })},
      {"-Stat=\"2\" without its quotes", {"-Stat=\"2\""}, with([](ListOptions& o) {
         // Quotes are taken off a switch's value, whereas plain words keep theirs, as
         // PathsArriveAsTheOneWordTheyAreQuotesAndAll shows.
         o.statLevel = 2;
       })},
      {"-Csv", {"-Csv"}, with([](ListOptions& o) { o.recordFormat = kRecordsCsv; })},
      {"-json", {"-json"}, with([](ListOptions& o) { o.recordFormat = kRecordsJson; })},
      {"the later record switch wins", {"-JSON", "-csv"}, with([](ListOptions& o) {
         // recordFormat holds a single value, so -csv overwrites what -JSON had set.
         o.recordFormat = kRecordsCsv;
       })},
      {"several switches", {"-r", "-Stat=1"}, with([](ListOptions& o) {
         o.recursive = 1;
         o.statLevel = 1;
       })},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    // Switches first: their place among the paths does not matter.
    std::vector<std::string> args = row.switches;
    args.push_back("music/");
    args.push_back("out.lst");
    ListOptions got = OptionsOf(args);
    // Compared field by field so that a failure names the option concerned. A field added to
    // ListOptions is not checked here until it gets a line of its own.
    EXPECT_EQ(got.recursive, row.expected.recursive);
    EXPECT_EQ(got.fullPath, row.expected.fullPath);
    EXPECT_EQ(got.showFilter, row.expected.showFilter);
    EXPECT_EQ(got.statLevel, row.expected.statLevel);
    EXPECT_EQ(got.showEmpty, row.expected.showEmpty);
    EXPECT_EQ(got.countrySeparators, row.expected.countrySeparators);
    EXPECT_EQ(got.volumeLabel, row.expected.volumeLabel);
    EXPECT_EQ(got.recordFormat, row.expected.recordFormat);
    EXPECT_EQ(got.path, row.expected.path);
    EXPECT_EQ(got.fileName, row.expected.fileName);
  }
}

TEST_F(ListCommandTest, StandardOutputIsTheListingFileExactlyDash) {
  struct Case {
    const char* command;
    std::vector<std::string> args;
    bool expected;
    const char* why;
  };
  // Places are counted over the plain words, not over the arguments: in -r music -Csv - the dash
  // is the fourth argument but the second plain word, so it counts as the listing file.
  const Case cases[] = {
      {"LIST", {"music", "-"}, true, "\"-\" as the second plain word"},
      {"list", {"-r", "music", "-Csv", "-"}, true, "switches around it, any case of LIST"},
      {"LIST", {"-", "out.lst"}, false, "\"-\" as the path is a directory's name"},
      {"LIST", {"music", "out.lst", "-"}, false, "a third plain word is not the listing file"},
      {"LIST", {"music", "./-"}, false, "a file named - is typed as ./-"},
      {"LIST", {"music"}, false, "no listing file"},
      {"MP3TOWAV", {"music", "-"}, false, "another command"},
      {"LIST", {"music", "\"-\""}, false, "\"-\" with its quotes names a file"},
      {"LIST", {"music", " - "}, true, "blanks around it are trimmed, as the listing takes it"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    ArgumentList marks;
    ArgumentList words;
    ArgumentList natives;
    std::int16_t count = 0;
    SplitCommandLine(row.command, row.args, marks, words, count, natives);
    // The question is put to the split command line itself, before options are read. That is why
    // the command's name matters here: the same words after MP3TOWAV give false.
    EXPECT_EQ(ListsToStandardOutput(marks, words, count, natives), row.expected);
  }
}

TEST_F(ListCommandTest, PathsArriveAsTheOneWordTheyAreQuotesAndAll) {
  struct Case {
    const char* why;
    std::string typed;
    std::string path;
  };
  // One unbroken word, longer than the 260 characters named in its row, so that a fixed-size
  // buffer of that length would show as a shortened path.
  const std::string longName(300, 'p');
  const Case cases[] = {
      {"blanks", "My Music/", "My Music/"},
      {"hyphens and slashes", "/home/me/Hip-Hop", "/home/me/Hip-Hop"},
      {"a path longer than 260 characters is kept whole", longName, longName},
      {"balanced quotes and blanks", "\"Use Your Illusion\" I/", "\"Use Your Illusion\" I/"},
      {"an unbalanced quote", "a\"b c", "a\"b c"},
      {"quotes alone", "\"\"", "\"\""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    // Reading options does not look at the disk, so these paths need not exist; CheckListPaths
    // does that in a separate step.
    ListOptions got = OptionsOf({row.typed, "out.lst"});
    EXPECT_EQ(got.path, row.path);
    EXPECT_EQ(got.fileName, "out.lst");
  }
  // The listing file's name is never cut either: a cut one could name another file.
  const std::string longListing = std::string(3000, 'l') + ".lst";
  // 3,004 characters in all. The name is compared as text and no file is opened under it.
  EXPECT_EQ(OptionsOf({"music/", longListing}).fileName, longListing);
  EXPECT_EQ(OptionsOf({"music/", "my \"list\".lst"}).fileName, "my \"list\".lst");
  EXPECT_EQ(OptionsOf({"music/", "my \"list\".lst"}).fileNameNative, "my \"list\".lst");
}

TEST_F(ListCommandTest, CountrySymbolsAreInstalledUnlessUsa) {
  // The country's symbols differ from the -USA ones in their last two characters, the point and
  // the comma in swapped places, so the two cases cannot be mistaken for each other.
  NumberFormatSymbols = "*$.,";
  // The options returned are dropped: what counts is that reading them sets CurrentNumberSymbols
  // as a side effect.
  OptionsOf({"music/", "out.lst", "-USA"});
  EXPECT_EQ(CurrentNumberSymbols, "*$,.");
  // Run after the -USA case to show that the switch does not stick: the next command line installs
  // the country's symbols again.
  OptionsOf({"music/", "out.lst"});
  EXPECT_EQ(CurrentNumberSymbols, "*$.,");
}

TEST_F(ListCommandTest, CommandLineErrorsEndOnTheUsageScreenWithTheirMessage) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string message;  // "" for the usage screen without a message
  };
  // Messages are matched letter for letter, so a change to the program's wording has to be made
  // here too. For -Stat the value is rounded first and then held against 0 to 3: -0.6 becomes -1
  // and is refused, while -0.4 becomes 0 and passes in SwitchesSetTheirOptions.
  const Case cases[] = {
      {"no parameters", {}, "Insuficient parameters for command"},
      {"a path only", {"music/"}, "Insuficient parameters for command"},
      {"a switch but no file name", {"music/", "-r"}, "Insuficient parameters for command"},
      {"a third plain argument",
       {"a", "b", "c"},
       "Excess files and paths. Please review sintaxis."},
      {"the third argument ends the run before a later bad switch",
       {"a", "b", "c", "-Xyz"},
       "Excess files and paths. Please review sintaxis."},
      {"-Stat=4", {"a", "b", "-Stat=4"}, "Unknow stat value for -STAT= switch."},
      {"-Stat=3.5 rounds to 4", {"a", "b", "-Stat=3.5"}, "Unknow stat value for -STAT= switch."},
      {"-Stat=-1 is negative", {"a", "b", "-Stat=-1"}, "Unknow stat value for -STAT= switch."},
      {"-Stat=-0.6 rounds to -1", {"a", "b", "-Stat=-0.6"}, "Unknow stat value for -STAT= switch."},
      {"an unknown switch is named as typed",
       {"a", "b", "-Xyz"},
       "Unknown switch Xyz for command LIST."},
      {"an unknown switch before the paths",
       {"-Xyz", "a", "b"},
       "Unknown switch Xyz for command LIST."},
      {"an unknown filter is named in upper case",
       {"a", "b", "-Show=foo"},
       "Unknown filter FOO for LIST->SHOW switch"},
      {"an unknown filter after good ones",
       {"a", "b", "-Show=mp3+gr+xy"},
       "Unknown filter XY for LIST->SHOW switch"},
      {"-Help", {"a", "b", "-Help"}, ""},
      {"-?", {"-?"}, ""},
      {"-H", {"a", "-H"}, ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    // The screen is read after the run, and a message left over from the row before could satisfy
    // this row's search or spoil a help row, which must show none.
    platform::ResetConsoleForTest();
    std::vector<std::string> args = row.args;
    EXPECT_EQ(RunListWords(args), row.message.empty() ? 0 : 2)
        << "asked for: 0; a command line refused: 2";
    std::string screen = ScreenText();
    if (row.message.empty()) {
      EXPECT_EQ(screen.find("Message: "), std::string::npos) << screen;
    } else {
      EXPECT_NE(screen.find("Message: " + row.message), std::string::npos) << screen;
    }
    // Both names are relative to the current directory. b is the file name typed in many rows;
    // Quirn.Lst is typed in none, so it could come only from the program itself.
    EXPECT_FALSE(fs::exists("b")) << "nothing is written before the listing starts";
    EXPECT_FALSE(fs::exists("Quirn.Lst"));
  }
}

TEST_F(ListCommandTest, StartPathAndTargetAreCheckedOnceTheCommandLineIsRead) {
  test_support::TempTree files;
  files.WriteFile("music/song.mp3", kFrame128);
  files.MakeDirectory("music/Rock");
  // One good start path and one target of several kinds that are not regular files: a directory, a
  // FIFO, a socket and a link to nothing. Opening the link for writing would create the file it
  // points to, which is why it must be refused beforehand.
  files.MakeFifo("fifo");
  files.MakeSocket("socket");
  files.MakeLink("dangling", "nowhere");
  const std::string music = files.Path("music");
  // A target that passes its own check, so that in the rows using it the error comes from the
  // switch or the start path.
  const std::string out = output.Root() + "/x.lst";
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string message;
  };
  // The rows fix the order of the checks: switches, then the start path, then the target. With a
  // missing path and -Xyz the switch is reported; with a missing path and a directory as target
  // the path is reported. Paths appear in the messages as typed, with or without the final slash.
  const Case cases[] = {
      {"a switch message comes before the path",
       {files.Path("nosuch"), out, "-Xyz"},
       "Unknown switch Xyz for command LIST."},
      {"a help switch comes before the path", {files.Path("nosuch"), out, "-?"}, ""},
      {"a missing start path",
       {files.Path("music/Nosuch"), out},
       "Path " + files.Path("music/Nosuch") + " not found."},
      {"a start path with its final / that is missing",
       {files.Path("nosuch/"), out},
       "Path " + files.Path("nosuch/") + " not found."},
      {"a tilde is no home directory", {"~/Music", out}, "Path ~/Music not found."},
      {"a file is no start path",
       {files.Path("music/song.mp3"), out},
       "Path " + files.Path("music/song.mp3") + " not found."},
      {"the start path before the target",
       {files.Path("nosuch"), music},
       "Path " + files.Path("nosuch") + " not found."},
      {"a directory target",
       {music, files.Path("music/Rock")},
       "Target " + files.Path("music/Rock") + " is not a file"},
      {"a directory target with its final /",
       {music, files.Path("music/Rock/")},
       "Target " + files.Path("music/Rock/") + " is not a file"},
      {"a FIFO target",
       {music, files.Path("fifo")},
       "Target " + files.Path("fifo") + " is not a file"},
      {"a socket target",
       {music, files.Path("socket")},
       "Target " + files.Path("socket") + " is not a file"},
      {"a device target", {music, "/dev/null"}, "Target /dev/null is not a file"},
      {"a broken link target",
       {music, files.Path("dangling")},
       "Target " + files.Path("dangling") + " is not a file"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    platform::ResetConsoleForTest();
    EXPECT_EQ(RunListWords(row.args), row.message.empty() ? 0 : 2);
    const std::string screen = ScreenText();
    EXPECT_NE(screen.find("Sorbatix LIST Path FileName [-Switches]"), std::string::npos) << screen;
    // ShownMessage and not a plain search, because a temporary directory's long path can carry the
    // message past column 80. Equality also makes the help row prove that no message is shown.
    EXPECT_EQ(ShownMessage(), row.message) << screen;
    EXPECT_TRUE(fs::is_empty(output.Root())) << "nothing is written";
    // The start path and the tree's root are looked at too, since a listing could have been
    // written beside the music and not in output.
    EXPECT_FALSE(files.Exists("music/Quirn.Lst"));
    EXPECT_FALSE(files.Exists("Quirn.Lst"));
  }
}

TEST_F(ListCommandTest, AStartPathWithoutItsFinalSlashIsTheDirectoryPath) {
  test_support::TempTree files;
  files.WriteFile("music/song.mp3", kFrame128);
  // The first two rows must end in the same path, and the root must stay a single slash and not
  // become two.
  const struct {
    const char* why;
    std::string typed;
    std::string path;
  } cases[] = {
      {"without the /", files.Path("music"), files.Path("music/")},
      {"with the /", files.Path("music/"), files.Path("music/")},
      {"the root", "/", "/"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    ListOptions options;
    options.path = row.typed;
    // The target does not exist yet but its directory does, so the target check has nothing to
    // refuse and the row depends on the path alone.
    options.fileName = output.Root() + "/x.lst";
    // CheckListPaths corrects options.path in place. A refusal would leave it by an exception,
    // which is reported here before the path is compared.
    EXPECT_NO_THROW(CheckListPaths(options));
    EXPECT_EQ(options.path, row.path);
  }
}

}  // namespace
}  // namespace test_support
