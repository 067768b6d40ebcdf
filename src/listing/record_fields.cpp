#include "listing/record_fields.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audiocheck/audio_probe.h"
#include "listing/audio_fields.h"
#include "listing/read_plan.h"
#include "listing/scan_screen.h"
#include "listing/tag_budget.h"
#include "listing/tag_fields.h"
#include "mp3towav/wav_layer3_layout.h"
#include "mpeg/frame_check.h"
#include "platform/walk_ahead.h"
#include "startup/byte_order.h"
#include "startup/rounding.h"

namespace {

// The tags are looked for in the first and the last bytes of a file's stream, which the read
// plan has read ahead (read_plan.h); a tag that announces more is read a piece at a time
// (kTagPieceBytes), up to kMostTagBytes at each end.
constexpr std::uint64_t kTagHeadBytes = kFileHeadBytes;
constexpr std::uint64_t kTagTailBytes = kFileTailBytes;

// The bytes of an analysed file as each of its readers here reads them (the places of its tags,
// the tags, the check of its stream, TagLib's stream): through a handle on the file, which
// serves them from the bytes read ahead where they cover them, else reads its descriptor. The
// walk's handle and a reader's handle on the bytes read ahead (platform::HandleOnBytesAhead) read
// alike. On the walk a failed read is the fatal error report; on a reader it gives the reading up
// (the walk then reads the file and meets the failure itself).
class FileBytes final : public AudioByteSource {
 public:
  enum class OnFailure : std::uint8_t { kFatalReport, kGiveUp };
  FileBytes(platform::FileHandle& file, OnFailure onFailure) : file_(file), onFailure_(onFailure) {}

  // size bytes at offset (fewer only at the file's end) into view: where they are held, in place;
  // else read into copy. False when the read failed.
  bool View(std::uint64_t offset, std::uint64_t size, std::vector<std::uint8_t>& copy,
            std::span<const std::uint8_t>& view) {
    if (platform::ViewHeldBytes(file_, offset, static_cast<std::size_t>(size), view)) {
      return true;
    }
    const bool read = Read(offset, size, copy);
    view = copy;
    return read;
  }
  // size bytes at offset into bytes (fewer only at the file's end); false when the read failed.
  bool Read(std::uint64_t offset, std::uint64_t size, std::vector<std::uint8_t>& bytes) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t bytesRead = 0;
    const bool read = ReadAt(offset, bytes.data(), bytes.size(), bytesRead);
    bytes.resize(bytesRead);
    return read;
  }
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size,
              std::size_t& bytesRead) override {
    const platform::FileStatus status = platform::ReadAt(file_, offset, buffer, size, bytesRead);
    if (onFailure_ == OnFailure::kFatalReport) {
      platform::RequireOk(status, file_.path);
    }
    return status.ok();
  }
  bool Holds(std::uint64_t offset, std::size_t size) override {
    return platform::HoldsBytes(file_, offset, size);
  }

 private:
  platform::FileHandle& file_;
  OnFailure onFailure_;
};

// Where the tags of an MPEG stream in an open file stand: the stream's first and last byte
// (past its end), and where an ID3v2 tag stands, with the most bytes it can have there.
struct TagPlacesInFile {
  std::uint64_t streamStart = 0;
  std::uint64_t streamEnd = 0;
  std::uint64_t id3v2Start = 0;
  std::uint64_t id3v2Room = 0;
  bool operator==(const TagPlacesInFile&) const = default;
};

// The places in an MP3 file (stream = file), or in a WAV Layer III file: its stream is the data
// chunk from byte 72; tags that stood in front of the converted file's audio follow it in an
// "id3 " chunk (behind a pad byte when the data's length is odd).
bool FindTagPlaces(FileBytes& file, std::uint64_t fileLength, bool isWav, TagPlacesInFile& places) {
  places = TagPlacesInFile{};
  places.streamEnd = fileLength;
  if (!isWav) {
    places.id3v2Room = fileLength;
    return true;
  }
  places.streamStart = kWavLayer3HeaderSize;
  places.id3v2Start = kWavLayer3HeaderSize;
  std::vector<std::uint8_t> copy;  // only where the bytes read ahead do not hold them
  std::span<const std::uint8_t> head;
  if (!file.View(0, kWavLayer3HeaderSize, copy, head)) {
    return false;
  }
  const std::uint64_t dataEnd =
      head.size() == kWavLayer3HeaderSize ? WavLayer3DataEnd(head.data()) : 0;
  if (dataEnd != 0 && dataEnd < fileLength) {
    places.streamEnd = dataEnd;
    constexpr std::uint64_t kChunkHeadBytes = 8;
    const std::uint64_t chunk = dataEnd + (dataEnd & 1);
    std::vector<std::uint8_t> chunkCopy;
    std::span<const std::uint8_t> chunkHead;
    if (!file.View(chunk, kChunkHeadBytes, chunkCopy, chunkHead)) {
      return false;
    }
    if (chunkHead.size() == kChunkHeadBytes &&
        std::equal(chunkHead.begin(), chunkHead.begin() + 4, "id3 ")) {
      places.id3v2Start = chunk + kChunkHeadBytes;
      places.id3v2Room =
          std::min<std::uint64_t>(LittleEndian32(chunkHead.data() + 4), fileLength - chunk);
      return true;
    }
  }
  places.streamEnd = std::max(places.streamEnd, places.streamStart);
  places.id3v2Room = places.streamEnd - places.streamStart;
  return true;
}

