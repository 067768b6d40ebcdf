// Runs that meet in one directory, links planted under the temporary names, a tree deeper than
// any path limit, a full tmpfs and SIGKILL at random moments, all through the real executable:
// every output is complete and byte for byte what a run alone writes, or the whole earlier
// file, and no temporary file is left by a run that saw its own failure.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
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
using test_support::Command;
using test_support::Finish;
using test_support::ReadFile;
using test_support::RunResult;
using test_support::RunToEnd;
using test_support::ShellQuote;
using test_support::Start;
using test_support::TempTree;
using test_support::WriteFile;

const std::string kSample = std::string(SORBATIX_SOURCE_DIR) + "/tests/data/stereo-128k-44100.mp3";
constexpr const char* kEarlier = "the earlier file, which no failed run may touch\n";
constexpr int kRaceRounds = 20;
constexpr int kKillRounds = 50;
constexpr const char* kWaiting = "Waiting for another run to finish writing in out/";

// A tree of fileCount files below top: directories of 250 empty .txt files, each with one
// real MP3, so that rows of both kinds and the analysis take part.
void MakeTree(TempTree& tree, const std::string& top, int fileCount) {
  const std::string sample = ReadFile(kSample);
  for (int i = 0; i < fileCount; ++i) {
    const std::string directory = top + "/d" + std::to_string(i / 250);
    tree.WriteFile(directory + "/" + top + std::to_string(i) + ".txt");
    if (i % 250 == 0) {
      tree.WriteFile(directory + "/song" + std::to_string(i) + ".mp3", sample);
    }
  }
}

// The sample followed by sizeBytes of a pattern of its own (seeded by mark), so that two
// inputs spliced into one output can never pass for either.
void MakeMp3(TempTree& tree, const std::string& relative, std::size_t sizeBytes, int mark) {
  std::string bytes = ReadFile(kSample);
  bytes.reserve(bytes.size() + sizeBytes);
  for (std::size_t i = 0; i < sizeBytes; ++i) {
    bytes += static_cast<char>((i * 7 + static_cast<std::size_t>(mark)) % 251);
  }
  tree.WriteFile(relative, bytes);
}

// The bytes a run alone leaves at reference (relative to the tree), the run started in the
// tree's root; the test fails when it does not succeed.
std::string ReferenceOutput(const TempTree& tree, const std::vector<std::string>& words,
                            const std::string& reference) {
  const RunResult run = RunToEnd(Command(words), tree.Root(), tree.Root());
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  return tree.ReadFile(reference);
}

// Whole files are compared without printing them: a failure shows the sizes.
::testing::AssertionResult SameBytes(const std::string& found, const std::string& expected) {
  if (found == expected) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << found.size() << " bytes where " << expected.size() << " other bytes were expected";
}

struct Job {
  std::vector<std::string> words;  // the command line after the program name
  std::string target;              // the output it writes (relative to the tree)
  std::string reference;           // the bytes it writes when it runs alone
};

// Starts every job at once in the tree's root and waits for all of them.
std::vector<RunResult> RunTogether(const TempTree& tree, const std::vector<Job>& jobs) {
  std::vector<pid_t> pids;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    const std::string log = tree.Path("job" + std::to_string(k));
    pids.push_back(Start(Command(jobs[k].words), tree.Root(), log + ".out", log + ".err"));
  }
  std::vector<RunResult> results;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    const std::string log = tree.Path("job" + std::to_string(k));
    results.push_back(Finish(pids[k], log + ".out", log + ".err"));
  }
  return results;
}

struct RaceRow {
  const char* why;
  std::vector<Job> jobs;
  std::vector<std::string> left;  // the names in out/ after a round
};

