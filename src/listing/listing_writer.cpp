#include "listing/listing_writer.h"

#include <algorithm>
#include <initializer_list>

#include "listing/directory_walk.h"
#include "listing/listing_rows.h"
#include "listing/record_fields.h"
#include "listing/record_listing.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/find.h"
#include "startup/globals.h"
#include "startup/number_format.h"
#include "startup/text_rules.h"
#include "startup/time_format.h"
#include "sysinfo/date_utils.h"

namespace {

// One write per this many bytes of lines keeps the listing to a few system calls.
constexpr std::size_t kFlushThresholdBytes = 64 * 1024;
// Records appended between two looks at the threshold (a record is a few hundred bytes).
constexpr std::size_t kRecordsPerAppend = 32;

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
    const auto sum = [&totals](std::initializer_list<FileCategory> categories) {
      CategoryTotals sum;
      for (FileCategory category : categories) {
        sum.files += totals.Category(category).files;
        sum.bytes += totals.Category(category).bytes;
      }
      return sum;
    };
    // clang-format off
    WriteListingLine(file, CategoryLine("| MPEG audio files (MP3)      ", sum({FileCategory::kMpeg})));
    WriteListingLine(file, CategoryLine("| WAV Layer III files (WA3)   ", sum({FileCategory::kWa3})));
    WriteListingLine(file, CategoryLine("| Other audio files (WAV,AIF) ", sum({FileCategory::kAudio})));
    WriteListingLine(file, CategoryLine("| Graphic files (GIF,JPG,...) ", sum({FileCategory::kGraphics})));
    WriteListingLine(file, CategoryLine("| Other unknow files          ", sum({FileCategory::kPlaylist, FileCategory::kOther})));
    // clang-format on
    WriteListingLine(file, kSeparator);
    WriteListingLine(file,
                     "  Running time: " + FormatDuration(static_cast<float>(totals.playingTime)) +
                         "   | Files      : " + FormatWholeNumber("##,###", totals.listedFiles) +
                         " | Kilobytes  : " + FormatKilobytes("##,###,###", totals.listedBytes));
  }
}

constexpr std::string_view kLineEnd = "\r\n";

// Appends text and end, already in the file's encoding, to the pending lines; they go out
// once enough are collected.
void Append(ListingFile& file, std::string_view text, std::string_view end) {
  file.pending += text;
  file.pending += end;
  if (file.pending.size() >= kFlushThresholdBytes) {
    FlushListing(file);
  }
}

// A line already in UTF-8, with CR LF, for a UTF-8 listing.
void WriteUtf8Line(ListingFile& file, const std::string& utf8Text) {
  Append(file, utf8Text, kLineEnd);
}

// The records of each directory's rows, straight into the pending lines a few rows at a time,
// so that they go out once enough are collected even from a large directory and their room
// stays the same.
class RecordsSink : public DirectorySink {
 public:
  RecordsSink(const ListOptions& options, ListingFile& file) : options_(options), file_(file) {}
  void TakeDirectory(const std::string&, const std::string& shortPath,
                     std::span<const FileEntry> rows, const DirectoryTotals&) override {
    for (std::size_t at = 0; at < rows.size(); at += kRecordsPerAppend) {
      AppendRecords(options_.recordFormat, shortPath,
                    rows.subspan(at, std::min(kRecordsPerAppend, rows.size() - at)), totals_,
                    file_.pending);
      Append(file_, "", "");
    }
  }
  const RecordTotals& Totals() const { return totals_; }

 private:
  const ListOptions& options_;
  ListingFile& file_;
  RecordTotals totals_;
};

// The block of each directory that has rows (or of every one, with showEmpty).
class BlocksSink : public DirectorySink {
 public:
  BlocksSink(const ListOptions& options, ListingFile& file) : options_(options), file_(file) {}
  void TakeDirectory(const std::string& longPath, const std::string& shortPath,
                     std::span<const FileEntry> rows, const DirectoryTotals& totals) override {
    if (!rows.empty() || options_.showEmpty != 0) {
      WriteDirectoryBlock(options_, file_, longPath, rows, totals, shortPath);
    }
  }

 private:
  const ListOptions& options_;
  ListingFile& file_;
};

}  // namespace

void WriteListingLine(ListingFile& file, const std::string& text) {
  if (file.utf8 != 0) {
    Append(file, platform::Utf8FromCp437(text), kLineEnd);
  } else {
    Append(file, text, kLineEnd);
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
  platform::RequireOk(status, file.handle.path, file.outputPath);  // names the listing asked for
  file.pending.clear();
}

void WriteDirectoryBlock(const ListOptions& options, ListingFile& file, const std::string& longPath,
                         std::span<const FileEntry> rows, const DirectoryTotals& totals,
                         const std::string& nativePath) {
  WriteListingLine(file, kSeparator);
  const std::size_t typed = platform::TrimBlanks(options.path).size();
  const bool fullPath = options.fullPath != 0;
  if (file.utf8 != 0 && !nativePath.empty()) {
    const std::string shown = ShownPath(platform::Utf8DisplayFromNative(nativePath), typed,
                                        fullPath, TextMeasure::kUtf8Characters);
    WriteUtf8Line(file, PathLineText(shown, TextMeasure::kUtf8Characters));
  } else {
    const std::string shown = ShownPath(longPath, typed, fullPath, TextMeasure::kBytes);
    WriteListingLine(file, PathLineText(shown, TextMeasure::kBytes));
  }
  WriteListingLine(file, kSeparator);
  WriteListingLine(file, kColumnHeader);
  WriteListingLine(file, kColumnUnderline);
  for (const FileEntry& entry : rows) {
    if (file.utf8 != 0) {
      WriteUtf8Line(file, Utf8ListingRowText(entry));
    } else {
      file.row.clear();
      AppendListingRowText(file.row, entry);
      WriteListingLine(file, file.row);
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
  const WalkOutput output{&file.handle, file.isStandardOutput ? "" : file.outputPath};
  if (options.recordFormat != 0) {
    Append(file, RecordListingHead(options.recordFormat), "");
    RecordsSink records(options, file);
    WalkDirectories(options, table, count, output, records);
    Append(file, RecordListingTail(options.recordFormat, records.Totals()), "");
    return;
  }
  WriteHeader(options, file, table);
  BlocksSink blocks(options, file);
  WalkDirectories(options, table, count, output, blocks);
  WriteStatistics(options, file);
}
