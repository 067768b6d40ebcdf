// The host facts of platform/host.h that ask the system: name length, locale, the
// executable, the terminal.
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/host.h"

namespace platform {

namespace {

constexpr long kLongNameLength = 255;

bool (*gHostCheck)() = nullptr;
std::string gNumberSymbolsOverride;

// A locale text in UTF-8: as it is in a UTF-8 locale; in another code set only its ASCII
// survives (a byte above 7Fh cannot be told without the code set's table, so it becomes
// "_" and then a blank).
std::string LocaleTextAsUtf8(const char* text, bool isUtf8) {
  std::string result = text == nullptr ? "" : text;
  if (!isUtf8) {
    for (char& ch : result) {
      if (static_cast<unsigned char>(ch) >= 0x80) {
        ch = '\x7F';
      }
    }
  }
  return result;
}

}  // namespace

bool HostHasLongNames() {
  if (gHostCheck != nullptr) {
    return gHostCheck();
  }
  errno = 0;
  const long limit = ::pathconf(".", _PC_NAME_MAX);
  if (limit < 0) {
    if (errno != 0) {
      // The file system could not be asked (an I/O error, no memory): that is no answer about
      // its names, and no host that lacks them.
      FatalFileError(FileStatus{errno, "statfs"}, ".");
    }
    return true;  // -1 without an error: no limit at all
  }
  return limit >= kLongNameLength;
}

std::string HostNumberSymbols() {
  if (!gNumberSymbolsOverride.empty()) {
    return gNumberSymbolsOverride;
  }
  // The user's locale is taken for these four symbols only; the program keeps the C
  // locale otherwise, so its messages and formats do not change with the environment.
  const char* current = std::setlocale(LC_ALL, nullptr);
  const std::string previous = current == nullptr ? "C" : current;
  std::string symbols = "*$,.";
  if (std::setlocale(LC_ALL, "") != nullptr) {
    const bool isUtf8 = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
    const std::lconv* conventions = std::localeconv();
    symbols = NumberSymbolsFrom(LocaleTextAsUtf8(conventions->currency_symbol, isUtf8),
                                LocaleTextAsUtf8(conventions->thousands_sep, isUtf8),
                                LocaleTextAsUtf8(conventions->decimal_point, isUtf8));
  }
  std::setlocale(LC_ALL, previous.c_str());
  return symbols;
}

std::string ExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) {
      return "";
    }
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return Cp437FromUtf8(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::uint16_t TerminalNumber() {
  for (int descriptor : {STDIN_FILENO, STDOUT_FILENO}) {
    const char* name = ::ttyname(descriptor);
    if (name != nullptr) {
      return TerminalNumberOf(name);
    }
  }
  return 0;
}

void SetHostCheckForTest(bool (*hostHasLongNames)()) { gHostCheck = hostHasLongNames; }

void SetNumberSymbolsForTest(const std::string& symbols) { gNumberSymbolsOverride = symbols; }

}  // namespace platform