// Runs every row's jobs together kRaceRounds times: each run ends with exit code 0, each
// target holds one run's complete output (for a shared target, the one of the run that
// renamed last) and nothing else is left in out/. Returns the rounds in which a run waited.
int RunRaceRounds(const TempTree& tree, const std::vector<RaceRow>& rows) {
  int roundsWithAWait = 0;
  for (const RaceRow& row : rows) {
    SCOPED_TRACE(row.why);
    for (int round = 0; round < kRaceRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const std::vector<RunResult> results = RunTogether(tree, row.jobs);
      bool waited = false;
      for (std::size_t k = 0; k < results.size(); ++k) {
        EXPECT_EQ(results[k].exitCode, 0) << results[k].errors;
        waited = waited || results[k].output.find(kWaiting) != std::string::npos;
      }
      for (const Job& job : row.jobs) {
        const std::string written = tree.ReadFile(job.target);
        bool isOneRunsOutput = false;
        for (const Job& other : row.jobs) {
          isOneRunsOutput =
              isOneRunsOutput || (other.target == job.target && written == other.reference);
        }
        EXPECT_TRUE(isOneRunsOutput) << job.target << ": " << written.size() << " bytes";
      }
      EXPECT_EQ(tree.Names("out"), row.left);
      roundsWithAWait += waited ? 1 : 0;
      if (::testing::Test::HasFailure()) {
        return roundsWithAWait;
      }
    }
  }
  return roundsWithAWait;
}

// ---------------------------------------------------------------------------------------
// Runs that meet: two runs into one directory at the same time.

TEST(ReliabilityRaces, TwoListingsIntoOneDirectoryAreEachCompleteAndExact) {
  TempTree tree;
  MakeTree(tree, "one", 2000);
  MakeTree(tree, "two", 1500);
  tree.MakeDirectory("out");
  tree.MakeDirectory("refs");
  const std::string one =
      ReferenceOutput(tree, {"LIST", "one/", "refs/one.lst", "-r"}, "refs/one.lst");
  const std::string two =
      ReferenceOutput(tree, {"LIST", "two/", "refs/two.lst", "-r"}, "refs/two.lst");
  ASSERT_NE(one, two);
  const std::vector<RaceRow> rows = {
      {"different targets",
       {{{"LIST", "one/", "out/one.lst", "-r"}, "out/one.lst", one},
        {{"LIST", "two/", "out/two.lst", "-r"}, "out/two.lst", two}},
       {"one.lst", "two.lst"}},
      {"one target for both",
       {{{"LIST", "one/", "out/both.lst", "-r"}, "out/both.lst", one},
        {{"LIST", "two/", "out/both.lst", "-r"}, "out/both.lst", two}},
       {"both.lst", "one.lst", "two.lst"}},
  };
  const int roundsWithAWait = RunRaceRounds(tree, rows);
  std::cout << "rounds in which one listing waited for the other: " << roundsWithAWait << " of "
            << 2 * kRaceRounds << "\n";
  // Runs of this size overlap nearly always; in none of 40 rounds would mean they never met.
  EXPECT_GT(roundsWithAWait, 0);
}

TEST(ReliabilityRaces, TwoConversionsIntoOneDirectoryAreEachCompleteAndExact) {
  TempTree tree;
  MakeMp3(tree, "in/alpha.mp3", 2 << 20, 1);
  MakeMp3(tree, "in/beta.mp3", (3 << 20) / 2, 2);
  MakeMp3(tree, "x/song.mp3", 2 << 20, 3);
  MakeMp3(tree, "y/song.mp3", (3 << 20) / 2, 4);
  tree.MakeDirectory("out");
  tree.MakeDirectory("refs");
  const auto reference = [&tree](const std::string& input, const std::string& name) {
    const std::string bytes =
        ReferenceOutput(tree, {"MP3TOWAV", input, "-Target=refs"}, "refs/" + name);
    fs::remove(tree.Path("refs/" + name));
    return bytes;
  };
  const std::string alpha = reference("in/alpha.mp3", "alpha.wav");
  const std::string beta = reference("in/beta.mp3", "beta.wav");
  const std::string songX = reference("x/song.mp3", "song.wav");
  const std::string songY = reference("y/song.mp3", "song.wav");
  ASSERT_NE(songX, songY);
  const std::vector<RaceRow> rows = {
      {"different names",
       {{{"MP3TOWAV", "in/alpha.mp3", "-Target=out"}, "out/alpha.wav", alpha},
        {{"MP3TOWAV", "in/beta.mp3", "-Target=out"}, "out/beta.wav", beta}},
       {"alpha.wav", "beta.wav"}},
      {"one name from two directories",
       {{{"MP3TOWAV", "x/song.mp3", "-Target=out"}, "out/song.wav", songX},
        {{"MP3TOWAV", "y/song.mp3", "-Target=out"}, "out/song.wav", songY}},
       {"alpha.wav", "beta.wav", "song.wav"}},
  };
  const int roundsWithAWait = RunRaceRounds(tree, rows);
  std::cout << "rounds in which one conversion waited for the other: " << roundsWithAWait << " of "
            << 2 * kRaceRounds << "\n";
}

