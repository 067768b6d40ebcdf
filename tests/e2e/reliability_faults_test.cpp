// Faults through the real executable: a full disk, a killed run, unreadable entries seen by an
// unprivileged user, a file too large for RIFF, and command lines, paths and names at the
// host's limits. Each case checks the exit, the report and what is left on disk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/shell_run.h"
#include "support/temp_tree.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kProgram = SORBATIX_EXECUTABLE;
const std::string kSample = std::string(SORBATIX_SOURCE_DIR) + "/tests/data/stereo-128k-44100.mp3";
constexpr const char* kEarlier = "the earlier file, which no failed run may touch\n";

using test_support::Command;
using test_support::CommandWorks;
using test_support::Finish;
using test_support::ReadFile;
using test_support::RunResult;
using test_support::RunToEnd;
using test_support::ShellQuote;
using test_support::Start;
using test_support::WriteFile;

// A copy of the sample lengthened by a hole to sizeBytes: a valid header, any length.
void MakeLongMp3(const std::string& path, std::uintmax_t sizeBytes) {
  fs::copy_file(kSample, path, fs::copy_options::overwrite_existing);
  fs::resize_file(path, sizeBytes);
}

bool HasFatalReport(const std::string& errors, const std::string& what, const std::string& reason) {
  return errors.rfind("Sorbatix: fatal error: " + what + " '", 0) == 0 &&
         errors.find("': " + reason) != std::string::npos;
}

// ---------------------------------------------------------------------------------------
// Disk full: the target directory is a small tmpfs in a private mount namespace when the
// machine allows one (root or a user namespace, util-linux unshare), else a file-size limit with
// SIGXFSZ ignored (writes then fail with EFBIG, as a quota would). The shell script runs inside the
// namespace and copies what it saw out of the tmpfs before the tmpfs goes away.

struct DiskFullRun {
  bool isTmpfs = false;
  int exitCode = -1;
  std::string errors;
  std::string earlier;  // the earlier target file's bytes after the run
  std::string entries;  // names left in the target directory, one per line
};

DiskFullRun RunOnFullDisk(const test_support::TempTree& tree, const std::string& earlierName,
                          const std::string& sorbatixWords) {
  const std::string target = tree.Path("target");
  const std::string seen = tree.Path("seen");
  fs::create_directories(target);
  fs::create_directories(seen);
  const std::string body = "cd " + ShellQuote(tree.Root()) + " && printf %s " +
                           ShellQuote(kEarlier) + " > target/" + earlierName + " && { " +
                           ShellQuote(kProgram) + " " + sorbatixWords +
                           " </dev/null >seen/out 2>seen/err; echo $? >seen/code; } && cp target/" +
                           earlierName + " seen/earlier && LC_ALL=C ls -A target >seen/entries";
  DiskFullRun run;
  const std::string tmpfs = "mount -t tmpfs -o size=192k tmpfs " + ShellQuote(target) + " && ";
  const std::string unshare = test_support::PrivateMountNamespace();
  if (!unshare.empty()) {
    run.isTmpfs = true;
    std::system((unshare + " sh -c " + ShellQuote(tmpfs + body)).c_str());
  } else {
    // 384 blocks of 512 bytes (dash counts ulimit -f in 512-byte blocks, bash in KiB).
    std::system(("sh -c " + ShellQuote("ulimit -f 384; trap '' XFSZ; " + body)).c_str());
  }
  run.exitCode = std::atoi(ReadFile(seen + "/code").c_str());
  run.errors = ReadFile(seen + "/err");
  run.earlier = ReadFile(seen + "/earlier");
  run.entries = ReadFile(seen + "/entries");
  return run;
}

