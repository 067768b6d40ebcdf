// The walk's read-ahead when memory cannot be had (std::bad_alloc, as operator new throws it):
// a reader never ends the process; a file whose job fails so is given back to the walk, which
// does the job itself; a directory or an entry that fails so is the fatal error report where the
// walk meets it, whichever thread met it.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/walk_ahead.h"
#include "support/exit_code.h"
#include "support/temp_tree.h"

namespace {

// Whether the job of a file of this name runs out of memory: every third one.
bool JobFails(std::string_view name) { return std::stoi(std::string(name)) % 3 == 0; }

struct NameOnly : platform::FileJobResult {
  std::string name;
};

// Keeps the file's name; for every third file it first begins its result, then cannot have
// the memory for the rest.
void KeepNameUnlessOutOfMemory(const platform::FileBytesAhead&, std::string_view nativeName,
                               std::unique_ptr<platform::FileJobResult>& result) {
  if (result == nullptr) {
    result = std::make_unique<NameOnly>();
  }
  static_cast<NameOnly&>(*result).name.assign(nativeName);
  if (JobFails(nativeName)) {
    throw std::bad_alloc();
  }
}

bool IsMp3(std::string_view name) { return name.ends_with(".mp3"); }
bool HeadOnce(std::string_view, const platform::FileBytesAhead& ahead,
              platform::PlannedRange& range) {
  if (ahead.rangeCount > 0) {
    return false;
  }
  range = platform::PlannedRange{0, 64, false};
  return true;
}
const platform::ReadPlan kHead{IsMp3, HeadOnce, nullptr};

class WalkMemoryTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetBeforeWalkOpenHookForTest(nullptr); }
  test_support::TempTree tree_;
};

TEST_F(WalkMemoryTest, AFileWhoseJobCannotHaveItsMemoryIsGivenBackToTheWalk) {
  for (int i = 0; i < 120; ++i) {
    tree_.WriteFile("d/" + std::to_string(100 + i) + ".mp3", "bytes of " + std::to_string(i));
  }
  for (const int readers : {2, 8, 64}) {
    SCOPED_TRACE("readers " + std::to_string(readers));
    platform::WalkAheadSettings settings;
    settings.readers = readers;
    settings.firstReaders = readers;
    settings.window = 16;
    settings.plan = &kHead;
    settings.fileJob = KeepNameUnlessOutOfMemory;
    platform::WalkAhead walk;
    walk.Start(settings);
    walk.QueueDirectory(tree_.Path("d/"), 0, false);
    platform::FileStatus status;
    walk.TakeDirectory(status);
    ASSERT_TRUE(status.ok());
    int files = 0;
    int givenBack = 0;
    for (std::string name = walk.NextEntry(); !name.empty(); name = walk.NextEntry()) {
      SCOPED_TRACE(name);
      ++files;
      platform::FileHandle file;
      ASSERT_TRUE(walk.OpenEntry(file).ok());
      ASSERT_NE(file.ahead, nullptr);
      if (JobFails(name)) {
        // No result, half made or whole: the walk does the job itself, on bytes it can read.
        EXPECT_FALSE(file.ahead->jobDone);
        EXPECT_EQ(file.ahead->jobResult, nullptr);
        ++givenBack;
      } else {
        ASSERT_TRUE(file.ahead->jobDone);
        ASSERT_NE(file.ahead->jobResult, nullptr);
        EXPECT_EQ(static_cast<const NameOnly&>(*file.ahead->jobResult).name, name);
      }
      std::string bytes(64, '\0');
      std::size_t got = 0;
      ASSERT_TRUE(platform::ReadAt(file, 0, bytes.data(), bytes.size(), got).ok());
      bytes.resize(got);
      EXPECT_EQ(bytes, tree_.ReadFile("d/" + name));
      EXPECT_TRUE(platform::CloseFile(file).ok());
    }
    EXPECT_EQ(files, 120);
    EXPECT_EQ(givenBack, 40);
    walk.Stop();
  }
}

void OutOfMemoryAtTheEighth(const std::string& nativePath) {
  if (nativePath.ends_with("/107.mp3")) {
    throw std::bad_alloc();
  }
}

TEST_F(WalkMemoryTest, AnEntryThatCannotHaveItsMemoryIsTheReportWhereTheWalkMeetsIt) {
  for (int i = 0; i < 20; ++i) {
    tree_.WriteFile("d/" + std::to_string(100 + i) + ".mp3", "bytes");
  }
  platform::SetBeforeWalkOpenHookForTest(OutOfMemoryAtTheEighth);
  for (const int readers : {1, 2, 64}) {
    SCOPED_TRACE("readers " + std::to_string(readers));
    platform::WalkAheadSettings settings;
    settings.readers = readers;
    settings.firstReaders = readers;
    settings.window = 64;
    settings.plan = &kHead;
    platform::WalkAhead walk;
    walk.Start(settings);
    walk.QueueDirectory(tree_.Path("d/"), 0, false);
    std::vector<std::string> given;
    const int code = test_support::ExitCodeOf([&] {
      platform::FileStatus status;
      walk.TakeDirectory(status);
      for (std::string name = walk.NextEntry(); !name.empty(); name = walk.NextEntry()) {
        platform::FileHandle file;
        EXPECT_TRUE(walk.OpenEntry(file).ok());
        EXPECT_TRUE(platform::CloseFile(file).ok());
        given.push_back(name);
      }
    });
    walk.Stop();
    // The seven files before it, all the same; then the fatal report (exit code 1), whether a
    // reader or the walk itself met it.
    EXPECT_EQ(given.size(), 7u);
    EXPECT_EQ(code, 1);
  }
}

}  // namespace
