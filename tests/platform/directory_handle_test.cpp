// Directories held open: paths beyond the host's limit, directories opened relative to their
// directory, the directory lock and fresh temporary files.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/find.h"
#include "support/shell_run.h"
#include "support/temp_tree.h"

namespace {

using platform::DirectoryHandle;
using platform::FileHandle;
using platform::FileStatus;

// levels directories named name, each inside the one before, below base (made through
// descriptors: the path may pass any limit); a file "here<k>" at every level k (1-based).
// Returns the path below base.
std::string MakeChainOfDirectories(const std::string& base, const std::string& name, int levels) {
  // Only records the names for the caller. The calls below get one name at a time, relative to the
  // open parent, so the length of the whole path never matters to them.
  std::string relative;
  int directory = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 1; level <= levels && directory >= 0; ++level) {
    mkdirat(directory, name.c_str(), 0755);
    const int next = openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY);
    // The parent is closed as soon as its child is open, so the chain needs two descriptors at
    // most, however deep it goes. If the child could not be opened, directory becomes -1 and the
    // loop ends at this level.
    close(directory);
    directory = next;
    const std::string marker = "here" + std::to_string(level);
    // Opened only to create an empty file; its number tells the depth, so "here2100" can only be
    // the directory at level 2100.
    close(openat(directory, marker.c_str(), O_WRONLY | O_CREAT, 0644));
    relative += (relative.empty() ? "" : "/") + name;
  }
  close(directory);
  return relative;
}

// The one "here<k>" name in an open directory, "" when there is none (read through a
// descriptor of its own, the handle's left as it is).
std::string MarkerIn(const DirectoryHandle& directory) {
  std::string found;
  // fdopendir takes over the descriptor it is given and closedir closes it. Passing a duplicate
  // keeps the handle's own descriptor open for CloseDirectory.
  DIR* stream = fdopendir(fcntl(directory.descriptor, F_DUPFD_CLOEXEC, 0));
  EXPECT_NE(stream, nullptr);
  if (stream == nullptr) {
    return found;
  }
  while (const dirent* entry = readdir(stream)) {
    if (std::string(entry->d_name).starts_with("here")) {
      found = entry->d_name;
    }
  }
  closedir(stream);
  return found;
}

// Leaves the deletion to rm, with the path quoted because std::system passes the line through a
// shell. Any status but 0 fails the calling test.
void RemoveDeepTree(const std::string& path) {
  EXPECT_EQ(std::system(("rm -rf " + test_support::ShellQuote(path)).c_str()), 0);
}

