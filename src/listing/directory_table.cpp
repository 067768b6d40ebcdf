#include "listing/directory_table.h"

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "listing/read_plan.h"
#include "platform/find.h"
#include "platform/walk_ahead.h"
#include "startup/globals.h"

namespace {

// A subdirectory reached through a symbolic link, not taken yet.
struct LinkedDirectory {
  std::string longPath;
  std::string shortPath;
  std::pair<std::uint64_t, std::uint64_t> identity;
  bool identified = false;
};

// Readers with a file job at most: the job (TagLib's parse of the tags) keeps a reader on a
// processor, and readers beyond the free processors take them from the walk, which every
// result waits for. Chosen by measurement (bench/README.md): 8 on 15 processors.
constexpr unsigned kMostReadersWithJobs = 8;

int ReadersWithJobs() {
  const unsigned processors = std::thread::hardware_concurrency();
  return static_cast<int>(
      std::clamp(processors > 1 ? processors - 1 : 2u, 2u, kMostReadersWithJobs));
}

// A directory taken into the table is queued for the walk to read next.
void TakeDirectory(platform::WalkAhead& walk, std::int64_t& count, DirectoryTable& table,
                   std::string longPath, std::string shortPath) {
  walk.QueueDirectory(shortPath, platform::kAttributeDirectory, true);
  table.longPaths.push_back(std::move(longPath));
  table.shortPaths.push_back(std::move(shortPath));
  count += 1;
}

}  // namespace

SortWeights CollatingWeights(std::int16_t countrySeparators) {
  SortWeights weights{};
  for (int k = 0; k < 256; ++k) {
    weights[k] = static_cast<std::uint8_t>(k);
    if (countrySeparators != 0 && CollatingSequence.size() == weights.size()) {
      weights[k] = static_cast<std::uint8_t>(CollatingSequence[k]);
    } else if (k >= 'a' && k <= 'z') {
      weights[k] = static_cast<std::uint8_t>(k - 'a' + 'A');
    }
  }
  return weights;
}

bool SortsBefore(const SortWeights& weights, const std::string& a, const std::string& b,
                 const std::string& nativeA, const std::string& nativeB) {
  const std::size_t common = std::min(a.size(), b.size());
  // Equal bytes weigh the same: only differing ones are looked up. Deep paths share long
  // beginnings, which this passes over at the speed of a byte comparison.
  const auto* bytesA = reinterpret_cast<const unsigned char*>(a.data());
  const auto* bytesB = reinterpret_cast<const unsigned char*>(b.data());
  const std::uint8_t* weightOf = weights.data();
  for (std::size_t i = 0; i < common; ++i) {
    if (bytesA[i] != bytesB[i] && weightOf[bytesA[i]] != weightOf[bytesB[i]]) {
      return weightOf[bytesA[i]] < weightOf[bytesB[i]];
    }
  }
  if (a.size() != b.size()) {
    return a.size() < b.size();
  }
  return nativeA < nativeB;
}

WalkAhead::WalkAhead(bool directoriesOnly, bool withReaders, platform::FileJob fileJob,
                     decltype(platform::ReadPlan::takePiece) takePiece)
    : plan_(AnalysedFilesReadPlan(takePiece, fileJob != nullptr)) {
  platform::WalkAheadSettings settings = platform::DefaultWalkAheadSettings();
  if (!withReaders) {
    settings.readers = 1;
    settings.firstReaders = 1;
  }
  if (directoriesOnly) {
    settings.directoriesAhead = settings.window;  // each gives few entries
  } else {
    settings.plan = &plan_;
    settings.fileJob = fileJob;
    if (fileJob != nullptr && settings.firstReaders < settings.readers) {
      // Readers that grow with the walk's waits stop at what the jobs may take (a number of
      // readers given by the environment starts them all at once, and is kept).
      settings.readers = std::min(settings.readers, ReadersWithJobs());
      settings.firstReaders = std::min(settings.firstReaders, settings.readers);
    }
  }
  walk_.Start(settings);
}

WalkAhead::~WalkAhead() { walk_.Stop(); }

bool IsWalkDirectoryRead(platform::WalkAhead& walk, const std::string& shortPath) {
  platform::FileStatus status;
  walk.TakeDirectory(status, &shortPath);
  if (status.ok()) {
    return true;
  }
  const bool isOpening = std::string_view(status.operation) == "open";
  // Unreadable, or gone (or no directory any more) since it was found: listed as empty.
  if (isOpening && (status.error == EACCES || status.error == EPERM || status.error == ENOENT ||
                    status.error == ENOTDIR)) {
    return false;
  }
  platform::FatalFileError(status, shortPath);
}

