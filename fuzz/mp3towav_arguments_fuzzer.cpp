// The MP3TOWAV command line over any word list, run in an empty current directory: no word
// can name a file outside it (words hold no "/"), so no input exists and every list must
// end in the usage screen (exit code 0 when asked for, 2 when refused), nothing created.

#include <cstdint>

#include "fuzz_support.h"
#include "mp3towav/mp3towav_command.h"
#include "platform/exit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  fuzzing::PrepareProgram();
  fuzzing::EnterEmptyDirectory();
  fuzzing::WordList list = fuzzing::WordsFrom(input, "MP3TOWAV");
  try {
    ParseMp3ToWavArguments(list.marks, list.words, list.count, list.natives);
    fuzzing::Fail("MP3TOWAV converted something in an empty directory");
  } catch (const platform::ProgramExit& exit) {
    if (exit.code != 0 && exit.code != 2) {
      fuzzing::Fail("the MP3TOWAV command line ended with a code other than 0 or 2");
    }
  }
  fuzzing::CheckDirectoryStillEmpty();
  return 0;
}