// What a reading of a file's tags (or of its stream) started from: the file's kind and its
// length as the reads met its end. A reader's reading and the walk's of the same file (the same
// bytes read ahead, the same descriptor) that start from the same kind and length read the
// same bytes and find the same: the walk takes the reader's result on this check alone.
struct ReadFrom {
  bool isWav = false;
  std::uint64_t fileLength = 0;
  bool operator==(const ReadFrom&) const = default;
};

// The first reads of the tags: where they stand and the stream's first and last bytes, seen
// where the bytes read ahead hold them, else in a copy of its own (kept from file to file).
// The views last while the file is open (and the object is not read again).
struct TagsBegun {
  TagsBegun() = default;
  TagsBegun(const TagsBegun&) = delete;  // its views may be of its own copies
  TagsBegun& operator=(const TagsBegun&) = delete;
  ReadFrom from;
  TagPlacesInFile places;
  StreamEnds ends;
  std::vector<std::uint8_t> headCopy;
  std::vector<std::uint8_t> tailCopy;
};

bool BeginTags(FileBytes& file, std::uint64_t fileLength, bool isWav, TagsBegun& begun) {
  begun.from = ReadFrom{isWav, fileLength};
  TagPlacesInFile& places = begun.places;
  StreamEnds& ends = begun.ends;
  if (!FindTagPlaces(file, fileLength, isWav, places)) {
    return false;
  }
  ends.streamBytes = places.streamEnd - places.streamStart;
  // A WAV Layer III file's ID3v2 tag stands in its "id3 " chunk, whose length is its own.
  ends.headRoom = isWav ? places.id3v2Room : StreamEnds::kHeadRoomIsStream;
  const std::uint64_t tailSize = std::min(kTagTailBytes, ends.streamBytes);
  return file.View(places.id3v2Start, std::min(kTagHeadBytes, places.id3v2Room), begun.headCopy,
                   ends.head) &&
         file.View(places.streamEnd - tailSize, tailSize, begun.tailCopy, ends.tail);
}

// The bytes of a tag past those first read, from the file.
class TagReads final : public TagBytesReader {
 public:
  TagReads(FileBytes& file, const TagPlacesInFile& places) : file_(file), places_(places) {}
  bool Read(From from, std::uint64_t offset, std::size_t size,
            std::vector<std::uint8_t>& bytes) override {
    const std::uint64_t end =
        from == From::kHead ? places_.id3v2Room : places_.streamEnd - places_.streamStart;
    if (offset >= end) {
      bytes.clear();
      return true;
    }
    const std::uint64_t start = from == From::kHead ? places_.id3v2Start : places_.streamStart;
    failed_ =
        failed_ || !file_.Read(start + offset, std::min<std::uint64_t>(size, end - offset), bytes);
    return !failed_;
  }
  bool Failed() const { return failed_; }

 private:
  FileBytes& file_;
  const TagPlacesInFile& places_;
  bool failed_ = false;
};

// Reads the tags, and the rest of a tag that announces more than the bytes at hand a piece at
// a time; false when a read failed, or the budget (when given) could not hold the bytes.
bool FinishTags(FileBytes& file, const TagsBegun& begun, TagFields& tags, TagByteBudget* budget) {
  TagReads reads(file, begun.places);
  return ReadTagFields(begun.ends, &reads, budget, tags) && !reads.Failed();
}

