#include "listing/listing_writer.h"

#include <algorithm>
#include <cerrno>

#include "listing/record_listing.h"
#include "listing/utf8_listing.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/find.h"
#include "platform/output_file.h"
#include "startup/globals.h"
#include "startup/number_format.h"
#include "startup/path_helpers.h"
#include "startup/text_rules.h"
#include "startup/time_format.h"
#include "sysinfo/date_utils.h"

namespace {

constexpr std::size_t kLineWidth = 80;
constexpr std::size_t kNameWidth = 50;
constexpr std::size_t kPathWidth = 70;
constexpr double kSecondsOfTenHours = 36000;
// One write per this many bytes of lines keeps the listing to a few system calls.
constexpr std::size_t kFlushThresholdBytes = 64 * 1024;

// "·" is CP437 FAh, "─" is C4h.
const std::string kSeparator =
    "\xFA\xFA--" + std::string(72, platform::kBoxHorizontal) + "--\xFA\xFA";
const std::string kStatisticsTitle =
    "\xFA\xFA- F I N A L   S T A T I S T I C S \xFA\xFA----\xFA\xFA F I N A L   S T A T I S T "
    "I C S -\xFA\xFA";
const std::string kColumnHeader = "FileName" + std::string(42, ' ') + " Typ KBytes Bit C SA Time";
const std::string kColumnUnderline = "\xFA\xFA--" + std::string(42, platform::kBoxHorizontal) +
                                     "--\xFA\xFA \xFA-\xFA \xFA-\xC4--\xFA \xFA-\xFA - \xFA- "
                                     "\xFA\xFA--\xC4--\xFA\xFA";

std::string FrameBody() {
  return platform::kBoxVertical + std::string(78, ' ') + platform::kBoxVertical;
}

// Writes text into line from column (1-based); text reaching past the line's end is cut.
void Overlay(std::string& line, std::size_t column, const std::string& text) {
  std::size_t at = column - 1;
  if (at >= line.size()) {
    return;
  }
  line.replace(at, std::min(text.size(), line.size() - at), text.substr(0, line.size() - at));
}

std::string TotalLine(double seconds, std::uint64_t files, std::uint64_t bytes) {
  return "Total running time: " + FormatDuration(static_cast<float>(seconds)) + " In " +
         platform::TrimBlanks(FormatWholeNumber("##,###", files)) + " files using " +
         platform::TrimBlanks(FormatKilobytes("##,###,###", bytes)) + " KiloBytes";
}

std::string CategoryLine(const std::string& label, const CategoryTotals& category) {
  return FitText(label, 30) + " | Files      : " + FormatWholeNumber("##,###", category.files) +
         " | Kilobytes  : " + FormatKilobytes("##,###,###", category.bytes) + " |";
}

// A failure on the temporary listing also names the listing the user asked for.
void DieOnListingFailure(const platform::FileStatus& status, const std::string& nativeTemp,
                         const std::string& nativeTarget) {
  if (!status.ok()) {
    if (nativeTarget.empty() || nativeTarget == nativeTemp) {
      platform::FatalFileError(status, nativeTemp);
    }
    platform::FatalTemporaryFileError(status, nativeTemp, nativeTarget);
  }
}

void WriteHeader(const ListOptions& options, ListingFile& file, const DirectoryTable& table) {
  WriteListingLine(file, platform::kBoxTopLeft + std::string(78, platform::kBoxHorizontal) +
                             platform::kBoxTopRight);
  std::string notice = FrameBody();
  Overlay(notice, 2, platform::kMiddleDot + MakerNotice + platform::kMiddleDot);
  DateRecord today;
  GetToday(today);
  std::string date = FormatLongDate(today);
  Overlay(notice, 79 - std::min<std::size_t>(date.size(), 78), date);
  WriteListingLine(file, notice);
  if (options.volumeLabel != 0 && !table.longPaths.empty()) {
    std::string label =
        platform::FindMatch(table.longPaths.front() + "*", platform::kAttributeVolumeLabel);
    platform::CloseFind();
    if (!label.empty()) {
      std::string line = FrameBody();
      Overlay(line, 2, "Volume Label: " + label);
      WriteListingLine(file, line);
    }
  }
  WriteListingLine(file, platform::kBoxBottomLeft + std::string(78, platform::kBoxHorizontal) +
                             platform::kBoxBottomRight);
  WriteListingLine(file, "");
}

void WriteStatistics(const ListOptions& options, ListingFile& file) {
  const DirectoryTotals& totals = ListTotals;
  if (options.statLevel == 2) {
    WriteListingLine(file, kSeparator);
    WriteListingLine(file, TotalLine(totals.playingTime, totals.listedFiles, totals.listedBytes));
  } else if (options.statLevel == 3) {
    WriteListingLine(file, kSeparator);
    WriteListingLine(file, kStatisticsTitle);
    WriteListingLine(file, kSeparator);
    WriteListingLine(file, CategoryLine("| MPEG audio files (MP3)      ", totals.mpeg));
    WriteListingLine(file, CategoryLine("| WAV Layer III files (WA3)   ", totals.wa3));
    WriteListingLine(file, CategoryLine("| Other audio files (WAV,AIF) ", totals.otherAudio));
    WriteListingLine(file, CategoryLine("| Graphic files (GIF,JPG,...) ", totals.graphics));
    WriteListingLine(file, CategoryLine("| Other unknow files          ", totals.other));
    WriteListingLine(file, kSeparator);
    WriteListingLine(file,
                     "  Running time: " + FormatDuration(static_cast<float>(totals.playingTime)) +
                         "   | Files      : " + FormatWholeNumber("##,###", totals.listedFiles) +
                         " | Kilobytes  : " + FormatKilobytes("##,###,###", totals.listedBytes));
  }
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') {
    path += '/';
  }
  return path;
}

