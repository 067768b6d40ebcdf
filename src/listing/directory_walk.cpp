#include "listing/directory_walk.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <numeric>
#include <string_view>

#include "listing/utf8_listing.h"
#include "mp3towav/wav_layer3_layout.h"
#include "mpeg/exact_analysis.h"
#include "mpeg/frame_header.h"
#include "platform/console.h"
#include "platform/directory_chain.h"
#include "platform/files.h"
#include "platform/find.h"
#include "startup/byte_order.h"
#include "startup/globals.h"
#include "startup/number_format.h"
#include "startup/path_helpers.h"
#include "startup/rounding.h"
#include "startup/text_rules.h"
#include "startup/time_format.h"

DirectoryTotals ListTotals;

namespace {

constexpr int kPathRow = 3;
constexpr int kFileNameRow = 4;
constexpr int kPanelCursorRow = 6;
constexpr int kTotalsRow = 17;
constexpr std::size_t kProgressTextWidth = 67;
// For a listing of records the walk holds the first and the last bytes of each analysed file,
// one read at each end (one in all for a small file). The analysis reads from them (the frame
// header, the ID3v1 tag) and the tags are looked for in them; a tag that announces more is read
// whole by one more read, up to kMostTagBytes at each end.
constexpr std::uint64_t kTagHeadBytes = 4096;
constexpr std::uint64_t kTagTailBytes = 1024;
constexpr std::uint64_t kMostTagBytes = 16 * 1024 * 1024;

void (*BeforeOpenHook)(const std::string&) = nullptr;

using SortWeights = std::array<std::uint8_t, 256>;

SortWeights WeightsFor(std::int16_t countrySeparators) {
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

// Character by character by weight, a prefix first; texts that weigh the same are put in
// the byte order of their native forms, so that every run gives the same order.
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

using ProgressText = std::array<char, kProgressTextWidth>;

// Row 3 (the directory) changes once per directory and nothing else draws there, so it is
// drawn with the directory's first file; row 4 (the file) for every file.
void ShowScanLines(const std::string& longPath, const std::string& longName, bool drawPath) {
  ProgressText field;
  // Long paths and names keep their ends, where the names of one directory differ.
  if (drawPath) {
    platform::GotoRowCol(kPathRow, 2);
    platform::SetColors(platform::kBrightWhite, platform::kBlue);
    platform::Print("Path    : ");
    platform::SetColors(platform::kYellow, platform::kBlue);
    platform::Print(FitTextEndInto(longPath, field));
  }
  platform::GotoRowCol(kFileNameRow, 2);
  platform::SetColors(platform::kBrightWhite, platform::kBlue);
  platform::Print("FileName: ");
  platform::SetColors(platform::kYellow, platform::kBlue);
  platform::Print(FitTextEndInto(longName, field));
  platform::SetColors(platform::kLightGrey, platform::kBlack);
}

void ShowTotalsLine(std::uint64_t files, std::uint64_t bytes, double seconds) {
  platform::GotoRowCol(kTotalsRow, 2);
  platform::SetColors(platform::kLightCyan, platform::kBlack);
  platform::Print("Total Files: ");
  platform::SetColors(platform::kYellow, platform::kBlack);
  platform::Print(platform::TrimBlanks(FormatWholeNumber("###,###", files)));
  platform::GotoRowCol(kTotalsRow, 25);
  platform::SetColors(platform::kLightCyan, platform::kBlack);
  platform::Print("Total K/Bytes: ");
  platform::SetColors(platform::kYellow, platform::kBlack);
  platform::Print(platform::TrimBlanks(FormatKilobytes("###,###,###", bytes)));
  platform::GotoRowCol(kTotalsRow, 55);
  platform::SetColors(platform::kLightCyan, platform::kBlack);
  platform::Print("Total Time: ");
  platform::SetColors(platform::kYellow, platform::kBlack);
  platform::PrintLine(FormatDuration(static_cast<float>(seconds)));
}

void Count(CategoryTotals& category, std::uint64_t sizeBytes) {
  category.files += 1;
  category.bytes += sizeBytes;
}

void CopyMpegFields(const MpegHeaderInfo& info, FileEntry& entry, DirectoryTotals& totals) {
  entry.duration = info.length;
  entry.bitRate = info.bitRate;
  entry.channels = static_cast<std::uint8_t>(info.channels);
  entry.sampleRate = static_cast<std::uint8_t>(info.frequency / 1000);
  totals.playingTime += info.length;
}

void CloseOrDie(platform::FileHandle& file) {
  platform::FileStatus status = platform::CloseFile(file);
  if (!status.ok()) {
    platform::FatalFileError(status, file.path);
  }
}

// Opens a file found by the search, relative to its directory. A file that is gone by now
// (a live collection changes under the walk) gives false; every other failure is the fatal
// error report.
bool OpenFoundFile(const platform::DirectoryHandle& directory, const std::string& nativeName,
                   platform::FileHandle& file) {
  if (BeforeOpenHook != nullptr) {
    BeforeOpenHook(platform::PathInDirectory(directory, nativeName));
  }
  platform::FileStatus status = platform::OpenForReadingAt(directory, nativeName, file);
  if (status.ok()) {
    return true;
  }
  if (status.error == ENOENT) {
    return false;
  }
  platform::FatalFileError(status, platform::PathInDirectory(directory, nativeName));
}

void Analyze(platform::FileHandle& file, MpegHeaderInfo& info, std::int16_t exactAnalysis,
             ExactStreamFacts& facts, std::uint64_t dataEnd = kDataToFileEnd) {
  platform::GotoRowCol(kPanelCursorRow, 1);
  if (exactAnalysis != 0) {
    AnalyzeFrameHeaderExact(file, info, 1, dataEnd, &facts);
  } else {
    AnalyzeFrameHeader(file, info, 1, dataEnd);
  }
}

void ReadInto(platform::FileHandle& file, std::uint64_t offset, std::uint64_t size,
              std::vector<std::uint8_t>& bytes) {
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t bytesRead = 0;
  platform::FileStatus status =
      platform::ReadAt(file, offset, bytes.data(), bytes.size(), bytesRead);
  if (!status.ok()) {
    platform::FatalFileError(status, file.path);
  }
  bytes.resize(bytesRead);
}

void HoldOrDie(platform::FileHandle& file, std::size_t slot, std::uint64_t offset,
               std::uint64_t size) {
  const platform::FileStatus status =
      platform::HoldBytes(file, slot, offset, static_cast<std::size_t>(size));
  if (!status.ok()) {
    platform::FatalFileError(status, file.path);
  }
}

// Holds the first and the last bytes of the open file of fileLength bytes (as the search saw
// it); one byte more is asked for at the end, so that the held bytes know where the file ends.
void HoldFileEnds(platform::FileHandle& file, std::uint64_t fileLength) {
  if (fileLength <= kTagHeadBytes + kTagTailBytes) {
    HoldOrDie(file, 0, 0, fileLength + 1);
    return;
  }
  HoldOrDie(file, 0, 0, kTagHeadBytes);
  HoldOrDie(file, 1, fileLength - kTagTailBytes, kTagTailBytes + 1);
}

// Where the tags of an MPEG stream in an open file stand: the stream's first and last byte
// (past its end), and where an ID3v2 tag stands, with the most bytes it can have there.
struct TagPlacesInFile {
  std::uint64_t streamStart = 0;
  std::uint64_t streamEnd = 0;
  std::uint64_t id3v2Start = 0;
  std::uint64_t id3v2Room = 0;
};

// The places in an MP3 file (stream = file), or in a WAV Layer III file: its stream is the data
// chunk from byte 72; tags that stood in front of the converted file's audio follow it in an
// "id3 " chunk (behind a pad byte when the data's length is odd).
TagPlacesInFile FindTagPlaces(platform::FileHandle& file, std::uint64_t fileLength, bool isWav) {
  TagPlacesInFile places;
  places.streamEnd = fileLength;
  if (!isWav) {
    places.id3v2Room = fileLength;
    return places;
  }
  places.streamStart = kWavLayer3HeaderSize;
  places.id3v2Start = kWavLayer3HeaderSize;
  std::vector<std::uint8_t> head;
  ReadInto(file, 0, kWavLayer3HeaderSize, head);
  const std::uint64_t dataEnd =
      head.size() == kWavLayer3HeaderSize ? WavLayer3DataEnd(head.data()) : 0;
  if (dataEnd != 0 && dataEnd < fileLength) {
    places.streamEnd = dataEnd;
    constexpr std::uint64_t kChunkHeadBytes = 8;
    const std::uint64_t chunk = dataEnd + (dataEnd & 1);
    std::vector<std::uint8_t> chunkHead;
    ReadInto(file, chunk, kChunkHeadBytes, chunkHead);
    if (chunkHead.size() == kChunkHeadBytes &&
        std::equal(chunkHead.begin(), chunkHead.begin() + 4, "id3 ")) {
      places.id3v2Start = chunk + kChunkHeadBytes;
      places.id3v2Room =
          std::min<std::uint64_t>(LittleEndian32(chunkHead.data() + 4), fileLength - chunk);
      return places;
    }
  }
  places.streamEnd = std::max(places.streamEnd, places.streamStart);
  places.id3v2Room = places.streamEnd - places.streamStart;
  return places;
}

// The tags of the MPEG stream of the open file (whose first and last bytes are held, so the
// reads below cost no system call unless a tag reaches past them).
TagFields ReadTags(platform::FileHandle& file, std::uint64_t fileLength, bool isWav) {
  const platform::HeldBytes& last = file.held[1].bytes.empty() ? file.held[0] : file.held[1];
  if (last.reachesEnd) {
    fileLength = last.offset + last.bytes.size();  // the end as the read met it
  }
  const TagPlacesInFile places = FindTagPlaces(file, fileLength, isWav);
  StreamEnds ends;
  ends.streamBytes = places.streamEnd - places.streamStart;
  ReadInto(file, places.id3v2Start, std::min(kTagHeadBytes, places.id3v2Room), ends.head);
  const std::uint64_t tailSize = std::min(kTagTailBytes, ends.streamBytes);
  ReadInto(file, places.streamEnd - tailSize, tailSize, ends.tail);
  const TagSpans spans = TagSpansOf(ends);
  if (spans.headBytes > ends.head.size()) {
    const std::uint64_t size = std::min({spans.headBytes, kMostTagBytes, places.id3v2Room});
    ReadInto(file, places.id3v2Start, size, ends.head);
  }
  if (spans.tailBytes > ends.tail.size()) {
    const std::uint64_t size = std::min(spans.tailBytes, kMostTagBytes);
    ReadInto(file, places.streamEnd - size, size, ends.tail);
  }
  return ReadTagFields(ends);
}

// What the records of -Csv and -Json tell of an analysed file's MPEG data.
StreamFacts StreamFactsOf(const MpegHeaderInfo& info, const ExactStreamFacts& facts,
                          std::int16_t exactAnalysis) {
  StreamFacts stream;
  stream.analysed = 1;
  stream.valid = info.valid;
  if (info.valid != 1) {
    return stream;
  }
  switch (HeaderFieldValue(info.headerBits, kVersionCode)) {
    case 3:
      stream.versionTenths = 10;
      break;
    case 2:
      stream.versionTenths = 20;
      break;
    case 0:
      stream.versionTenths = 25;
      break;
    default:
      stream.versionTenths = 0;
      break;
  }
  stream.layer = info.layer >= 1 && info.layer <= 3 ? info.layer : std::int16_t{0};
  stream.sampleRateHz = ActualSampleRate(info.headerBits);
  stream.frames = info.frames;
  if (exactAnalysis == 0 && stream.sampleRateHz > 0 && stream.layer > 0) {
    // The header panel's frame estimate counts twice the data over the frame size; a record
    // gives the number of frames the playing time holds.
    const bool halfFrames = stream.layer == 3 && stream.versionTenths != 10;
    const double samplesPerFrame = stream.layer == 1 ? 384 : (halfFrames ? 576 : 1152);
    const double frames =
        RoundHalfEven(static_cast<double>(info.length) * stream.sampleRateHz / samplesPerFrame);
    stream.frames = static_cast<std::int32_t>(std::min(frames, 2147483647.0));
  }
  if (exactAnalysis != 0) {
    const bool hasVbrHeader =
        facts.vbr.kind == VbrHeaderKind::kXing || facts.vbr.kind == VbrHeaderKind::kVbri;
    stream.vbr = hasVbrHeader ? 1 : 0;
  }
  return stream;
}

// Fills the record fields of an analysed file (a listing of records only).
void AddRecordFields(const ListOptions& options, platform::FileHandle& file, bool isWav,
                     const MpegHeaderInfo& info, const ExactStreamFacts& facts, FileEntry& entry) {
  if (options.recordFormat == 0) {
    return;
  }
  entry.stream = StreamFactsOf(info, facts, options.exactAnalysis);
  entry.tags = ReadTags(file, entry.sizeBytes, isWav);
}

enum class WavKind { kPlain, kLayerThreeValid, kLayerThreeInvalid };

// Classifies an open .WAV file by its first 72 bytes and, for the Layer III layout, by
// the frame header at byte 72.
WavKind ExamineWav(platform::FileHandle& file, MpegHeaderInfo& info, std::int16_t exactAnalysis,
                   ExactStreamFacts& facts) {
  std::array<char, kWavLayer3HeaderSize> head{};
  std::size_t bytesRead = 0;
  platform::FileStatus status = platform::ReadAt(file, 0, head.data(), head.size(), bytesRead);
  if (!status.ok()) {
    platform::FatalFileError(status, file.path);
  }
  std::string_view bytes(head.data(), bytesRead);
  bool isLayerThree = bytesRead >= kWavLayer3FactOffset + 4 && bytes.substr(0, 4) == "RIFF" &&
                      bytes.substr(kWavLayer3FactOffset, 4) == "fact";
  if (!isLayerThree) {
    return WavKind::kPlain;
  }
  status = platform::SeekTo(file, kWavLayer3HeaderSize);
  if (!status.ok()) {
    platform::FatalFileError(status, file.path);
  }
  // Chunks behind the data (the ID3v2 tags of the converted file) are no audio.
  std::uint64_t dataEnd = kDataToFileEnd;
  if (bytesRead == kWavLayer3HeaderSize) {
    const std::uint64_t chunkEnd =
        WavLayer3DataEnd(reinterpret_cast<const std::uint8_t*>(head.data()));
    if (chunkEnd != 0) {
      dataEnd = chunkEnd;
    }
  }
  Analyze(file, info, exactAnalysis, facts, dataEnd);
  return info.valid == 1 ? WavKind::kLayerThreeValid : WavKind::kLayerThreeInvalid;
}

// Classifies, analyses and counts one file found by the search; true when it is listed
// (entry then holds its row). False also for a file that vanished before its opening.
bool ScanFile(const ListOptions& options, const platform::DirectoryHandle& directory,
              const std::string& longName, FileEntry& entry, DirectoryTotals& totals) {
  const std::uint16_t filter = options.showFilter;
  const std::string ext = ExtensionOf(longName);
  const std::string upperExt = UpperCase(ext);
  const std::string lastThree =
      upperExt.size() > 3 ? upperExt.substr(upperExt.size() - 3) : upperExt;
  bool listed = false;
  bool cutExtension = true;
  MpegHeaderInfo info;
  ExactStreamFacts facts;

  if (upperExt == ".WAV") {
    platform::FileHandle file;
    if (!OpenFoundFile(directory, entry.nativeName, file)) {
      return false;
    }
    if (options.recordFormat != 0) {
      HoldFileEnds(file, entry.sizeBytes);
    }
    const WavKind kind = ExamineWav(file, info, options.exactAnalysis, facts);
    switch (kind) {
      case WavKind::kLayerThreeValid:
        if ((filter & FilterMpeg) != 0) {
          listed = true;
          Count(totals.wa3, entry.sizeBytes);
          entry.typeText = "WA3";
          entry.category = FileCategory::kWa3;
          CopyMpegFields(info, entry, totals);
        }
        break;
      case WavKind::kLayerThreeInvalid:
        if ((filter & FilterAudio) != 0) {
          listed = true;
          Count(totals.otherAudio, entry.sizeBytes);
          entry.typeText = "WAC";
          entry.category = FileCategory::kAudio;
        }
        break;
      case WavKind::kPlain:
        if ((filter & FilterAudio) != 0) {
          listed = true;
          Count(totals.otherAudio, entry.sizeBytes);
          entry.typeText = "WAV";
          entry.category = FileCategory::kAudio;
        }
        break;
    }
    if (listed && kind != WavKind::kPlain) {
      AddRecordFields(options, file, true, info, facts, entry);
    }
    CloseOrDie(file);
  } else if (upperExt == ".MP3") {
    platform::FileHandle file;
    if (!OpenFoundFile(directory, entry.nativeName, file)) {
      return false;
    }
    if (options.recordFormat != 0) {
      HoldFileEnds(file, entry.sizeBytes);
    }
    Analyze(file, info, options.exactAnalysis, facts);
    if (info.valid == 1) {
      if ((filter & FilterMpeg) != 0) {
        listed = true;
        Count(totals.mpeg, entry.sizeBytes);
        entry.category = FileCategory::kMpeg;
        CopyMpegFields(info, entry, totals);
      }
    } else if ((filter & FilterOther) != 0) {
      listed = true;
      Count(totals.other, entry.sizeBytes);
      entry.category = FileCategory::kOther;
    }
    if (listed) {
      AddRecordFields(options, file, false, info, facts, entry);
    }
    CloseOrDie(file);
    entry.typeText = lastThree;
  } else if (upperExt == ".JPG" || upperExt == ".GIF" || upperExt == ".BMP" || upperExt == ".PNG") {
    if ((filter & FilterGraphics) != 0) {
      listed = true;
      Count(totals.graphics, entry.sizeBytes);
      entry.category = FileCategory::kGraphics;
    }
    entry.typeText = lastThree;
  } else if (upperExt == ".AIF") {
    if ((filter & FilterAudio) != 0) {
      listed = true;
      Count(totals.otherAudio, entry.sizeBytes);
      entry.category = FileCategory::kAudio;
    }
    entry.typeText = lastThree;
  } else if (upperExt == ".M3U") {
    if ((filter & FilterPlaylist) != 0) {
      listed = true;
      Count(totals.other, entry.sizeBytes);
      entry.category = FileCategory::kPlaylist;
    }
    entry.typeText = lastThree;
  } else {
    if (filter == FilterAll) {
      listed = true;
      Count(totals.other, entry.sizeBytes);
    }
    if (ext.size() <= 4) {
      entry.typeText = lastThree;
    } else {
      cutExtension = false;
    }
  }

  if (listed) {
    entry.displayName = cutExtension ? longName.substr(0, longName.size() - ext.size()) : longName;
    if (options.utf8Listing != 0) {
      entry.utf8Name = Utf8DisplayName(entry.nativeName, cutExtension ? ext.size() : 0);
    }
    totals.listedFiles += 1;
    totals.listedBytes += entry.sizeBytes;
  }
  return listed;
}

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

// A subdirectory reached through a symbolic link, not taken yet.
struct LinkedDirectory {
  std::string longPath;
  std::string shortPath;
  std::pair<std::uint64_t, std::uint64_t> identity;
  bool identified = false;
};

void TakeDirectory(std::int64_t& count, DirectoryTable& table, std::string longPath,
                   std::string shortPath) {
  table.longPaths.push_back(std::move(longPath));
  table.shortPaths.push_back(std::move(shortPath));
  count += 1;
}

// Opening a directory of the walk: true when it is open. False for one that gives no entries:
// an unreadable directory (as the search has it), or one gone since it was found (as a file
// that vanished is passed over); any other failure to open it is the fatal error report, so
// that nothing below it goes missing without a word.
bool IsDirectoryOpened(const platform::FileStatus& status, const std::string& shortPath) {
  if (status.ok()) {
    return true;
  }
  if (status.error == EACCES || status.error == EPERM || status.error == ENOENT) {
    return false;
  }
  platform::FatalFileError(status, shortPath);
}

// Makes the chain end at a directory of the walk, opened relative to one held above it.
bool EnterDirectory(platform::DirectoryChain& chain, const std::string& shortPath,
                    const platform::DirectoryHandle*& directory) {
  return IsDirectoryOpened(platform::MoveChainTo(chain, shortPath, directory), shortPath);
}

void DieOnSearchFailure(const platform::FileStatus& status, const std::string& shortPath) {
  if (!status.ok()) {
    platform::CloseFind();
    platform::FatalFileError(status, shortPath);
  }
}

// Appends the real subdirectories of one directory, in search order, that were not taken
// yet; those behind a symbolic link go to linked, to be taken only if no real path reaches
// them. The search goes by the native names: two native names can share one display form.
void AppendSubdirectories(std::int64_t& count, DirectoryTable& table,
                          platform::DirectoryChain& chain, const std::string& longPath,
                          const std::string& shortPath, std::vector<LinkedDirectory>& linked) {
  const platform::DirectoryHandle* directory = nullptr;
  if (!EnterDirectory(chain, shortPath, directory)) {
    return;
  }
  platform::FileStatus status;
  std::string name =
      platform::FindInDirectory(*directory, "*", platform::kAttributeDirectory, true, status);
  DieOnSearchFailure(status, shortPath);
  while (!name.empty()) {
    const platform::FindRecordData& record = platform::FindRecord;
    if ((record.attributes & platform::kAttributeDirectory) != 0) {
      const bool identified = record.device != 0 || record.inode != 0;
      const std::pair<std::uint64_t, std::uint64_t> identity{record.device, record.inode};
      const std::string& native = record.shortName.empty() ? record.longName : record.shortName;
      if (record.linked) {
        linked.push_back(
            {longPath + record.longName + "/", shortPath + native + "/", identity, identified});
      } else if (!identified || table.visited.insert(identity).second) {
        TakeDirectory(count, table, longPath + record.longName + "/", shortPath + native + "/");
      }
    }
    name = platform::FindMatch("", platform::kAttributeDirectory);
  }
  platform::CloseFind();
}

}  // namespace

void SetBeforeOpenHookForTest(void (*hook)(const std::string& nativePath)) {
  BeforeOpenHook = hook;
}

void CollectDirectories(std::int64_t& count, DirectoryTable& table, const std::string& longPath,
                        const std::string& shortPath) {
  platform::DirectoryChain chain;
  if (count == 0) {
    table.longPaths.assign(1, longPath);
    table.shortPaths.assign(1, shortPath);
    table.visited.clear();
    count = 1;
    // By the directory itself, so that a start typed as "/", "." or ".." is guarded too.
    const platform::DirectoryHandle* start = nullptr;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    if (EnterDirectory(chain, shortPath, start) && platform::IdentityOf(*start, device, inode)) {
      table.visited.insert({device, inode});
    }
  }
  // Each directory's search is closed before the next one starts; walking the new entries
  // in table order takes the same directories as a recursion would, without its depth. The
  // first linked directory not reached otherwise is taken when the real ones run out, and
  // its tree walked the same way. The chain opens each directory relative to its parent.
  std::int64_t next = count;
  std::vector<LinkedDirectory> linked;
  std::size_t nextLinked = 0;
  AppendSubdirectories(count, table, chain, longPath, shortPath, linked);
  for (;;) {
    for (; next < count; ++next) {
      std::string longDirectory = table.longPaths[static_cast<std::size_t>(next)];
      std::string shortDirectory = table.shortPaths[static_cast<std::size_t>(next)];
      AppendSubdirectories(count, table, chain, longDirectory, shortDirectory, linked);
    }
    while (nextLinked < linked.size() && linked[nextLinked].identified &&
           !table.visited.insert(linked[nextLinked].identity).second) {
      ++nextLinked;
    }
    if (nextLinked == linked.size()) {
      break;
    }
    LinkedDirectory& taken = linked[nextLinked++];
    TakeDirectory(count, table, std::move(taken.longPath), std::move(taken.shortPath));
  }
  platform::CloseChain(chain);
}

void SortDirectoryTable(DirectoryTable& table, std::int64_t count, std::int16_t countrySeparators) {
  const SortWeights weights = WeightsFor(countrySeparators);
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
    DieOnSearchFailure(status, directory->path);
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

  const SortWeights weights = WeightsFor(options.countrySeparators);
  std::sort(rows.begin(), rows.end(), [&](const FileEntry& a, const FileEntry& b) {
    return SortsBefore(weights, a.displayName, b.displayName, a.nativeName, b.nativeName);
  });
}
