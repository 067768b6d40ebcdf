// Faults of the host under a whole run of the real executable: a status query that fails (EIO
// injected into newfstatat by strace, as a network or FUSE file system gives it) and a task
// limit that lets no reader thread start. Neither may ever drop a file in silence: the run ends
// with the clean run's listing, or with the fatal report, the earlier listing intact and no
// temporary file left.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_tree.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using test_support::CommandAsUser;
using test_support::CommandWorks;
using test_support::ReadFile;
using test_support::RunResult;
using test_support::RunToEnd;

const std::string kSample = std::string(SORBATIX_SOURCE_DIR) + "/tests/data/stereo-128k-44100.mp3";
const std::string kTagged =
    std::string(SORBATIX_SOURCE_DIR) + "/tests/data/id3v2-in-front-128k.mp3";
constexpr const char* kEarlier = "the earlier listing, which no failed run may touch\n";

// 30 albums of two MP3 files and a picture, under five artists, open to every user.
void MakeAlbums(test_support::TempTree& tree) {
  const std::string sample = ReadFile(kSample);
  const std::string tagged = ReadFile(kTagged);
  for (int album = 0; album < 30; ++album) {
    const std::string dir =
        "music/Artist " + std::to_string(album % 5) + "/Album " + std::to_string(album) + "/";
    tree.WriteFile(dir + "01 First.mp3", sample);
    tree.WriteFile(dir + "02 Second.mp3", tagged);
    tree.WriteFile(dir + "cover.jpg", "\xFF\xD8 picture");
  }
  tree.MakeDirectory("out");
  for (const auto& entry : fs::recursive_directory_iterator(tree.Root())) {
    fs::permissions(entry.path(),
                    entry.is_directory()
                        ? fs::perms::all
                        : fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }
  fs::permissions(tree.Root(), fs::perms::all);
}

// What a faulty run may end in: the clean run's listing with exit code 0, or the fatal report
// (exit code 1) with the earlier listing untouched; never a temporary file left. A run that the
// dynamic loader ended before the program started (exit code 127, its own message) is no run of
// the program's.
void ExpectCleanOrReported(const test_support::TempTree& tree, const RunResult& run,
                           const std::string& clean) {
  EXPECT_FALSE(fs::exists(tree.Path("out/Quirn.Lst")));
  if (run.exitCode == 127 &&
      run.errors.find("error while loading shared libraries") != std::string::npos) {
    return;
  }
  if (run.exitCode == 0) {
    EXPECT_TRUE(ReadFile(tree.Path("out/list.lst")) == clean) << "exit 0 with another listing";
    return;
  }
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_EQ(run.errors.rfind("Sorbatix: fatal error: ", 0), 0u) << run.errors;
  EXPECT_EQ(ReadFile(tree.Path("out/list.lst")), kEarlier);
}

TEST(ReliabilityStatFault, AStatusThatCannotBeReadIsNeverAShorterListing) {
  if (!CommandWorks("strace -f -o /dev/null -e inject=newfstatat:error=EIO:when=1000 true")) {
    GTEST_SKIP() << "strace cannot trace here (not installed, or ptrace not allowed)";
  }
  test_support::TempTree tree;
  MakeAlbums(tree);
  const std::vector<std::string> words = {"LIST", "music/", "out/list.lst", "-r"};
  // Under ptrace the leak checker cannot stop the threads: it is left out of these runs.
  const std::vector<std::string> quiet = {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0"};
  const RunResult cleanRun = RunToEnd(CommandAsUser(words, quiet), tree.Root(), tree.Root());
  ASSERT_EQ(cleanRun.exitCode, 0) << cleanRun.errors;
  const std::string clean = ReadFile(tree.Path("out/list.lst"));
  ASSERT_NE(clean.find("In 90 files"), std::string::npos) << clean;
  int reported = 0;
  // The N-th call of each thread fails once (the entry's own status then passes), or every call
  // from the N-th on (the status cannot be read at all).
  for (const char* form : {"", "+"}) {
    for (int n = 1; n <= 60; ++n) {
      const std::string when = std::to_string(n) + form;
      SCOPED_TRACE("newfstatat fails with EIO at call " + when);
      test_support::WriteFile(tree.Path("out/list.lst"), kEarlier);
      std::vector<std::string> prefix = {"/usr/bin/strace",
                                         "-f",
                                         "-qq",
                                         "-o",
                                         "/dev/null",
                                         "-e",
                                         "inject=newfstatat:error=EIO:when=" + when};
      prefix.insert(prefix.end(), quiet.begin(), quiet.end());
      const RunResult run = RunToEnd(CommandAsUser(words, prefix), tree.Root(), tree.Root());
      ExpectCleanOrReported(tree, run, clean);
      if (run.exitCode == 1 && run.errors.find("fatal error: stat '") != std::string::npos) {
        ++reported;
      }
    }
  }
  EXPECT_GT(reported, 0) << "no run met a status that could not be read";
}

// A user's task limit of one: no thread can start (std::thread throws). The walk goes on with
// the readers it has, none, and lists the tree as one thread would. Only an unprivileged user
// is held to the limit.
TEST(ReliabilityTaskLimit, ATaskLimitOfOneGivesTheNormalListing) {
  const test_support::OtherUser user = test_support::UnprivilegedUser();
  if (!user.skipReason.empty()) {
    GTEST_SKIP() << user.skipReason;
  }
  test_support::TempTree tree;
  MakeAlbums(tree);
  const auto run = [&](const std::string& readers, bool limited,
                       const std::vector<std::string>& switches) {
    std::vector<std::string> prefix = user.prefix;
    if (limited) {
      prefix.insert(prefix.end(), {"/usr/bin/prlimit", "--nproc=1"});
    }
    // The leak checker needs a thread of its own at the end of the run.
    prefix.insert(prefix.end(), {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0"});
    if (!readers.empty()) {
      prefix.push_back("SORBATIX_READERS=" + readers);
    }
    std::vector<std::string> words = {"LIST", "music/", "out/list.lst", "-r"};
    words.insert(words.end(), switches.begin(), switches.end());
    std::error_code ignored;
    fs::remove(tree.Path("out/list.lst"), ignored);
    return RunToEnd(CommandAsUser(words, prefix), tree.Root(), tree.Root());
  };
  for (const std::vector<std::string>& switches :
       {std::vector<std::string>{}, std::vector<std::string>{"-Csv"}}) {
    const RunResult normal = run("", false, switches);
    ASSERT_EQ(normal.exitCode, 0) << normal.errors;
    const std::string listing = ReadFile(tree.Path("out/list.lst"));
    for (const char* readers : {"", "8", "64"}) {
      SCOPED_TRACE(std::string("readers: ") + (*readers == '\0' ? "default" : readers) +
                   (switches.empty() ? "" : ", -Csv"));
      const RunResult limited = run(readers, true, switches);
      EXPECT_EQ(limited.exitCode, 0) << limited.errors;
      EXPECT_EQ(limited.signal, 0);
      EXPECT_TRUE(ReadFile(tree.Path("out/list.lst")) == listing);
      EXPECT_EQ(limited.output, normal.output);
      EXPECT_FALSE(fs::exists(tree.Path("out/Quirn.Lst")));
    }
  }
}

}  // namespace

namespace {

// Paths longer than the host's limit (PATH_MAX, 4,096 bytes) typed as LIST's start path and as
// MP3TOWAV's input: each directory on the way is opened a stretch of components at a time.
TEST(ReliabilityLongPaths, AStartPathAndAnInputOverTheHostLimitAreFound) {
  test_support::TempTree tree;
  // 30 levels of 199-byte names: 6,000 bytes below the tree.
  std::string deep;
  for (int level = 0; level < 30; ++level) {
    deep += std::string(199, static_cast<char>('a' + level % 26)) + "/";
  }
  {
    // Made one level at a time, relative to the one before (the whole path is too long).
    fs::path made = tree.RootPath();
    const fs::path previous = fs::current_path();
    for (int level = 0; level < 30; ++level) {
      fs::current_path(made);
      made = std::string(199, static_cast<char>('a' + level % 26));
      fs::create_directory(made);
    }
    fs::current_path(made);
    test_support::WriteFile("song.mp3", ReadFile(kSample));
    fs::current_path(previous);
  }
  ASSERT_GT(tree.Root().size() + 1 + deep.size(), 4096u);
  tree.MakeDirectory("out");
  const RunResult list = RunToEnd(test_support::Command({"LIST", tree.Path(deep), "out/deep.lst"}),
                                  tree.Root(), tree.Root());
  ASSERT_EQ(list.exitCode, 0) << list.errors;
  EXPECT_EQ(list.output.find("not found"), std::string::npos) << list.output;
  const std::string listing = ReadFile(tree.Path("out/deep.lst"));
  EXPECT_NE(listing.find("song "), std::string::npos) << listing;
  EXPECT_NE(listing.find("In 1 files using 16 KiloBytes"), std::string::npos) << listing;
  const RunResult convert =
      RunToEnd(test_support::Command({"MP3TOWAV", tree.Path(deep + "song.mp3"), "-Target=out"}),
               tree.Root(), tree.Root());
  ASSERT_EQ(convert.exitCode, 0) << convert.errors;
  EXPECT_EQ(ReadFile(tree.Path("out/song.wav")).size(), 72 + ReadFile(kSample).size());
}

}  // namespace
