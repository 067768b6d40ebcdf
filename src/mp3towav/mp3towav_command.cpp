#include "mp3towav/mp3towav_command.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <string>

#include "mp3towav/wav_writer.h"
#include "platform/exit.h"
#include "platform/find.h"
#include "startup/command_line.h"
#include "startup/path_helpers.h"
#include "startup/text_rules.h"
#include "usage/usage.h"

namespace {

constexpr const char* kTopic = "MP3TOWAV";
constexpr std::uint8_t kGaveFileName = 1;
constexpr std::uint8_t kGaveTarget = 2;

bool IsSwitchMark(const std::string& mark) { return mark == "/" || mark == "-"; }

bool HasWildcard(const std::string& text) {
  return text.find('*') != std::string::npos || text.find('?') != std::string::npos;
}

// The whole last component, extension included, so "song.*" counts as a wildcard name.
std::string LastComponentOf(const std::string& path) {
  return path.substr(DirectoryOf(path).size());
}

// Asks the file system itself, so the root "/" (which no directory search lists) counts.
bool IsNativeDirectory(const std::string& nativePath) {
  std::uint32_t attributes = 0;
  int errorNumber = 0;
  return !nativePath.empty() && platform::AttributesOf(nativePath, attributes, errorNumber) &&
         (attributes & platform::kAttributeDirectory) != 0;
}

bool IsExistingDirectory(const std::string& longPath) {
  return !longPath.empty() && IsNativeDirectory(platform::ShortPathOf(longPath));
}

// The root "/" keeps its slash, since removing it would leave an empty path.
std::string WithoutFinalSlash(std::string path) {
  if (path != "/" && !path.empty() && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

}  // namespace

void ParseMp3ToWavArguments(ArgumentList& marks, ArgumentList& words, std::int16_t& count,
                            const ArgumentList& natives) {
  ConversionRequest request;
  std::uint8_t given = 0;
  for (int i = 2; i < count && i < kArgumentSlots; ++i) {
    const std::string plain = platform::TrimBlanks(words[i]);
    const std::string upper = UpperCase(plain);
    const std::string& native = natives[static_cast<std::size_t>(i)];
    if (!IsSwitchMark(marks[i])) {
      if ((given & kGaveFileName) != 0) {
        ShowUsage(kTopic, "Duplicate files to convert. Only one FILENAME is allowed");
      }
      request.fileName = NameOfWord(plain, native);
      request.fileNameNative = native;
      given |= kGaveFileName;
    } else if (upper.empty() || IsHelpWord(upper)) {  // a switch mark alone asks for help too
      ShowUsage(kTopic, "");
    } else if (upper.compare(0, 7, "TARGET=") == 0) {
      // "Target=" is ASCII: the same seven bytes begin the native form.
      request.targetDirectory = NameOfWord(plain.substr(7), native.size() > 7 ? native : "");
      request.targetNative = native.size() > 7 ? native.substr(7) : "";
      given |= kGaveTarget;
    } else if (upper == "EXACT") {
      request.exactAnalysis = 1;
    } else {
      ShowUsage(kTopic, "Parameter " + upper + " unknow for command MP3TOWAV");
    }
  }
  if (given == 0) {
    ShowUsage(kTopic, "Insuficient parameters for command");
  }
  ResolveConversionTarget(request);
}

void ResolveConversionTarget(ConversionRequest& request) {
  const std::string typed = platform::TrimBlanks(request.fileName);
  // Typed bytes name the file exactly; only a name without them is found by its display form.
  std::string nativeName = typed.empty() ? std::string() : request.fileNameNative;
  std::string name;
  if (!nativeName.empty()) {
    name = platform::DisplayNameOf(nativeName);
  } else {
    name = typed.empty() ? std::string() : platform::LongPathOf(typed);
    if (name.empty() && !typed.empty()) {
      name = typed;
    }
  }
  if (!name.empty() && name.back() == '/') {
    name += "*";
  } else if (!HasWildcard(FileNameOf(name)) &&
             (nativeName.empty() ? IsExistingDirectory(name) : IsNativeDirectory(nativeName))) {
    name += "/*";
  }

  std::string target = platform::TrimBlanks(request.targetDirectory);
  std::string targetNative;
  if (target.empty()) {
    target = DirectoryOf(name);
    targetNative = nativeName.empty() ? std::string() : DirectoryOf(nativeName);
  } else {
    targetNative = WithoutFinalSlash(request.targetNative);
    target = WithoutFinalSlash(target);
    const bool isDirectory =
        targetNative.empty() ? IsExistingDirectory(target) : IsNativeDirectory(targetNative);
    if (!isDirectory) {
      ShowUsage(kTopic, "-Target MUST be a existing DIRECTORY");
    }
    if (!targetNative.empty()) {
      target = platform::DisplayNameOf(targetNative);
      if (targetNative.back() != '/') {
        targetNative += "/";
      }
    }
    if (target.back() != '/') {
      target += "/";
    }
  }

  if (HasWildcard(LastComponentOf(name))) {
    ShowUsage(kTopic, "Multiple files not supported now");
  }
  try {
    ConvertMp3ToWav(name, target, request.exactAnalysis, nativeName, targetNative);
  } catch (const std::bad_alloc&) {
    // Memory that cannot be had is the fatal error report naming the input; the temporary
    // WAV file is removed and an earlier one kept, as the conversion's other failures leave
    // them.
    platform::FatalError("allocate", name, ENOMEM);
  }
}
