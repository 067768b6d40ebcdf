/*
 * Gathers the check results of a run, one directory at a time, into counts and into lists that can
 * outgrow memory. TakeDirectory is the way in: it counts each checked row, looks its audio hash up
 * among those of earlier files, sorts the rows into albums, and appends its findings as packed
 * records. A record is a fixed head followed by the texts whose lengths the head gives, so the
 * writing and the reading side must agree on order and types. The byte stores keep a short tail in
 * memory and move older bytes to a temporary file, and the ForEach methods replay them from the
 * start through a sliding window. One scratch buffer serves all record building, so calls on the
 * same summary must not overlap.
 */
#include "listing/check_summary.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// The files of one album in one directory, as far as they were met.
struct AlbumGroup {
  // Points into the tags of the directory's rows, as album does, so a group is valid only while
  // those rows are.
  const std::string* artist = nullptr;
  const std::string* album = nullptr;
  std::uint32_t disc = 0;
  std::uint32_t highestTrack = 0;
  std::uint32_t trackTotal = 0;
  // Index 0 stays unused. The vector reaches only to the highest track met, so a number at or past
  // its size counts as absent.
  std::vector<bool> tracks;  // tracks[n]: track n is here
};

// Returns a reference into tags rather than a copy, which lets AlbumGroup keep its address.
const std::string& ArtistOf(const TagFields& tags) {
  return tags.albumArtist.empty() ? tags.artist : tags.albumArtist;
}

// The fixed part of a file's record in a list; its path and the first file's path follow.
struct FileHead {
  CheckVerdict verdict = CheckVerdict::kNoAudio;
  std::uint32_t damagedSpots = 0;
  std::uint32_t crcErrors = 0;
  std::uint64_t missingBytes = 0;
  AudioProbeFindings heard;
  std::uint32_t pathBytes = 0;
  std::uint32_t firstPathBytes = 0;
};

// The fixed part of an album's record; its texts and missing numbers follow.
struct AlbumHead {
  std::uint32_t disc = 0;
  bool hasCover = false;
  std::uint32_t directoryBytes = 0;
  std::uint32_t artistBytes = 0;
  std::uint32_t albumBytes = 0;
  std::uint32_t missingCount = 0;
};

// Copies the value's raw bytes, padding included, so T must be trivially copyable and hold no
// pointers to owned data. NextPlain reads it back with the same type within the same run.
template <typename T>
void AppendPlain(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Lengths are stored in 32 bits. A longer text is cut to this length, and callers append exactly
// that many bytes so that head and body agree.
std::uint32_t TextBytes(const std::string& text) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
}

// Reads a spilled list from its start: a window of it in memory at a time.
class SpillReader {
 public:
  explicit SpillReader(const SpilledBytes& bytes) : bytes_(bytes) {}
  bool AtEnd() const { return at_ >= bytes_.Size(); }
  // The next size bytes; false where the list ends (or cannot be read) first.
  bool Next(std::size_t size, std::string_view& out) {
    // The window is refilled from the read position, not from its old end, so a record cut by the
    // edge is read again whole. With 65536 bytes held and the position at 65500, a request for 100
    // bytes loads a new window starting at 65500.
    if (at_ + size > windowStart_ + window_.size()) {
      windowStart_ = at_;
      bytes_.Read(at_, std::max<std::size_t>(size, kHeldSpillBytes), window_);
      if (window_.size() < size) {
        return false;
      }
    }
    // The view points into the window and dies with the next refill, so callers copy the text
    // before they call Next again.
    out = std::string_view(window_).substr(static_cast<std::size_t>(at_ - windowStart_), size);
    at_ += size;
    return true;
  }
  template <typename T>
  bool NextPlain(T& value) {
    std::string_view bytes;
    if (!Next(sizeof value, bytes)) {
      return false;
    }
    // Copied out with memcpy because a record can start at any byte, with no alignment for T.
    std::memcpy(&value, bytes.data(), sizeof value);
    return true;
  }

