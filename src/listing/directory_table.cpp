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

// A subdirectory reached through a symbolic link, not taken yet: its parent's entry and its
// names.
struct LinkedDirectory {
  std::size_t parent = 0;
  std::string longName;
  std::string nativeName;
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

bool SortsBefore(const SortWeights& weights, std::string_view a, std::string_view b,
                 std::string_view nativeA, std::string_view nativeB) {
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
                     decltype(platform::ReadPlan::takePiece) takePiece, platform::WalkAhead* walk,
                     decltype(platform::WalkAheadSettings::whileStreaming) whileStreaming)
    : plan_(AnalysedFilesReadPlan(takePiece, fileJob != nullptr)),
      own_(walk == nullptr ? std::make_unique<platform::WalkAhead>() : nullptr),
      walk_(walk == nullptr ? own_.get() : walk) {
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
    settings.whileStreaming = whileStreaming;
    if (fileJob != nullptr && settings.firstReaders < settings.readers) {
      // Readers that grow with the walk's waits stop at what the jobs may take (a number of
      // readers given by the environment starts them all at once, and is kept).
      settings.readers = std::min(settings.readers, ReadersWithJobs());
      settings.firstReaders = std::min(settings.firstReaders, settings.readers);
    }
  }
  // Readers read ahead the directories of the window's entries and directoriesAhead more, and
  // hold up to twice those open; the queue goes as far (without readers: no further than the
  // directory taken).
  directoriesQueuedAhead_ =
      settings.readers > 1 ? settings.window + 2 * settings.directoriesAhead + 2 : 0;
  walk_->Start(settings);
}

WalkAhead::~WalkAhead() { walk_->Stop(); }

void DirectoryPaths::Take(std::size_t index) {
  if (onPath_.size() < table_.size()) {
    onPath_.resize(table_.size(), false);
  }
  // Up from the entry to the first one the paths hold already (none: from the start).
  climbed_.clear();
  std::size_t shared = index;
  while (shared != DirectoryTable::kNoParent && !onPath_[shared]) {
    climbed_.push_back(shared);
    shared = table_.ParentOf(shared);
  }
  while (!levels_.empty() && levels_.back().entry != shared) {
    onPath_[levels_.back().entry] = false;
    levels_.pop_back();
  }
  long_.resize(levels_.empty() ? 0 : levels_.back().longEnd);
  short_.resize(levels_.empty() ? 0 : levels_.back().shortEnd);
  for (auto entry = climbed_.rbegin(); entry != climbed_.rend(); ++entry) {
    long_ += table_.LongNameOf(*entry);
    short_ += table_.NativeNameOf(*entry);
    if (table_.ParentOf(*entry) != DirectoryTable::kNoParent) {
      long_ += '/';
      short_ += '/';
    }
    levels_.push_back({*entry, long_.size(), short_.size()});
    onPath_[*entry] = true;
  }
}

DirectoryQueue::DirectoryQueue(const DirectoryTable& table, WalkAhead& walk,
                               std::uint32_t allowedAttributes, bool directoriesOnly)
    : table_(table),
      walk_(walk.Walk()),
      mostAhead_(walk.DirectoriesQueuedAhead()),
      allowed_(allowedAttributes),
      directoriesOnly_(directoriesOnly),
      paths_(table) {}

void DirectoryQueue::QueueFor(std::size_t next, std::size_t end) {
  // Those taken before next are off the queue.
  while (!sizes_.empty() && queued_ - sizes_.size() < next) {
    bytesAhead_ -= sizes_.front();
    sizes_.pop_front();
  }
  while (queued_ < end &&
         (queued_ <= next || (queued_ - next <= mostAhead_ && bytesAhead_ < kMostPathBytesAhead))) {
    paths_.Take(queued_);
    walk_.QueueDirectory(paths_.ShortPath(), allowed_, directoriesOnly_);
    sizes_.push_back(paths_.ShortPath().size());
    bytesAhead_ += paths_.ShortPath().size();
    queued_ += 1;
  }
}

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

