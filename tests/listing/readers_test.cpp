// LIST with its reader threads: the same tree listed with 1, 2 and 64 readers gives the same
// listing and the same screen, byte for byte; a file that vanishes before its opening is
// skipped, and so is one that is a FIFO when opened, whatever the number of readers.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>

#include "listing/listing_fixture.h"
#include "platform/console.h"
#include "support/tag_bytes.h"

namespace test_support {
namespace {

const char* const kReaders[] = {"1", "2", "64"};

// An ID3v2.3 tag of bodyBytes (padding) in front of an MPEG frame header.
std::string TaggedHead(std::size_t bodyBytes) {
  std::string tag = "ID3\x03";
  tag += '\0';
  tag += '\0';
  for (int shift = 21; shift >= 0; shift -= 7) {
    tag += static_cast<char>((bodyBytes >> shift) & 0x7F);
  }
  return tag + std::string(bodyBytes, '\0') + kFrame128;
}

// An ID3v2.3 text frame (ISO-8859-1).
std::string TextFrame(const char* id, const std::string& text) {
  const std::size_t size = text.size() + 1;
  std::string frame = id;
  for (int shift = 24; shift >= 0; shift -= 8) {
    frame += static_cast<char>((size >> shift) & 0xFF);
  }
  return frame + std::string(3, '\0') + text;
}

// An ID3v2.3 tag with title, artist and album, then padding bytes, in front of a frame header.
std::string TitledHead(const std::string& title, std::size_t padding) {
  const std::string body = TextFrame("TIT2", title) + TextFrame("TPE1", "Artist of " + title) +
                           TextFrame("TALB", "Album of " + title) + std::string(padding, '\0');
  return Id3v2Head(3, static_cast<std::uint32_t>(body.size())) + body + kFrame128;
}

// An ID3v1 tag with a title and a year.
std::string Id3v1Tag(const std::string& title) {
  std::string tag = "TAG" + title;
  tag.resize(93, '\0');
  tag += "1999";
  tag.resize(127, '\0');
  return tag + '\x11';
}

// The WAV Layer III layout with a valid or an invalid frame header at byte 72.
std::string LayerThreeHead(const std::string& frame) {
  return "RIFF" + std::string(48, '\x01') + "fact" + std::string(16, '\0') + frame;
}

class ReadersTest : public ListingTest {
 protected:
  void TearDown() override {
    ::unsetenv("SORBATIX_READERS");
    ListingTest::TearDown();
  }

  // A tree with every kind of entry, in directories of one file to more than the window.
  void MakeTree() {
    const fs::path root = tree.RootPath();
    for (int album = 0; album < 12; ++album) {
      const fs::path dir =
          root / ("Artist " + std::to_string(album % 3)) / ("Album " + std::to_string(album));
      for (int track = 0; track < 3 + album * 2; ++track) {
        std::string name = std::to_string(track);
        if (track < 10) {
          name.insert(0, 1, '0');
        }
        name += " Song";
        switch (track % 6) {
          case 0:
            WriteSized(dir / (name + ".mp3"), kFrame128, 16000 + track);
            break;
          case 1:
            WriteSized(dir / (name + ".mp3"), TaggedHead(300 + 1000 * album), 60000);
            break;
          case 2:
            WriteSized(dir / (name + ".MP3"), "not audio", 5000);
            break;
          case 3:
            WriteSized(dir / (name + ".wav"), LayerThreeHead(kFrame8Mono), 9000);
            break;
          case 4:
            WriteSized(dir / (name + ".wav"), LayerThreeHead("JUNK"), 300);
            break;
          default:
            WriteSized(dir / (name + ".jpg"), "\xFF\xD8", 2000);
        }
      }
      WriteSized(dir / "cover.png", "\x89PNG", 700);
      WriteSized(dir / "list.m3u", "#EXTM3U", 30);
      WriteSized(dir / ".hidden.mp3", kFrame128, 16000);
    }
    // More files in one directory than the read-ahead's window.
    for (int i = 0; i < 600; ++i) {
      WriteSized(
          root / "Singles" / ("Single " + std::to_string(i) + (i % 4 == 0 ? ".txt" : ".mp3")),
          i % 2 == 0 ? kFrame128 : TaggedHead(5000), 20000);
    }
    WriteSized(root / "Caf\xC3\xA9" / "Cr\xC3\xA8me.mp3", kFrame8Mono, 3000);
    WriteSized(root / "Bad" / "na\xFFme.mp3", kFrame128, 16000);
    fs::create_directories(root / "Empty");
    fs::create_symlink(root / "Singles" / "Single 1.mp3", root / "Bad" / "link.mp3");
    fs::create_symlink(root / "nowhere.mp3", root / "Bad" / "broken.mp3");
    fs::create_directory_symlink(root / "Artist 1", root / "Linked");
  }

  struct Run {
    int exitCode = 0;
    std::string listing;
    std::string screen;
    bool operator==(const Run&) const = default;
  };