 private:
  const SpilledBytes& bytes_;
  std::uint64_t at_ = 0;
  std::uint64_t windowStart_ = 0;
  std::string window_;
};

}  // namespace

SpilledBytes::~SpilledBytes() {
  // Closing a file made by std::tmpfile also deletes it.
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

std::uint64_t SpilledBytes::Append(std::string_view bytes) {
  // Taken before the append, so it is where these bytes start. Offsets count across file and
  // memory together and stay valid when a spill moves the bytes.
  const std::uint64_t at = Size();
  held_.append(bytes);
  // The whole tail goes out at once: 60000 bytes held plus 6000 new ones make 66000, over 65536,
  // and all 66000 are written. Once noFile_ is set the tail just grows.
  if (held_.size() > kHeldSpillBytes && !noFile_) {
    Spill();
  }
  return at;
}

void SpilledBytes::Spill() {
  if (file_ == nullptr) {
    file_ = std::tmpfile();
    if (file_ == nullptr) {
      noFile_ = true;
      return;
    }
  }
  // Read moves the file position, so each spill seeks to the end first; C also requires a seek
  // between reading and writing the same stream.
  if (std::fseek(file_, 0, SEEK_END) != 0 ||
      std::fwrite(held_.data(), 1, held_.size(), file_) != held_.size() ||
      std::fflush(file_) != 0) {
    // A full disk: what went out before stays in the file (read back up to spilled_ only),
    // the rest in memory from here on.
    noFile_ = true;
    return;
  }
  // Advanced only after the flush succeeded, so spilled_ never covers bytes that may not have
  // reached the file. held_ is emptied in the same step, which leaves Size unchanged.
  spilled_ += held_.size();
  held_.clear();
}

void SpilledBytes::Read(std::uint64_t offset, std::size_t size, std::string& out) const {
  out.clear();
  if (offset < spilled_) {
    // A range may straddle file and memory. With 70000 bytes spilled, 50 bytes at 69990 take 10
    // from the file, then offset becomes 70000 and the other 40 come from held_.
    const std::size_t fromFile =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, spilled_ - offset));
    out.resize(fromFile);
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
      out.clear();
      return;
    }
    const std::size_t got = std::fread(out.data(), 1, fromFile, file_);
    out.resize(got);
    // Stops at a short read, since adding the held bytes behind a gap would give wrong data
    // instead of too little.
    if (got < fromFile) {
      return;
    }
    size -= fromFile;
    offset += fromFile;
  }
  // An offset at or past the end of everything appended leaves out as it is, without an error.
  if (offset >= spilled_ && offset - spilled_ < held_.size()) {
    const std::size_t from = static_cast<std::size_t>(offset - spilled_);
    out.append(held_, from, std::min(size, held_.size() - from));
  }
}

bool CheckSummary::Spilled() const {
  bool any = albums_.InFile() || firstPaths_.InFile();
  for (const SpilledBytes& list : lists_) {
    any = any || list.InFile();
  }
  return any;
}

void CheckSummary::Keep(CheckList list, const CheckedFile& file) {
  // The order written here (head, path, first path) is the order ForEach reads; change both
  // together.
  FileHead head;
  head.verdict = file.verdict;
  head.damagedSpots = file.damagedSpots;
  head.crcErrors = file.crcErrors;
  head.missingBytes = file.missingBytes;
  head.heard = file.heard;
  head.pathBytes = TextBytes(file.path);
  head.firstPathBytes = TextBytes(file.firstPath);
  std::string& record = scratch_;
  record.clear();
  AppendPlain(record, head);
  record.append(file.path, 0, head.pathBytes);
  record.append(file.firstPath, 0, head.firstPathBytes);
  lists_[static_cast<std::size_t>(list)].Append(record);
}