// Appends the real subdirectories of the directory the walk takes next (the table's entry at
// index, its short path shortPath), in search order, that were not taken yet; those behind a
// symbolic link go to linked, to be taken only if no real path reaches them. The search goes
// by the native names: two native names can share one display form. The start directory's own
// device and inode go into the table first, so that a start typed as "/", "." or ".." is
// guarded too.
void AppendSubdirectories(platform::WalkAhead& walk, DirectoryTable& table, std::size_t index,
                          const std::string& shortPath, std::vector<LinkedDirectory>& linked) {
  if (!IsWalkDirectoryRead(walk, shortPath)) {
    return;
  }
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  if (index == 0 && walk.IdentityOfDirectory(device, inode)) {
    table.visited.insert({device, inode});
  }
  for (bool more = !walk.NextEntry().empty(); more; more = !walk.NextEntry().empty()) {
    const platform::FindRecordData& record = platform::FindRecord;
    if ((record.attributes & platform::kAttributeDirectory) != 0) {
      const bool identified = record.device != 0 || record.inode != 0;
      const std::pair<std::uint64_t, std::uint64_t> identity{record.device, record.inode};
      const std::string& native = record.shortName.empty() ? record.longName : record.shortName;
      if (record.linked) {
        linked.push_back({index, record.longName, native, identity, identified});
      } else if (!identified || table.visited.insert(identity).second) {
        table.Add(index, record.longName, native);
      }
    }
  }
}

// The order of entries 0..count - 1 that SortsBefore gives their whole paths, built and
// compared two at a time: for names that the faster order of SortedByNames cannot take.
std::vector<std::size_t> SortedByWholePaths(const DirectoryTable& table, std::size_t count,
                                            const SortWeights& weights) {
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::string longA;
  std::string longB;
  std::string shortA;
  std::string shortB;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    table.PathsOf(a, longA, shortA);
    table.PathsOf(b, longB, shortB);
    return SortsBefore(weights, longA, longB, shortA, shortB);
  });
  return order;
}

// Whether SortedByNames gives the order of the whole paths: no long name below the start holds
// a byte that weighs as "/" does, and no native one a "/", so that a name and its "/" are
// decided against a sibling's within them.
bool NamesSortApart(const DirectoryTable& table, std::size_t count, const SortWeights& weights) {
  std::array<bool, 256> weighsAsSlash{};
  for (std::size_t k = 0; k < weighsAsSlash.size(); ++k) {
    weighsAsSlash[k] = weights[k] == weights['/'];
  }
  for (std::size_t index = 1; index < count; ++index) {
    for (const char byte : table.LongNameOf(index)) {
      if (weighsAsSlash[static_cast<unsigned char>(byte)]) {
        return false;
      }
    }
    if (table.NativeNameOf(index).find('/') != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// Compares two names each followed by "/", by the weights of their bytes (bytes: their values
// when weights is null); < 0, 0 or > 0.
int CompareNamesWithSlash(const SortWeights* weights, std::string_view a, std::string_view b) {
  const auto weightOf = [weights](char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return weights != nullptr ? (*weights)[value] : value;
  };
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) {
      const int difference = weightOf(a[i]) - weightOf(b[i]);
      if (difference != 0) {
        return difference;
      }
    }
  }
  if (a.size() == b.size()) {
    return 0;
  }
  // The shorter name's "/" against the other's next byte.
  return a.size() < b.size() ? weightOf('/') - weightOf(b[common])
                             : weightOf(a[common]) - weightOf('/');
}

// The order of entries 0..count - 1 that SortsBefore gives their whole paths, found from the
// names (NamesSortApart true). A whole path is its parent's, the name and "/", so two paths
// are decided by the first names, from the start down, that do not weigh the same; those
// are decided within the name and its "/", never by what follows. So the entries that weigh
// the same all along (the same weights, the same length) form one class: the classes are
// ordered depth first, a class before those below it, and its subdirectories are sorted as
// one: by the weights of name and "/", then (weighing the same) by the native path, which is
// the parent's place in the class above and then the native name and "/".
std::vector<std::size_t> SortedByNames(const DirectoryTable& table, std::size_t count,
                                       const SortWeights& weights) {
  // The subdirectories of each entry, children[firstChild[k] .. firstChild[k + 1]).
  std::vector<std::size_t> firstChild(count + 1, 0);
  for (std::size_t index = 1; index < count; ++index) {
    firstChild[table.ParentOf(index) + 1] += 1;
  }
  for (std::size_t k = 0; k < count; ++k) {
    firstChild[k + 1] += firstChild[k];
  }
  std::vector<std::size_t> children(count > 0 ? count - 1 : 0);
  {
    std::vector<std::size_t> filled(firstChild.begin(), firstChild.end() - 1);
    for (std::size_t index = 1; index < count; ++index) {
      children[filled[table.ParentOf(index)]++] = index;
    }
  }
  std::vector<std::size_t> order;
  order.reserve(count);
  std::vector<std::size_t> placeOf(count, 0);  // in order
  // The classes still to be placed, the next one last, each a range of waiting (a stack).
  std::vector<std::size_t> waiting;
  std::vector<std::pair<std::size_t, std::size_t>> classes;
  std::vector<std::size_t> below;
  if (count > 0) {
    waiting.push_back(0);
    classes.emplace_back(0, 1);
  }
  const auto weighedApart = [&](std::size_t a, std::size_t b) {
    return CompareNamesWithSlash(&weights, table.LongNameOf(a), table.LongNameOf(b));
  };
  while (!classes.empty()) {
    const auto [begin, end] = classes.back();
    classes.pop_back();
    const std::size_t first = order.size();
    for (std::size_t k = begin; k < end; ++k) {
      placeOf[waiting[k]] = order.size();
      order.push_back(waiting[k]);
    }
    waiting.resize(begin);
    below.clear();
    for (std::size_t k = first; k < order.size(); ++k) {
      const std::size_t parent = order[k];
      below.insert(below.end(), children.begin() + static_cast<std::ptrdiff_t>(firstChild[parent]),
                   children.begin() + static_cast<std::ptrdiff_t>(firstChild[parent + 1]));
    }
    std::sort(below.begin(), below.end(), [&](std::size_t a, std::size_t b) {
      const int weighed = weighedApart(a, b);
      if (weighed != 0) {
        return weighed < 0;
      }
      const std::size_t parentA = placeOf[table.ParentOf(a)];
      const std::size_t parentB = placeOf[table.ParentOf(b)];
      if (parentA != parentB) {
        return parentA < parentB;
      }
      return CompareNamesWithSlash(nullptr, table.NativeNameOf(a), table.NativeNameOf(b)) < 0;
    });
    // The classes of below, the first one on top.
    std::size_t runEnd = below.size();
    while (runEnd > 0) {
      std::size_t runBegin = runEnd - 1;
      while (runBegin > 0 && weighedApart(below[runBegin - 1], below[runEnd - 1]) == 0) {
        --runBegin;
      }
      const std::size_t at = waiting.size();
      waiting.insert(waiting.end(), below.begin() + static_cast<std::ptrdiff_t>(runBegin),
                     below.begin() + static_cast<std::ptrdiff_t>(runEnd));
      classes.emplace_back(at, waiting.size());
      runEnd = runBegin;
    }
  }
  return order;
}

}  // namespace