// The tags of a file as a reader thread read them ahead of the walk, with the kind and length
// they were read from, for the walk to take them in place of reading them itself.
struct TagsAhead : platform::FileJobResult {
  ~TagsAhead() override { ReadersTagBudget().Give(budgetHeld); }
  bool read = false;
  // Long fields kept for the walk count against the readers' budget until the next file.
  std::size_t budgetHeld = 0;
  TagsBegun begun;  // its room kept from file to file
  TagFields tags;
};

// The stream is read in pieces of this many bytes, each fed whole to the check (which walks it
// where it lies and keeps only the few frames it leaves unwalked).
constexpr std::uint64_t kCheckReadBytes = 128 * 1024;
// The walk's own check of a file shows its progress each this many bytes.
constexpr std::uint64_t kProgressStepBytes = 8 * 1024 * 1024;

// Reads the MPEG stream that begun found to its end (the tags behind the audio left out),
// checks its frames and hears it (heard: a few windows decoded); false when a read fails. A stream
// that ends before its length (a file cut while being read) ends the check there. The checker and
// the room of the reads are the calling thread's own, kept from file to file.
bool CheckStream(FileBytes& file, const TagsBegun& begun, FrameCheckFindings& findings,
                 AudioProbeFindings& heard,
                 void (*progress)(std::uint64_t, std::uint64_t) = nullptr) {
  thread_local FrameChecker checker;
  thread_local AudioProbe probe;
  thread_local std::vector<std::uint8_t> piece;
  const TagPlacesInFile& places = begun.places;
  const std::span<const std::uint8_t> tail = begun.ends.tail;
  const std::uint64_t streamBytes = begun.ends.streamBytes;
  const std::uint64_t audioEnd =
      places.streamStart + TrailingTagsStart(tail.data(), tail.size(), streamBytes, 0);
  checker.Begin(audioEnd - places.streamStart);
  probe.Begin(audioEnd - places.streamStart, 0);
  for (std::uint64_t at = places.streamStart; at < audioEnd;) {
    if (!file.Read(at, std::min(kCheckReadBytes, audioEnd - at), piece)) {
      return false;
    }
    checker.Feed(piece.data(), piece.size());
    probe.FeedAt(at - places.streamStart, piece.data(), piece.size());
    if (piece.empty()) {
      break;
    }
    at += piece.size();
    if (progress != nullptr && (at - places.streamStart) % kProgressStepBytes < piece.size()) {
      progress(at - places.streamStart, audioEnd - places.streamStart);
    }
  }
  if (progress != nullptr && audioEnd - places.streamStart >= kProgressStepBytes) {
    progress(1, 1);  // done: the progress cleared
  }
  findings = checker.Finish();
  heard = probe.Finish(findings.encoderLowpassHz);
  return true;
}

bool EndsWithWav(std::string_view name) {
  if (name.size() < 4) {
    return false;
  }
  std::string ending(name.substr(name.size() - 4));
  for (char& ch : ending) {
    ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  }
  return ending == ".wav";
}

// The file job of a listing of records: the tags of an MP3 or WAV file read on the reader's
// thread. The file's length is where the reads meet its end, as the walk's held bytes give it.
void ReadTagsAhead(const platform::FileBytesAhead& ahead, std::string_view nativeName,
                   std::unique_ptr<platform::FileJobResult>& result) {
  if (result == nullptr) {
    result = std::make_unique<TagsAhead>();
  }
  auto& tags = static_cast<TagsAhead&>(*result);
  TagByteBudget& budget = ReadersTagBudget();
  budget.Give(tags.budgetHeld);  // the walk is done with the file before
  tags.budgetHeld = 0;
  tags.tags = TagFields{};
  const bool isWav = EndsWithWav(nativeName);
  platform::FileHandle handle = platform::HandleOnBytesAhead(ahead);
  FileBytes file(handle, FileBytes::OnFailure::kGiveUp);
  tags.read = BeginTags(file, ahead.size, isWav, tags.begun);
  if (tags.read) {
    tags.read = FinishTags(file, tags.begun, tags.tags, &budget);
  }
  // Fields of a few KiB are what any slot may hold; more is taken, or left to the walk.
  constexpr std::size_t kFreeFieldBytes = 8192;
  const std::size_t fieldBytes = FieldBytes(tags.tags);
  if (tags.read && fieldBytes > kFreeFieldBytes) {
    if (budget.TryTake(fieldBytes)) {
      tags.budgetHeld = fieldBytes;
    } else {
      tags.read = false;
      tags.tags = TagFields{};
    }
  }
}