TEST(ReliabilityDiskFull, ListingWriteEndsInTheReportAndKeepsTheEarlierListing) {
  test_support::TempTree tree;
  // 3,000 rows of 80 characters are more than the 192 KiB (or the size limit) can take.
  for (int i = 0; i < 3000; ++i) {
    tree.WriteFile("tree/file" + std::to_string(i) + ".txt");
  }
  const DiskFullRun run = RunOnFullDisk(tree, "old.lst", "LIST tree/ target/old.lst");
  SCOPED_TRACE(run.isTmpfs ? "tmpfs of 192 KiB" : "ulimit -f");
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_TRUE(HasFatalReport(run.errors, "write",
                             run.isTmpfs ? "No space left on device" : "File too large"))
      << run.errors;
  EXPECT_NE(run.errors.find("Quirn.Lst"), std::string::npos) << run.errors;
  EXPECT_EQ(run.earlier, kEarlier);
  // The partial listing is removed, so the space it took is free again.
  EXPECT_EQ(run.entries, "old.lst\n");
}

TEST(ReliabilityDiskFull, WavWriteEndsInTheReportAndKeepsTheEarlierWav) {
  test_support::TempTree tree;
  MakeLongMp3(tree.Path("long.mp3"), 1 << 20);
  const DiskFullRun run = RunOnFullDisk(tree, "long.wav", "MP3TOWAV long.mp3 -Target=target");
  SCOPED_TRACE(run.isTmpfs ? "tmpfs of 192 KiB" : "ulimit -f");
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_TRUE(HasFatalReport(run.errors, "write",
                             run.isTmpfs ? "No space left on device" : "File too large"))
      << run.errors;
  EXPECT_EQ(run.earlier, kEarlier);
  // The temporary file this run made is removed again.
  EXPECT_EQ(run.entries, "long.wav\n");
}

// ---------------------------------------------------------------------------------------
// SIGKILL in the middle: the run is killed once its temporary file has data in it.

