// Host facts: collating sequence, country symbols under real locales, the host check,
// the executable, the terminal number and the toolchain text.
#include "platform/host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_tree.h"

namespace {

// The sequence is a table indexed by byte value, in which equal weights make letters sort alike:
// a, A and a umlaut all weigh 41h. Bytes that are not accented letters, such as 91h and E1h, keep
// their own value and so sort after Z.
TEST(HostCollatingSequence, LettersWeighAsTheirUnaccentedCapitals) {
  const std::string weights = platform::HostCollatingSequence();
  // The rows index up to FFh, so a shorter table must stop the test here.
  ASSERT_EQ(weights.size(), 256u);
  struct Row {
    unsigned char byte;
    unsigned char weight;
    const char* why;
  };
  const Row rows[] = {
      {0x00, 0x00, "NUL weighs itself"},
      {' ', ' ', "a blank weighs least of the printable"},
      {'/', '/', "the separator weighs less than letters"},
      {'A', 'A', "capitals weigh themselves"},
      {'a', 'A', "a as A"},
      {'z', 'Z', "z as Z"},
      {'_', '_', "the underscore weighs itself"},
      {'{', '{', "the byte after z weighs itself"},
      {0x80, 'C', "C cedilla"},
      {0x81, 'U', "u umlaut"},
      {0x82, 'E', "e acute"},
      {0x84, 'A', "a umlaut"},
      {0x8E, 'A', "A umlaut"},
      {0x94, 'O', "o umlaut"},
      {0x98, 'Y', "y umlaut"},
      {0x9A, 'U', "U umlaut"},
      {0xA4, 'N', "n tilde"},
      {0xA5, 'N', "N tilde"},
      {0x91, 0x91, "ae ligature is no accented letter"},
      {0x9B, 0x9B, "cent sign"},
      {0xE1, 0xE1, "sharp s"},
      {0xFF, 0xFF, "the last byte"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // The cast is needed where char is signed: a weight of 91h would otherwise compare as a
    // negative number.
    EXPECT_EQ(static_cast<unsigned char>(weights[row.byte]), row.weight);
  }
}

// The result has four bytes: a star, then currency, thousands and decimal symbol, each the first
// character of its UTF-8 text in CP437. "CHF", "'" and "." give "*C'.". A character without a
// CP437 form becomes a blank, but a genuine underscore must stay, although the display names of
// files use it as their substitute.
TEST(NumberSymbolsFrom, FirstCharacterInCp437OrABlank) {
  struct Row {
    const char* currency;
    const char* thousands;
    const char* decimal;
    const char* symbols;
    const char* why;
  };
  const Row rows[] = {
      {"", "", ".", "*$,.", "no thousands separator: the default"},
      {"$", ",", ".", "*$,.", "United States"},
      {"\xE2\x82\xAC", ".", ",", "* .,", "Germany: the euro sign has no CP437 glyph"},
      {"\xC2\xA3", ",", ".", "*\x9C,.", "United Kingdom: the pound sign is 9Ch"},
      {"CHF", "'", ".", "*C'.", "the first character of a longer symbol"},
      {"kr", "\xC2\xA0", ",", "*k\xFF,", "a no-break space is FFh"},
      {"\xE2\x82\xAC", "\xE2\x80\xAF", ",", "*  ,", "a narrow no-break space cannot show"},
      {"", ",", ".", "*$,.", "no currency symbol keeps the dollar"},
      {"_", "_", "_", "*___", "an underscore is itself, not a failed conversion"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(platform::NumberSymbolsFrom(row.currency, row.thousands, row.decimal), row.symbols);
  }
}

// Sets an environment variable for the life of the object and restores it after.
class ScopedEnvironment {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object, as a literal does.
  // The old value is copied before setenv, which may invalidate what getenv returned.
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    hadValue_ = old != nullptr;
    oldValue_ = hadValue_ ? old : "";
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (hadValue_) {
      ::setenv(name_, oldValue_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Tells a variable that was unset from one set to an empty text; the first must be removed
  // again, not set to nothing.
  bool hadValue_ = false;
  std::string oldValue_;
};

// Compiles a locale from the system's sources into directory; false when it cannot.
bool MakeLocale(const std::string& directory, const std::string& name) {
  // The source name is the part before the dot: "de_DE.UTF-8" is compiled from de_DE.
  const std::string language = name.substr(0, name.find('.'));
  const std::string command =
      "localedef -i " + language + " -f UTF-8 '" + directory + "/" + name + "' >/dev/null 2>&1";
  // The slash in the output name makes localedef write into the given directory, where LOCPATH can
  // find it. Both a zero exit status and the numeric file are required.
  return std::system(command.c_str()) == 0 &&
         std::filesystem::exists(directory + "/" + name + "/LC_NUMERIC");
}

TEST(HostNumberSymbols, ComeFromTheLocaleAndLeaveTheProgramInItsOwn) {
  // Clears any test symbols first, since they would be returned in place of the locale's.
  platform::SetNumberSymbolsForTest("");
  // A null locale only asks for the current setting. The answer is copied because later setlocale
  // calls may overwrite the returned text.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  {
    // Each inner block restores LC_ALL at its end, so the cases do not affect one another.
    ScopedEnvironment all("LC_ALL", "C");
    EXPECT_EQ(platform::HostNumberSymbols(), "*$,.");
  }
  {
    ScopedEnvironment all("LC_ALL", "no_SUCH.locale");
    EXPECT_EQ(platform::HostNumberSymbols(), "*$,.") << "an unknown locale gives the default";
  }
  test_support::TempTree locales;
  struct Row {
    const char* name;
    const char* symbols;
  };
  const Row rows[] = {
      {"de_DE.UTF-8", "* .,"},
      {"en_GB.UTF-8", "*\x9C,."},
  };
  int made = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!MakeLocale(locales.Root(), row.name)) {
      continue;
    }
    ++made;
    ScopedEnvironment path("LOCPATH", locales.Root());
    ScopedEnvironment all("LC_ALL", row.name);
    EXPECT_EQ(platform::HostNumberSymbols(), row.symbols);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before) << "the program's locale is restored";
  }
  // The test counts as skipped only when neither locale could be made; the default cases above
  // have run by then.
  if (made == 0) {
    GTEST_SKIP() << "localedef cannot make test locales here";
  }
}

TEST(HostNumberSymbols, TestSymbolsReplaceTheHostsUntilCleared) {
  platform::SetNumberSymbolsForTest("*$.,");
  EXPECT_EQ(platform::HostNumberSymbols(), "*$.,");
  platform::SetNumberSymbolsForTest("");
  // Fixes the locale so that the host's answer is known. It differs from the test symbols in the
  // order of comma and point, so a leftover replacement would show.
  ScopedEnvironment all("LC_ALL", "C");
  EXPECT_EQ(platform::HostNumberSymbols(), "*$,.");
}

bool AnswersNo() { return false; }

TEST(HostHasLongNames, TrueOnThisFileSystemAndReplaceableForTests) {
  EXPECT_TRUE(platform::HostHasLongNames());
  platform::SetHostCheckForTest(&AnswersNo);
  EXPECT_FALSE(platform::HostHasLongNames());
  // A null pointer brings back the real check. The replacement is shared state and would otherwise
  // reach later tests.
  platform::SetHostCheckForTest(nullptr);
  EXPECT_TRUE(platform::HostHasLongNames());
}

TEST(ExecutablePath, IsTheRunningTestProgram) {
  const std::string path = platform::ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  // The expected name is that of the test binary, so renaming the build target breaks this check.
  EXPECT_EQ(std::filesystem::path(path).filename(), "platform_tests");
  EXPECT_TRUE(std::filesystem::exists(path));
}

// The number is what follows "/dev/pts/" or "/dev/tty", and the rest must be digits only: "1x" and
// "S0" give 0. So does 65536, which exceeds 16 bits. A result of 0 therefore also stands for no
// usable number.
TEST(TerminalNumber, NumberOfTheTerminalDevice) {
  struct Row {
    const char* device;
    std::uint16_t number;
  };
  const Row rows[] = {
      {"/dev/pts/0", 0},  {"/dev/pts/7", 7},     {"/dev/pts/65535", 65535}, {"/dev/tty3", 3},
      {"/dev/tty12", 12}, {"/dev/pts/65536", 0}, {"/dev/pts/", 0},          {"/dev/tty", 0},
      {"/dev/ttyS0", 0},  {"/dev/console", 0},   {"/dev/pts/1x", 0},        {"", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.device);
    EXPECT_EQ(platform::TerminalNumberOf(row.device), row.number);
  }
  // With a terminal attached the number depends on where the test runs, so it is checked only when
  // input and output are both redirected.
  if (::isatty(STDIN_FILENO) == 0 && ::isatty(STDOUT_FILENO) == 0) {
    EXPECT_EQ(platform::TerminalNumber(), 0);
  }
}

TEST(ToolchainText, NamesTheCompilerAndItsVersion) {
  const std::string text = platform::ToolchainText();
#if defined(__GNUC__) && !defined(__clang__)
  // Clang defines __GNUC__ too, hence the second condition. The length check keeps the access to
  // text[4] inside the text.
  ASSERT_GE(text.size(), 6u);
  EXPECT_EQ(text.substr(0, 4), "GCC ");
  EXPECT_TRUE(text[4] >= '1' && text[4] <= '9') << text;
#else
  EXPECT_FALSE(text.empty());
#endif
}

}  // namespace