// -Check: what the check of a file streamed through the read-ahead found, with the first
// reads it began from (their kind and length for the walk to check against its own).
struct CheckAhead : platform::FileJobResult {
  TagsBegun begun;
  std::uint64_t audioEnd = 0;    // in the file: the stream's end, the tags behind it left out
  std::uint64_t nextOffset = 0;  // of the piece expected next
  bool intact = false;           // every piece so far came in order to this file's checker
  bool done = false;             // the stream was checked to its end
  FrameCheckFindings findings;
  AudioProbeFindings heard;
};

// The checker of the thread reading a file ahead, and the file it is checking. The pieces of
// one file come in order on one thread; a piece of another file in between (never expected)
// leaves the first one unchecked, for the walk to check itself.
struct ThreadChecker {
  FrameChecker checker;
  AudioProbe probe;
  const CheckAhead* owner = nullptr;
};
thread_local ThreadChecker tChecker;

// The walk's own thread: a check there (one reader) shows its progress on a large file.
std::thread::id gWalkThread;

// The plan's takePiece of -Check: each piece of an analysed file streamed whole, fed to the
// checker from the audio's first byte (its ID3v2 tags passed over by the checker) to its end.
void CheckPieceAhead(const platform::FileBytesAhead& ahead, std::uint64_t offset,
                     std::span<const std::uint8_t> piece,
                     std::unique_ptr<platform::FileJobResult>& result) {
  if (offset == 0) {
    if (result == nullptr) {
      result = std::make_unique<CheckAhead>();
    }
    auto& check = static_cast<CheckAhead&>(*result);
    check.intact = false;
    check.done = false;
    // The file's kind by its bytes, as the walk classifies a .WAV file: the Layer III layout.
    const bool isWav = piece.size() >= kWavLayer3HeaderSize &&
                       std::equal(piece.begin(), piece.begin() + 4, "RIFF") &&
                       std::equal(piece.begin() + kWavLayer3FactOffset,
                                  piece.begin() + kWavLayer3FactOffset + 4, "fact");
    platform::FileHandle handle = platform::HandleOnBytesAhead(ahead);
    FileBytes file(handle, FileBytes::OnFailure::kGiveUp);
    if (!BeginTags(file, ahead.size, isWav, check.begun)) {
      return;
    }
    const std::span<const std::uint8_t> tail = check.begun.ends.tail;
    check.audioEnd = check.begun.places.streamStart +
                     TrailingTagsStart(tail.data(), tail.size(), check.begun.ends.streamBytes, 0);
    tChecker.checker.Begin(check.audioEnd - check.begun.places.streamStart);
    tChecker.probe.Begin(check.audioEnd - check.begun.places.streamStart, 0);
    tChecker.owner = &check;
    check.intact = true;
    check.nextOffset = 0;
  }
  if (result == nullptr) {
    return;
  }
  auto& check = static_cast<CheckAhead&>(*result);
  if (!check.intact || check.done) {
    return;
  }
  if (tChecker.owner != &check || offset != check.nextOffset) {
    check.intact = false;
    return;
  }
  check.nextOffset = offset + piece.size();
  const std::uint64_t streamStart = check.begun.places.streamStart;
  const std::uint64_t from = std::max(offset, streamStart);
  const std::uint64_t to = std::min(check.nextOffset, check.audioEnd);
  if (from < to) {
    tChecker.checker.Feed(piece.data() + (from - offset), static_cast<std::size_t>(to - from));
  }
  if (from < to && !tChecker.probe.Done()) {
    tChecker.probe.FeedAt(from - streamStart, piece.data() + (from - offset),
                          static_cast<std::size_t>(to - from));
  }
  const std::uint64_t audioBytes = check.audioEnd - streamStart;
  if (audioBytes >= kProgressStepBytes && std::this_thread::get_id() == gWalkThread) {
    ShowCheckProgress(std::min(to, check.audioEnd) - streamStart, audioBytes);
  }
  if (check.nextOffset >= check.audioEnd) {
    check.findings = tChecker.checker.Finish();
    check.heard = tChecker.probe.Finish(check.findings.encoderLowpassHz);
    tChecker.owner = nullptr;
    check.done = true;
  }
}

// The kind and length the walk reads the open file's tags and stream from: its length as the
// search saw it, or where the reads ahead meet its end.
ReadFrom WalkReadsFrom(const platform::FileHandle& file, std::uint64_t fileLength, bool isWav) {
  if (file.ahead != nullptr) {
    fileLength = std::min(fileLength, file.ahead->size);
  }
  return ReadFrom{isWav, fileLength};
}

