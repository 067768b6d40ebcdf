// The binary and text file services over real files: types refused on the descriptor,
// no truncation, links refused, every failure reported, the write fault seam.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/exit.h"
#include "support/exit_code.h"
#include "support/temp_tree.h"

namespace {

using platform::FileHandle;
using platform::FileStatus;

// Drives the file services of platform/files.h over real files in a temporary tree, checking both
// the FileStatus each operation returns and what is left on disk. A test sets up names through
// tree, opens one into a FileHandle, works through that handle and usually closes it before
// reading the file back by name. Steps that later ones depend on are ASSERTs, so a test may stop
// halfway. The injected write fault belongs to no handle and outlives a test, so the teardown
// clears it along with the shared handle.
class FilesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::InjectWriteFaultForTest(0, 0);
    platform::CloseFile(file);
  }

  test_support::TempTree tree;
  FileHandle file;
};

TEST_F(FilesTest, ReadingRefusesEverythingButRegularFiles) {
  tree.WriteFile("song.mp3", "ID3");
  tree.MakeFifo("pipe");  // opening it for reading without O_NONBLOCK would hang
  tree.MakeDirectory("dir");
  tree.MakeSocket("sock");
  tree.MakeLink("link", "song.mp3");
  tree.MakeLink("dangling", "nowhere");
  struct Row {
    const char* name;
    int error;
    const char* why;
  };
  // An error of 0 means the open must succeed. EINVAL is the service's own refusal, since the
  // system would open a FIFO or a directory for reading; ENXIO and ENOENT come from the system's
  // open.
  const Row rows[] = {
      {"song.mp3", 0, "a regular file"},
      {"link", 0, "a link to a regular file is followed"},
      {"pipe", EINVAL, "a FIFO is refused after the open"},
      {"dir", EINVAL, "a directory is refused"},
      {"sock", ENXIO, "a socket cannot be opened at all"},
      {"dangling", ENOENT, "a dangling link"},
      {"missing", ENOENT, "nothing of that name"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    FileHandle handle;
    const FileStatus status = platform::OpenForReading(tree.Path(row.name), handle);
    EXPECT_EQ(status.error, row.error);
    EXPECT_EQ(status.ok(), row.error == 0);
    // A refused file must leave no descriptor in the handle, even when it was opened first and
    // refused after.
    EXPECT_EQ(handle.descriptor >= 0, row.error == 0);
    if (row.error != 0) {
      EXPECT_STREQ(status.operation, "open");
    }
    EXPECT_TRUE(platform::CloseFile(handle).ok());
  }
}

TEST_F(FilesTest, ReadsAtPositionsAndShortOnlyAtTheEnd) {
  tree.WriteFile("data", "0123456789");
  ASSERT_TRUE(platform::OpenForReading(tree.Path("data"), file).ok());
  EXPECT_EQ(file.path, tree.Path("data"));
  char buffer[16] = {};
  std::size_t got = 0;
  // Eight bytes asked at offset 6 of a 10-byte file give 4: a short count with a good status marks
  // the end.
  ASSERT_TRUE(platform::ReadAt(file, 6, buffer, 8, got).ok());
  EXPECT_EQ(std::string(buffer, got), "6789");
  // Wholly past the end is no error either, just zero bytes.
  ASSERT_TRUE(platform::ReadAt(file, 20, buffer, 8, got).ok());
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(platform::ReadNext(file, buffer, 3, got).ok());
  EXPECT_EQ(std::string(buffer, got), "012");  // ReadAt left the position alone
  ASSERT_TRUE(platform::SeekTo(file, 8).ok());
  ASSERT_TRUE(platform::ReadNext(file, buffer, 5, got).ok());
  EXPECT_EQ(std::string(buffer, got), "89");
  std::uint64_t length = 0;
  ASSERT_TRUE(platform::LengthOf(file, length).ok());
  EXPECT_EQ(length, 10u);
  // The handle was opened for reading only, so the system refuses the write with EBADF.
  const FileStatus written = platform::WriteAll(file, "x", 1);
  EXPECT_EQ(written.error, EBADF);
  EXPECT_STREQ(written.operation, "write");
}

TEST_F(FilesTest, UpdateCreatesWithoutTruncatingAndCreateEmptyEmpties) {
  ASSERT_TRUE(platform::OpenForUpdate(tree.Path("Quirn.wav"), file).ok());
  ASSERT_TRUE(platform::WriteAll(file, "longer old content", 18).ok());
  ASSERT_TRUE(platform::CloseFile(file).ok());
  EXPECT_EQ(file.descriptor, -1);
  struct stat info {};
  ASSERT_EQ(::stat(tree.Path("Quirn.wav").c_str(), &info), 0);
  // The mask can be read only by setting another, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a mask of 022, for example, the new file gets 0644.
  EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);

  // A reopened file is written from its start: 3 bytes replace "lon" and the other 15 of the 18
  // stay.
  ASSERT_TRUE(platform::OpenForUpdate(tree.Path("Quirn.wav"), file).ok());
  ASSERT_TRUE(platform::WriteAll(file, "NEW", 3).ok());
  ASSERT_TRUE(platform::CloseFile(file).ok());
  EXPECT_EQ(tree.ReadFile("Quirn.wav"), "NEWger old content");

  ASSERT_TRUE(platform::CreateEmpty(tree.Path("Quirn.wav"), file).ok());
  // Starts at a wrong value, so the 0 checked below must come from the call.
  std::uint64_t length = 99;
  ASSERT_TRUE(platform::LengthOf(file, length).ok());
  EXPECT_EQ(length, 0u);
  ASSERT_TRUE(platform::WriteAll(file, "RIFF", 4).ok());
  // Writing at 8 leaves a gap at bytes 4 to 7, which the next write fills, as a size field is
  // filled in once the data is known.
  ASSERT_TRUE(platform::WriteAllAt(file, 8, "WAVE", 4).ok());
  ASSERT_TRUE(platform::WriteAllAt(file, 4, "\x10\x00\x00\x00", 4).ok());
  ASSERT_TRUE(platform::SyncToDisk(file).ok());
  ASSERT_TRUE(platform::CloseFile(file).ok());
  // The explicit count of 12 is needed: without it the string would end at the first zero byte.
  EXPECT_EQ(tree.ReadFile("Quirn.wav"), std::string("RIFF\x10\x00\x00\x00WAVE", 12));
}

