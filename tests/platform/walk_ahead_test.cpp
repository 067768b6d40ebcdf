// The walk's read-ahead over real trees: it gives exactly what the searches and opens of
// find.h and files.h give, in the same order, whatever the number of readers and the window,
// and a failure met ahead is met again where the walk stands.
#include "platform/walk_ahead.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/find.h"
#include "support/exit_code.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using platform::FindRecord;

// One entry as a search or the walk gives it, every field of FindRecord.
struct Found {
  std::string longName;
  std::string shortName;
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t writeTimeSeconds = 0;
  bool linked = false;
  // Compares the fields one by one, so comparing two lists of Found checks the order of entries
  // and each field at once.
  bool operator==(const Found&) const = default;
};

// Must be called before the next step of the search or the walk, since both report through the one
// FindRecord. The values stand in the order the fields are declared in Found; a new field has to
// be added at the same place in both.
Found FoundNow() {
  return Found{
      FindRecord.longName, FindRecord.shortName, FindRecord.attributes,       FindRecord.size,
      FindRecord.device,   FindRecord.inode,     FindRecord.writeTimeSeconds, FindRecord.linked};
}

// The reference the walk is compared with. The tests run it to its end before they start a walk,
// so the two do not mix in FindRecord.
std::vector<Found> Searched(const std::string& directory, std::uint32_t allowed,
                            bool directoriesOnly) {
  std::vector<Found> found;
  for (std::string name = platform::FindInNativeDirectory(directory, "*", allowed, directoriesOnly);
       !name.empty(); name = platform::FindMatch("", allowed)) {
    found.push_back(FoundNow());
  }
  platform::CloseFind();
  return found;
}

// The test's read plans: the first 4,096 and the last 1,024 bytes of every .mp3 and .wav file
// (or of .mp3 files only).
bool NextHeadOrTail(std::string_view, const platform::FileBytesAhead& ahead,
                    platform::PlannedRange& range) {
  constexpr std::uint64_t kHead = 4096;
  constexpr std::uint64_t kTail = 1024;
  if (!platform::HoldsAhead(ahead, 0, kHead)) {
    range = platform::PlannedRange{0, kHead, false};
    return true;
  }
  const std::uint64_t tail = ahead.size > kTail ? ahead.size - kTail : 0;
  if (!platform::HoldsAhead(ahead, tail, kTail)) {
    range = platform::PlannedRange{tail, kTail, false};
    return true;
  }
  return false;
}
bool IsMp3OrWav(std::string_view name) { return name.ends_with(".mp3") || name.ends_with(".wav"); }
bool IsMp3(std::string_view name) { return name.ends_with(".mp3"); }
const platform::ReadPlan kHeadAndTail{IsMp3OrWav, NextHeadOrTail, nullptr};
const platform::ReadPlan kMp3HeadAndTail{IsMp3, NextHeadOrTail, nullptr};

// The two lists run in parallel: index i in each belongs to the directory queued as number i.
struct Walked {
  std::vector<platform::FileStatus> statuses;
  std::vector<std::vector<Found>> directories;
};

// A walk of directories with readers and window; on kept (its readers kept from the walks
// before) when given, else on a WalkAhead of its own.
Walked Walk(const std::vector<std::string>& directories, std::uint32_t allowed,
            bool directoriesOnly, int readers, std::size_t window,
            platform::WalkAhead* kept = nullptr, int firstReaders = 1) {
  platform::WalkAheadSettings settings;
  settings.readers = readers;
  settings.firstReaders = firstReaders;
  settings.window = window;
  settings.directoriesAhead = 3;
  settings.plan = &kHeadAndTail;
  platform::WalkAhead own;
  platform::WalkAhead& walk = kept != nullptr ? *kept : own;
  walk.Start(settings);
  for (const std::string& directory : directories) {
    walk.QueueDirectory(directory, allowed, directoriesOnly);
  }
  Walked walked;
  for (std::size_t i = 0; i < directories.size(); ++i) {
    platform::FileStatus status;
    walk.TakeDirectory(status);
    walked.statuses.push_back(status);
    walked.directories.emplace_back();
    for (std::string name = walk.NextEntry(); !name.empty(); name = walk.NextEntry()) {
      walked.directories.back().push_back(FoundNow());
    }
  }
  walk.Stop();
  return walked;
}

struct ReaderCase {
  const char* why;
  int readers;
  std::size_t window;
};

// One reader is the plain case without read-ahead. In the last two cases there are more readers
// than places in the window, 64 for 1 and 8 for 5, so the readers have to wait for the walk.
const ReaderCase kReaderCases[] = {
    {"one reader: the walk reads for itself", 1, 256},
    {"two readers", 2, 256},
    {"64 readers", 64, 256},
    {"64 readers, a window of one entry", 64, 1},
    {"8 readers, a window of 5 entries", 8, 5},
};

class WalkAheadTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetBeforeWalkOpenHookForTest(nullptr); }
  test_support::TempTree tree_;
};