// Leaves the finished listing under the target's name: one rename replaces a plain file,
// also a read-only one or one whose name begins with ".", so there is never a moment without
// a listing. A directory or system entry of that name (refused before the walk, so only one
// made during the run) is never replaced: that, like a refused rename, ends in the fatal
// error report with the temporary file removed.
void PlaceListing(platform::OutputFile& output) {
  constexpr std::uint32_t kNotPlain = platform::kAttributeDirectory | platform::kAttributeSystem;
  std::uint32_t attributes = 0;
  int errorNumber = 0;
  if (output.outputName != output.temporaryName &&
      platform::AttributesAt(output.directory, output.outputName, attributes, errorNumber) &&
      (attributes & kNotPlain) != 0) {
    const bool isDirectory = (attributes & platform::kAttributeDirectory) != 0;
    platform::DiscardOutputFile(output);
    platform::FatalFileError(platform::FileStatus{isDirectory ? EISDIR : EEXIST, "rename"},
                             output.outputPath);
  }
  platform::PlaceOutputFile(output);
}

// A line already in UTF-8, with CR LF, for a UTF-8 listing.
void WriteUtf8Line(ListingFile& file, const std::string& utf8Text) {
  file.pending += utf8Text;
  file.pending += "\r\n";
  if (file.pending.size() >= kFlushThresholdBytes) {
    FlushListing(file);
  }
}

std::string NativeForm(const std::string& longPath) {
  std::string native = platform::ShortPathOf(longPath);
  return native.empty() ? longPath : native;
}

// The records of every table entry's rows, in table order; the screens and totals are those
// of the listing.
void WriteRecords(const ListOptions& options, ListingFile& file, const DirectoryTable& table,
                  std::int64_t count) {
  file.pending += RecordListingHead(options.recordFormat);
  RecordTotals totals;
  std::vector<FileEntry> rows;
  DirectoryTotals directoryTotals;
  for (std::int64_t i = 0; i < count; ++i) {
    ListDirectory(options, table.longPaths[i], table.shortPaths[i], rows, directoryTotals);
    AppendRecords(options.recordFormat, table.shortPaths[i], rows, totals, file.pending);
    if (file.pending.size() >= kFlushThresholdBytes) {
      FlushListing(file);
    }
  }
  file.pending += RecordListingTail(options.recordFormat, totals);
}

}  // namespace

void WriteListingLine(ListingFile& file, const std::string& text) {
  file.pending += file.utf8 != 0 ? platform::Utf8FromCp437(text) : text;
  file.pending += "\r\n";
  if (file.pending.size() >= kFlushThresholdBytes) {
    FlushListing(file);
  }
}

void FlushListing(ListingFile& file) {
  if (file.pending.empty()) {
    return;
  }
  const platform::FileStatus status =
      platform::WriteAll(file.handle, file.pending.data(), file.pending.size());
  if (!status.ok() && file.isStandardOutput) {
    platform::StandardOutputFailed(status.error);
  }
  DieOnListingFailure(status, file.handle.path, file.outputPath);
  file.pending.clear();
}

std::string ListingRowText(const FileEntry& entry) {
  std::string line = FitTextWithEllipsis(entry.displayName, kNameWidth);
  line += ' ' + FitText(entry.typeText, 3);
  line += ' ' + FormatKilobytes("##,###", entry.sizeBytes).substr(0, 6);
  line += ' ';
  line += entry.bitRate == 0
              ? std::string(3, ' ')
              : FormatWholeNumber("###", static_cast<std::uint64_t>(entry.bitRate)).substr(0, 3);
  line += ' ';
  line += entry.channels == 0 ? ' ' : static_cast<char>('0' + entry.channels % 10);
  line += ' ';
  if (entry.sampleRate != 0) {
    std::string rate = std::to_string(entry.sampleRate);
    line += FitText(std::string(rate.size() < 2 ? 2 - rate.size() : 0, ' ') + rate, 2) + ' ';
  }
  if (entry.duration == 0) {
    line += std::string(12, ' ');
  } else if (entry.duration >= kSecondsOfTenHours) {
    // HH:MM:SS, the hours with all their digits from 100 hours on.
    const std::string text = FormatDuration(entry.duration);
    line += text.substr(0, text.size() - 4);
  } else {
    line += FormatDuration(entry.duration).substr(1, 9);
  }
  return line;
}