void CheckSummary::ForEach(CheckList list,
                           const std::function<void(const CheckedFile&)>& take) const {
  SpillReader reader(lists_[static_cast<std::size_t>(list)]);
  // One object is refilled for every record, so take must copy whatever it wants to keep.
  CheckedFile file;
  FileHead head;
  std::string_view text;
  // A record that cannot be read in full ends the walk without being handed on, since the start of
  // the next one can no longer be trusted.
  while (!reader.AtEnd() && reader.NextPlain(head)) {
    file.verdict = head.verdict;
    file.damagedSpots = head.damagedSpots;
    file.crcErrors = head.crcErrors;
    file.missingBytes = head.missingBytes;
    file.heard = head.heard;
    if (!reader.Next(head.pathBytes, text)) {
      return;
    }
    file.path.assign(text);
    if (!reader.Next(head.firstPathBytes, text)) {
      return;
    }
    file.firstPath.assign(text);
    take(file);
  }
}

void CheckSummary::ForEachAlbum(const std::function<void(const AlbumFinding&)>& take) const {
  SpillReader reader(albums_);
  AlbumFinding album;
  AlbumHead head;
  std::string_view text;
  while (!reader.AtEnd() && reader.NextPlain(head)) {
    album.disc = head.disc;
    album.hasCover = head.hasCover;
    if (!reader.Next(head.directoryBytes, text)) {
      return;
    }
    album.directory.assign(text);
    if (!reader.Next(head.artistBytes, text)) {
      return;
    }
    album.artist.assign(text);
    if (!reader.Next(head.albumBytes, text)) {
      return;
    }
    album.album.assign(text);
    // The vector is reused between albums, so it is resized to this album's count, which also
    // drops numbers left from the one before.
    album.missing.resize(head.missingCount);
    for (std::uint32_t& n : album.missing) {
      if (!reader.NextPlain(n)) {
        return;
      }
    }
    take(album);
  }
}

// Looks up and inserts in one call: the probe stops at the hash's record or at the first free
// slot, and that free slot is where a new hash goes.
std::string CheckSummary::FirstOfHash(const std::array<std::uint8_t, kAudioHashBytes>& hash,
                                      const std::string& path) {
  // Checked before probing, so a free slot always ends the loop and the index found stays valid
  // for the insert. An empty table grows to 1024 slots at the first call; with 768 hashes kept,
  // the next call grows it to 2048.
  if ((hashesKept_ + 1) * 4 > hashSlots_.size() * 3) {
    // Grown to twice the slots (at least 1024), every kept hash placed again.
    std::vector<HashSlot> old(std::max<std::size_t>(1024, hashSlots_.size() * 2));
    // After the swap the member is the new empty table and old holds the previous slots.
    old.swap(hashSlots_);
    for (const HashSlot& slot : old) {
      if (slot.record != 0) {
        // The mask replaces a modulo and works only because the slot count is a power of two. Kept
        // hashes are distinct, so a free slot is all that is searched for; nothing is compared.
        std::size_t at = static_cast<std::size_t>(slot.prefix) & (hashSlots_.size() - 1);
        while (hashSlots_[at].record != 0) {
          at = (at + 1) & (hashSlots_.size() - 1);
        }
        hashSlots_[at] = slot;
      }
    }
  }
  std::uint64_t prefix = 0;
  std::memcpy(&prefix, hash.data(), sizeof prefix);  // the hash's own bits spread well
  std::size_t at = static_cast<std::size_t>(prefix) & (hashSlots_.size() - 1);
  for (; hashSlots_[at].record != 0; at = (at + 1) & (hashSlots_.size() - 1)) {
    if (hashSlots_[at].prefix != prefix) {
      continue;
    }
    // The whole hash and the path, as kept: the hash, the path's length, the path.
    const std::uint64_t record = hashSlots_[at].record - 1;
    firstPaths_.Read(record, kAudioHashBytes + sizeof(std::uint32_t), scratch_);
    if (scratch_.size() < kAudioHashBytes + sizeof(std::uint32_t) ||
        std::memcmp(scratch_.data(), hash.data(), kAudioHashBytes) != 0) {
      continue;  // the same first 8 bytes, another hash
    }
    std::uint32_t size = 0;
    std::memcpy(&size, scratch_.data() + kAudioHashBytes, sizeof size);
    std::string first;
    firstPaths_.Read(record + kAudioHashBytes + sizeof size, size, first);
    return first;
  }
  scratch_.assign(reinterpret_cast<const char*>(hash.data()), kAudioHashBytes);
  const std::uint32_t size = TextBytes(path);
  AppendPlain(scratch_, size);
  scratch_.append(path, 0, size);
  // The offset is stored plus one, because the first record lies at offset 0 and 0 marks a free
  // slot.
  hashSlots_[at] = HashSlot{prefix, firstPaths_.Append(scratch_) + 1};
  hashesKept_ += 1;
  return std::string();
}

