// The LIST command line over any word list: every list either ends in the usage screen
// (exit code 0 when asked for, 2 when refused) or gives complete options. ReadListOptions is
// ParseListArguments without its last step (RunList), so no listing is ever written; the run
// happens in an empty current directory that must stay empty.

#include <cstdint>

#include "fuzz_support.h"
#include "listing/list_command.h"
#include "platform/exit.h"

namespace {

void CheckOptions(const ListOptions& options, bool fromHost) {
  if (options.statLevel < 0 || options.statLevel > 3) {
    fuzzing::Fail("statLevel outside 0..3");
  }
  if (options.path.empty() || options.fileName.empty()) {
    fuzzing::Fail("path or listing name of complete options");
  }
  // Words split from a tail lose their quotes; an argument's are characters of its name.
  if (!fromHost && (options.path.find('"') != std::string::npos ||
                    options.fileName.find('"') != std::string::npos)) {
    fuzzing::Fail("a double quote left in a name");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  fuzzing::PrepareProgram();
  fuzzing::EnterEmptyDirectory();
  fuzzing::WordList list = fuzzing::WordsFrom(input, "LIST");
  try {
    CheckOptions(ReadListOptions(list.marks, list.words, list.count, list.natives), list.fromHost);
  } catch (const platform::ProgramExit& exit) {
    if (exit.code != 0 && exit.code != 2) {
      fuzzing::Fail("the LIST command line ended with a code other than 0 or 2");
    }
  }
  fuzzing::CheckDirectoryStillEmpty();
  return 0;
}