namespace {

// Appends the real subdirectories of the directory the walk takes next (longPath, shortPath),
// in search order, that were not taken yet; those behind a symbolic link go to linked, to be
// taken only if no real path reaches them. The search goes by the native names: two native
// names can share one display form. The start directory's own device and inode go into the
// table first, so that a start typed as "/", "." or ".." is guarded too.
void AppendSubdirectories(platform::WalkAhead& walk, std::int64_t& count, DirectoryTable& table,
                          const std::string& longPath, const std::string& shortPath,
                          std::vector<LinkedDirectory>& linked, bool isStart) {
  if (!IsWalkDirectoryRead(walk, shortPath)) {
    return;
  }
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  if (isStart && walk.IdentityOfDirectory(device, inode)) {
    table.visited.insert({device, inode});
  }
  for (bool more = !walk.NextEntry().empty(); more; more = !walk.NextEntry().empty()) {
    const platform::FindRecordData& record = platform::FindRecord;
    if ((record.attributes & platform::kAttributeDirectory) != 0) {
      const bool identified = record.device != 0 || record.inode != 0;
      const std::pair<std::uint64_t, std::uint64_t> identity{record.device, record.inode};
      const std::string& native = record.shortName.empty() ? record.longName : record.shortName;
      if (record.linked) {
        linked.push_back(
            {longPath + record.longName + "/", shortPath + native + "/", identity, identified});
      } else if (!identified || table.visited.insert(identity).second) {
        TakeDirectory(walk, count, table, longPath + record.longName + "/",
                      shortPath + native + "/");
      }
    }
  }
}

}  // namespace

void CollectDirectories(std::int64_t& count, DirectoryTable& table, const std::string& longPath,
                        const std::string& shortPath) {
  WalkAhead ahead(true);
  platform::WalkAhead& walk = ahead.Walk();
  walk.QueueDirectory(shortPath, platform::kAttributeDirectory, true);
  const bool isStart = count == 0;
  if (isStart) {
    table.longPaths.assign(1, longPath);
    table.shortPaths.assign(1, shortPath);
    table.visited.clear();
    count = 1;
  }
  // Every directory taken into the table is queued, so the walk reads the directories in table
  // order: the same directories as a recursion would take, without its depth. The first
  // linked directory not reached otherwise is taken when the real ones run out, and its tree
  // walked the same way.
  std::int64_t next = count;
  std::vector<LinkedDirectory> linked;
  std::size_t nextLinked = 0;
  AppendSubdirectories(walk, count, table, longPath, shortPath, linked, isStart);
  for (;;) {
    for (; next < count; ++next) {
      std::string longDirectory = table.longPaths[static_cast<std::size_t>(next)];
      std::string shortDirectory = table.shortPaths[static_cast<std::size_t>(next)];
      AppendSubdirectories(walk, count, table, longDirectory, shortDirectory, linked, false);
    }
    while (nextLinked < linked.size() && linked[nextLinked].identified &&
           !table.visited.insert(linked[nextLinked].identity).second) {
      ++nextLinked;
    }
    if (nextLinked == linked.size()) {
      break;
    }
    LinkedDirectory& taken = linked[nextLinked++];
    TakeDirectory(walk, count, table, std::move(taken.longPath), std::move(taken.shortPath));
  }
}

void SortDirectoryTable(DirectoryTable& table, std::int64_t count, std::int16_t countrySeparators) {
  const SortWeights weights = CollatingWeights(countrySeparators);
  std::vector<std::size_t> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return SortsBefore(weights, table.longPaths[a], table.longPaths[b], table.shortPaths[a],
                       table.shortPaths[b]);
  });
  std::vector<std::string> longPaths;
  std::vector<std::string> shortPaths;
  longPaths.reserve(table.longPaths.size());
  shortPaths.reserve(table.shortPaths.size());
  for (std::size_t index : order) {
    longPaths.push_back(std::move(table.longPaths[index]));
    shortPaths.push_back(std::move(table.shortPaths[index]));
  }
  for (std::size_t index = order.size(); index < table.longPaths.size(); ++index) {
    longPaths.push_back(std::move(table.longPaths[index]));
    shortPaths.push_back(std::move(table.shortPaths[index]));
  }
  table.longPaths = std::move(longPaths);
  table.shortPaths = std::move(shortPaths);
}