void WriteDirectoryBlock(const ListOptions& options, ListingFile& file, const std::string& longPath,
                         const std::vector<FileEntry>& rows, const DirectoryTotals& totals,
                         const std::string& nativePath) {
  WriteListingLine(file, kSeparator);
  std::string shown = longPath;
  if (options.fullPath == 0) {
    std::size_t typed = platform::TrimBlanks(options.path).size();
    shown = typed < longPath.size() ? longPath.substr(typed) : "";
    if (shown.empty()) {
      shown = "Root";
    }
  }
  if (!shown.empty() && shown.back() == '/') {
    shown.pop_back();
  }
  shown = ShortenKeepingEnd(shown, kPathWidth);
  std::string pathLine(kLineWidth, ' ');
  Overlay(pathLine, 1, "Path: " + shown);
  if (file.utf8 != 0 && !nativePath.empty()) {
    const std::string utf8Shown =
        Utf8ShownPath(nativePath, platform::TrimBlanks(options.path).size(), options.fullPath != 0);
    const std::size_t used = 6 + Utf8Length(utf8Shown);
    WriteUtf8Line(
        file, "Path: " + utf8Shown + std::string(used < kLineWidth ? kLineWidth - used : 0, ' '));
  } else {
    WriteListingLine(file, pathLine);
  }
  WriteListingLine(file, kSeparator);
  WriteListingLine(file, kColumnHeader);
  WriteListingLine(file, kColumnUnderline);
  for (const FileEntry& entry : rows) {
    if (file.utf8 != 0) {
      WriteUtf8Line(file, Utf8ListingRowText(entry));
    } else {
      WriteListingLine(file, ListingRowText(entry));
    }
  }
  if (options.statLevel >= 1) {
    WriteListingLine(file, kSeparator);
    WriteListingLine(file, TotalLine(totals.playingTime, totals.listedFiles, totals.listedBytes));
  }
  WriteListingLine(file, "");
}

void WriteListing(const ListOptions& options, ListingFile& file, const DirectoryTable& table,
                  std::int64_t count) {
  if (options.recordFormat != 0) {
    WriteRecords(options, file, table, count);
    return;
  }
  WriteHeader(options, file, table);
  // The listing being written may lie in the tree: it is not one of the tree's files.
  FileIdentity listing;
  if (file.handle.descriptor >= 0) {
    platform::IdentityOfFile(file.handle, listing.device, listing.inode);
  }
  std::vector<FileEntry> rows;
  DirectoryTotals totals;
  platform::DirectoryChain chain;
  for (std::int64_t i = 0; i < count; ++i) {
    ListDirectoryInChain(options, chain, table.longPaths[i], table.shortPaths[i], rows, totals,
                         listing);
    if (!rows.empty() || options.showEmpty != 0) {
      WriteDirectoryBlock(options, file, table.longPaths[i], rows, totals, table.shortPaths[i]);
    }
  }
  platform::CloseChain(chain);
  WriteStatistics(options, file);
}

void RunList(const ListOptions& options) {
  ListTotals = DirectoryTotals{};
  std::string typed = platform::TrimBlanks(options.path);
  std::string start;
  std::string startShort;
  if (!options.pathNative.empty()) {
    startShort = WithSlash(options.pathNative);
    start = WithSlash(platform::DisplayNameOf(options.pathNative));
  } else {
    start = platform::LongPathOf(typed);
    if (start.empty()) {
      start = typed;
    }
    start = WithSlash(start);
    startShort = WithSlash(NativeForm(start));
  }

  DirectoryTable table;
  std::int64_t count = 0;
  if (options.recursive != 0) {
    CollectDirectories(count, table, start, startShort);
    SortDirectoryTable(table, count, options.countrySeparators);
  } else {
    table.longPaths.assign(1, start);
    table.shortPaths.assign(1, startShort);
    count = 1;
  }

  // Output names come from the typed bytes when they are known.
  std::string target = platform::TrimBlanks(options.fileName);
  if (target == kStandardOutputFileName) {
    // Standard output takes the lines as they come: no temporary file, no rename.
    ListingFile output;
    output.utf8 = options.utf8Listing;
    output.isStandardOutput = true;
    platform::UseStandardOutput(output.handle);
    WriteListing(options, output, table, count);
    FlushListing(output);
    return;
  }
  std::string nativeTarget =
      options.fileNameNative.empty() ? NativeForm(target) : options.fileNameNative;

  // The target's directory is locked from here to the rename; the temporary file is new.
  platform::OutputFile output;
  platform::OpenOutputFile(nativeTarget, DirectoryOf(target), kTemporaryListingName, output);
  ListingFile file;
  file.handle = output.file;
  file.utf8 = options.utf8Listing;
  file.outputPath = nativeTarget;
  WriteListing(options, file, table, count);
  FlushListing(file);
  PlaceListing(output);
}
