// MP3 files whose tags would cost a reader that inflates or holds everything (compressed
// frames declaring 1 GiB, twelve of them in one file, a 64 MiB compressed title, one that
// declares 64 bytes and inflates to 64 MiB, a 16 MiB tag of tiny frames, an APEv2 tag of
// 200,001 items): each listed with -Csv, alone and 16 at once with 1 and 64 readers, with
// the fields that can be read, and the program's peak resident memory under a bound
// (tests/listing/hostile_tags.py; its `measure` mode gives the times for a release build).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/shell_run.h"
#include "support/temp_tree.h"

namespace test_support {
namespace {

// The sanitizers' shadow memory and quarantine come on top of the program's own.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kMostPeakMib = 160;
#else
constexpr int kMostPeakMib = 64;
#endif

TEST(HostileTags, ListedWithTheirReadableFieldsInBoundedMemory) {
  if (std::system("/usr/bin/python3 -c 'import zlib' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3 is not installed";
  }
  TempTree work;
  const ShellResult result = RunShell(
      "/usr/bin/python3 " + ShellQuote(SORBATIX_SOURCE_DIR "/tests/listing/hostile_tags.py") +
      " check " + ShellQuote(SORBATIX_EXECUTABLE) + " " + ShellQuote(work.Root() + "/runs") + " " +
      std::to_string(kMostPeakMib) + " 2>&1");
  EXPECT_EQ(result.status, 0) << result.output;
}

}  // namespace
}  // namespace test_support