std::string_view CheckVerdictWord(CheckVerdict verdict) {
  switch (verdict) {
    case CheckVerdict::kOk:
      return "ok";
    case CheckVerdict::kDamaged:
      return "damaged";
    case CheckVerdict::kTruncated:
      return "truncated";
    case CheckVerdict::kNoAudio:
      // Leaves the switch for the empty word, as a value outside the cases does.
      break;
  }
  return "";
}

std::string_view MusicCrcWord(MusicCrcResult result) {
  switch (result) {
    case MusicCrcResult::kOk:
      return "ok";
    case MusicCrcResult::kBad:
      return "bad";
    case MusicCrcResult::kNone:
      break;
  }
  return "";
}

void CheckSummary::TakeDirectory(const std::string& directory, std::span<const FileEntry> rows,
                                 const DirectoryTotals& totals,
                                 std::string (*nameOf)(const FileEntry&),
                                 std::vector<std::string>& duplicates) {
  duplicates.assign(rows.size(), std::string());
  std::vector<AlbumGroup> groups;
  bool hasCover = totals.imageFiles > 0;
  bool hasAudio = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FileEntry& entry = rows[i];
    // Looked at before unchecked rows are skipped, so a picture in any row's tag counts as the
    // directory's cover.
    if (entry.tags.coverArt > 0) {
      hasCover = true;
    }
    if (entry.checked != 1 || entry.check.verdict == CheckVerdict::kNoAudio) {
      continue;
    }
    hasAudio = true;
    const FrameCheckFindings& f = entry.check;
    counts_.checked += 1;
    counts_.ok += f.verdict == CheckVerdict::kOk ? 1 : 0;
    counts_.damaged += f.verdict == CheckVerdict::kDamaged ? 1 : 0;
    counts_.truncated += f.verdict == CheckVerdict::kTruncated ? 1 : 0;
    // Adds one per file however many errors it has; the verdict counts are separate, so one file
    // can raise several counters.
    counts_.crcErrors += f.crcErrors > 0 ? 1 : 0;
    counts_.musicCrcBad += f.musicCrc == MusicCrcResult::kBad ? 1 : 0;
    const bool faulty =
        f.verdict == CheckVerdict::kDamaged || f.verdict == CheckVerdict::kTruncated;
    const AudioProbeFindings& heard = entry.heard;
    const bool decodeErrors = heard.decodeErrors > 0;
    const bool transcode = heard.transcode == TranscodeVerdict::kYes;
    counts_.decodeErrors += decodeErrors ? 1 : 0;
    counts_.transcodes += transcode ? 1 : 0;
    std::string path;
    // The path is built only when a list or the hash lookup below will use it. A new use of path
    // or file must be added to this condition, or it sees an empty path.
    if (((faulty || decodeErrors || transcode) && keepFiles_) || f.hashedBytes > 0) {
      path = directory + nameOf(entry);
    }
    const CheckedFile file{path, f.verdict, f.damagedSpots, f.crcErrors, f.missingBytes, "", heard};
    if (faulty && keepFiles_) {
      Keep(CheckList::kFaulty, file);
    }
    if (decodeErrors && keepFiles_) {
      Keep(CheckList::kDecodeErrors, file);
    }
    if (transcode && keepFiles_) {
      Keep(CheckList::kTranscodes, file);
    }
    // Files with nothing hashed stay out of the lookup, where they could otherwise match one
    // another by an unset hash.
    if (f.hashedBytes > 0) {
      std::string first = FirstOfHash(f.audioHash, path);
      if (!first.empty()) {
        counts_.duplicates += 1;
        if (keepFiles_) {
          CheckedFile duplicate = file;
          duplicate.firstPath = first;
          Keep(CheckList::kDuplicates, duplicate);
        }
        // Set whether or not lists are kept, and moved from only after the list entry has copied
        // it.
        duplicates[i] = std::move(first);
      }
    }

    const TagFields& tags = entry.tags;
    const std::string& artist = ArtistOf(tags);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const AlbumGroup& g) {
      return *g.artist == artist && *g.album == tags.album && g.disc == tags.disc;
    });
    if (group == groups.end()) {
      groups.push_back(AlbumGroup{&artist, &tags.album, tags.disc, 0, 0, {}});
      // Taken again because push_back may have moved the groups and invalidated the iterator.
      group = groups.end() - 1;
    }
    // Numbers outside 1 to 999 are ignored, which also bounds the vector. Track 5 makes it six
    // entries long.
    if (tags.track >= 1 && tags.track <= kMostAlbumTracks) {
      if (group->tracks.size() <= tags.track) {
        group->tracks.resize(tags.track + 1, false);
      }
      group->tracks[tags.track] = true;
      group->highestTrack = std::max(group->highestTrack, tags.track);
    }
    group->trackTotal = std::max(group->trackTotal, std::min(tags.trackTotal, kMostAlbumTracks));
  }
  if (!hasAudio) {
    return;
  }
  for (const AlbumGroup& group : groups) {
    AlbumFinding finding;
    const std::uint32_t last = std::max(group.highestTrack, group.trackTotal);
    // Tracks 1, 2 and 4 with a total of 6 give 3, 5 and 6 as missing. When no file has a usable
    // track number nothing is listed, even if a total is given, as every track would appear to be
    // missing.
    for (std::uint32_t n = 1; n <= last && group.highestTrack > 0; ++n) {
      if (n >= group.tracks.size() || !group.tracks[n]) {
        finding.missing.push_back(n);
      }
    }
    if (finding.missing.empty() && hasCover) {
      continue;
    }
    // Files without album tags or track numbers beside an album: the album's finding already
    // says the directory has no cover. Alone, they are the directory without a cover.
    const bool untagged = group.artist->empty() && group.album->empty() && group.disc == 0 &&
                          group.highestTrack == 0 && group.trackTotal == 0;
    if (untagged && groups.size() > 1) {
      continue;
    }
    AlbumHead head;
    head.disc = group.disc;
    head.hasCover = hasCover;
    head.directoryBytes = TextBytes(directory);
    head.artistBytes = TextBytes(*group.artist);
    head.albumBytes = TextBytes(*group.album);
    head.missingCount = static_cast<std::uint32_t>(finding.missing.size());
    // The hash lookups of this call are finished, so the shared buffer is free again. ForEachAlbum
    // depends on the order directory, artist, album, missing numbers.
    std::string& record = scratch_;
    record.clear();
    AppendPlain(record, head);
    record.append(directory, 0, head.directoryBytes);
    record.append(*group.artist, 0, head.artistBytes);
    record.append(*group.album, 0, head.albumBytes);
    for (const std::uint32_t n : finding.missing) {
      AppendPlain(record, n);
    }
    // Unlike the file lists, albums are recorded without regard to keepFiles_.
    albums_.Append(record);
  }
}
