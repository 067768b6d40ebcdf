/*
 * Turns one directory of the walk into sorted rows and totals. A TableWalk queues the directories
 * first, then one ListNextDirectory call per queued directory, in the same order, takes each
 * entry, has ScanFile classify and count it, and sorts what was listed. Each call overwrites the
 * caller's rows and totals, while ListTotals carries the sums from one directory to the next.
 * ListDirectory wraps the same path for a single directory.
 */
#include "listing/directory_walk.h"

#include <algorithm>
#include <cstddef>

#include "listing/file_classes.h"
#include "listing/scan_screen.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/walk_ahead.h"

// RunList zeroes this before a run; during a scan it covers only the directories already finished.
DirectoryTotals ListTotals;

namespace {

void AddTotals(DirectoryTotals& sum, const DirectoryTotals& part) {
  auto add = [](CategoryTotals& to, const CategoryTotals& from) {
    to.files += from.files;
    to.bytes += from.bytes;
  };
  sum.listedFiles += part.listedFiles;
  sum.listedBytes += part.listedBytes;
  sum.playingTime += part.playingTime;
  add(sum.mpeg, part.mpeg);
  add(sum.wa3, part.wa3);
  add(sum.otherAudio, part.otherAudio);
  add(sum.graphics, part.graphics);
  add(sum.other, part.other);
}

// Resets a row kept from an earlier file for the next one; its texts keep their room.
void ClearRow(FileEntry& entry) {
  // ScanFile fills some fields only for certain kinds of file, so a value left here would show up
  // in another file's row.
  entry.displayName.clear();
  entry.typeText.clear();
  entry.nativeName.clear();
  entry.utf8Name.clear();
  entry.sizeBytes = 0;
  entry.duration = 0;
  entry.bitRate = 0;
  entry.channels = 0;
  entry.sampleRate = 0;
  entry.category = FileCategory::kOther;
  entry.stream = StreamFacts{};
  TagFields& tags = entry.tags;
  tags.examined = 0;
  tags.hasId3v1 = 0;
  tags.hasId3v2 = 0;
  tags.hasApe = 0;
  tags.artist.clear();
  tags.title.clear();
  tags.album.clear();
  tags.genre.clear();
  tags.track = 0;
  tags.year = 0;
}

}  // namespace

void ListNextDirectory(const ListOptions& options, const std::string& longPath,
                       const std::string& shortPath, DirectoryRows& rows, DirectoryTotals& totals,
                       const FileIdentity& passedOver) {
  // An identity with both numbers zero means that no file is passed over.
  const bool passesOver = passedOver.device != 0 || passedOver.inode != 0;
  rows.count = 0;
  totals = DirectoryTotals{};
  static platform::FileHandle file;  // one handle for every file, the room of its path kept
  bool isFirstFile = true;
  const bool isRead = IsWalkDirectoryRead(shortPath);
  // The names are the walk's own (FindRecord's): a loop over them copies nothing.
  for (bool more = isRead && !platform::NextWalkEntry().empty(); more;
       more = !platform::NextWalkEntry().empty()) {
    const platform::FindRecordData& record = platform::FindRecord;
    if (passesOver && record.device == passedOver.device && record.inode == passedOver.inode) {
      continue;
    }
    // Grows only when every kept row is in use: with 3 kept rows, the fourth listed file appends
    // one.
    if (rows.count == rows.entries.size()) {
      rows.entries.emplace_back();
    }
    FileEntry& entry = rows.entries[rows.count];
    ClearRow(entry);
    const std::string& longName = record.longName;
    entry.nativeName = record.shortName.empty() ? record.longName : record.shortName;
    entry.sizeBytes = record.size;
    ShowScanLines(longPath, longName, isFirstFile);
    isFirstFile = false;
    // A file that is not listed leaves count as it was, so the next file clears and reuses the
    // same row.
    if (ScanFile(options, file, longName, entry, totals)) {
      rows.count += 1;
    }
    // ListTotals lacks this directory until the loop ends, hence the sums: 10 files before and 3
    // here show 13.
    ShowTotalsLine(totals.listedFiles + ListTotals.listedFiles,
                   totals.listedBytes + ListTotals.listedBytes,
                   totals.playingTime + ListTotals.playingTime);
  }
  AddTotals(ListTotals, totals);
  ShowTotalsLine(ListTotals.listedFiles, ListTotals.listedBytes, ListTotals.playingTime);
  platform::SetColors(platform::kLightGrey, platform::kBlack);

  const SortWeights weights = CollatingWeights(options.countrySeparators);
  // Rows from count on are leftovers of earlier files and must stay out of the sort.
  std::sort(rows.entries.begin(), rows.entries.begin() + static_cast<std::ptrdiff_t>(rows.count),
            [&](const FileEntry& a, const FileEntry& b) {
              return SortsBefore(weights, a.displayName, b.displayName, a.nativeName, b.nativeName);
            });
}

TableWalk::TableWalk(const DirectoryTable& table, std::int64_t count, bool withReaders,
                     platform::FileJob fileJob)
    : walk(false, withReaders, fileJob) {
  // Entry 1 of the table is index 0 here.
  for (std::int64_t i = 0; i < count; ++i) {
    platform::QueueWalkDirectory(table.shortPaths[static_cast<std::size_t>(i)], 0, false);
  }
  ForgetDrawnLabels();
}

void ListDirectory(const ListOptions& options, const std::string& longPath,
                   const std::string& shortPath, std::vector<FileEntry>& rows,
                   DirectoryTotals& totals, const FileIdentity& passedOver) {
  DirectoryTable table;
  // TableWalk reads only the short paths, so the long ones stay empty.
  table.shortPaths.push_back(shortPath);
  const TableWalk walk(table, 1, false);
  DirectoryRows listed;
  ListNextDirectory(options, longPath, shortPath, listed, totals, passedOver);
  // Cuts off a row left behind by an unlisted file, since the caller gets no count.
  listed.entries.resize(listed.count);
  rows = std::move(listed.entries);
}