TEST_F(WalkAheadTest, GivesWhatTheSearchGivesInItsOrder) {
  tree_.WriteFile("b/song.mp3", "\xFF\xFB\x90\x64 audio");
  // Differs from the name above only in case, so both must come through as separate entries.
  tree_.WriteFile("b/Song.MP3", "\xFF\xFB\x90\x64");
  tree_.WriteFile("b/take.wav", "RIFF");
  tree_.WriteFile("b/notes.txt", "notes");
  tree_.WriteFile("b/.hidden.mp3", "hidden");
  tree_.WriteFile("b/caf\xC3\xA9.mp3", "accent");
  tree_.WriteFile("b/bad\xFF.mp3", "invalid UTF-8");
  tree_.WriteFile("b/locked.mp3", "read-only");
  tree_.SetMode("b/locked.mp3", 0444);
  tree_.MakeLink("b/link.mp3", "song.mp3");
  tree_.MakeLink("b/dangling.mp3", "nowhere.mp3");
  tree_.MakeLink("b/dirlink", "sub");
  tree_.MakeFifo("b/pipe.mp3");
  tree_.MakeDirectory("b/sub");
  tree_.MakeDirectory("b/sub.mp3");
  tree_.MakeDirectory("b/.hidden-dir");
  tree_.MakeDirectory("empty");
  // The last two directories are empty, so the walk must also go from one with entries to ones
  // without and come to a proper end there.
  const std::vector<std::string> directories = {tree_.Path("b/"), tree_.Path("empty/"),
                                                tree_.Path("b/sub/")};
  struct Search {
    const char* why;
    std::uint32_t allowed;
    bool directoriesOnly;
  };
  const Search searches[] = {
      {"plain files", 0, false},
      {"directories", platform::kAttributeDirectory, true},
      {"everything but volume labels", 0x17, false},
  };
  for (const Search& search : searches) {
    SCOPED_TRACE(search.why);
    std::vector<std::vector<Found>> expected;
    for (const std::string& directory : directories) {
      expected.push_back(Searched(directory, search.allowed, search.directoriesOnly));
    }
    // If the reference were empty, an equally empty walk would pass without proving anything.
    ASSERT_FALSE(expected[0].empty());
    for (const ReaderCase& row : kReaderCases) {
      SCOPED_TRACE(row.why);
      const Walked walked =
          Walk(directories, search.allowed, search.directoriesOnly, row.readers, row.window);
      EXPECT_EQ(walked.directories, expected);
      for (const platform::FileStatus& status : walked.statuses) {
        EXPECT_TRUE(status.ok());
      }
    }
  }
}

TEST_F(WalkAheadTest, ManyDirectoriesComeInTheirQueueOrder) {
  std::vector<std::string> directories;
  for (int d = 0; d < 40; ++d) {
    const std::string name = "album " + std::to_string(39 - d);
    for (int f = 0; f < 25; ++f) {
      tree_.WriteFile(name + "/" + std::to_string(f) + (f % 3 == 0 ? ".jpg" : ".mp3"),
                      std::string(static_cast<std::size_t>(f * 100), 'x'));
    }
    directories.push_back(tree_.Path(name + "/"));
  }
  std::vector<std::vector<Found>> expected;
  for (const std::string& directory : directories) {
    expected.push_back(Searched(directory, 0, false));
  }
  for (const ReaderCase& row : kReaderCases) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(Walk(directories, 0, false, row.readers, row.window).directories, expected);
  }
  // One WalkAhead for every walk: the readers parked by one walk take the next one's jobs (as
  // many as it wants; the one-thread walk none), and the walk after it more again.
  platform::WalkAhead kept;
  for (int round = 0; round < 2; ++round) {
    for (const ReaderCase& row : kReaderCases) {
      SCOPED_TRACE(std::string("on one WalkAhead: ") + row.why);
      EXPECT_EQ(Walk(directories, 0, false, row.readers, row.window, &kept).directories, expected);
    }
  }
}

// The threads of this process, as /proc lists them.
std::size_t ThreadsNow() {
  std::size_t count = 0;
  for ([[maybe_unused]] const fs::directory_entry& task :
       fs::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

// Waits until the process has threads threads (a joined thread leaves /proc a moment after its
// join returns); false when it still has others after 10 seconds.
bool ThreadsBecome(std::size_t threads) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ThreadsNow() != threads) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

TEST_F(WalkAheadTest, AWalkAheadStartsItsReadersOnceForAllItsWalksAndEndsThemWhenItGoes) {
  for (int f = 0; f < 30; ++f) {
    tree_.WriteFile("a/" + std::to_string(f) + ".mp3", std::string(5000, 'a'));
  }
  const std::vector<std::string> directories = {tree_.Path("a/")};
  const std::vector<std::vector<Found>> expected = {Searched(directories[0], 0, false)};
  const std::size_t before = ThreadsNow();
  {
    platform::WalkAhead walk;
    // Readers as many as it starts at first (none start later), three walks one after another.
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      EXPECT_EQ(Walk(directories, 0, false, 4, 256, &walk, 4).directories, expected);
      EXPECT_EQ(ThreadsNow(), before + 4) << "the readers of the first walk, parked";
    }
    // A one-thread walk leaves them parked; a walk of more readers starts only the ones more.
    EXPECT_EQ(Walk(directories, 0, false, 1, 256, &walk, 1).directories, expected);
    EXPECT_EQ(ThreadsNow(), before + 4);
    EXPECT_EQ(Walk(directories, 0, false, 6, 256, &walk, 6).directories, expected);
    EXPECT_EQ(ThreadsNow(), before + 6);
  }
  EXPECT_TRUE(ThreadsBecome(before)) << "the readers end with their WalkAhead";
}

