#include "listing/directory_walk.h"

#include <algorithm>
#include <cstddef>

#include "listing/file_classes.h"
#include "listing/record_fields.h"
#include "listing/scan_screen.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/walk_ahead.h"

// RunList zeroes this before a run; during a scan it covers only the directories already finished.
DirectoryTotals ListTotals;

namespace {

std::uint64_t DamagedFilesSoFar = 0;  // -Check: damaged and truncated files of this walk

void AddTotals(DirectoryTotals& sum, const DirectoryTotals& part) {
  sum.listedFiles += part.listedFiles;
  sum.listedBytes += part.listedBytes;
  sum.playingTime += part.playingTime;
  for (std::size_t i = 0; i < sum.categories.size(); ++i) {
    sum.categories[i].files += part.categories[i].files;
    sum.categories[i].bytes += part.categories[i].bytes;
  }
}

// What one walk keeps from directory to directory, so that listing a directory allocates
// little per file: the row being scanned (the room of its texts kept), the rows of the
// directory, packed, and the one handle of every file it opens.
struct DirectoryRows {
  FileEntry entry;
  PackedRows packed;
  platform::FileHandle file;  // the room of its path kept
};

// Lists the walk's next directory (longPath, shortPath) into rows and totals.
void ListNextDirectory(platform::WalkAhead& walk, const ListOptions& options,
                       const std::string& longPath, const std::string& shortPath,
                       const PassedOverFiles& passedOver, DirectoryRows& rows,
                       DirectoryTotals& totals) {
  rows.packed.Clear();
  totals = DirectoryTotals{};
  bool isFirstFile = true;
  const bool isRead = IsWalkDirectoryRead(walk, shortPath);
  // The names are the walk's own (FindRecord's): a loop over them copies nothing.
  for (bool more = isRead && !walk.NextEntry().empty(); more; more = !walk.NextEntry().empty()) {
    const platform::FindRecordData& record = platform::FindRecord;
    if (passedOver.Contains(record.device, record.inode)) {
      continue;
    }
    FileEntry& entry = rows.entry;
    ResetRow(entry);
    const std::string& longName = record.longName;
    entry.nativeName = record.shortName.empty() ? record.longName : record.shortName;
    entry.sizeBytes = record.size;
    ShowScanLines(longPath, longName, isFirstFile);
    isFirstFile = false;
    if (ScanFile(options, walk, rows.file, longName, entry, totals)) {
      rows.packed.Add(entry);
      if (options.check != 0) {
        const CheckVerdict verdict = entry.check.verdict;
        if (entry.checked == 1 &&
            (verdict == CheckVerdict::kDamaged || verdict == CheckVerdict::kTruncated)) {
          DamagedFilesSoFar += 1;
        }
        ShowCheckLine(DamagedFilesSoFar);
      }
    }
    ShowTotalsLine(totals.listedFiles + ListTotals.listedFiles,
                   totals.listedBytes + ListTotals.listedBytes,
                   totals.playingTime + ListTotals.playingTime);
  }
  AddTotals(ListTotals, totals);
  ShowTotalsLine(ListTotals.listedFiles, ListTotals.listedBytes, ListTotals.playingTime);
  platform::SetColors(platform::kLightGrey, platform::kBlack);

  rows.packed.Sort(CollatingWeights(options.countrySeparators));
}

// The rows of ListDirectory, copied out of the walk's.
class CollectedRows : public DirectorySink {
 public:
  explicit CollectedRows(std::vector<FileEntry>& rows, DirectoryTotals& totals)
      : rows_(rows), totals_(totals) {}
  void TakeDirectory(const std::string&, const std::string&, const PackedRows& rows,
                     const DirectoryTotals& totals) override {
    const std::span<const FileEntry> unpacked = rows.Unpacked(0, rows.size());
    rows_.assign(unpacked.begin(), unpacked.end());
    totals_ = totals;
  }

 private:
  std::vector<FileEntry>& rows_;
  DirectoryTotals& totals_;
};

}  // namespace

bool PassedOverFiles::Contains(std::uint64_t device, std::uint64_t inode) const {
  for (std::size_t i = 0; i < count; ++i) {
    if (files[i].device == device && files[i].inode == inode) {
      return true;
    }
  }
  return false;
}

PassedOverFiles PassedOverFilesOf(const ListOptions& options, const WalkOutput& output) {
  PassedOverFiles passedOver;
  const auto add = [&passedOver](std::uint64_t device, std::uint64_t inode) {
    if ((device != 0 || inode != 0) && !passedOver.Contains(device, inode)) {
      passedOver.files[passedOver.count++] = FileIdentity{device, inode};
    }
  };
  // The file being written may lie in the tree: it is not one of the tree's files. For
  // standard output that is whatever it is; only a regular file can be a plain file of a walk.
  FileIdentity identity;
  if (output.written != nullptr && output.written->descriptor >= 0 &&
      platform::IdentityOfFile(*output.written, identity.device, identity.inode).ok()) {
    add(identity.device, identity.inode);
  }
  // The records also pass over the file their name names now, which they replace; the
  // listing lists it, as it always has.
  if (options.recordFormat != 0 && !output.nativeTarget.empty() &&
      platform::IdentityOf(output.nativeTarget, identity.device, identity.inode)) {
    add(identity.device, identity.inode);
  }
  return passedOver;
}

void WalkDirectories(const ListOptions& options, const DirectoryTable& table, std::int64_t count,
                     const WalkOutput& output, DirectorySink& sink, bool withReaders,
                     platform::WalkAhead* runWalk) {
  const PassedOverFiles passedOver = PassedOverFilesOf(options, output);
  // For a listing of records the readers read the tag fields too, ahead of the walk.
  // With -Check every analysed file is streamed whole through its check, ahead of the walk.
  // The screen shows how the check of a large file goes while the walk waits for its reader.
  WalkAhead ahead(false, withReaders, RecordFieldsJob(options), CheckPieceTaker(options), runWalk,
                  CheckProgressWhileWaiting(options));
  // The directories are queued as the walk goes, a bounded number ahead of it.
  DirectoryQueue queue(table, ahead, 0, false);
  ForgetDrawnLabels();
  DamagedFilesSoFar = 0;
  DirectoryRows rows;
  DirectoryTotals totals;
  DirectoryPaths paths(table);
  const auto end = static_cast<std::size_t>(count);
  for (std::size_t i = 0; i < end; ++i) {
    queue.QueueFor(i, end);
    paths.Take(i);
    const std::string& longPath = paths.LongPath();
    const std::string& shortPath = paths.ShortPath();
    ListNextDirectory(ahead.Walk(), options, longPath, shortPath, passedOver, rows, totals);
    sink.TakeDirectory(longPath, shortPath, rows.packed, totals);
  }
}

void ListDirectory(const ListOptions& options, const std::string& longPath,
                   const std::string& shortPath, std::vector<FileEntry>& rows,
                   DirectoryTotals& totals) {
  DirectoryTable table;
  table.Start(longPath, shortPath);
  CollectedRows collected(rows, totals);
  WalkDirectories(options, table, 1, WalkOutput{}, collected, false);
}