// The test holds the lock of out/ itself: a run into out/ says that it waits, and neither
// makes nor touches anything there until the lock is free; then it finishes as if alone.
TEST(ReliabilityRaces, ARunWaitsForTheDirectoryAndSaysSo) {
  TempTree tree;
  MakeTree(tree, "music", 300);
  MakeMp3(tree, "in/song.mp3", 1 << 20, 5);
  tree.MakeDirectory("out");
  tree.MakeDirectory("refs");
  struct Row {
    const char* why;
    Job job;
  };
  const Row rows[] = {
      {"LIST",
       {{"LIST", "music/", "out/music.lst", "-r"},
        "out/music.lst",
        ReferenceOutput(tree, {"LIST", "music/", "refs/music.lst", "-r"}, "refs/music.lst")}},
      {"MP3TOWAV",
       {{"MP3TOWAV", "in/song.mp3", "-Target=out"},
        "out/song.wav",
        ReferenceOutput(tree, {"MP3TOWAV", "in/song.mp3", "-Target=refs"}, "refs/song.wav")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    WriteFile(tree.Path(row.job.target), kEarlier);
    const int lock = open(tree.Path("out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    const pid_t pid =
        Start(Command(row.job.words), tree.Root(), tree.Path("run.out"), tree.Path("run.err"));
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    bool saysItWaits = false;
    while (!saysItWaits && test_support::IsRunning(pid) && Clock::now() < deadline) {
      saysItWaits = ReadFile(tree.Path("run.out")).find(kWaiting) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(saysItWaits) << ReadFile(tree.Path("run.out"));
    EXPECT_TRUE(test_support::IsRunning(pid));
    EXPECT_EQ(tree.Names("out").size(), 1u);  // the earlier output alone, no temporary file
    EXPECT_TRUE(SameBytes(tree.ReadFile(row.job.target), kEarlier));
    close(lock);
    const RunResult run = Finish(pid, tree.Path("run.out"), tree.Path("run.err"));
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(SameBytes(tree.ReadFile(row.job.target), row.job.reference));
    EXPECT_EQ(tree.Names("out").size(), 1u);
    fs::remove(tree.Path(row.job.target));
  }
}

// ---------------------------------------------------------------------------------------
// A link planted under the temporary name: the run writes a fresh file of its own; the file
// the link leads to keeps its bytes and its single name.

TEST(ReliabilityLinks, ALinkUnderATemporaryNameIsNeverWrittenThrough) {
  TempTree tree;
  MakeTree(tree, "music", 300);
  MakeMp3(tree, "in/song.mp3", 1 << 20, 6);
  tree.MakeDirectory("out");
  tree.MakeDirectory("refs");
  const std::string listing =
      ReferenceOutput(tree, {"LIST", "music/", "refs/music.lst", "-r"}, "refs/music.lst");
  const std::string wav =
      ReferenceOutput(tree, {"MP3TOWAV", "in/song.mp3", "-Target=refs"}, "refs/song.wav");
  struct Row {
    const char* why;
    std::vector<std::string> words;
    const char* temporary;
    const char* target;
    const std::string& reference;
    bool isHardLink;
  };
  const Row rows[] = {
      {"LIST, a hard link",
       {"LIST", "music/", "out/music.lst", "-r"},
       "out/Quirn.Lst",
       "out/music.lst",
       listing,
       true},
      {"LIST, a symbolic link",
       {"LIST", "music/", "out/music.lst", "-r"},
       "out/Quirn.Lst",
       "out/music.lst",
       listing,
       false},
      {"MP3TOWAV, a hard link",
       {"MP3TOWAV", "in/song.mp3", "-Target=out"},
       "out/Quirn.wav",
       "out/song.wav",
       wav,
       true},
      {"MP3TOWAV, a symbolic link",
       {"MP3TOWAV", "in/song.mp3", "-Target=out"},
       "out/Quirn.wav",
       "out/song.wav",
       wav,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // The other name lives in another directory the user can write, as any file of theirs.
    tree.WriteFile("elsewhere/precious", kEarlier);
    if (row.isHardLink) {
      fs::create_hard_link(tree.Path("elsewhere/precious"), tree.Path(row.temporary));
    } else {
      fs::create_symlink(tree.Path("elsewhere/precious"), tree.Path(row.temporary));
    }
    const RunResult run = RunToEnd(Command(row.words), tree.Root(), tree.Root());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(tree.ReadFile("elsewhere/precious"), kEarlier);
    EXPECT_EQ(fs::hard_link_count(tree.Path("elsewhere/precious")), 1u);
    EXPECT_TRUE(SameBytes(tree.ReadFile(row.target), row.reference));
    EXPECT_FALSE(tree.Exists(row.temporary));
    fs::remove(tree.Path(row.target));
  }
}

// ---------------------------------------------------------------------------------------
// Depth: a tree 3,000 directories deep, whose deepest paths are more than twice the host's
// path limit. Made and removed through relative descriptors (no path reaches that far).

TEST(ReliabilityDepth, EveryFileOfATreeThreeThousandDirectoriesDeepIsListed) {
  TempTree tree;
  constexpr int kDepth = 3000;
  const std::string sample = ReadFile(kSample);
  tree.MakeDirectory("deep");
  int directory = open(tree.Path("deep").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  for (int level = 0; level <= kDepth; ++level) {
    const std::string name = std::to_string(level).insert(0, 1, 'f') + ".txt";
    const int file = openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(file, 0) << level;
    close(file);
    if (level == kDepth) {
      const int mp3 = openat(directory, "bottom.mp3", O_WRONLY | O_CREAT | O_EXCL, 0644);
      ASSERT_GE(mp3, 0);
      ASSERT_EQ(write(mp3, sample.data(), sample.size()), static_cast<ssize_t>(sample.size()));
      close(mp3);
      break;
    }
    ASSERT_EQ(mkdirat(directory, "dd", 0755), 0) << level;
    const int next = openat(directory, "dd", O_RDONLY | O_DIRECTORY);
    close(directory);
    directory = next;
    ASSERT_GE(directory, 0) << level;
  }
  close(directory);
  // "deep/" and 3,000 times "dd/": the deepest directory's path is 9,005 bytes long.
  ASSERT_GT(5 + 3 * kDepth, 6 * 1024);

  const RunResult run =
      RunToEnd(Command({"LIST", "deep/", "deep.lst", "-r"}), tree.Root(), tree.Root());
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  const std::string listing = tree.ReadFile("deep.lst");
  // f0 to f3000 and the MP3 at the bottom, in as many directory blocks as there are levels.
  EXPECT_NE(listing.find("In 3,002 files using 16 KiloBytes"), std::string::npos)
      << listing.substr(listing.size() > 400 ? listing.size() - 400 : 0);
  EXPECT_NE(listing.find("bottom                                             MP3     16 128 2 44"),
            std::string::npos);
  std::size_t blocks = 0;
  for (std::size_t at = listing.find("\r\nPath: "); at != std::string::npos;
       at = listing.find("\r\nPath: ", at + 1)) {
    ++blocks;
  }
  EXPECT_EQ(blocks, static_cast<std::size_t>(kDepth + 1));
  EXPECT_NE(listing.find("\r\nf3000 "), std::string::npos);
  // GNU rm walks through descriptors too; the fixture's own removal goes by paths.
  EXPECT_EQ(std::system(("rm -rf " + ShellQuote(tree.Path("deep"))).c_str()), 0);
}

// ---------------------------------------------------------------------------------------
// A full disk: a tmpfs of 192 KiB in a private mount namespace. The failed run leaves nothing
// of its own behind (the space is free again), and the same run on a roomier tmpfs then
// writes exactly what it writes anywhere else.

TEST(ReliabilityDiskFull, AFullTmpfsGetsItsSpaceBackAndARoomierTargetThenWorks) {
  const std::string unshare = test_support::PrivateMountNamespace();
  if (unshare.empty()) {
    GTEST_SKIP() << "no private mount namespace here (neither unshare -m nor unshare -rm may "
                    "mount a tmpfs): the full tmpfs cannot be made";
  }
  TempTree tree;
  for (int i = 0; i < 3000; ++i) {
    tree.WriteFile("tree/file" + std::to_string(i) + ".txt");
  }
  MakeMp3(tree, "long.mp3", 1 << 20, 7);
  tree.MakeDirectory("refs");
  struct Row {
    const char* why;
    std::string earlierName;
    std::string wordsInto;  // the command line, before the directory it writes into
    std::string reference;
  };
  const Row rows[] = {
      {"LIST of 3,000 rows", "old.lst", "LIST tree/ ",
       ReferenceOutput(tree, {"LIST", "tree/", "refs/old.lst"}, "refs/old.lst")},
      {"MP3TOWAV of 1 MiB", "long.wav", "MP3TOWAV long.mp3 -Target=",
       ReferenceOutput(tree, {"MP3TOWAV", "long.mp3", "-Target=refs"}, "refs/long.wav")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string seen = tree.Path("seen");
    fs::remove_all(seen);
    fs::create_directories(seen);
    fs::create_directories(tree.Path("small"));
    fs::create_directories(tree.Path("roomy"));
    const bool isList = row.earlierName == "old.lst";
    const std::string into = [&](const std::string& directory) {
      return ShellQuote(SORBATIX_EXECUTABLE) + " " + row.wordsInto + directory +
             (isList ? "/" + row.earlierName : "");
    }("small");
    const std::string roomyRun = ShellQuote(SORBATIX_EXECUTABLE) + " " + row.wordsInto + "roomy" +
                                 (isList ? "/" + row.earlierName : "");
    const std::string script =
        "cd " + ShellQuote(tree.Root()) +
        " && mount -t tmpfs -o size=192k tmpfs small && mount -t tmpfs -o size=8m tmpfs roomy"
        " && printf %s " +
        ShellQuote(kEarlier) + " > small/" + row.earlierName +
        " && stat -f -c %f small > seen/free-before"
        " && { " +
        into +
        " </dev/null >seen/out 2>seen/err; echo $? > seen/code; }"
        " && stat -f -c %f small > seen/free-after && LC_ALL=C ls -A small > seen/entries"
        " && cp small/" +
        row.earlierName +
        " seen/earlier"
        " && { " +
        roomyRun +
        " </dev/null >seen/roomy-out 2>seen/roomy-err;"
        " echo $? > seen/roomy-code; }"
        " && LC_ALL=C ls -A roomy > seen/roomy-entries && cp roomy/" +
        row.earlierName + " seen/roomy";
    ASSERT_EQ(std::system((unshare + " sh -c " + ShellQuote(script)).c_str()), 0);
    EXPECT_EQ(ReadFile(seen + "/code"), "1\n") << ReadFile(seen + "/err");
    EXPECT_NE(ReadFile(seen + "/err").find("': No space left on device"), std::string::npos)
        << ReadFile(seen + "/err");
    EXPECT_EQ(ReadFile(seen + "/entries"), row.earlierName + "\n");
    EXPECT_EQ(ReadFile(seen + "/earlier"), kEarlier);
    EXPECT_EQ(ReadFile(seen + "/free-after"), ReadFile(seen + "/free-before"));
    EXPECT_EQ(ReadFile(seen + "/roomy-code"), "0\n") << ReadFile(seen + "/roomy-err");
    EXPECT_EQ(ReadFile(seen + "/roomy-entries"), row.earlierName + "\n");
    EXPECT_TRUE(SameBytes(ReadFile(seen + "/roomy"), row.reference));
  }
}

// ---------------------------------------------------------------------------------------
// SIGKILL at random moments: whenever the run dies, the target is the whole earlier file or
// the whole new one; a temporary file left by the kill is taken over by the next run.

struct KillJob {
  std::vector<std::string> words;
  std::string target;        // relative to the tree
  std::string reference;     // the new file's bytes
  std::string nameLeftOver;  // the temporary name a kill may leave in the target's directory
};

void RunKillRounds(const TempTree& tree, const KillJob& job) {
  // The latest moment a kill is sent at: a little more than a whole run into the target's
  // directory takes here (the second of two, once the caches are warm).
  Clock::duration runTime{};
  for (int warmUp = 0; warmUp < 2; ++warmUp) {
    const Clock::time_point started = Clock::now();
    const RunResult run = RunToEnd(Command(job.words), tree.Root(), tree.Root());
    runTime = Clock::now() - started;
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_TRUE(SameBytes(tree.ReadFile(job.target), job.reference));
  }
  const auto wholeRun = std::chrono::duration_cast<std::chrono::microseconds>(runTime * 5 / 4);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int64_t> moment(0, wholeRun.count());
  const std::string directory = job.target.substr(0, job.target.rfind('/'));
  const std::string targetName = job.target.substr(directory.size() + 1);
  int killedBefore = 0;
  int killedAfter = 0;
  int ended = 0;
  for (int round = 0; round < kKillRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    WriteFile(tree.Path(job.target), kEarlier);
    const pid_t pid =
        Start(Command(job.words), tree.Root(), tree.Path("run.out"), tree.Path("run.err"));
    // The kill goes at the drawn moment, or not at all when the run has ended by then.
    const Clock::time_point killAt = Clock::now() + std::chrono::microseconds(moment(random));
    while (Clock::now() < killAt && test_support::IsRunning(pid)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, SIGKILL);
    const RunResult run = Finish(pid, tree.Path("run.out"), tree.Path("run.err"));
    const std::string target = tree.ReadFile(job.target);
    if (run.signal == SIGKILL) {
      EXPECT_TRUE(target == kEarlier || target == job.reference) << target.size() << " bytes";
      (target == kEarlier ? killedBefore : killedAfter) += 1;
    } else {
      EXPECT_EQ(run.exitCode, 0) << run.errors;
      EXPECT_TRUE(SameBytes(target, job.reference));
      ended += 1;
    }
    const std::vector<std::string> names = tree.Names(directory);
    const std::vector<std::string> clean = {targetName};
    std::vector<std::string> withLeftover = {job.nameLeftOver, targetName};
    std::sort(withLeftover.begin(), withLeftover.end());
    EXPECT_TRUE(names == clean || names == withLeftover) << names.size() << " names";
    if (::testing::Test::HasFailure()) {
      return;
    }
  }
  std::cout << "killed with the earlier file in place: " << killedBefore
            << ", killed after the rename: " << killedAfter << ", ended first: " << ended
            << " (kills within " << wholeRun.count() / 1000 << " ms of the start)\n";
  const RunResult last = RunToEnd(Command(job.words), tree.Root(), tree.Root());
  EXPECT_EQ(last.exitCode, 0) << last.errors;
  EXPECT_TRUE(SameBytes(tree.ReadFile(job.target), job.reference));
  EXPECT_EQ(tree.Names(directory), (std::vector<std::string>{targetName}));
}

TEST(ReliabilityKill, AListingKilledAtRandomMomentsIsAlwaysTheWholeOldOrNewFile) {
  TempTree tree;
  MakeTree(tree, "music", 1000);
  tree.MakeDirectory("out");
  tree.MakeDirectory("refs");
  const std::string reference = ReferenceOutput(
      tree, {"LIST", "music/", "refs/music.lst", "-r", "-Stat=3"}, "refs/music.lst");
  RunKillRounds(tree, {{"LIST", "music/", "out/music.lst", "-r", "-Stat=3"},
                       "out/music.lst",
                       reference,
                       "Quirn.Lst"});
}

TEST(ReliabilityKill, AConversionKilledAtRandomMomentsIsAlwaysTheWholeOldOrNewFile) {
  TempTree tree;
  MakeMp3(tree, "in/song.mp3", 2 << 20, 8);
  tree.MakeDirectory("out");
  tree.MakeDirectory("refs");
  const std::string reference =
      ReferenceOutput(tree, {"MP3TOWAV", "in/song.mp3", "-Target=refs"}, "refs/song.wav");
  RunKillRounds(
      tree, {{"MP3TOWAV", "in/song.mp3", "-Target=out"}, "out/song.wav", reference, "Quirn.wav"});
}

}  // namespace