// A disk that keeps the walk waiting: the first opening of a file by a reader does not return
// until the process has more threads than the first readers started (gSlowOpenThreads), or 10
// seconds have passed; every other opening (and any by the walk itself) is as fast as memory.
std::size_t gSlowOpenThreads = 0;
bool gSlowOpenDone = false;
std::thread::id gSlowOpenWalk;
void OpenSlowly(const std::string&) {
  // The hook runs one call at a time.
  if (!gSlowOpenDone && std::this_thread::get_id() != gSlowOpenWalk) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ThreadsNow() <= gSlowOpenThreads && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    gSlowOpenDone = true;
  }
}

TEST_F(WalkAheadTest, AWalkThatWaitsForSlowFilesGainsReaders) {
  for (int f = 0; f < 40; ++f) {
    tree_.WriteFile("a/" + std::to_string(f) + ".mp3", std::string(100, 'a'));
  }
  const std::vector<std::vector<Found>> expected = {Searched(tree_.Path("a/"), 0, false)};
  const std::size_t before = ThreadsNow();
  gSlowOpenThreads = before + 2;
  gSlowOpenDone = false;
  gSlowOpenWalk = std::this_thread::get_id();
  platform::SetBeforeWalkOpenHookForTest(OpenSlowly);
  platform::WalkAheadSettings settings;
  settings.readers = 16;
  settings.firstReaders = 2;
  settings.plan = &kHeadAndTail;
  platform::WalkAhead walk;
  walk.Start(settings);
  walk.QueueDirectory(tree_.Path("a/"), 0, false);
  platform::FileStatus status;
  walk.TakeDirectory(status);
  std::vector<Found> found;
  for (std::string name = walk.NextEntry(); !name.empty(); name = walk.NextEntry()) {
    found.push_back(FoundNow());
  }
  walk.Stop();
  EXPECT_EQ(std::vector<std::vector<Found>>{found}, expected);
  // The walk's wait for the first file is longer than a job from memory takes: more readers.
  EXPECT_GT(ThreadsNow(), before + 2);
}

TEST_F(WalkAheadTest, AMissingDirectoryHasNoEntriesAndSaysWhy) {
  tree_.WriteFile("a/one.mp3", "x");
  // The missing directory comes first, so the test also shows that its failure does not stop the
  // one after it.
  const std::vector<std::string> directories = {tree_.Path("gone/"), tree_.Path("a/")};
  for (const ReaderCase& row : kReaderCases) {
    SCOPED_TRACE(row.why);
    const Walked walked = Walk(directories, 0, false, row.readers, row.window);
    EXPECT_TRUE(walked.directories[0].empty());
    // The error and the failed operation must be the same whether a reader met them ahead or the
    // walk met them itself.
    EXPECT_EQ(walked.statuses[0].error, ENOENT);
    EXPECT_STREQ(walked.statuses[0].operation, "open");
    EXPECT_EQ(walked.directories[1].size(), 1u);
  }
}

// Bytes that differ everywhere, so a read served from a wrong place shows.
std::string Pattern(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // i * 31 alone repeats after 256 bytes; the slow term i / 251 breaks that. With seed 0, byte 0
    // is 0 and byte 256 is 1.
    bytes[i] = static_cast<char>((i * 31 + i / 251 + static_cast<std::size_t>(seed)) & 0xFF);
  }
  return bytes;
}

// An ID3v2 tag of body bytes in front of the bytes of audio.
std::string Tagged(std::size_t body, const std::string& audio) {
  std::string tag = "ID3\x04";
  // Appended one by one, since a zero byte inside the literal would end it.
  tag += '\0';
  tag += '\0';
  // The size is stored in four bytes of 7 bits each, highest first: 20000 becomes 00 01 1C 20.
  // With the 10 bytes of header, the audio then starts at 20010.
  for (int shift = 21; shift >= 0; shift -= 7) {
    tag += static_cast<char>((body >> shift) & 0x7F);
  }
  return tag + std::string(body, '\0') + audio;
}

// The soft limit on open descriptors lowered for as long as the object lives.
class LoweredDescriptorLimit {
 public:
  explicit LoweredDescriptorLimit(rlim_t most) {
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &before_), 0);
    struct rlimit lowered = before_;
    // Only the soft limit changes. The hard limit stays, so the destructor may raise the soft one
    // again without special rights.
    lowered.rlim_cur = most;
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  ~LoweredDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &before_); }
  // A copy would put the limit back a second time, when it ends.
  LoweredDescriptorLimit(const LoweredDescriptorLimit&) = delete;
  LoweredDescriptorLimit& operator=(const LoweredDescriptorLimit&) = delete;

 private:
  struct rlimit before_ {};
};

