#include "listing/file_classes.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <vector>

#include "listing/record_fields.h"
#include "listing/utf8_listing.h"
#include "mp3towav/wav_layer3_layout.h"
#include "mpeg/exact_analysis.h"
#include "mpeg/frame_header.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/walk_ahead.h"
#include "startup/path_helpers.h"
#include "startup/text_rules.h"

namespace {

constexpr int kPanelCursorRow = 6;

// What a file of one kind is in the listing: the show filter bits that list it (every bit of
// filter must be set: FilterAll for files shown only without -Show=), the category it counts
// in, its type text (nullptr: made from the extension, TypeTextOf), whether it has MPEG data
// for its row, whether it was analysed (so a listing of records reads its MPEG facts and
// tags) and whether a listing of records reads its audio properties and tags with TagLib.
struct FileClass {
  std::uint16_t filter = 0;
  FileCategory category = FileCategory::kOther;
  const char* typeText = nullptr;
  bool hasMpegData = false;
  bool isAnalysed = false;
  bool isReadByTagLib = false;
};

// clang-format off
constexpr FileClass kMpegAudio   {FilterMpeg,     FileCategory::kMpeg,     nullptr, true,  true,  false};
constexpr FileClass kInvalidMpeg {FilterOther,    FileCategory::kOther,    nullptr, false, true,  false};
constexpr FileClass kWa3         {FilterMpeg,     FileCategory::kWa3,      "WA3",   true,  true,  false};
constexpr FileClass kWac         {FilterAudio,    FileCategory::kAudio,    "WAC",   false, true,  false};
constexpr FileClass kPlainWav    {FilterAudio,    FileCategory::kAudio,    "WAV",   false, false, true};
constexpr FileClass kGraphics    {FilterGraphics, FileCategory::kGraphics, nullptr, false, false, false};
constexpr FileClass kOtherAudio  {FilterAudio,    FileCategory::kAudio,    nullptr, false, false, true};
constexpr FileClass kPlaylist    {FilterPlaylist, FileCategory::kPlaylist, nullptr, false, false, false};
constexpr FileClass kOtherFile   {FilterAll,      FileCategory::kOther,    nullptr, false, false, false};

// The extensions known without looking into the file: the whole extension, upper case, dot
// included, compared with the name's whatever its case. .MP3 and .WAV files are classified by
// their contents (ClassOfContents).
struct ExtensionClass {
  std::string_view extension;
  const FileClass* fileClass;
};
constexpr ExtensionClass kExtensionClasses[] = {
    {".JPG", &kGraphics},    {".JPEG", &kGraphics},   {".GIF", &kGraphics},   {".BMP", &kGraphics},
    {".PNG", &kGraphics},    {".WEBP", &kGraphics},   {".TIF", &kGraphics},   {".TIFF", &kGraphics},
    {".AIF", &kOtherAudio},  {".AIFF", &kOtherAudio}, {".AIFC", &kOtherAudio},
    {".FLAC", &kOtherAudio}, {".OGG", &kOtherAudio},  {".OGA", &kOtherAudio}, {".OPUS", &kOtherAudio},
    {".M4A", &kOtherAudio},  {".M4B", &kOtherAudio},  {".AAC", &kOtherAudio}, {".WMA", &kOtherAudio},
    {".APE", &kOtherAudio},  {".WV", &kOtherAudio},   {".MPC", &kOtherAudio}, {".W64", &kOtherAudio},
    {".DSF", &kOtherAudio},  {".DFF", &kOtherAudio},
    {".M3U", &kPlaylist},    {".M3U8", &kPlaylist},   {".PLS", &kPlaylist},   {".XSPF", &kPlaylist},
};
// clang-format on

// The type text an extension gives (upperExtension upper case, dot included): as the 8.3 short
// name of the file would carry it, the first three characters of a longer extension (.FLAC
// "FLA", .JPEG "JPE"); of one of up to three, its last three characters with the dot (.MP3
// "MP3", .C ".C"); nothing without an extension.
std::string TypeTextOf(std::string_view upperExtension) {
  if (upperExtension.size() > 4) {
    return std::string(upperExtension.substr(1, 3));
  }
  return std::string(upperExtension.size() > 3 ? upperExtension.substr(upperExtension.size() - 3)
                                               : upperExtension);
}

const FileClass& ClassOfExtension(std::string_view upperExtension) {
  for (const ExtensionClass& row : kExtensionClasses) {
    if (row.extension == upperExtension) {
      return *row.fileClass;
    }
  }
  return kOtherFile;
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

// Opens the file the walk has taken last. A file that is gone by now (a live collection
// changes under the walk) gives false; every other failure is the fatal error report.
bool OpenFoundFile(platform::WalkAhead& walk, platform::FileHandle& file) {
  const platform::FileStatus status = walk.OpenEntry(file);
  if (status.ok()) {
    return true;
  }
  if (status.error == ENOENT) {
    return false;
  }
  platform::FatalFileError(status, file.path);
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

enum class WavKind { kPlain, kLayerThreeValid, kLayerThreeInvalid };

// Classifies an open .WAV file by its first 72 bytes and, for the Layer III layout, by
// the frame header at byte 72.
WavKind ExamineWav(platform::FileHandle& file, MpegHeaderInfo& info, std::int16_t exactAnalysis,
                   ExactStreamFacts& facts) {
  std::array<char, kWavLayer3HeaderSize> head{};
  std::size_t bytesRead = 0;
  platform::RequireOk(platform::ReadAt(file, 0, head.data(), head.size(), bytesRead), file.path);
  std::string_view bytes(head.data(), bytesRead);
  bool isLayerThree = bytesRead >= kWavLayer3FactOffset + 4 && bytes.substr(0, 4) == "RIFF" &&
                      bytes.substr(kWavLayer3FactOffset, 4) == "fact";
  if (!isLayerThree) {
    return WavKind::kPlain;
  }
  platform::RequireOk(platform::SeekTo(file, kWavLayer3HeaderSize), file.path);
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

// The class of an open file of the walk by its contents: an .MP3 file by its frame header, a
// .WAV file by its layout and the frame header behind it.
const FileClass& ClassOfContents(const ListOptions& options, platform::FileHandle& file, bool isWav,
                                 MpegHeaderInfo& info, ExactStreamFacts& facts) {
  if (!isWav) {
    Analyze(file, info, options.exactAnalysis, facts);
    return info.valid == 1 ? kMpegAudio : kInvalidMpeg;
  }
  switch (ExamineWav(file, info, options.exactAnalysis, facts)) {
    case WavKind::kLayerThreeValid:
      return kWa3;
    case WavKind::kLayerThreeInvalid:
      return kWac;
    case WavKind::kPlain:
      break;
  }
  return kPlainWav;
}

}  // namespace

std::vector<std::string> ExtensionsReadByTagLib() {
  std::vector<std::string> extensions;
  for (const ExtensionClass& row : kExtensionClasses) {
    if (row.fileClass->isReadByTagLib) {
      std::string extension(row.extension);
      for (char& ch : extension) {
        ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
      }
      extensions.push_back(std::move(extension));
    }
  }
  return extensions;
}

void SetBeforeOpenHookForTest(void (*hook)(const std::string& nativePath)) {
  platform::SetBeforeWalkOpenHookForTest(hook);
}

bool ScanFile(const ListOptions& options, platform::WalkAhead& walk, platform::FileHandle& file,
              const std::string& longName, FileEntry& entry, DirectoryTotals& totals) {
  const std::string_view ext = ExtensionViewOf(longName);
  const std::string upperExt = UpperCase(ext);
  const bool isWav = upperExt == ".WAV";
  const bool isOpened = isWav || upperExt == ".MP3";
  MpegHeaderInfo info;
  ExactStreamFacts facts;
  if (isOpened && !OpenFoundFile(walk, file)) {
    return false;
  }
  const FileClass& fileClass =
      isOpened ? ClassOfContents(options, file, isWav, info, facts) : ClassOfExtension(upperExt);
  const bool listed = (options.showFilter & fileClass.filter) == fileClass.filter;
  if (fileClass.category == FileCategory::kGraphics) {
    totals.imageFiles += 1;  // a cover of the directory, listed or not
  }
  // A listing of records reads the audio properties and tags of other audio files too.
  const bool readsAudio = listed && fileClass.isReadByTagLib && options.recordFormat != 0;
  if (readsAudio && !isOpened && !OpenFoundFile(walk, file)) {
    return false;
  }
  if (listed) {
    Count(totals.Category(fileClass.category), entry.sizeBytes);
    entry.category = fileClass.category;
    if (fileClass.hasMpegData) {
      CopyMpegFields(info, entry, totals);
    }
    if (fileClass.isAnalysed) {
      AddRecordFields(options, file, isWav, info, facts, entry);
    }
    if (readsAudio) {
      AddAudioRecordFields(options, file, entry);
    }
  }
  if (isOpened || readsAudio) {
    platform::RequireOk(platform::CloseFile(file), file.path);
  }
  if (!listed) {
    return false;
  }
  entry.typeText =
      fileClass.typeText != nullptr ? std::string(fileClass.typeText) : TypeTextOf(upperExt);
  entry.displayName.assign(longName, 0, longName.size() - ext.size());
  if (options.utf8Listing != 0) {
    entry.utf8Name = Utf8DisplayName(entry.nativeName, ext.size());
  }
  totals.listedFiles += 1;
  totals.listedBytes += entry.sizeBytes;
  return true;
}