  Run ListWith(const char* readers, std::vector<std::string> switches) {
    ::setenv("SORBATIX_READERS", readers, 1);
    platform::ResetConsoleForTest();
    fs::remove(listing());
    std::vector<std::string> args = {tree.Slash(), listing().string()};
    args.insert(args.end(), switches.begin(), switches.end());
    Run run;
    run.exitCode = RunListWords(args);
    run.listing = fs::exists(listing()) ? ReadFile(listing()) : "";
    run.screen = ScreenText();
    return run;
  }
};

TEST_F(ReadersTest, ListingsAndScreensDoNotDependOnTheNumberOfReaders) {
  MakeTree();
  const std::vector<std::string> switchSets[] = {
      {"-r"},
      {"-r", "-Exact"},
      {"-r", "-UTF8", "-Stat=3", "-Empty"},
      {"-r", "-Show=MP3+OTHER", "-f"},
      {},
  };
  for (const std::vector<std::string>& switches : switchSets) {
    SCOPED_TRACE(switches.empty() ? std::string("no switch") : switches.back());
    const Run one = ListWith("1", switches);
    ASSERT_EQ(one.exitCode, kReturned);
    ASSERT_FALSE(one.listing.empty());
    for (const char* readers : kReaders) {
      SCOPED_TRACE(std::string("readers ") + readers);
      const Run run = ListWith(readers, switches);
      EXPECT_EQ(run.exitCode, one.exitCode);
      EXPECT_TRUE(run.listing == one.listing);
      EXPECT_EQ(run.screen, one.screen);
    }
  }
}

TEST_F(ReadersTest, RecordsWithTagFieldsDoNotDependOnTheNumberOfReaders) {
  MakeTree();
  // Tags read wholly from the bytes read ahead, tags longer than those (read on by the
  // readers), ID3v1 tags at the end, and files whose tags a reader cannot read whole.
  const fs::path tagged = tree.RootPath() / "Tagged";
  for (int i = 0; i < 400; ++i) {
    const std::string title = "Title " + std::to_string(i);
    const std::size_t padding = i % 5 == 0 ? 20000 + static_cast<std::size_t>(i) * 100 : 100;
    std::string bytes = TitledHead(title, padding) + std::string(3000, '\0');
    if (i % 3 == 0) {
      bytes += Id3v1Tag("Last " + title);
    }
    WriteFile(tagged / (std::to_string(i) + (i % 7 == 0 ? " song.MP3" : " song.mp3")), bytes);
  }
  WriteSized(tagged / "huge tag.mp3", Id3v2Head(3, 17 * 1024 * 1024) + TextFrame("TIT2", "Huge"),
             17 * 1024 * 1024 + 100);
  const std::vector<std::string> switchSets[] = {
      {"-r", "-Csv"},
      {"-r", "-Json"},
      {"-r", "-Exact", "-Csv"},
      {"-r", "-Show=MP3+OTHER", "-Json"},
  };
  for (const std::vector<std::string>& switches : switchSets) {
    std::string label;
    for (const std::string& word : switches) {
      label += word + " ";
    }
    SCOPED_TRACE(label);
    const Run one = ListWith("1", switches);
    ASSERT_EQ(one.exitCode, kReturned);
    EXPECT_NE(one.listing.find("Artist of Title 399"), std::string::npos);
    EXPECT_NE(one.listing.find("Album of Title 5"), std::string::npos);
    EXPECT_NE(one.listing.find("1999"), std::string::npos);
    for (const char* readers : kReaders) {
      SCOPED_TRACE(std::string("readers ") + readers);
      const Run run = ListWith(readers, switches);
      EXPECT_EQ(run.exitCode, one.exitCode);
      EXPECT_TRUE(run.listing == one.listing);
      EXPECT_EQ(run.screen, one.screen);
    }
  }
}

TEST_F(ReadersTest, ATreeOfManyEmptyDirectoriesIsListedWithinALowDescriptorLimit) {
  MakeTree();
  // Directories with nothing to list hold a descriptor each while read ahead; the collection
  // of the subdirectories passes every album at once.
  for (int i = 0; i < 1500; ++i) {
    fs::create_directories(tree.RootPath() / "Nothing" / ("Empty " + std::to_string(i)));
  }
  const Run one = ListWith("1", {"-r", "-Empty"});
  ASSERT_EQ(one.exitCode, kReturned);
  ASSERT_NE(one.listing.find("Empty 1499"), std::string::npos);
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  for (const rlim_t limit : {rlim_t{64}, rlim_t{24}}) {
    SCOPED_TRACE(limit);
    struct rlimit lowered = before;
    lowered.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    for (const char* readers : kReaders) {
      SCOPED_TRACE(std::string("readers ") + readers);
      const Run run = ListWith(readers, {"-r", "-Empty"});
      EXPECT_EQ(run.exitCode, one.exitCode);
      EXPECT_TRUE(run.listing == one.listing);
      EXPECT_EQ(run.screen, one.screen);
    }
    ::setrlimit(RLIMIT_NOFILE, &before);
  }
}

std::string VanishingName;

void RemoveVanishingFile(const std::string& nativePath) {
  if (nativePath.ends_with(VanishingName)) {
    std::error_code ignored;
    fs::remove(nativePath, ignored);
  }
}

void ReplaceByFifo(const std::string& nativePath) {
  if (nativePath.ends_with(VanishingName) && fs::is_regular_file(nativePath)) {
    fs::remove(nativePath);
    ASSERT_EQ(std::system(("mkfifo '" + nativePath + "'").c_str()), 0);
  }
}

TEST_F(ReadersTest, AFileThatVanishesBeforeItsOpeningIsSkippedByEveryReaderCount) {
  MakeTree();
  SetBeforeOpenHookForTest(RemoveVanishingFile);
  std::vector<Run> runs;
  for (const char* readers : kReaders) {
    SCOPED_TRACE(std::string("readers ") + readers);
    VanishingName = "/Singles/Single 301.mp3";
    WriteSized(tree / "Singles" / "Single 301.mp3", kFrame128, 20000);
    runs.push_back(ListWith(readers, {"-r"}));
    EXPECT_EQ(runs.back().exitCode, kReturned);
    EXPECT_EQ(runs.back().listing.find("Single 301 "), std::string::npos);
    EXPECT_NE(runs.back().listing.find("Single 302 "), std::string::npos);
    EXPECT_EQ(runs.back(), runs.front());
  }
}

TEST_F(ReadersTest, AFileThatIsAFifoWhenOpenedIsPassedOverTheSame) {
  MakeTree();
  SetBeforeOpenHookForTest(ReplaceByFifo);
  // Files that no link leads to: a hook that changes one as it is opened ahead must change
  // nothing the walk meets before it.
  const char* const failing[] = {"Singles/Single 3.mp3", "Singles/Single 599.mp3",
                                 "Artist 1/Album 7/03 Song.wav"};
  for (const char* name : failing) {
    SCOPED_TRACE(name);
    const fs::path path = tree / name;
    const std::string bytes = ReadFile(path);
    std::vector<Run> runs;
    for (const char* readers : kReaders) {
      SCOPED_TRACE(std::string("readers ") + readers);
      fs::remove(path);
      WriteFile(path, bytes);  // a plain file again, for the hook to replace
      VanishingName = std::string("/") + name;
      runs.push_back(ListWith(readers, {"-r"}));
      EXPECT_EQ(runs.back().exitCode, kReturned);
      EXPECT_FALSE(runs.back().listing.empty());
      EXPECT_EQ(runs.back(), runs.front());
    }
    fs::remove(path);
    WriteFile(path, bytes);
  }
}

void OutOfMemoryAtVanishingName(const std::string& nativePath) {
  if (nativePath.ends_with(VanishingName)) {
    throw std::bad_alloc();
  }
}

// What action writes to standard error (descriptor 2), through a file of the output tree.
std::string StandardErrorOf(const fs::path& file, const std::function<void()>& action) {
  std::fflush(stderr);
  const int kept = ::dup(2);
  const int into = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(into, 2);
  ::close(into);
  action();
  std::fflush(stderr);
  ::dup2(kept, 2);
  ::close(kept);
  return ReadFile(file);
}

TEST_F(ReadersTest, MemoryThatCannotBeHadIsTheFatalReportAndKeepsTheEarlierListing) {
  MakeTree();
  SetBeforeOpenHookForTest(OutOfMemoryAtVanishingName);
  VanishingName = "/Singles/Single 301.mp3";
  for (const char* readers : kReaders) {
    for (const char* format : {"", "-Csv"}) {
      SCOPED_TRACE(std::string("readers ") + readers + " " + format);
      WriteFile(listing(), "the earlier listing");
      ::setenv("SORBATIX_READERS", readers, 1);
      platform::ResetConsoleForTest();
      std::vector<std::string> args = {tree.Slash(), listing().string(), "-r"};
      if (*format != '\0') {
        args.emplace_back(format);
      }
      int exitCode = 0;
      const std::string errors =
          StandardErrorOf(output / "errors.txt", [&] { exitCode = RunListWords(args); });
      // The entry's status could not be had, whichever thread met it: the report names the
      // file, with every number of readers. Never an abort.
      EXPECT_EQ(exitCode, 1);
      EXPECT_EQ(errors, "Sorbatix: fatal error: stat '" + tree.Slash() +
                            "Singles/Single 301.mp3': Cannot allocate memory\n");
      EXPECT_EQ(ReadFile(listing()), "the earlier listing");
      EXPECT_FALSE(fs::exists(output / "Quirn.Lst"));
    }
  }
}

}  // namespace
}  // namespace test_support
