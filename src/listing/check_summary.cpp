#include "listing/check_summary.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// The files of one album in one directory, as far as they were met.
struct AlbumGroup {
  const std::string* artist = nullptr;
  const std::string* album = nullptr;
  std::uint32_t disc = 0;
  std::uint32_t highestTrack = 0;
  std::uint32_t trackTotal = 0;
  std::vector<bool> tracks;  // tracks[n]: track n is here
};

const std::string& ArtistOf(const TagFields& tags) {
  return tags.albumArtist.empty() ? tags.artist : tags.albumArtist;
}

}  // namespace

std::size_t CheckSummary::HashOfKey::operator()(const HashKey& key) const {
  std::size_t value = 0;
  std::memcpy(&value, key.bytes.data(), sizeof value);  // the hash's own bits spread well
  return value;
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
    if (faulty || f.hashedBytes > 0 || decodeErrors || transcode) {
      path = directory + nameOf(entry);
    }
    if (faulty) {
      faulty_.push_back(
          CheckedFile{path, f.verdict, f.damagedSpots, f.crcErrors, f.missingBytes, "", heard});
    }
    if (decodeErrors) {
      decodeErrors_.push_back(
          CheckedFile{path, f.verdict, f.damagedSpots, f.crcErrors, f.missingBytes, "", heard});
    }
    if (transcode) {
      transcodes_.push_back(
          CheckedFile{path, f.verdict, f.damagedSpots, f.crcErrors, f.missingBytes, "", heard});
    }
    if (f.hashedBytes > 0) {
      const auto at = static_cast<std::uint32_t>(std::min<std::size_t>(paths_.size(), UINT32_MAX));
      const auto [first, isNew] = firstOfHash_.try_emplace(HashKey{f.audioHash}, at);
      if (isNew) {
        if (paths_.size() + path.size() + 1 <= UINT32_MAX) {
          paths_ += path;
          paths_ += '\0';
        } else {
          firstOfHash_.erase(first);  // beyond 4 GiB of paths no more first files are kept
        }
      } else {
        const std::string firstPath(paths_.c_str() + first->second);
        duplicates[i] = firstPath;
        counts_.duplicates += 1;
        duplicates_.push_back(CheckedFile{path, f.verdict, f.damagedSpots, f.crcErrors,
                                          f.missingBytes, firstPath, heard});
      }
    }

    const TagFields& tags = entry.tags;
    const std::string& artist = ArtistOf(tags);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const AlbumGroup& g) {
      return *g.artist == artist && *g.album == tags.album && g.disc == tags.disc;
    });
    if (group == groups.end()) {
      groups.push_back(AlbumGroup{&artist, &tags.album, tags.disc, 0, 0, {}});
      group = groups.end() - 1;
    }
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
    for (std::uint32_t n = 1; n <= last && group.highestTrack > 0; ++n) {
      if (n >= group.tracks.size() || !group.tracks[n]) {
        finding.missing.push_back(n);
      }
    }
    if (finding.missing.empty() && hasCover) {
      continue;
    }
    finding.directory = directory;
    finding.artist = *group.artist;
    finding.album = *group.album;
    finding.disc = group.disc;
    finding.hasCover = hasCover;
    albums_.push_back(std::move(finding));
  }
}
