#include "listing/directory_walk.h"

#include <algorithm>

#include "listing/directory_table.h"
#include "listing/file_classes.h"
#include "listing/scan_screen.h"
#include "platform/console.h"
#include "platform/find.h"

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

}  // namespace

void ListDirectory(const ListOptions& options, const std::string& longPath,
                   const std::string& shortPath, std::vector<FileEntry>& rows,
                   DirectoryTotals& totals, const FileIdentity& passedOver) {
  platform::DirectoryHandle directory;
  const bool isOpened = IsDirectoryOpened(platform::OpenDirectory(shortPath, directory), shortPath);
  ListOpenDirectory(options, isOpened ? &directory : nullptr, longPath, rows, totals, passedOver);
  platform::CloseDirectory(directory);
}

void ListDirectoryInChain(const ListOptions& options, platform::DirectoryChain& chain,
                          const std::string& longPath, const std::string& shortPath,
                          std::vector<FileEntry>& rows, DirectoryTotals& totals,
                          const FileIdentity& passedOver) {
  const platform::DirectoryHandle* directory = nullptr;
  const bool isOpened = EnterDirectory(chain, shortPath, directory);
  ListOpenDirectory(options, isOpened ? directory : nullptr, longPath, rows, totals, passedOver);
}

void ListOpenDirectory(const ListOptions& options, const platform::DirectoryHandle* directory,
                       const std::string& longPath, std::vector<FileEntry>& rows,
                       DirectoryTotals& totals, const FileIdentity& passedOver) {
  const bool passesOver = passedOver.device != 0 || passedOver.inode != 0;
  rows.clear();
  totals = DirectoryTotals{};
  std::string name;
  if (directory != nullptr) {
    platform::FileStatus status;
    name = platform::FindInDirectory(*directory, "*", 0, false, status);
    RequireSearchOk(status, directory->path);
  }
  bool isFirstFile = true;
  while (!name.empty()) {
    const platform::FindRecordData& record = platform::FindRecord;
    if (passesOver && record.device == passedOver.device && record.inode == passedOver.inode) {
      name = platform::FindMatch("", 0);
      continue;
    }
    FileEntry entry;
    std::string longName = record.longName;
    entry.nativeName = record.shortName.empty() ? record.longName : record.shortName;
    entry.sizeBytes = record.size;
    ShowScanLines(longPath, longName, isFirstFile);
    isFirstFile = false;
    if (ScanFile(options, *directory, longName, entry, totals)) {
      rows.push_back(std::move(entry));
    }
    name = platform::FindMatch("", 0);
    ShowTotalsLine(totals.listedFiles + ListTotals.listedFiles,
                   totals.listedBytes + ListTotals.listedBytes,
                   totals.playingTime + ListTotals.playingTime);
  }
  platform::CloseFind();
  AddTotals(ListTotals, totals);
  ShowTotalsLine(ListTotals.listedFiles, ListTotals.listedBytes, ListTotals.playingTime);
  platform::SetColors(platform::kLightGrey, platform::kBlack);

  const SortWeights weights = CollatingWeights(options.countrySeparators);
  std::sort(rows.begin(), rows.end(), [&](const FileEntry& a, const FileEntry& b) {
    return SortsBefore(weights, a.displayName, b.displayName, a.nativeName, b.nativeName);
  });
}