TEST_F(WalkAheadTest, StaysWithinALowDescriptorLimit) {
  // Each directory read ahead holds a descriptor until the walk is done with it, and
  // directories without entries to start (empty ones; for a search of subdirectories, those
  // without any) are passed by the start of entries at once.
  std::vector<std::string> directories;
  // Many more directories than the lowered limits allow descriptors, so holding one for each would
  // fail. Only six of them, 7, 107 and so on to 507, have entries; the long empty stretches
  // between are where the read-ahead could run furthest.
  for (int d = 0; d < 600; ++d) {
    const std::string name = "d" + std::to_string(d);
    if (d % 100 == 7) {
      for (int f = 0; f < 40; ++f) {
        tree_.WriteFile(name + "/" + std::to_string(f) + ".mp3", Pattern(200, f));
      }
      // Gives the search for directories something to find in the same six places.
      tree_.MakeDirectory(name + "/sub");
    } else {
      tree_.MakeDirectory(name);
    }
    directories.push_back(tree_.Path(name + "/"));
  }
  struct Search {
    const char* why;
    std::uint32_t allowed;
    bool directoriesOnly;
  };
  const Search searches[] = {
      {"plain files", 0, false},
      {"directories", platform::kAttributeDirectory, true},
  };
  for (const Search& search : searches) {
    SCOPED_TRACE(search.why);
    std::vector<std::vector<Found>> expected;
    for (const std::string& directory : directories) {
      expected.push_back(Searched(directory, search.allowed, search.directoriesOnly));
    }
    // A limit that leaves room for a small read-ahead, one that leaves only a window of one
    // entry, one that leaves the walk to read for itself.
    for (const rlim_t limit : {rlim_t{48}, rlim_t{16}, rlim_t{10}}) {
      SCOPED_TRACE(limit);
      for (const ReaderCase& row : kReaderCases) {
        SCOPED_TRACE(row.why);
        // Lowered only around the walk and restored at the end of each round, so the reference
        // searches above ran under the normal limit.
        const LoweredDescriptorLimit lowered(limit);
        const Walked walked =
            Walk(directories, search.allowed, search.directoriesOnly, row.readers, row.window);
        EXPECT_EQ(walked.directories, expected);
        for (const platform::FileStatus& status : walked.statuses) {
          // Running out of descriptors would show here as EMFILE with the operation that met it.
          ASSERT_TRUE(status.ok()) << status.operation << " " << status.error;
        }
      }
    }
  }
}

// The slots of the calling process's descriptor table ("FDSize" of /proc/self/status), 0 when
// not found.
long DescriptorTableSlots() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("FDSize:", 0) == 0) {
      return std::strtol(line.c_str() + 7, nullptr, 10);
    }
  }
  return 0;
}