void CollectDirectories(std::int64_t& count, DirectoryTable& table, const std::string& longPath,
                        const std::string& shortPath, platform::WalkAhead* runWalk) {
  WalkAhead ahead(true, true, nullptr, nullptr, runWalk);
  table.Start(longPath, shortPath);
  table.visited.clear();
  // Every directory taken into the table is queued, so the walk reads the directories in table
  // order: the same directories as a recursion would take, without its depth. The first
  // linked directory not reached otherwise is taken when the real ones run out, and its tree
  // walked the same way.
  DirectoryQueue queue(table, ahead, platform::kAttributeDirectory, true);
  std::vector<LinkedDirectory> linked;
  std::size_t nextLinked = 0;
  DirectoryPaths paths(table);
  for (std::size_t next = 0;;) {
    for (; next < table.size(); ++next) {
      queue.QueueFor(next, table.size());
      paths.Take(next);
      AppendSubdirectories(ahead.Walk(), table, next, paths.ShortPath(), linked);
    }
    while (nextLinked < linked.size() && linked[nextLinked].identified &&
           !table.visited.insert(linked[nextLinked].identity).second) {
      ++nextLinked;
    }
    if (nextLinked == linked.size()) {
      break;
    }
    const LinkedDirectory& taken = linked[nextLinked++];
    table.Add(taken.parent, taken.longName, taken.nativeName);
  }
  count = static_cast<std::int64_t>(table.size());
  // Needed while the tree is collected only: its room goes back before the tree is listed.
  table.visited = {};
}

void SortDirectoryTable(DirectoryTable& table, std::int64_t count, std::int16_t countrySeparators) {
  const SortWeights weights = CollatingWeights(countrySeparators);
  const auto sorted = static_cast<std::size_t>(count);
  table.Reorder(NamesSortApart(table, sorted, weights)
                    ? SortedByNames(table, sorted, weights)
                    : SortedByWholePaths(table, sorted, weights));
}