// The tags of the MPEG stream of the open file (whose first and last bytes are held, or read
// ahead, so the reads below cost no system call unless a tag reaches past them): as a reader
// read them ahead from the same kind and length of the file, else read now.
void ReadTags(platform::FileHandle& file, std::uint64_t fileLength, bool isWav, TagFields& tags) {
  const ReadFrom from = WalkReadsFrom(file, fileLength, isWav);
  if (file.ahead != nullptr && file.ahead->jobDone && file.ahead->jobResult != nullptr) {
    const auto& ahead = static_cast<const TagsAhead&>(*file.ahead->jobResult);
    if (ahead.read && ahead.begun.from == from) {
      tags = ahead.tags;  // into the row's own room
      return;
    }
  }
  FileBytes bytes(file, FileBytes::OnFailure::kFatalReport);
  TagsBegun begun;
  BeginTags(bytes, from.fileLength, isWav, begun);
  TagFields own;
  FinishTags(bytes, begun, own, nullptr);
  tags = std::move(own);
}

// -Check: the findings of the file's stream, as a reader checked it ahead from the same kind and
// length of the file, else checked now by the walk's own reads (a failed read is the fatal
// error report of an unreadable file).
void CheckFile(platform::FileHandle& file, std::uint64_t fileLength, bool isWav, FileEntry& entry) {
  const ReadFrom from = WalkReadsFrom(file, fileLength, isWav);
  if (file.ahead != nullptr && file.ahead->streamResult != nullptr) {
    const auto& ahead = static_cast<const CheckAhead&>(*file.ahead->streamResult);
    if (ahead.intact && ahead.done && ahead.begun.from == from) {
      entry.check = ahead.findings;
      entry.heard = ahead.heard;
      entry.checked = 1;
      return;
    }
  }
  FileBytes bytes(file, FileBytes::OnFailure::kFatalReport);
  TagsBegun begun;
  BeginTags(bytes, from.fileLength, isWav, begun);
  CheckStream(bytes, begun, entry.check, entry.heard, ShowCheckProgress);
  entry.checked = 1;
}

// What the records of -Csv and -Json tell of an analysed file's MPEG data.
StreamFacts StreamFactsOf(const MpegHeaderInfo& info, const ExactStreamFacts& /*facts*/,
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
  static constexpr std::string_view kLayerCodecs[] = {"", "MP1", "MP2", "MP3"};
  stream.codec = kLayerCodecs[static_cast<std::size_t>(stream.layer)];
  stream.sampleRateHz = ActualSampleRate(info.headerBits);
  stream.frames = info.frames;
  if (exactAnalysis == 0 && info.variableRate < 0 && stream.sampleRateHz > 0 && stream.layer > 0) {
    // Without a VBR header a record gives the number of frames the playing time holds (the
    // time the data over the bit rate), which the panel's whole-frame estimate may miss by one.
    const bool halfFrames = stream.layer == 3 && stream.versionTenths != 10;
    const double samplesPerFrame = stream.layer == 1 ? 384 : (halfFrames ? 576 : 1152);
    const double frames =
        RoundHalfEven(static_cast<double>(info.length) * stream.sampleRateHz / samplesPerFrame);
    stream.frames = static_cast<std::int32_t>(std::min(frames, 2147483647.0));
  }
  // Known from a Xing/Info or VBRI header, and with -Exact from the frames too.
  stream.vbr = info.variableRate;
  return stream;
}

}  // namespace

