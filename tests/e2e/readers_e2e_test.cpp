// LIST through the real executable with 1, 2 and 64 reader threads (SORBATIX_READERS): the
// same transcript, report, exit status and listing bytes, also when an unreadable file ends
// the run (seen by an unprivileged user: as root the runs drop to nobody).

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
using test_support::Command;
using test_support::CommandWorks;
using test_support::ReadFile;
using test_support::RunResult;
using test_support::RunToEnd;

// Runs LIST on one generated music tree with different SORBATIX_READERS values and compares each
// run with a baseline taken with one reader. The fixture builds the tree and opens its permissions
// before the test body starts. ListWith then clears old output and starts the program, and Listing
// fetches the file it wrote. One test covers successful runs, the other a run stopped by a file
// with mode 0.
const std::string kSample = std::string(SORBATIX_SOURCE_DIR) + "/tests/data/stereo-128k-44100.mp3";
const std::string kTagged =
    std::string(SORBATIX_SOURCE_DIR) + "/tests/data/id3v2-in-front-128k.mp3";
// The baseline value "1" is repeated here, so two runs with one reader must agree as well.
const char* const kReaders[] = {"1", "2", "64"};

// Holds the tree and the user switch that the runs of a test share. A skip in SetUp also keeps the
// test body from running.
class ReadersE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const test_support::OtherUser user = test_support::UnprivilegedUser();
    if (!user.skipReason.empty()) {
      GTEST_SKIP() << user.skipReason;
    }
    user_ = user.prefix;
    const std::string sample = ReadFile(kSample);
    const std::string tagged = ReadFile(kTagged);
    for (int album = 0; album < 8; ++album) {
      const std::string dir =
          "music/Artist " + std::to_string(album / 2) + "/Album " + std::to_string(album) + "/";
      for (int track = 0; track < 40; ++track) {
        const std::string name = dir + (track < 10 ? "0" : "") + std::to_string(track);
        // Tracks 4, 9, 14 and so on become pictures, leaving 32 MP3 files per album. Track 17
        // gives 17 % 5 = 2 and is odd, so it is a tagged MP3.
        if (track % 5 == 4) {
          tree_.WriteFile(name + ".jpg", "\xFF\xD8 picture");
        } else {
          tree_.WriteFile(name + ".mp3", track % 2 == 0 ? sample : tagged);
        }
      }
    }
    tree_.MakeDirectory("out");
    // An unprivileged user must reach the tree and write the listing: the tree is open to all.
    for (const auto& entry : fs::recursive_directory_iterator(tree_.Root())) {
      fs::permissions(entry.path(),
                      entry.is_directory()
                          ? fs::perms::all
                          : fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }
    // The recursive iterator does not yield its starting directory, so the root needs its own
    // call.
    fs::permissions(tree_.Root(), fs::perms::all);
  }

  RunResult ListWith(const char* readers, const std::vector<std::string>& words) {
    std::vector<std::string> prefix = user_;
    prefix.insert(prefix.end(), {"/usr/bin/env", std::string("SORBATIX_READERS=") + readers});
    std::error_code ignored;
    // Without these removals, a run that wrote nothing could pass with the listing of the run
    // before it.
    fs::remove(tree_.Path("out/list.lst"), ignored);
    fs::remove(tree_.Path("out/Quirn.Lst"), ignored);
    return RunToEnd(test_support::CommandAsUser(words, prefix), tree_.Root(), tree_.Root());
  }

  std::string Listing() const {
    // A missing listing reads as empty text, the same as an empty file.
    return fs::exists(tree_.Path("out/list.lst")) ? ReadFile(tree_.Path("out/list.lst")) : "";
  }

  test_support::TempTree tree_;
  std::vector<std::string> user_;
};

TEST_F(ReadersE2eTest, TranscriptAndListingAreTheSameForEveryNumberOfReaders) {
  const std::vector<std::string> commands[] = {
      {"LIST", "music/", "out/list.lst", "-r", "-Stat=3"},
      {"LIST", "music/", "out/list.lst", "-r", "-Exact"},
  };
  for (const std::vector<std::string>& words : commands) {
    SCOPED_TRACE(words.back());
    const RunResult first = ListWith("1", words);
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    const std::string listing = Listing();
    // Proves the baseline reached the last album, since two empty listings would also compare
    // equal.
    ASSERT_NE(listing.find("Path: Artist 3/Album 7"), std::string::npos);
    for (const char* readers : kReaders) {
      SCOPED_TRACE(std::string("readers ") + readers);
      const RunResult run = ListWith(readers, words);
      EXPECT_EQ(run.exitCode, first.exitCode);
      EXPECT_EQ(run.output, first.output);
      EXPECT_EQ(run.errors, first.errors);
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both listings.
      EXPECT_TRUE(Listing() == listing);
    }
  }
}

TEST_F(ReadersE2eTest, AnUnreadableFileIsReportedAtTheSamePlace) {
  // Root can open a file whatever its mode, so the expected failure would not occur.
  if (getuid() == 0 && user_.empty()) {
    GTEST_SKIP() << "running as root without setpriv or runuser";
  }
  tree_.SetMode("music/Artist 2/Album 5/17.mp3", 0);
  const std::vector<std::string> words = {"LIST", "music/", "out/list.lst", "-r"};
  const RunResult first = ListWith("1", words);
  EXPECT_EQ(first.exitCode, 1);
  // rfind with position 0 matches only at the start, so the report must be the first error text.
  EXPECT_EQ(first.errors.rfind("Sorbatix: fatal error: open '", 0), 0u) << first.errors;
  EXPECT_NE(first.errors.find("Album 5/17.mp3': Permission denied"), std::string::npos);
  EXPECT_NE(first.output.find("FileName: 17.mp3"), std::string::npos) << first.output;
  for (const char* readers : kReaders) {
    SCOPED_TRACE(std::string("readers ") + readers);
    const RunResult run = ListWith(readers, words);
    EXPECT_EQ(run.exitCode, first.exitCode);
    EXPECT_EQ(run.output, first.output);
    EXPECT_EQ(run.errors, first.errors);
    // ListWith removed any earlier listing, so a file found here would come from this failed run.
    EXPECT_FALSE(fs::exists(tree_.Path("out/list.lst")));
  }
}

}  // namespace