TEST_F(FilesTest, CutShortensAndExtends) {
  ASSERT_TRUE(platform::CreateEmpty(tree.Path("cut"), file).ok());
  ASSERT_TRUE(platform::WriteAll(file, "0123456789", 10).ok());
  ASSERT_TRUE(platform::CutAt(file, 4).ok());
  std::uint64_t length = 0;
  ASSERT_TRUE(platform::LengthOf(file, length).ok());
  EXPECT_EQ(length, 4u);
  // Growing from 4 to 6 adds zero bytes; the "45" cut off before must not come back.
  ASSERT_TRUE(platform::CutAt(file, 6).ok());
  ASSERT_TRUE(platform::CloseFile(file).ok());
  EXPECT_EQ(tree.ReadFile("cut"), std::string("0123\0\0", 6));
}

TEST_F(FilesTest, TemporaryNamesRefuseLinksAndSpecialFiles) {
  tree.WriteFile("victim", "keep me");
  tree.MakeLink("Quirn.Lst", "victim");
  tree.MakeFifo("Quirn.wav");
  struct Row {
    const char* name;
    bool empty;
    int error;
    const char* why;
  };
  // Unlike reading, which follows links, both ways of opening for writing refuse one with ELOOP.
  // The flag empty picks CreateEmpty, else OpenForUpdate.
  const Row rows[] = {
      {"Quirn.Lst", false, ELOOP, "update through a link"},
      {"Quirn.Lst", true, ELOOP, "create through a link"},
      {"Quirn.wav", false, EINVAL, "update of a FIFO"},
      {"Quirn.wav", true, EINVAL, "create of a FIFO"},
      {"no-dir/Quirn.Lst", true, ENOENT, "a missing directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    FileHandle handle;
    const FileStatus status = row.empty ? platform::CreateEmpty(tree.Path(row.name), handle)
                                        : platform::OpenForUpdate(tree.Path(row.name), handle);
    EXPECT_EQ(status.error, row.error);
    EXPECT_STREQ(status.operation, row.empty ? "create" : "open");
    EXPECT_EQ(handle.descriptor, -1);
  }
  // The link's target must be neither emptied nor written through.
  EXPECT_EQ(tree.ReadFile("victim"), "keep me");
  EXPECT_FALSE(tree.Exists("no-dir"));
}

TEST_F(FilesTest, InjectedWriteFaultStopsAtTheGivenByte) {
  ASSERT_TRUE(platform::CreateEmpty(tree.Path("out"), file).ok());
  // The 10 bytes are counted across calls: the first write uses 6, so the second gets "ghij" onto
  // the disk before it fails.
  platform::InjectWriteFaultForTest(ENOSPC, 10);
  ASSERT_TRUE(platform::WriteAll(file, "abcdef", 6).ok());
  FileStatus status = platform::WriteAll(file, "ghijklmnop", 10);
  EXPECT_EQ(status.error, ENOSPC);
  EXPECT_STREQ(status.operation, "write");
  status = platform::WriteAllAt(file, 0, "Z", 1);
  EXPECT_EQ(status.error, ENOSPC) << "the fault stays until it is disabled";
  platform::InjectWriteFaultForTest(0, 0);
  // The position stands behind the 10 bytes that were written, so "!" becomes the eleventh.
  ASSERT_TRUE(platform::WriteAll(file, "!", 1).ok());
  ASSERT_TRUE(platform::CloseFile(file).ok());
  EXPECT_EQ(tree.ReadFile("out"), "abcdefghij!");

  ASSERT_TRUE(platform::CreateEmpty(tree.Path("now"), file).ok());
  // With no bytes allowed, the very first one fails. This fault is still set when the test ends.
  platform::InjectWriteFaultForTest(EIO, 0);
  EXPECT_EQ(platform::WriteAll(file, "x", 1).error, EIO);
  EXPECT_TRUE(platform::WriteAll(file, "", 0).ok()) << "nothing to write cannot fail";
}

TEST_F(FilesTest, ReplaceDeleteAndSyncTheDirectory) {
  tree.WriteFile("Quirn.Lst", "new");
  tree.WriteFile("list.txt", "old");
  // A rename needs write permission on the directory, not on the file it replaces, so a read-only
  // target is no obstacle.
  tree.SetMode("list.txt", 0444);
  ASSERT_TRUE(platform::ReplaceFile(tree.Path("Quirn.Lst"), tree.Path("list.txt")).ok());
  EXPECT_EQ(tree.ReadFile("list.txt"), "new");
  EXPECT_FALSE(tree.Exists("Quirn.Lst"));
  // The first rename moved the source away, so the same call now finds nothing.
  const FileStatus missing = platform::ReplaceFile(tree.Path("Quirn.Lst"), tree.Path("x"));
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_STREQ(missing.operation, "rename");

  ASSERT_TRUE(platform::DeleteFile(tree.Path("list.txt")).ok());  // read-only
  EXPECT_FALSE(tree.Exists("list.txt"));
  const FileStatus gone = platform::DeleteFile(tree.Path("list.txt"));
  EXPECT_EQ(gone.error, ENOENT);
  EXPECT_STREQ(gone.operation, "delete");
}

TEST_F(FilesTest, NamesAreMeasuredAgainstTheirDirectorysLimit) {
  tree.MakeDirectory("music");
  // The usual limit of Linux file systems (ext4, tmpfs, btrfs): 255 bytes per name.
  std::string accented;
  // 128 times 2 bytes make 256, one over the limit, though only 128 characters.
  for (int i = 0; i < 128; ++i) {
    accented += "\xC3\xA9";
  }
  struct Row {
    const char* why;
    std::string path;
    bool fits;
  };
  // The ".wav" counts too: 251 + 4 = 255 fits, 252 + 4 does not. Where the directory's limit
  // cannot be found out, the name is taken to fit.
  const Row rows[] = {
      {"255 bytes", tree.Path("music/" + std::string(251, 'n') + ".wav"), true},
      {"256 bytes", tree.Path("music/" + std::string(252, 'n') + ".wav"), false},
      {"bytes, not characters: 128 times \"é\"", tree.Path(accented), false},
      {"a short name", tree.Path("music/song.wav"), true},
      {"a relative name in the current directory", std::string(300, 'r'), false},
      {"a directory that cannot be asked", tree.Path("missing/" + std::string(300, 'x')), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(platform::NameFitsDirectory(row.path), row.fits);
  }
}

// The writeback thread only hints: the bytes stay as written, whatever is handed on, and
// the file may be closed before the thread stops.
TEST_F(FilesTest, WritebackThreadLeavesTheBytesAndOutlivesTheFile) {
  ASSERT_TRUE(platform::CreateEmpty(tree.Path("out"), file).ok());
  std::string expected;
  {
    // The inner scope ends the object, and with it any running thread, before the file is read
    // back.
    platform::WritebackThread writeback;
    for (char piece = 'a'; piece <= 'h'; ++piece) {
      const std::string bytes(64 * 1024, piece);
      ASSERT_TRUE(platform::WriteAll(file, bytes.data(), bytes.size()).ok());
      expected += bytes;
      // Takes the end offset of all bytes written so far, not the size of the last piece.
      writeback.StartUpTo(file, expected.size());
    }
    writeback.StartUpTo(file, 1000);  // behind what was handed on already: nothing more
    writeback.Stop();
    // A second stop finds no thread and must simply return.
    writeback.Stop();
    writeback.StartUpTo(file, expected.size());  // a new thread, stopped by the destructor
    ASSERT_TRUE(platform::CloseFile(file).ok());
  }
  EXPECT_EQ(tree.ReadFile("out"), expected);
  // Stopping must also work when nothing was ever handed on.
  platform::WritebackThread unused;
  unused.Stop();
}

TEST_F(FilesTest, CloseIsHarmlessTwice) {
  tree.WriteFile("f", "");
  ASSERT_TRUE(platform::OpenForReading(tree.Path("f"), file).ok());
  EXPECT_TRUE(platform::CloseFile(file).ok());
  EXPECT_TRUE(platform::CloseFile(file).ok());
  FileHandle never;
  EXPECT_TRUE(platform::CloseFile(never).ok());
}

TEST_F(FilesTest, FatalFileErrorReportsOperationDisplayPathAndReason) {
  // Holds a valid two-byte "é" and a lone 0xFF, which UTF-8 never allows. The file is not created,
  // so the open fails with ENOENT.
  const std::string native = tree.Path("Caf\xC3\xA9\xFF.mp3");
  FileHandle handle;
  const FileStatus status = platform::OpenForReading(native, handle);
  ASSERT_EQ(status.error, ENOENT);
  // Begun only after the ASSERT, which would otherwise leave the test with standard error still
  // captured.
  testing::internal::CaptureStderr();
  const int code = test_support::ExitCodeOf([&] { platform::FatalFileError(status, native); });
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  // The report keeps the "é" and shows the invalid byte as "_".
  EXPECT_EQ(report, "Sorbatix: fatal error: open '" + tree.Root() +
                        "/Caf\xC3\xA9_.mp3': No such file or directory\n");
}

}  // namespace
