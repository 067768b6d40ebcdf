/*
 * Sets up the process for each fuzz input and turns fuzz bytes into files and argument lists. Two
 * directory paths, empty until first use, are shared by the functions that make the directories
 * and by the exit handler that deletes them. PrepareProgram registers that handler, so a target
 * calls it before relying on the clean-up. Failed checks end in Fail, which aborts.
 */
#include "fuzz_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "startup/number_format.h"

namespace fuzzing {

namespace {

constexpr const char* kWordMarks[] = {"", " ", "/", "-"};
constexpr std::size_t kLongestWord = 300;  // longer than the 255 bytes of a file name

// mkdtemp replaces the six X in place, so pattern holds the real directory name afterwards.
std::string MakeDirectory(const char* label) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/sorbatix-fuzz-" + label + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    Fail("cannot make a scratch directory", pattern);
  }
  return pattern;
}

// Never destroyed: the exit handler that removes the directories still reads them.
std::string& ScratchPath() {
  static std::string* path = new std::string;
  return *path;
}

std::string& EmptyPath() {
  static std::string* path = new std::string;
  return *path;
}

void RemoveDirectories() {
  std::error_code ignored;
  if (!ScratchPath().empty()) {
    std::filesystem::remove_all(ScratchPath(), ignored);
  }
  if (!EmptyPath().empty()) {
    // Leaves the directory before deleting it, since it is the process's current one.
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(EmptyPath(), ignored);
  }
}

void CheckFile(const platform::FileStatus& status, const std::string& path) {
  if (!status.ok()) {
    Fail(status.operation, path);
  }
}

}  // namespace

void PrepareProgram() {
  // The static initializer runs once per process, so the tables are filled and the handler
  // registered only for the first input.
  static const bool filled = [] {
    FillGlobalTables();
    std::atexit(RemoveDirectories);
    return true;
  }();
  (void)filled;
  platform::ResetConsoleForTest();
  // Set again for each input because a target may have changed the symbols during the one before.
  CurrentNumberSymbols = "*$,.";
}

const std::string& ScratchDirectory() {
  if (ScratchPath().empty()) {
    ScratchPath() = MakeDirectory("files");
  }
  return ScratchPath();
}

std::uint64_t WriteScratchFile(const std::string& nativePath, std::string_view bytes,
                               std::uint64_t lengthBytes) {
  platform::FileHandle file;
  CheckFile(platform::CreateEmpty(nativePath, file), nativePath);
  CheckFile(platform::WriteAll(file, bytes.data(), bytes.size()), nativePath);
  std::uint64_t length = bytes.size();
  if (lengthBytes > length) {
    // ext4 stops at 16 TiB, tmpfs goes far beyond: a refused size keeps the bytes alone.
    const platform::FileStatus status = platform::CutAt(file, lengthBytes);
    if (status.ok()) {
      // With 10 bytes and a lengthBytes of 1 PiB, a refusal with EFBIG returns 10, so callers must
      // use the returned length.
      length = lengthBytes;
    } else if (status.error != EFBIG && status.error != EINVAL) {
      Fail(status.operation, nativePath);
    }
  }
  CheckFile(platform::CloseFile(file), nativePath);
  return length;
}

void Fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "fuzz check failed: %.*s %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  // abort skips atexit handlers, so the scratch files stay behind after a failed check.
  std::abort();
}

WordList WordsFrom(FuzzedDataProvider& input, const std::string& command) {
  WordList list;
  list.words[0] = "/usr/bin/sorbatix";
  list.words[1] = command;
  list.count = 2;
  list.fromHost = input.ConsumeBool();
  while (list.count < kArgumentSlots && input.remaining_bytes() > 0) {
    const std::size_t markIndex = input.ConsumeIntegralInRange<std::size_t>(0, 3);
    std::string word = input.ConsumeRandomLengthString(kLongestWord);
    // Replaced before the CP437 conversion, so words and natives agree.
    for (char& ch : word) {
      if (ch == '/') {
        ch = '_';
      }
    }
    list.marks[list.count] = kWordMarks[markIndex];
    if (list.fromHost && !word.empty()) {
      // Converted before the move below empties word. An empty word still takes a slot, with its
      // native left empty.
      list.words[list.count] = platform::Cp437FromUtf8(word);
      list.natives[list.count] = std::move(word);
    } else {
      list.words[list.count] = std::move(word);
    }
    ++list.count;
  }
  return list;
}

void EnterEmptyDirectory() {
  if (EmptyPath().empty()) {
    EmptyPath() = MakeDirectory("cwd");
    std::filesystem::current_path(EmptyPath());
  }
}

void CheckDirectoryStillEmpty() {
  std::error_code error;
  // is_empty returns false on an error, so an unreadable directory fails too, as does a call
  // before EnterEmptyDirectory.
  if (!std::filesystem::is_empty(EmptyPath(), error) || error) {
    Fail("a command-line parser created an entry in", EmptyPath());
  }
}

}  // namespace fuzzing
