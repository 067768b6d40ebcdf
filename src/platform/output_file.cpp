/*
 * Carries an output from a locked directory through a temporary file to its final name.
 * OpenOutputFile fills the shared OutputFile record, the caller writes to its file, and
 * PlaceOutputFile or DiscardOutputFile ends it. The isCreated and isPlaced flags tell the clean-up
 * what may still be deleted, so each is set only once its step has succeeded. Failures clean up
 * first and then end in a fatal report.
 */
#include "platform/output_file.h"

#include <cerrno>
#include <string_view>

#include "platform/console.h"

namespace platform {

namespace {

constexpr std::size_t kMessageColumns = 78;

// A file system that offers no locks (some network mounts) cannot be locked: the run goes on
// as it would have without the lock rather than refusing to write there at all.
bool LocksAreUnavailable(int errorNumber) {
  // EOPNOTSUPP and ENOTSUP are one number on Linux, but POSIX lets them differ, so both are
  // tested.
  return errorNumber == ENOLCK || errorNumber == EOPNOTSUPP || errorNumber == ENOTSUP ||
         errorNumber == EBADF || errorNumber == EINVAL;
}

// "Waiting for ..." on the waiting row, shown at once (also in a transcript), so someone
// watching a run that seems to stand still learns why.
void ShowWaiting(const std::string& shownDirectory) {
  const std::string_view lead = "Waiting for another run to finish writing in ";
  std::string shown = shownDirectory.empty() ? "./" : shownDirectory;
  // The lead takes 45 of the 78 columns, leaving 33. A directory of 50 characters is cut to "..."
  // and its last 30, which keeps the most specific part of the path.
  const std::size_t room = kMessageColumns - lead.size();
  if (shown.size() > room) {
    shown = "..." + shown.substr(shown.size() - (room - 3));
  }
  const int row = CursorRow();
  const int column = CursorColumn();
  GotoRowCol(kWaitingMessageRow, 2);
  SetColors(kYellow, kBlack);
  Print(std::string(lead) + shown);
  SetColors(kLightGrey, kBlack);
  ShowRowNow(kWaitingMessageRow);
  GotoRowCol(row, column);
}

void ClearWaiting() {
  const int row = CursorRow();
  const int column = CursorColumn();
  GotoRowCol(kWaitingMessageRow, 1);
  SetColors(kLightGrey, kBlack);
  Print(std::string(static_cast<std::size_t>(kScreenColumns), ' '));
  GotoRowCol(row, column);
}

// The report about the temporary file names the output it stands for (unless it is that).
[[noreturn]] void FailTemporary(OutputFile& output, const FileStatus& status,
                                const std::string& temporaryPath) {
  // The clean-up comes first because the reports below do not return.
  DiscardOutputFile(output);
  if (output.outputPath.empty() || output.outputName == output.temporaryName) {
    FatalFileError(status, temporaryPath);
  }
  FatalTemporaryFileError(status, temporaryPath, output.outputPath);
}

}  // namespace

// After a discard or a placement the directory is already closed, so CloseDirectory has to accept
// a closed handle.
OutputFile::~OutputFile() {
  if (!isPlaced) {
    DiscardOutputFile(*this);
  }
  CloseDirectory(directory);
}

void OpenOutputFile(const std::string& nativeOutputPath, const std::string& shownDirectory,
                    const std::string& temporaryName, OutputFile& output) {
  const std::size_t slash = nativeOutputPath.rfind('/');
  const std::string nativeDirectory =
      slash == std::string::npos ? "" : nativeOutputPath.substr(0, slash + 1);
  const std::string temporaryPath = nativeDirectory + temporaryName;
  // The names are stored before the first step that can fail, since FailTemporary reads them.
  output.temporaryName = temporaryName;
  output.outputPath = nativeOutputPath;
  output.outputName = nativeOutputPath.substr(nativeDirectory.size());
  FileStatus status = OpenDirectory(nativeDirectory, output.directory);
  if (!status.ok()) {
    FailTemporary(output, FileStatus{status.error, "create"}, temporaryPath);
  }
  // The first attempt does not wait, so the message appears only when another run really holds the
  // lock.
  status = LockDirectory(output.directory, false);
  if (status.error == EWOULDBLOCK) {
    ShowWaiting(shownDirectory);
    status = LockDirectory(output.directory, true);
    ClearWaiting();
  }
  if (!status.ok() && !LocksAreUnavailable(status.error)) {
    FailTemporary(output, status, temporaryPath);
  }
  status = CreateFreshAt(output.directory, temporaryName, output.file);
  if (!status.ok()) {
    FailTemporary(output, status, temporaryPath);
  }
  // Set only now, so that a failure further up never deletes a file of this name that another run
  // may own.
  output.isCreated = true;
}

void PlaceOutputFile(OutputFile& output) {
  const std::string temporaryPath = output.file.path;
  // The data must reach the disk before the rename; otherwise a crash could leave the output's
  // name on incomplete contents.
  FileStatus status = SyncToDisk(output.file);
  if (!status.ok()) {
    FailTemporary(output, status, temporaryPath);
  }
  status = CloseFile(output.file);
  if (!status.ok()) {
    FailTemporary(output, status, temporaryPath);
  }
  if (output.outputName != output.temporaryName) {
    status = ReplaceFileAt(output.directory, output.temporaryName, output.outputName);
    if (!status.ok()) {
      DiscardOutputFile(output);
      FatalFileError(status, output.outputPath);
    }
  }
  // From here the file stands under its own name, so a failed directory flush must not make the
  // destructor discard it.
  output.isPlaced = true;
  status = SyncDirectory(output.directory);
  CloseDirectory(output.directory);
  RequireOk(status, output.outputPath);
}

void DiscardOutputFile(OutputFile& output) {
  CloseFile(output.file);
  // The deletion needs the directory still open and locked. Clearing the flag makes a second call,
  // such as the destructor's, delete nothing.
  if (output.isCreated) {
    DeleteFileAt(output.directory, output.temporaryName);
    output.isCreated = false;
  }
  CloseDirectory(output.directory);
}

}  // namespace platform