TEST(DirectoryHandle, APathBeyondTheHostLimitIsOpenedInStretches) {
  test_support::TempTree tree;
  tree.MakeDirectory("deep");
  // 2,100 levels of "ab/": 6,300 bytes, more than PATH_MAX (4,096).
  const std::string below = MakeChainOfDirectories(tree.Path("deep"), "ab", 2100);
  // Three bytes a level less the missing final slash, 6,299 in all. A chain that broke off early
  // would be shorter, and the lookups below would then prove nothing about long paths.
  ASSERT_EQ(below.size(), 2100u * 3 - 1);
  struct Row {
    const char* why;
    std::string path;
  };
  const Row rows[] = {
      {"an absolute path", tree.Path("deep") + "/" + below},
      {"with a final slash and doubled slashes", tree.Path("deep") + "//" + below + "/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    DirectoryHandle directory;
    const FileStatus status = platform::OpenDirectory(row.path, directory);
    ASSERT_TRUE(status.ok()) << status.error;
    // The marker proves that the deepest directory was reached, not one of the stretches on the
    // way.
    EXPECT_EQ(MarkerIn(directory), "here2100");
    // The handle keeps the path just as it was given, doubled and final slashes included.
    EXPECT_EQ(directory.path, row.path);
    platform::CloseDirectory(directory);
    EXPECT_EQ(directory.descriptor, -1);
  }
  DirectoryHandle missing;
  // The error must be that of the missing last name, not ENAMETOOLONG for the length of the path.
  EXPECT_EQ(platform::OpenDirectory(tree.Path("deep") + "/" + below + "/nothing", missing).error,
            ENOENT);
  RemoveDeepTree(tree.Path("deep"));
}

TEST(DirectoryHandle, FilesAndDirectoriesAreOpenedRelativeToTheirDirectory) {
  test_support::TempTree tree;
  tree.WriteFile("music/song.mp3", "ID3");
  tree.MakeDirectory("music/rock");
  // A plain read-only open of a FIFO waits for a writer, so this entry also shows that
  // OpenDirectoryAt refuses it without hanging.
  tree.MakeFifo("music/pipe");
  DirectoryHandle music;
  ASSERT_TRUE(platform::OpenDirectory(tree.Path("music"), music).ok());
  struct Row {
    const char* why;
    const char* name;
    int directoryError;  // OpenDirectoryAt
  };
  const Row rows[] = {
      {"a regular file", "song.mp3", ENOTDIR},
      {"a directory", "rock", 0},
      {"a FIFO", "pipe", ENOTDIR},
      {"nothing of that name", "missing", ENOENT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    DirectoryHandle directory;
    EXPECT_EQ(platform::OpenDirectoryAt(music, row.name, directory).error, row.directoryError);
    if (row.directoryError == 0) {
      EXPECT_EQ(directory.path, tree.Path("music") + "/" + row.name);
    }
    // Reached after the refused names too, so CloseDirectory has to accept a handle that was never
    // opened.
    platform::CloseDirectory(directory);
  }
  // The path is joined as text alone, so descriptor -1 will do. An empty directory path adds no
  // slash, and one that already ends in a slash gets no second.
  EXPECT_EQ(platform::PathInDirectory(DirectoryHandle{-1, ""}, "a"), "a");
  EXPECT_EQ(platform::PathInDirectory(DirectoryHandle{-1, "dir/"}, "a"), "dir/a");
  EXPECT_EQ(platform::PathInDirectory(DirectoryHandle{-1, "dir"}, "a"), "dir/a");
  platform::CloseDirectory(music);
}

TEST(DirectoryLock, ASecondHolderOfTheDirectoryWaitsUntilTheFirstLetsGo) {
  test_support::TempTree tree;
  tree.MakeDirectory("out");
  DirectoryHandle first;
  DirectoryHandle second;
  ASSERT_TRUE(platform::OpenDirectory(tree.Path("out"), first).ok());
  // Opened a second time, not copied from first: two handles sharing one opening would share its
  // lock and could not conflict.
  ASSERT_TRUE(platform::OpenDirectory(tree.Path("out"), second).ok());
  EXPECT_TRUE(platform::LockDirectory(first, false).ok());
  // The lock belongs to the open directory, so a second opening conflicts even here.
  EXPECT_EQ(platform::LockDirectory(second, false).error, EWOULDBLOCK);
  platform::CloseDirectory(first);  // closing gives the lock up
  // Asked for with true only now that the lock is free. The test has a single thread, so a call
  // that waited for first would never return.
  EXPECT_TRUE(platform::LockDirectory(second, true).ok());
  platform::CloseDirectory(second);
  // No lock file: the directory is as empty as before.
  EXPECT_TRUE(tree.Names("out").empty());
}

TEST(CreateFreshAt, TheTemporaryFileIsAlwaysANewEmptyInode) {
  test_support::TempTree tree;
  tree.MakeDirectory("out");
  // The target of the links planted below. Opening the name in place and emptying it would destroy
  // this text through the hard or the symbolic link.
  tree.WriteFile("elsewhere/precious", "must stay");
  DirectoryHandle out;
  ASSERT_TRUE(platform::OpenDirectory(tree.Path("out"), out).ok());
  struct Row {
    const char* why;
    // A plain function pointer, so the lambdas can capture nothing and are handed the tree
    // instead.
    void (*plant)(test_support::TempTree&);
  };
  const Row rows[] = {
      {"nothing there", [](test_support::TempTree&) {}},
      {"a leftover with data",
       [](test_support::TempTree& t) { t.WriteFile("out/Quirn.Lst", std::string(5000, 'x')); }},
      {"a hard link to another file",
       [](test_support::TempTree& t) {
         // A failed assertion here leaves only the lambda; the loop below carries on with the row.
         ASSERT_EQ(link(t.Path("elsewhere/precious").c_str(), t.Path("out/Quirn.Lst").c_str()), 0);
       }},
      {"a symbolic link to another file",
       [](test_support::TempTree& t) {
         t.MakeLink("out/Quirn.Lst", t.Path("elsewhere/precious"));
       }},
      {"a dangling symbolic link",
       [](test_support::TempTree& t) { t.MakeLink("out/Quirn.Lst", "x"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    row.plant(tree);
    FileHandle file;
    ASSERT_TRUE(platform::CreateFreshAt(out, "Quirn.Lst", file).ok());
    EXPECT_EQ(file.path, tree.Path("out") + "/Quirn.Lst");
    // Starts at 1 so that the 0 expected below must have come from LengthOf.
    std::uint64_t length = 1;
    EXPECT_TRUE(platform::LengthOf(file, length).ok());
    EXPECT_EQ(length, 0u);
    ASSERT_TRUE(platform::WriteAll(file, "new", 3).ok());
    platform::CloseFile(file);
    EXPECT_EQ(tree.ReadFile("out/Quirn.Lst"), "new");
    EXPECT_EQ(tree.ReadFile("elsewhere/precious"), "must stay");
    struct stat info {};
    // lstat does not follow a link, so a symbolic link left under the name would fail the regular
    // file check. A link count of 1 shows that the inode is not shared with the precious file.
    ASSERT_EQ(lstat(tree.Path("out/Quirn.Lst").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_nlink, 1u);
    // Frees the name for the next row; link and symlink fail when it is already taken.
    ASSERT_TRUE(platform::DeleteFileAt(out, "Quirn.Lst").ok());
  }
  // A directory under the name can be neither removed nor replaced.
  tree.WriteFile("out/Quirn.Lst/inside", "kept");
  FileHandle file;
  const FileStatus status = platform::CreateFreshAt(out, "Quirn.Lst", file);
  EXPECT_EQ(status.error, EISDIR);
  // The status carries the step that failed beside the error number; a refused replacement further
  // down reports "rename" in the same way.
  EXPECT_STREQ(status.operation, "create");
  EXPECT_EQ(tree.ReadFile("out/Quirn.Lst/inside"), "kept");
  platform::CloseDirectory(out);
}

TEST(ReplaceFileAt, RenamesWithinTheDirectoryAndReportsARefusal) {
  test_support::TempTree tree;
  tree.WriteFile("out/Quirn.wav", "new");
  tree.WriteFile("out/song.wav", "old");
  tree.MakeDirectory("out/folder");
  DirectoryHandle out;
  ASSERT_TRUE(platform::OpenDirectory(tree.Path("out"), out).ok());
  // The rename takes the place of the old song.wav and uses up Quirn.wav, which is why renaming
  // Quirn.wav again below gives ENOENT.
  ASSERT_TRUE(platform::ReplaceFileAt(out, "Quirn.wav", "song.wav").ok());
  EXPECT_EQ(tree.ReadFile("out/song.wav"), "new");
  // A file cannot be renamed over a directory, not even an empty one like this.
  const FileStatus onDirectory = platform::ReplaceFileAt(out, "song.wav", "folder");
  EXPECT_EQ(onDirectory.error, EISDIR);
  EXPECT_STREQ(onDirectory.operation, "rename");
  EXPECT_EQ(platform::ReplaceFileAt(out, "Quirn.wav", "x").error, ENOENT);
  EXPECT_TRUE(platform::SyncDirectory(out).ok());
  EXPECT_EQ(platform::DeleteFileAt(out, "missing").error, ENOENT);
  platform::CloseDirectory(out);
}

}  // namespace
