// The pure part of the file services: the fatal error report of a failed operation.
#include "platform/files.h"

#include "platform/cp437.h"
#include "platform/exit.h"

namespace platform {

// The path goes to CP437 here and back to UTF-8 in FatalErrorText, so a control character in a
// file name reaches the terminal as "_".
void FatalFileError(const FileStatus& status, const std::string& nativePath) {
  FatalError(status.operation, Cp437FromUtf8(nativePath), status.error);
}

void RequireOk(const FileStatus& status, const std::string& nativePath) {
  if (!status.ok()) {
    FatalFileError(status, nativePath);
  }
}

void FatalTemporaryFileError(const FileStatus& status, const std::string& nativeTemporary,
                             const std::string& nativeOutput) {
  FatalError(status.operation, Cp437FromUtf8(nativeTemporary), status.error,
             Cp437FromUtf8(nativeOutput));
}

void RequireOk(const FileStatus& status, const std::string& nativeTemporary,
               const std::string& nativeOutput) {
  if (status.ok()) {
    return;
  }
  // Compares the native paths as text: "a.tmp" for "a.txt" names both, while "a.txt" for "a.txt"
  // names it once. FatalFileError never returns, so no else is needed.
  if (nativeOutput.empty() || nativeOutput == nativeTemporary) {
    FatalFileError(status, nativeTemporary);
  }
  FatalTemporaryFileError(status, nativeTemporary, nativeOutput);
}

}  // namespace platform