TEST_F(WalkAheadTest, TheDescriptorTableIsGrownBeforeTheReadersStart) {
  // A process started by a parent with only the standard descriptors open has a table of 64
  // slots; grown while readers run, the kernel replaces it under them and each opening thread
  // waits for an RCU grace period. A forked child has a table just large enough for the
  // descriptors open at the fork: the child closes all but the standard ones (whatever the test
  // was started with) and forks the walk's process.
  for (int f = 0; f < 300; ++f) {
    tree_.WriteFile("album/" + std::to_string(1000 + f) + ".mp3", Pattern(200, f));
  }
  const std::string album = tree_.Path("album/");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close_range(3, ~0U, 0);
    const pid_t walker = ::fork();
    if (walker != 0) {
      int walked = 0;
      ::_exit(walker > 0 && ::waitpid(walker, &walked, 0) == walker && WIFEXITED(walked)
                  ? WEXITSTATUS(walked)
                  : 5);
    }
    // 1: the table was not the small one to begin with; 2: not grown at the start; 3: grown
    // during the walk; 4: the walk gave the wrong entries.
    const long before = DescriptorTableSlots();
    if (before != 64) {
      ::_exit(1);
    }
    platform::WalkAheadSettings settings;
    settings.readers = 8;
    settings.firstReaders = 8;
    settings.window = 64;
    settings.directoriesAhead = 8;
    settings.plan = &kMp3HeadAndTail;
    platform::WalkAhead walk;
    walk.Start(settings);
    const long started = DescriptorTableSlots();
    // Each of 66 slots a file, 17 directories two descriptors each, and the program's own.
    if (started < 64 + 66 + 2 * 17) {
      ::_exit(2);
    }
    walk.QueueDirectory(album, 0, false);
    platform::FileStatus status;
    walk.TakeDirectory(status);
    int entries = 0;
    for (std::string name = walk.NextEntry(); !name.empty(); name = walk.NextEntry()) {
      platform::FileHandle file;
      if (walk.OpenEntry(file).ok()) {
        platform::ReleaseWalkFile(file);
      }
      ++entries;
    }
    const long after = DescriptorTableSlots();
    walk.Stop();
    ::_exit(after != started ? 3 : (!status.ok() || entries != 300) ? 4 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: table not 64 slots at the start, 2: not grown at the walk's start, 3: grown "
         "during the walk, 4: wrong entries, 5: no second fork";
}

TEST_F(WalkAheadTest, ReadsOfAFileOpenedAheadGiveItsBytes) {
  const std::string small = Pattern(300, 1);
  const std::string tagged = Tagged(20000, Pattern(100000, 2));
  std::string layerThree = "RIFF" + std::string(48, 'x') + "fact" + std::string(12, 'y');
  layerThree += "\x10\x27";  // data size 10,000 at byte 68
  layerThree += std::string(2, '\0');
  layerThree += Pattern(10000, 3) + Pattern(500, 4);  // an id3 chunk after the data
  tree_.WriteFile("d/small.mp3", small);
  tree_.WriteFile("d/tagged.mp3", tagged);
  tree_.WriteFile("d/take.wav", layerThree);
  tree_.WriteFile("d/zero.mp3", "");
  struct Read {
    std::uint64_t offset;
    std::size_t size;
  };
  const Read reads[] = {{0, 4},      {0, 4096},     {20010, 4},         {20010, 4096}, {50000, 4},
                        {99000, 64}, {119882, 128}, {119850, 200},      {250, 100},    {10000, 10},
                        {9990, 20},  {72, 4096},    {10072 - 128, 128}, {0, 1000000}};
  int held = 0;
  int notHeld = 0;
  for (const ReaderCase& row : kReaderCases) {
    SCOPED_TRACE(row.why);
    platform::WalkAheadSettings settings;
    settings.readers = row.readers;
    settings.window = row.window;
    settings.plan = &kHeadAndTail;
    platform::WalkAhead walk;
    walk.Start(settings);
    walk.QueueDirectory(tree_.Path("d/"), 0, false);
    platform::FileStatus status;
    walk.TakeDirectory(status);
    for (std::string name = walk.NextEntry(); !name.empty(); name = walk.NextEntry()) {
      SCOPED_TRACE(name);
      const std::string bytes = tree_.ReadFile("d/" + name);
      platform::FileHandle file;
      ASSERT_TRUE(walk.OpenEntry(file).ok());
      EXPECT_EQ(file.path, tree_.Path("d/" + name));
      std::uint64_t length = 0;
      ASSERT_TRUE(platform::LengthOf(file, length).ok());
      EXPECT_EQ(length, bytes.size());
      for (const Read& read : reads) {
        std::string got(read.size, '\0');
        std::size_t bytesRead = 0;
        ASSERT_TRUE(platform::ReadAt(file, read.offset, got.data(), read.size, bytesRead).ok());
        const std::string want =
            read.offset < bytes.size() ? bytes.substr(read.offset, read.size) : std::string();
        EXPECT_EQ(got.substr(0, bytesRead), want) << read.offset << " " << read.size;
        // HoldsAhead tells, without a copy, whether the bytes read ahead serve the read.
        if (file.ahead != nullptr) {
          std::string ahead(read.size, '\0');
          std::size_t aheadRead = 0;
          const bool served =
              platform::ReadFromAhead(*file.ahead, read.offset, ahead.data(), read.size, aheadRead);
          EXPECT_EQ(platform::HoldsAhead(*file.ahead, read.offset, read.size), served)
              << read.offset << " " << read.size;
          if (served) {
            EXPECT_EQ(ahead.substr(0, aheadRead), want);
          }
          // The same bytes seen in place: inside the slot's own bytes, no copy.
          std::span<const std::uint8_t> view;
          EXPECT_EQ(platform::ViewHeldBytes(file, read.offset, read.size, view), served)
              << read.offset << " " << read.size;
          if (served) {
            EXPECT_EQ(std::string(view.begin(), view.end()), want);
            EXPECT_TRUE(view.empty() || (view.data() >= file.ahead->bytes.data() &&
                                         view.data() + view.size() <=
                                             file.ahead->bytes.data() + file.ahead->bytes.size()));
          }
          held += served ? 1 : 0;
          notHeld += served ? 0 : 1;
        }
      }
      // An empty read asks for no buffer at all (an empty vector's data()).
      if (file.ahead != nullptr) {
        std::size_t none = 1;
        EXPECT_TRUE(platform::ReadFromAhead(*file.ahead, 0, nullptr, 0, none));
        EXPECT_EQ(none, 0U);
      }
      // The position moves with ReadNext and SeekTo only.
      ASSERT_TRUE(platform::SeekTo(file, 3).ok());
      std::string next(5, '\0');
      std::size_t bytesRead = 0;
      ASSERT_TRUE(platform::ReadNext(file, next.data(), next.size(), bytesRead).ok());
      EXPECT_EQ(next.substr(0, bytesRead), bytes.substr(std::min<std::size_t>(3, bytes.size()), 5));
      std::uint64_t position = 0;
      ASSERT_TRUE(platform::PositionOf(file, position).ok());
      EXPECT_EQ(position, 3 + bytesRead);
      EXPECT_TRUE(platform::CloseFile(file).ok());
      EXPECT_EQ(file.descriptor, -1);
    }
    walk.Stop();
  }
  EXPECT_GT(held, 0);
  EXPECT_GT(notHeld, 0);
}

// What the test's file job finds: the name it was given and the whole file, read through
// a handle on the bytes read ahead (from them, and from the descriptor past them).
struct WholeFile : platform::FileJobResult {
  std::string name;
  std::string bytes;
  // Whether the read succeeded, kept for the test to check once it reaches the file.
  bool read = false;
};

void ReadWholeFile(const platform::FileBytesAhead& ahead, std::string_view nativeName,
                   std::unique_ptr<platform::FileJobResult>& result) {
  if (result == nullptr) {
    result = std::make_unique<WholeFile>();
  }
  auto& whole = static_cast<WholeFile&>(*result);
  whole.name.assign(nativeName);
  whole.bytes.assign(static_cast<std::size_t>(ahead.size) + 10, '\0');
  std::size_t bytesRead = 0;
  platform::FileHandle file = platform::HandleOnBytesAhead(ahead);
  whole.read = platform::ReadAt(file, 0, whole.bytes.data(), whole.bytes.size(), bytesRead).ok();
  whole.bytes.resize(bytesRead);
}

TEST_F(WalkAheadTest, AFileJobRunsOnEachFileReadAheadAndTheWalkFindsItsResult) {
  for (int i = 0; i < 300; ++i) {
    tree_.WriteFile(
        "d/" + std::to_string(i) + ".mp3",
        Tagged(static_cast<std::size_t>(i) * 37, Pattern(static_cast<std::size_t>(i) * 101, i)));
  }
  tree_.WriteFile("d/skipped.txt", "no job");
  for (const ReaderCase& row : kReaderCases) {
    SCOPED_TRACE(row.why);
    platform::WalkAheadSettings settings;
    settings.readers = row.readers;
    settings.window = row.window;
    settings.plan = &kMp3HeadAndTail;
    settings.fileJob = ReadWholeFile;
    platform::WalkAhead walk;
    walk.Start(settings);
    walk.QueueDirectory(tree_.Path("d/"), 0, false);
    platform::FileStatus status;
    walk.TakeDirectory(status);
    int files = 0;
    for (std::string name = walk.NextEntry(); !name.empty(); name = walk.NextEntry()) {
      SCOPED_TRACE(name);
      if (name == "skipped.txt") {
        continue;
      }
      ++files;
      platform::FileHandle file;
      ASSERT_TRUE(walk.OpenEntry(file).ok());
      ASSERT_NE(file.ahead, nullptr);
      // With one reader no job runs: the walk does everything itself.
      ASSERT_EQ(file.ahead->jobDone, row.readers > 1);
      if (row.readers > 1) {
        const auto& whole = static_cast<const WholeFile&>(*file.ahead->jobResult);
        EXPECT_EQ(whole.name, name);
        EXPECT_TRUE(whole.read);
        EXPECT_TRUE(whole.bytes == tree_.ReadFile("d/" + name));
      }
      EXPECT_TRUE(platform::CloseFile(file).ok());
    }
    EXPECT_EQ(files, 300);
    walk.Stop();
  }
}

// A plan that holds each .mp3 file's first 100 bytes and streams the whole file, for a
// checker: the pieces arrive in order, each at most kStreamPieceBytes, and make up the file.
struct StreamedFile : platform::FileJobResult {
  std::string bytes;
  std::uint64_t nextOffset = 0;
  bool inOrder = true;
  bool piecesWithinSize = true;
};

bool NextHeadThenWhole(std::string_view, const platform::FileBytesAhead& ahead,
                       platform::PlannedRange& range) {
  if (ahead.rangeCount == 0) {
    range = platform::PlannedRange{0, 100, false};
    return true;
  }
  if (ahead.streamedBytes == 0 && ahead.streamError == 0 && ahead.size > 0) {
    range = platform::PlannedRange{0, ahead.size, true};
    return true;
  }
  return false;
}

void TakeStreamedPiece(const platform::FileBytesAhead&, std::uint64_t offset,
                       std::span<const std::uint8_t> piece,
                       std::unique_ptr<platform::FileJobResult>& result) {
  if (result == nullptr) {
    result = std::make_unique<StreamedFile>();
  }
  auto& streamed = static_cast<StreamedFile&>(*result);
  if (offset == 0) {
    streamed = StreamedFile{};  // the slot's file before left its result
  }
  streamed.inOrder = streamed.inOrder && offset == streamed.nextOffset;
  streamed.piecesWithinSize =
      streamed.piecesWithinSize && piece.size() <= platform::kStreamPieceBytes;
  streamed.bytes.append(piece.begin(), piece.end());
  streamed.nextOffset = offset + piece.size();
}

const platform::ReadPlan kStreamMp3{IsMp3, NextHeadThenWhole, TakeStreamedPiece};

// While the walk waits for a file a reader streams: whileStreaming is called on the walk's
// thread with the bytes streamed so far and those of the range, and once more when the wait
// ends. The reader holds back the file's second piece until the walk has been told of the
// first (a bounded wait: without the calls it gives up and the test fails).
struct StreamWait {
  std::mutex mutex;
  std::condition_variable told;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  std::thread::id walkThread;
  std::vector<std::thread::id> callThreads;
  bool pieceOnWalkThread = false;
  bool pieceOnReader = false;
  bool gaveUp = false;
};
StreamWait* gStreamWait = nullptr;

void TakePieceHeldBack(const platform::FileBytesAhead&, std::uint64_t offset,
                       std::span<const std::uint8_t>, std::unique_ptr<platform::FileJobResult>&) {
  StreamWait& wait = *gStreamWait;
  std::unique_lock<std::mutex> lock(wait.mutex);
  if (std::this_thread::get_id() == wait.walkThread) {
    wait.pieceOnWalkThread = true;  // the walk took the file before a reader did
    return;
  }
  wait.pieceOnReader = true;
  wait.told.notify_all();
  if (offset == platform::kStreamPieceBytes &&
      !wait.told.wait_for(lock, std::chrono::seconds(30), [&] { return !wait.calls.empty(); })) {
    wait.gaveUp = true;
  }
}

void WhileStreamingNoted(std::uint64_t streamedBytes, std::uint64_t streamBytes) {
  StreamWait& wait = *gStreamWait;
  const std::lock_guard<std::mutex> lock(wait.mutex);
  wait.calls.emplace_back(streamedBytes, streamBytes);
  wait.callThreads.push_back(std::this_thread::get_id());
  wait.told.notify_all();
}

const platform::ReadPlan kStreamHeldBack{IsMp3, NextHeadThenWhole, TakePieceHeldBack};

TEST_F(WalkAheadTest, TheWalkWaitingForAStreamedFileIsToldHowItGoes) {
  const std::size_t size = 4 * platform::kStreamPieceBytes + 5;
  tree_.WriteFile("w/big.mp3", Pattern(size, 7));
  // The walk waits until a reader streams the file; should the walk take it itself all the same
  // (no reader started it in time), the walk is made again.
  for (int round = 0; round < 100; ++round) {
    StreamWait wait;
    wait.walkThread = std::this_thread::get_id();
    gStreamWait = &wait;
    platform::WalkAheadSettings settings;
    settings.readers = 2;
    settings.firstReaders = 2;
    settings.plan = &kStreamHeldBack;
    settings.whileStreaming = WhileStreamingNoted;
    platform::WalkAhead walk;
    walk.Start(settings);
    walk.QueueDirectory(tree_.Path("w/"), 0, false);
    platform::FileStatus status;
    walk.TakeDirectory(status);
    {
      // Until a reader streams the file (so that the walk waits for it), within a bound.
      std::unique_lock<std::mutex> lock(wait.mutex);
      wait.told.wait_for(lock, std::chrono::seconds(5), [&] { return wait.pieceOnReader; });
    }
    ASSERT_EQ(walk.NextEntry(), "big.mp3");
    platform::FileHandle file;
    ASSERT_TRUE(walk.OpenEntry(file).ok());
    ASSERT_NE(file.ahead, nullptr);
    EXPECT_EQ(file.ahead->streamedBytes.load(), size);
    EXPECT_EQ(file.ahead->streamBytes.load(), size);
    EXPECT_TRUE(platform::CloseFile(file).ok());
    walk.Stop();
    gStreamWait = nullptr;
    if (wait.pieceOnWalkThread) {
      EXPECT_TRUE(wait.calls.empty());  // no wait, nothing told
      continue;
    }
    EXPECT_FALSE(wait.gaveUp) << "the walk was not told while it waited";
    ASSERT_GE(wait.calls.size(), 2u);
    EXPECT_EQ(wait.calls.front(),
              std::make_pair(std::uint64_t{platform::kStreamPieceBytes}, std::uint64_t{size}));
    EXPECT_EQ(wait.calls.back(), std::make_pair(std::uint64_t{size}, std::uint64_t{size}));
    for (const std::thread::id thread : wait.callThreads) {
      EXPECT_EQ(thread, wait.walkThread);
    }
    return;
  }
  GTEST_SKIP() << "the walk took the file itself in every round";
}

TEST_F(WalkAheadTest, AStreamedRangeHandsEveryByteOfTheFileToThePlanInOrder) {
  const std::size_t sizes[] = {1,
                               100,
                               101,
                               platform::kStreamPieceBytes,
                               platform::kStreamPieceBytes + 1,
                               3 * platform::kStreamPieceBytes + 7};
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    tree_.WriteFile("s/" + std::to_string(i) + ".mp3", Pattern(sizes[i], static_cast<int>(i)));
  }
  tree_.WriteFile("s/empty.mp3", "");
  tree_.WriteFile("s/other.txt", "not streamed");
  for (const ReaderCase& row : kReaderCases) {
    SCOPED_TRACE(row.why);
    platform::WalkAheadSettings settings;
    settings.readers = row.readers;
    settings.window = row.window;
    settings.plan = &kStreamMp3;
    platform::WalkAhead walk;
    walk.Start(settings);
    walk.QueueDirectory(tree_.Path("s/"), 0, false);
    platform::FileStatus status;
    walk.TakeDirectory(status);
    int streamedFiles = 0;
    for (std::string name = walk.NextEntry(); !name.empty(); name = walk.NextEntry()) {
      SCOPED_TRACE(name);
      if (name == "other.txt") {
        continue;
      }
      platform::FileHandle file;
      ASSERT_TRUE(walk.OpenEntry(file).ok());
      ASSERT_NE(file.ahead, nullptr);
      const std::string bytes = tree_.ReadFile("s/" + name);
      EXPECT_EQ(file.ahead->streamError, 0);
      EXPECT_EQ(file.ahead->streamedBytes, bytes.size());
      if (!bytes.empty()) {
        ASSERT_NE(file.ahead->streamResult, nullptr);
        const auto& streamed = static_cast<const StreamedFile&>(*file.ahead->streamResult);
        EXPECT_TRUE(streamed.inOrder);
        EXPECT_TRUE(streamed.piecesWithinSize);
        EXPECT_TRUE(streamed.bytes == bytes);
        ++streamedFiles;
      }
      // The held range serves the walk's reads as any other.
      std::string head(100, '\0');
      std::size_t got = 0;
      EXPECT_TRUE(platform::ReadFromAhead(*file.ahead, 0, head.data(), head.size(), got));
      EXPECT_EQ(head.substr(0, got), bytes.substr(0, 100));
      EXPECT_TRUE(platform::CloseFile(file).ok());
    }
    EXPECT_EQ(streamedFiles, 6);
    walk.Stop();
  }
}