// The audio files TagLib reads for the records (every file read ahead but MP3 files and WAV
// files in the WAV Layer III layout), from the bytes read ahead and the file's descriptor.
namespace {

// What a reader leaves for the walk: the MPEG tags, or an audio file's fields.
struct RecordFieldsAhead : TagsAhead {
  bool isAudio = false;
  AudioFields audio;
};

bool EndsWithMp3(std::string_view name) {
  if (name.size() < 4) {
    return false;
  }
  std::string ending(name.substr(name.size() - 4));
  for (char& ch : ending) {
    ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  }
  return ending == ".mp3";
}

// A WAV file whose first bytes are the WAV Layer III layout's ("RIFF", "fact" at 52), as the
// listing tells them apart.
bool IsWavLayer3Ahead(const platform::FileBytesAhead& ahead) {
  std::array<std::uint8_t, kWavLayer3FactOffset + 4> head{};
  std::size_t bytesRead = 0;
  return platform::ReadFromAhead(ahead, 0, head.data(), head.size(), bytesRead) &&
         bytesRead == head.size() && std::equal(head.begin(), head.begin() + 4, "RIFF") &&
         std::equal(head.begin() + kWavLayer3FactOffset, head.end(), "fact");
}

void ReadRecordFieldsAhead(const platform::FileBytesAhead& ahead, std::string_view nativeName,
                           std::unique_ptr<platform::FileJobResult>& result) {
  if (result == nullptr) {
    result = std::make_unique<RecordFieldsAhead>();
  }
  auto& fields = static_cast<RecordFieldsAhead&>(*result);
  fields.isAudio =
      !EndsWithMp3(nativeName) && !(EndsWithWav(nativeName) && IsWavLayer3Ahead(ahead));
  if (!fields.isAudio) {
    ReadTagsAhead(ahead, nativeName, result);
    return;
  }
  fields.read = false;
  platform::FileHandle handle = platform::HandleOnBytesAhead(ahead);
  FileBytes file(handle, FileBytes::OnFailure::kGiveUp);
  fields.audio = ReadAudioFields(file, ahead.size, nativeName);
}

}  // namespace

platform::FileJob RecordFieldsJob(const ListOptions& options) {
  if (options.recordFormat != 0) {
    return ReadRecordFieldsAhead;
  }
  // -Check alone: the MPEG tags (its albums), no other audio file's fields.
  return options.check != 0 ? ReadTagsAhead : nullptr;
}

TakePiece CheckPieceTaker(const ListOptions& options) {
  gWalkThread = std::this_thread::get_id();
  return options.check != 0 ? CheckPieceAhead : nullptr;
}

namespace {

// The file's bytes streamed through its check on a reader, shown as the walk's own check shows
// its audio bytes (the same threshold of a large file; the screen redraws only a new percent).
void ShowCheckProgressOfReader(std::uint64_t streamedBytes, std::uint64_t streamBytes) {
  if (streamBytes >= kProgressStepBytes) {
    ShowCheckProgress(streamedBytes, streamBytes);
  }
}

}  // namespace

decltype(platform::WalkAheadSettings::whileStreaming) CheckProgressWhileWaiting(
    const ListOptions& options) {
  return options.check != 0 ? ShowCheckProgressOfReader : nullptr;
}

void AddAudioRecordFields(const ListOptions& options, platform::FileHandle& file,
                          FileEntry& entry) {
  if (options.recordFormat == 0) {
    return;
  }
  const RecordFieldsAhead* ahead = nullptr;
  if (file.ahead != nullptr && file.ahead->jobDone && file.ahead->jobResult != nullptr) {
    ahead = &static_cast<const RecordFieldsAhead&>(*file.ahead->jobResult);
  }
  // Read now with one reader (no jobs), or where the reader's reads failed (met again here).
  const bool readsNow = ahead == nullptr || !ahead->isAudio || ahead->audio.readFailed;
  AudioFields own;
  if (readsNow) {
    FileBytes source(file, FileBytes::OnFailure::kFatalReport);
    own = ReadAudioFields(source, file.ahead != nullptr ? file.ahead->size : entry.sizeBytes,
                          entry.nativeName);
  }
  const AudioFields& audio = readsNow ? own : ahead->audio;
  if (!audio.isRead) {
    return;
  }
  StreamFacts& stream = entry.stream;
  stream.codec = audio.codec;
  stream.bitsPerSample = static_cast<std::int16_t>(std::min(audio.bitsPerSample, 32767));
  stream.sampleRateHz = audio.sampleRateHz;
  stream.durationMs = audio.durationMs;
  entry.duration = static_cast<float>(audio.durationMs) / 1000.0f;
  entry.bitRate = static_cast<std::int16_t>(std::min(audio.bitRateKbps, 32767));
  entry.channels = static_cast<std::uint8_t>(std::min(audio.channels, 255));
  entry.tags = audio.tags;
}

void AddRecordFields(const ListOptions& options, platform::FileHandle& file, bool isWav,
                     const MpegHeaderInfo& info, const ExactStreamFacts& facts, FileEntry& entry) {
  if (options.recordFormat == 0 && options.check == 0) {
    return;
  }
  entry.stream = StreamFactsOf(info, facts, options.exactAnalysis);
  ReadTags(file, entry.sizeBytes, isWav, entry.tags);
  if (options.check != 0) {
    CheckFile(file, entry.sizeBytes, isWav, entry);
  }
}