// Polls until path holds at least minimumBytes; false when the process ended first.
bool WaitForGrowth(pid_t pid, const std::string& path, std::uintmax_t minimumBytes) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    std::error_code error;
    if (fs::file_size(path, error) >= minimumBytes && !error) {
      return true;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

TEST(ReliabilityKill, KilledConversionLeavesTheEarlierWavUntouched) {
  test_support::TempTree tree;
  // Just under the RIFF limit: a conversion that takes many seconds.
  MakeLongMp3(tree.Path("long.mp3"), 4'000'000'000ull);
  tree.MakeDirectory("out");
  WriteFile(tree.Path("out/long.wav"), kEarlier);
  const pid_t pid = Start(Command({"MP3TOWAV", "long.mp3", "-Target=out"}), tree.Root(),
                          tree.Path("run.out"), tree.Path("run.err"));
  const bool isInTheMiddle = WaitForGrowth(pid, tree.Path("out/Quirn.wav"), 4 << 20);
  kill(pid, SIGKILL);
  const RunResult run = Finish(pid, tree.Path("run.out"), tree.Path("run.err"));
  ASSERT_TRUE(isInTheMiddle) << "the conversion ended before it could be killed";
  EXPECT_EQ(run.signal, SIGKILL);
  EXPECT_EQ(tree.ReadFile("out/long.wav"), kEarlier);
  EXPECT_EQ(tree.Names("out"), (std::vector<std::string>{"Quirn.wav", "long.wav"}));

  // The next run takes over the leftover temporary file and finishes normally.
  MakeLongMp3(tree.Path("long.mp3"), 100'000);
  const RunResult again =
      RunToEnd(Command({"MP3TOWAV", "long.mp3", "-Target=out"}), tree.Root(), tree.Root());
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_EQ(fs::file_size(tree.Path("out/long.wav")), 100'072u);
  EXPECT_EQ(tree.Names("out"), (std::vector<std::string>{"long.wav"}));
}

TEST(ReliabilityKill, KilledListingLeavesTheEarlierListingUntouched) {
  test_support::TempTree tree;
  for (int d = 0; d < 40; ++d) {
    for (int f = 0; f < 1000; ++f) {
      tree.WriteFile("tree/d" + std::to_string(d) + "/f" + std::to_string(f) + ".mp3");
    }
  }
  WriteFile(tree.Path("old.lst"), kEarlier);
  const pid_t pid = Start(Command({"LIST", "tree/", "old.lst", "-r"}), tree.Root(),
                          tree.Path("run.out"), tree.Path("run.err"));
  const bool isInTheMiddle = WaitForGrowth(pid, tree.Path("Quirn.Lst"), 1);
  kill(pid, SIGKILL);
  const RunResult run = Finish(pid, tree.Path("run.out"), tree.Path("run.err"));
  ASSERT_TRUE(isInTheMiddle) << "the listing ended before it could be killed";
  EXPECT_EQ(run.signal, SIGKILL);
  EXPECT_EQ(tree.ReadFile("old.lst"), kEarlier);
  EXPECT_TRUE(tree.Exists("Quirn.Lst"));

  const RunResult again =
      RunToEnd(Command({"LIST", "tree/", "old.lst", "-r"}), tree.Root(), tree.Root());
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_FALSE(tree.Exists("Quirn.Lst"));
  EXPECT_NE(tree.ReadFile("old.lst").find("In 40,000 files using 0 KiloBytes"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Unreadable entries, seen by an unprivileged user. As root the runs drop to nobody
// (setpriv, else runuser); as any other user they run as that user.

class ReliabilityUnreadable : public ::testing::Test {
 protected:
  void SetUp() override {
    const test_support::OtherUser user = test_support::UnprivilegedUser();
    if (!user.skipReason.empty()) {
      GTEST_SKIP() << user.skipReason;
    }
    prefix_ = user.prefix;
    // nobody must reach the tree and write its outputs: the tree is open to all.
    tree_.MakeDirectory("music");
    tree_.WriteFile("music/open.mp3", ReadFile(kSample));
    tree_.WriteFile("music/notes.txt", "some notes");
    tree_.MakeDirectory("music/closed");
    tree_.WriteFile("music/closed/hidden-away.mp3", ReadFile(kSample));
    tree_.MakeDirectory("out");
    WriteFile(tree_.Path("out/old.lst"), kEarlier);
    WriteFile(tree_.Path("out/open.wav"), kEarlier);
    for (const std::string& path : {std::string(""), std::string("music"), std::string("out")}) {
      fs::permissions(tree_.Path(path), fs::perms::all);
    }
    for (const char* path : {"out/old.lst", "out/open.wav", "music/open.mp3"}) {
      fs::permissions(tree_.Path(path), fs::perms::all);
    }
    tree_.SetMode("music/closed", 0);
  }
  RunResult RunAsUser(const std::vector<std::string>& words) {
    return RunToEnd(test_support::CommandAsUser(words, prefix_), tree_.Root(), tree_.Root());
  }
  test_support::TempTree tree_;
  std::vector<std::string> prefix_;
};

TEST_F(ReliabilityUnreadable, AnUnreadableDirectoryIsListedAsEmpty) {
  const RunResult run = RunAsUser({"LIST", "music/", "out/old.lst", "-r", "-Empty"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string listing = tree_.ReadFile("out/old.lst");
  EXPECT_NE(listing.find("Path: closed"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("hidden-away"), std::string::npos) << listing;
  EXPECT_NE(listing.find("open                                               MP3"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("notes"), std::string::npos);
}

TEST_F(ReliabilityUnreadable, AnUnreadableFileEndsInTheReport) {
  tree_.WriteFile("music/locked.mp3", ReadFile(kSample));
  tree_.SetMode("music/locked.mp3", 0);
  struct Row {
    const char* why;
    std::vector<std::string> words;
    const char* earlier;  // the earlier output this run would have replaced
    std::vector<std::string> left;
  };
  const Row rows[] = {
      // The listing written so far is removed with the report.
      {"LIST opens every .mp3 to analyse it",
       {"LIST", "music/", "out/old.lst"},
       "out/old.lst",
       {"old.lst", "open.wav"}},
      {"MP3TOWAV opens its input before anything is written",
       {"MP3TOWAV", "music/locked.mp3", "-Target=out"},
       "out/open.wav",
       {"old.lst", "open.wav"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const RunResult run = RunAsUser(row.words);
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_TRUE(HasFatalReport(run.errors, "open", "Permission denied")) << run.errors;
    EXPECT_NE(run.errors.find("locked.mp3"), std::string::npos) << run.errors;
    EXPECT_EQ(tree_.ReadFile(row.earlier), kEarlier);
    EXPECT_EQ(tree_.Names("out"), row.left);
    std::error_code ignored;
    fs::remove(tree_.Path("out/Quirn.Lst"), ignored);
  }
}

TEST_F(ReliabilityUnreadable, AnUnwritableTargetDirectoryEndsInTheReport) {
  tree_.SetMode("out", 0555);
  struct Row {
    const char* why;
    std::vector<std::string> words;
    const char* earlier;
  };
  const Row rows[] = {
      {"the listing's temporary file", {"LIST", "music/", "out/old.lst"}, "out/old.lst"},
      {"the WAV's temporary file", {"MP3TOWAV", "music/open.mp3", "-Target=out"}, "out/open.wav"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const RunResult run = RunAsUser(row.words);
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_NE(run.errors.find("': Permission denied"), std::string::npos) << run.errors;
    EXPECT_EQ(tree_.ReadFile(row.earlier), kEarlier);
    EXPECT_EQ(tree_.Names("out"), (std::vector<std::string>{"old.lst", "open.wav"}));
  }
}

// ---------------------------------------------------------------------------------------
// Sizes and lengths at the host's limits.

TEST(ReliabilityLimits, AFiveGibibyteMp3IsRefusedByMp3ToWavAndListedWithItsSize) {
  test_support::TempTree tree;
  tree.MakeDirectory("music");
  MakeLongMp3(tree.Path("music/huge.mp3"), 5ull << 30);

  const RunResult refused =
      RunToEnd(Command({"MP3TOWAV", "music/huge.mp3"}), tree.Root(), tree.Root());
  EXPECT_EQ(refused.exitCode, 2) << refused.errors;
  EXPECT_NE(refused.output.find("is too large for a WAV file"), std::string::npos)
      << refused.output;
  EXPECT_EQ(tree.Names("music"), (std::vector<std::string>{"huge.mp3"}));

  const RunResult listed =
      RunToEnd(Command({"LIST", "music/", "huge.lst", "-Stat=3"}), tree.Root(), tree.Root());
  ASSERT_EQ(listed.exitCode, 0) << listed.errors;
  const std::string listing = tree.ReadFile("huge.lst");
  // 5,368,709,120 bytes are 5,242,880 KiB; at 128 kbit/s 335,544.32 s, 93:12:24. The row's
  // 6-character KBytes field shows the overflow mark and the cut number.
  EXPECT_NE(listing.find("huge                                               MP3 %5,242 128 2 44 "
                         "93:12:24"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("In 1 files using 5,242,880 KiloBytes"), std::string::npos) << listing;
}

TEST(ReliabilityLimits, HundredThousandWordsEndInTheUsageScreen) {
  test_support::TempTree tree;
  struct Row {
    const char* why;
    const char* command;
    const char* message;
  };
  const Row rows[] = {
      {"LIST keeps 99 words: too many paths", "LIST",
       "Excess files and paths. Please review sintaxis."},
      {"MP3TOWAV takes one file", "MP3TOWAV",
       "Duplicate files to convert. Only one FILENAME is allowed"},
      {"an unknown command word", "NOSUCH", "Message: Unknown command NOSUCH."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    std::vector<std::string> words = {row.command};
    for (int i = 0; i < 100'000; ++i) {
      const std::string number = std::to_string(i);
      words.push_back("w" + number);
    }
    const Clock::time_point start = Clock::now();
    const RunResult run = RunToEnd(Command(words), tree.Root(), tree.Root());
    EXPECT_EQ(run.exitCode, 2) << run.errors;
    EXPECT_NE(run.output.find(row.message), std::string::npos) << run.output;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
  }
  EXPECT_EQ(tree.Names(), (std::vector<std::string>{"run.err", "run.out"}));
}

TEST(ReliabilityLimits, AFourThousandBytePathIsWalkedAndConvertedIn) {
  test_support::TempTree tree;
  std::string deep;
  for (int level = 0; level < 20; ++level) {
    deep += (level == 0 ? "" : "/") + std::string(199, static_cast<char>('a' + level));
  }
  ASSERT_EQ(deep.size(), 3999u);
  tree.WriteFile(deep + "/song.mp3", ReadFile(kSample));

  const RunResult listed =
      RunToEnd(Command({"LIST", deep.substr(0, 199), "deep.lst", "-r"}), tree.Root(), tree.Root());
  ASSERT_EQ(listed.exitCode, 0) << listed.errors;
  const std::string listing = tree.ReadFile("deep.lst");
  // A path line longer than 70 characters is "..." and its last 67.
  EXPECT_NE(listing.find("Path: ..." + std::string(67, 't') + "    \r\n"), std::string::npos);
  EXPECT_NE(listing.find("song                                               MP3     16 128 2 44"),
            std::string::npos)
      << listing;

  const RunResult converted =
      RunToEnd(Command({"MP3TOWAV", "song.mp3"}), tree.Path(deep), tree.Root());
  EXPECT_EQ(converted.exitCode, 0) << converted.errors;
  EXPECT_EQ(fs::file_size(tree.Path(deep + "/song.wav")), fs::file_size(kSample) + 72);
}

TEST(ReliabilityLimits, NamesOf255BytesAreListedAndConverted) {
  test_support::TempTree tree;
  const std::string ascii = std::string(251, 'n') + ".mp3";
  std::string accented;
  for (int i = 0; i < 125; ++i) {
    accented += "\xC3\xA9";  // é in UTF-8, 82h in CP437
  }
  accented += "x.mp3";
  ASSERT_EQ(ascii.size(), 255u);
  ASSERT_EQ(accented.size(), 255u);
  tree.WriteFile("music/" + ascii, ReadFile(kSample));
  tree.WriteFile("music/" + accented, ReadFile(kSample));

  const RunResult listed =
      RunToEnd(Command({"LIST", "music/", "names.lst"}), tree.Root(), tree.Root());
  ASSERT_EQ(listed.exitCode, 0) << listed.errors;
  const std::string listing = tree.ReadFile("names.lst");
  // Display names longer than 50 characters are their first 47 and "...".
  EXPECT_NE(listing.find(std::string(47, 'n') + "... MP3"), std::string::npos) << listing;
  EXPECT_NE(listing.find(std::string(47, '\x82') + "... MP3"), std::string::npos) << listing;

  // Typed with its directory the name passes 260 characters: the command keeps it whole.
  const RunResult converted =
      RunToEnd(Command({"MP3TOWAV", ascii}), tree.Path("music"), tree.Root());
  EXPECT_EQ(converted.exitCode, 0) << converted.errors;
  EXPECT_TRUE(tree.Exists("music/" + std::string(251, 'n') + ".wav"));
}

TEST(ReliabilityLimits, AnOutputNameBeyond255BytesEndsInTheReportAndKeepsTheInput) {
  test_support::TempTree tree;
  const std::string name(255, 'x');  // no extension: the output name gets ".wav" added
  tree.WriteFile("music/" + name, ReadFile(kSample));
  const RunResult run = RunToEnd(Command({"MP3TOWAV", name}), tree.Path("music"), tree.Root());
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_EQ(run.errors, "Sorbatix: fatal error: create '" + name + ".wav': File name too long\n");
  EXPECT_EQ(tree.ReadFile("music/" + name), ReadFile(kSample));
  // The name is checked before anything is opened for writing: no temporary file, no copy.
  EXPECT_EQ(tree.Names("music"), (std::vector<std::string>{name}));
}

}  // namespace