// The walk's own rules, broken on purpose: each is the internal error report (exit status 1,
// "Sorbatix: internal error: ..." on standard error), never a silent change of walk.
TEST_F(WalkAheadTest, TheWalksRulesBrokenEndInTheInternalErrorReport) {
  tree_.WriteFile("a/1.mp3", "a");
  tree_.WriteFile("b/2.mp3", "b");
  const std::string a = tree_.Path("a/");
  const std::string b = tree_.Path("b/");
  struct Row {
    const char* why;
    int readers;
    void (*breakRule)(platform::WalkAhead& walk, const std::string& a, const std::string& b);
    int exitCode;
  };
  const Row rows[] = {
      {"the directories taken in their queued order: no report", 2,
       [](platform::WalkAhead& walk, const std::string& first, const std::string& second) {
         platform::FileStatus status;
         walk.TakeDirectory(status, &first);
         walk.TakeDirectory(status, &second);
       },
       test_support::kReturned},
      {"the second queued directory taken first", 2,
       [](platform::WalkAhead& walk, const std::string&, const std::string& second) {
         platform::FileStatus status;
         walk.TakeDirectory(status, &second);
       },
       1},
      {"the same, in the one-thread walk", 1,
       [](platform::WalkAhead& walk, const std::string&, const std::string& second) {
         platform::FileStatus status;
         walk.TakeDirectory(status, &second);
       },
       1},
      {"a walk started while one runs", 2,
       [](platform::WalkAhead&, const std::string&, const std::string&) {
         platform::WalkAhead other;
         other.Start(platform::WalkAheadSettings{});
       },
       1},
      {"the running walk started again", 2,
       [](platform::WalkAhead& walk, const std::string&, const std::string&) {
         walk.Start(platform::WalkAheadSettings{});
       },
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    platform::WalkAheadSettings settings;
    settings.readers = row.readers;
    settings.plan = &kMp3HeadAndTail;
    platform::WalkAhead walk;
    walk.Start(settings);
    walk.QueueDirectory(a, 0, false);
    walk.QueueDirectory(b, 0, false);
    EXPECT_EQ(test_support::ExitCodeOf([&] { row.breakRule(walk, a, b); }), row.exitCode);
    walk.Stop();
  }
}

// A global, because the hook is a plain function pointer and can carry no data of its own. It is
// set before the walk starts and not changed while one runs.
std::string gFailingName;

void ReplaceByFifo(const std::string& nativePath) {
  // Once the FIFO is in place the path is no longer a regular file, so a further call for the same
  // path does nothing.
  if (nativePath.ends_with(gFailingName) && fs::is_regular_file(nativePath)) {
    fs::remove(nativePath);
    ::mkfifo(nativePath.c_str(), 0644);
  }
}

void RemoveFile(const std::string& nativePath) {
  if (nativePath.ends_with(gFailingName)) {
    // With an error code, remove does not throw into the code that called the hook.
    std::error_code ignored;
    fs::remove(nativePath, ignored);
  }
}

TEST_F(WalkAheadTest, AFailedOpenAheadIsMetAgainByTheWalk) {
  struct Row {
    const char* why;
    void (*hook)(const std::string&);
    int error;
  };
  const Row rows[] = {
      {"a file gone before its opening", RemoveFile, ENOENT},
      // No longer the file its directory listed: passed over as one that is gone.
      {"a FIFO in the place of the file", ReplaceByFifo, ENOENT},
  };
  for (const Row& failure : rows) {
    SCOPED_TRACE(failure.why);
    for (const ReaderCase& row : kReaderCases) {
      SCOPED_TRACE(row.why);
      for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
        tree_.WriteFile(std::string("f/") + name, "\xFF\xFB\x90\x64");
      }
      gFailingName = "/b.mp3";
      platform::SetBeforeWalkOpenHookForTest(failure.hook);
      platform::WalkAheadSettings settings;
      settings.readers = row.readers;
      settings.window = row.window;
      settings.plan = &kMp3HeadAndTail;
      platform::WalkAhead walk;
      walk.Start(settings);
      walk.QueueDirectory(tree_.Path("f/"), 0, false);
      platform::FileStatus status;
      walk.TakeDirectory(status);
      std::vector<std::string> opened;
      std::vector<int> errors;
      for (std::string name = walk.NextEntry(); !name.empty(); name = walk.NextEntry()) {
        platform::FileHandle file;
        const platform::FileStatus open = walk.OpenEntry(file);
        opened.push_back(name);
        errors.push_back(open.error);
        platform::CloseFile(file);
      }
      walk.Stop();
      platform::SetBeforeWalkOpenHookForTest(nullptr);
      // The entry is given all the same: the search saw a plain file there.
      EXPECT_EQ(opened, (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
      EXPECT_EQ(errors, (std::vector<int>{0, failure.error, 0}));
      std::error_code ignored;
      fs::remove(tree_ / "f/b.mp3", ignored);
    }
  }
}

TEST_F(WalkAheadTest, ReadersFromTheEnvironment) {
  struct Row {
    const char* value;
    int readers;  // 0: the default
  };
  // Both ends of the accepted range, 1 and 256, and the values just outside it. A number with
  // trailing text, "4x", is refused as a whole and not read as 4.
  const Row rows[] = {{"1", 1},   {"2", 2}, {"64", 64}, {"256", 256}, {"0", 0},
                      {"257", 0}, {"x", 0}, {"4x", 0},  {"", 0}};
  const int defaultReaders = [] {
    ::unsetenv("SORBATIX_READERS");
    // Read with the variable unset, so a value from the surrounding environment cannot pass for
    // the default.
    return platform::DefaultWalkAheadSettings().readers;
  }();
  // Read-ahead is on by default. This also keeps the row "1" meaningful, as its result must differ
  // from the default.
  EXPECT_GT(defaultReaders, 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    ::setenv("SORBATIX_READERS", row.value, 1);
    // The variable changes between the calls, so the settings must be read from the environment
    // each time and not kept from the first call.
    EXPECT_EQ(platform::DefaultWalkAheadSettings().readers,
              row.readers == 0 ? defaultReaders : row.readers);
  }
  ::unsetenv("SORBATIX_READERS");
}

}  // namespace
