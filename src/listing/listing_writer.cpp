/*
 * Writes the whole listing, either as boxed text blocks per directory with totals or as a stream
 * of records. WriteListing picks the form, then hands a sink to WalkDirectories, which passes each
 * directory's packed rows to TakeDirectory. Output collects in file.pending, already in the file's
 * encoding, and FlushListing sends it out when Append finds enough of it. Statistics, check
 * findings and the record tail need the finished walk, because they read ListTotals or what the
 * sink gathered. The last lines can still be pending when WriteListing returns, so FlushListing
 * has to follow.
 */
#include "listing/listing_writer.h"

#include <algorithm>
#include <initializer_list>

#include "listing/check_summary.h"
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
// The writeback of a listing file is started each time this many more bytes are written.
constexpr std::uint64_t kWritebackStepBytes = 1024 * 1024;
// Records appended between two looks at the threshold (a record is a few hundred bytes).
constexpr std::size_t kRecordsPerAppend = 32;
// Rows of a block unpacked at a time.
constexpr std::size_t kRowsPerUnpacking = 64;

// "·" is CP437 FAh, "─" is C4h.
const std::string kSeparator =
    "\xFA\xFA--" + std::string(72, platform::kBoxHorizontal) + "--\xFA\xFA";
const std::string kStatisticsTitle =
    "\xFA\xFA- F I N A L   S T A T I S T I C S \xFA\xFA----\xFA\xFA F I N A L   S T A T I S T "
    "I C S -\xFA\xFA";
// "FileName" and 42 blanks fill the 50 columns of the name field; the underline below reaches the
// same 50 with 4 + 42 + 4 characters. A change to the row columns has to be made in both.
const std::string kColumnHeader = "FileName" + std::string(42, ' ') + " Typ KBytes Bit C SA Time";
const std::string kColumnUnderline = "\xFA\xFA--" + std::string(42, platform::kBoxHorizontal) +
                                     "--\xFA\xFA \xFA-\xFA \xFA-\xC4--\xFA \xFA-\xFA - \xFA- "
                                     "\xFA\xFA--\xC4--\xFA\xFA";

// An empty box line of 1 + 78 + 1 = 80 characters, to be filled in by Overlay.
std::string FrameBody() {
  return platform::kBoxVertical + std::string(78, ' ') + platform::kBoxVertical;
}

// Writes text into line from column (1-based); text reaching past the line's end is cut.
void Overlay(std::string& line, std::size_t column, const std::string& text) {
  // Column 0 would wrap to the largest std::size_t and so draw nothing, like a column behind the
  // line's end.
  std::size_t at = column - 1;
  if (at >= line.size()) {
    return;
  }
  // Both lengths are limited to the room left, so the line keeps its length and a frame stays 80
  // wide. With "abc" at column 79 of 80, at is 78, the room is 2, and "ab" replaces two
  // characters.
  line.replace(at, std::min(text.size(), line.size() - at), text.substr(0, line.size() - at));
}

// The formatted numbers are trimmed because they stand inside a sentence; CategoryLine leaves
// their blanks in, so that its columns line up.
std::string TotalLine(double seconds, std::uint64_t files, std::uint64_t bytes) {
  return "Total running time: " + FormatDuration(static_cast<float>(seconds)) + " In " +
         platform::TrimBlanks(FormatWholeNumber("##,###", files)) + " files using " +
         platform::TrimBlanks(FormatKilobytes("##,###,###", bytes)) + " KiloBytes";
}

std::string CategoryLine(const std::string& label, const CategoryTotals& category) {
  return FitText(label, 30) + " | Files      : " + FormatWholeNumber("##,###", category.files) +
         " | Kilobytes  : " + FormatKilobytes("##,###,###", category.bytes) + " |";
}

// Draws the box at the top of the listing: the notice with today's date, the volume label if asked
// for and found, then an empty line. It needs the table only for the start directory's path.
void WriteHeader(const ListOptions& options, ListingFile& file, const DirectoryTable& table) {
  WriteListingLine(file, platform::kBoxTopLeft + std::string(78, platform::kBoxHorizontal) +
                             platform::kBoxTopRight);
  std::string notice = FrameBody();
  Overlay(notice, 2, platform::kMiddleDot + MakerNotice + platform::kMiddleDot);
  DateRecord today;
  GetToday(today);
  std::string date = FormatLongDate(today);
  // Sets the date flush right, ending at column 78: 10 characters start at column 69. The limit of
  // 78 keeps the unsigned subtraction from going below column 1. The date is drawn after the
  // notice, so it wins where the two overlap.
  Overlay(notice, 79 - std::min<std::size_t>(date.size(), 78), date);
  WriteListingLine(file, notice);
  // The table is tested first because LongPathOf(0) reads its first entry without a check.
  if (options.volumeLabel != 0 && !table.empty()) {
    std::string label =
        platform::FindMatch(table.LongPathOf(0) + "*", platform::kAttributeVolumeLabel);
    // The search is closed whether or not a label was found; the name is already held in label by
    // then.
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

// Writes the run's closing totals: one line at level 2, the table by category at level 3, nothing
// at 0 or 1. The numbers come from the global ListTotals, not from a parameter, so the call
// belongs after the walk.
void WriteStatistics(const ListOptions& options, ListingFile& file) {
  const DirectoryTotals& totals = ListTotals;
  if (options.statLevel == 2) {
    WriteListingLine(file, kSeparator);
    WriteListingLine(file, TotalLine(totals.playingTime, totals.listedFiles, totals.listedBytes));
  } else if (options.statLevel == 3) {
    WriteListingLine(file, kSeparator);
    WriteListingLine(file, kStatisticsTitle);
    WriteListingLine(file, kSeparator);
    // Adds up several kinds for one table row. The five rows below name each FileCategory exactly
    // once; a new kind has to join one of them, or the rows no longer add up to the totals.
    const auto sum = [&](std::initializer_list<FileCategory> categories) {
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
    // Playlists have no row of their own: 3 playlists and 4 other files show here as 7.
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
  // The size is looked at only after the whole piece is in, so pending can pass the threshold by
  // one piece. Anything below the threshold waits for a later Append or a direct FlushListing.
  file.pending += text;
  file.pending += end;
  if (file.pending.size() >= kFlushThresholdBytes) {
    FlushListing(file);
  }
}

// A line already in UTF-8, with CR LF, for a UTF-8 listing.
void WriteUtf8Line(ListingFile& file, const std::string& utf8Text) {
  // Text that is already UTF-8 must come this way: WriteListingLine would take its bytes for CP437
  // and convert them a second time.
  Append(file, utf8Text, kLineEnd);
}

// The records of each directory's rows, straight into the pending lines a few rows at a time,
// so that they go out once enough are collected even from a large directory and their room
// stays the same.
class RecordsSink : public DirectorySink {
 public:
  RecordsSink(const ListOptions& options, ListingFile& file) : options_(options), file_(file) {}
  void TakeDirectory(const std::string&, const std::string& shortPath, const PackedRows& rows,
                     const DirectoryTotals& totals) override {
    if (options_.check != 0) {
      // The summary looks at the directory's rows together: all of them unpacked at once.
      check_.TakeDirectory(shortPath, rows.Unpacked(0, rows.size()), totals, NativeName,
                           duplicates_);
    }
    const std::span<const std::string> duplicates(duplicates_);
    // 70 rows go out as batches of 32, 32 and 6, so only a few records are unpacked at once.
    for (std::size_t at = 0; at < rows.size(); at += kRecordsPerAppend) {
      const std::size_t size = std::min(kRecordsPerAppend, rows.size() - at);
      // With a check, duplicates_ must hold an entry for every row, in row order, since subspan
      // needs at + size to lie within it. Without one, an empty span tells AppendRecords that
      // there are none.
      AppendRecords(
          options_.recordFormat, shortPath, rows.Unpacked(at, size), totals_, file_.pending,
          options_.check != 0 ? duplicates.subspan(at, size) : std::span<const std::string>());
      // AppendRecords has written straight into pending, so this adds no text and serves only for
      // the threshold test.
      Append(file_, "", "");
    }
  }
  const RecordTotals& Totals() const { return totals_; }
  // Null without a check, so that the tail can tell "not checked" from a summary with nothing in
  // it.
  const CheckSummary* Check() const { return options_.check != 0 ? &check_ : nullptr; }

 private:
  static std::string NativeName(const FileEntry& entry) { return entry.nativeName; }

  const ListOptions& options_;
  ListingFile& file_;
  RecordTotals totals_;
  CheckSummary check_{false};  // the counts and albums of the totals, the duplicates' firsts
  std::vector<std::string> duplicates_;
};

// The block of each directory that has rows (or of every one, with showEmpty).
class BlocksSink : public DirectorySink {
 public:
  BlocksSink(const ListOptions& options, ListingFile& file) : options_(options), file_(file) {}
  void TakeDirectory(const std::string& longPath, const std::string& shortPath,
                     const PackedRows& rows, const DirectoryTotals& totals) override {
    if (options_.check != 0) {
      // Paths below the start directory, as the path lines show them.
      const std::size_t typed = platform::TrimBlanks(options_.path).size();
      // The length test keeps substr from starting behind the end, which would throw. If the typed
      // path is "MUSIC/", "MUSIC/ROCK/" becomes "ROCK/" and "MUSIC/" itself becomes empty.
      check_.TakeDirectory(longPath.size() > typed ? longPath.substr(typed) : std::string(),
                           rows.Unpacked(0, rows.size()), totals, ShownName, duplicates_);
    }
    // Only the block is left out for a directory without rows; the check above has already been
    // given its totals.
    if (!rows.empty() || options_.showEmpty != 0) {
      WriteDirectoryBlock(options_, file_, longPath, rows, totals, shortPath);
    }
  }
  const CheckSummary& Check() const { return check_; }

 private:
  // Made from the native name because the row's displayName lacks the extension.
  static std::string ShownName(const FileEntry& entry) {
    return platform::DisplayNameOf(entry.nativeName);
  }

  const ListOptions& options_;
  ListingFile& file_;
  CheckSummary check_;
  std::vector<std::string> duplicates_;
};

// A text of at most width characters: a longer one keeps its end behind "...".
std::string EndOf(const std::string& text, std::size_t width) {
  // At width 50, a text of 60 characters keeps its last 47 behind the three dots. width must be at
  // least 3, or the unsigned subtraction wraps. Sizes are in bytes, which equal characters in
  // CP437 text.
  return text.size() <= width ? text : "..." + text.substr(text.size() - (width - 3));
}

std::string CountText(std::uint64_t value) {
  return platform::TrimBlanks(FormatWholeNumber("##,###,###", value));
}

// "1 thing", "2 things".
std::string Counted(std::uint64_t value, const std::string& thing) {
  return CountText(value) + " " + thing + (value == 1 ? "" : "s");
}

// The title line of the check block, 80 characters as the statistics' title.
std::string CheckTitle() {
  const std::string words = " C H E C K   F I N D I N G S ";
  const std::string left = "\xFA\xFA-" + words + "\xFA\xFA";
  const std::string right = "\xFA\xFA" + words + "-\xFA\xFA";
  // The words are 29 characters, so each side is 34 and 80 - 34 - 34 - 4 leaves 8 dashes between
  // the two pairs. Words longer than 33 characters would make this unsigned subtraction wrap.
  return left + "--" + std::string(80 - left.size() - right.size() - 4, '-') + "--" + right;
}

// -Check: after the statistics, what the check found: its counts, the damaged and truncated
// files, the duplicates and the albums that lack tracks or a cover, one line each.
void WriteCheckBlock(ListingFile& file, const CheckSummary& check) {
  const CheckCounts& c = check.Counts();
  WriteListingLine(file, kSeparator);
  WriteListingLine(file, CheckTitle());
  WriteListingLine(file, kSeparator);
  WriteListingLine(file, "Checked: " + CountText(c.checked) + "  OK: " + CountText(c.ok) +
                             "  Damaged: " + CountText(c.damaged) + "  Truncated: " +
                             CountText(c.truncated) + "  CRC errors: " + CountText(c.crcErrors) +
                             "  Duplicates: " + CountText(c.duplicates));
  WriteListingLine(file, "Decode errors: " + CountText(c.decodeErrors) +
                             "  Suspected transcodes: " + CountText(c.transcodes));
  // A separator is written only ahead of a section that has lines, here and for the sections
  // below, so no two separators stand together.
  if (check.Any(CheckList::kFaulty)) {
    WriteListingLine(file, kSeparator);
  }
  check.ForEach(CheckList::kFaulty, [&](const CheckedFile& faulty) {
    const CheckedFile& f = faulty;
    std::string what;
    // A truncated file is reported by its missing bytes alone, even if damaged spots or CRC errors
    // were counted too.
    if (f.verdict == CheckVerdict::kTruncated) {
      what = "Truncated " + EndOf(faulty.path, 50) + " (" + Counted(f.missingBytes, "byte") +
             " missing)";
    } else {
      what = "Damaged   " + EndOf(faulty.path, 50) + " (";
      if (f.damagedSpots > 0) {
        what += Counted(f.damagedSpots, "damaged spot");
      }
      if (f.crcErrors > 0) {
        // The comma depends on the part before it: 3 spots and 1 error give "(3 damaged spots, 1
        // CRC error)", while errors alone start right after the bracket.
        what += std::string(f.damagedSpots > 0 ? ", " : "") + Counted(f.crcErrors, "CRC error");
      }
      what += ")";
    }
    WriteListingLine(file, what);
  });
  if (check.Any(CheckList::kDuplicates)) {
    WriteListingLine(file, kSeparator);
  }
  check.ForEach(CheckList::kDuplicates, [&](const CheckedFile& duplicate) {
    // The widths fill the line exactly: 10 for the word and its blank, 33, 3 for " = ", and 34
    // make 80.
    WriteListingLine(
        file, "Duplicate " + EndOf(duplicate.path, 33) + " = " + EndOf(duplicate.firstPath, 34));
  });
  // Transcodes and decode errors share one section, so either list is enough for the separator.
  if (check.Any(CheckList::kTranscodes) || check.Any(CheckList::kDecodeErrors)) {
    WriteListingLine(file, kSeparator);
  }
  check.ForEach(CheckList::kTranscodes, [&](const CheckedFile& transcode) {
    const AudioProbeFindings& heard = transcode.heard;
    // The path gets 34 characters to leave room for the figures: with 16,000 Hz and 128 kbit/s the
    // line comes to 79.
    WriteListingLine(file, "Transcode " + EndOf(transcode.path, 34) + " (cut off at " +
                               CountText(static_cast<std::uint64_t>(heard.cutoffHz)) + " Hz, " +
                               CountText(static_cast<std::uint64_t>(heard.bitrateKbps)) +
                               " kbit/s)");
  });
  check.ForEach(CheckList::kDecodeErrors, [&](const CheckedFile& decoded) {
    WriteListingLine(file, "Decoding  " + EndOf(decoded.path, 50) + " (" +
                               Counted(decoded.heard.decodeErrors, "damaged frame") + ")");
  });
  if (check.AnyAlbums()) {
    WriteListingLine(file, kSeparator);
  }
  check.ForEachAlbum([&](const AlbumFinding& album) {
    // A copy, as the finding is const and its last "/" has to go. The start directory's empty path
    // then shows as "Root".
    std::string directory = album.directory;
    if (!directory.empty() && directory.back() == '/') {
      directory.pop_back();
    }
    const std::string shown = EndOf(directory.empty() ? "Root" : directory, 30);
    // With no album, artist or missing track to name, the missing cover is all there is to report.
    if (album.album.empty() && album.artist.empty() && album.missing.empty()) {
      WriteListingLine(file, "No cover  " + shown);  // files without album tags
      return;
    }
    std::string line = "Album     " + shown + ": " +
                       (album.artist.empty() ? "" : album.artist + " - ") + album.album;
    // Disc 0 stands for no disc number and is not shown.
    if (album.disc > 0) {
      line += " (disc " + CountText(album.disc) + ")";
    }
    if (!album.missing.empty()) {
      line += " missing";
      for (std::size_t i = 0; i < album.missing.size(); ++i) {
        // A blank before the first number and commas between the rest: tracks 3 and 7 read "
        // missing 3,7".
        line += i > 0 ? ',' : ' ';
        line += CountText(album.missing[i]);
      }
    }
    if (!album.hasCover) {
      line += album.missing.empty() ? " no cover" : "; no cover";
    }
    WriteListingLine(file, line);
  });
}

}  // namespace

// Takes CP437 text without a line end and converts it for a UTF-8 listing, so callers can compose
// their lines in one encoding.
void WriteListingLine(ListingFile& file, const std::string& text) {
  if (file.utf8 != 0) {
    Append(file, platform::Utf8FromCp437(text), kLineEnd);
  } else {
    Append(file, text, kLineEnd);
  }
}

// Writes out everything pending in one go. Append calls it at the threshold; with nothing pending
// it does nothing, so an extra call does no harm.
void FlushListing(ListingFile& file) {
  if (file.pending.empty()) {
    return;
  }
  const platform::FileStatus status =
      platform::WriteAll(file.handle, file.pending.data(), file.pending.size());
  // A failure on standard output is handled on its own, ahead of the general check that reports a
  // file by its path.
  if (!status.ok() && file.isStandardOutput) {
    platform::StandardOutputFailed(status.error);
  }
  platform::RequireOk(status, file.handle.path, file.outputPath);  // names the listing asked for
  // Counted only after the status checks, and before clear() sets the size to 0.
  file.written += file.pending.size();
  file.pending.clear();
  // writebackStarted only takes earlier values of written, so the difference cannot wrap. Flushes
  // at the threshold carry at least 64 KiB, so 16 of them are enough to reach the step. Standard
  // output is left out.
  if (!file.isStandardOutput && file.written - file.writebackStarted >= kWritebackStepBytes) {
    file.writeback.StartUpTo(file.handle, file.written);
    file.writebackStarted = file.written;
  }
}

namespace {

// The rows of a directory block, one line each.
void WriteRows(ListingFile& file, std::span<const FileEntry> rows) {
  for (const FileEntry& entry : rows) {
    if (file.utf8 != 0) {
      WriteUtf8Line(file, Utf8ListingRowText(entry));
    } else {
      // file.row keeps its room from row to row, so a long listing does not allocate a new string
      // for each CP437 line.
      file.row.clear();
      AppendListingRowText(file.row, entry);
      WriteListingLine(file, file.row);
    }
  }
}

}  // namespace

void WriteDirectoryBlock(const ListOptions& options, ListingFile& file, const std::string& longPath,
                         std::span<const FileEntry> rows, const DirectoryTotals& totals,
                         const std::string& nativePath) {
  // Both row forms pass through the overload that takes a function, so the frame around the rows
  // is written in one place. The captures by reference hold because the function runs before this
  // call returns.
  WriteDirectoryBlock(options, file, longPath, totals, nativePath,
                      [&file, rows] { WriteRows(file, rows); });
}

void WriteDirectoryBlock(const ListOptions& options, ListingFile& file, const std::string& longPath,
                         const PackedRows& rows, const DirectoryTotals& totals,
                         const std::string& nativePath) {
  WriteDirectoryBlock(options, file, longPath, totals, nativePath, [&file, &rows] {
    // Each batch of 64 is written before the next is unpacked, so the unpacked rows of a large
    // directory are not all in memory together.
    for (std::size_t at = 0; at < rows.size(); at += kRowsPerUnpacking) {
      WriteRows(file, rows.Unpacked(at, kRowsPerUnpacking));
    }
  });
}

// The frame of a block: path line, column header, rows, totals, empty line. writeRows is called
// once, between the header and the totals, and has to write to the same file to keep that order.
void WriteDirectoryBlock(const ListOptions& options, ListingFile& file, const std::string& longPath,
                         const DirectoryTotals& totals, const std::string& nativePath,
                         const std::function<void()>& writeRows) {
  WriteListingLine(file, kSeparator);
  const std::size_t typed = platform::TrimBlanks(options.path).size();
  const bool fullPath = options.fullPath != 0;
  // The UTF-8 path is made from the native one, which can hold characters CP437 lacks. Without a
  // native path, the CP437 line is converted instead.
  if (file.utf8 != 0 && !nativePath.empty()) {
    // typed was counted in CP437 bytes, one per character, so the cut here counts characters too:
    // "MÜSIK/" is 6 in CP437 but 7 bytes in UTF-8, and a cut by bytes would miss by one.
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
  writeRows();
  // Levels 1, 2 and 3 all show a directory's totals; they differ only in what WriteStatistics adds
  // at the end.
  if (options.statLevel >= 1) {
    WriteListingLine(file, kSeparator);
    WriteListingLine(file, TotalLine(totals.playingTime, totals.listedFiles, totals.listedBytes));
  }
  WriteListingLine(file, "");
}

void WriteListing(const ListOptions& options, ListingFile& file, const DirectoryTable& table,
                  std::int64_t count, platform::WalkAhead* walk) {
  const WalkOutput output{&file.handle, file.isStandardOutput ? "" : file.outputPath};
  if (options.recordFormat != 0) {
    // Head, records and tail go in as they are, without conversion or an added line end, and this
    // branch returns before the header and statistics of the text form.
    Append(file, RecordListingHead(options.recordFormat), "");
    RecordsSink records(options, file);
    WalkDirectories(options, table, count, output, records, true, walk);
    // The tail is composed after the walk, since the sink's totals and check summary are complete
    // only then.
    Append(file, RecordListingTail(options.recordFormat, records.Totals(), records.Check()), "");
    return;
  }
  WriteHeader(options, file, table);
  BlocksSink blocks(options, file);
  WalkDirectories(options, table, count, output, blocks, true, walk);
  // The order of the closing parts is fixed here: the statistics first, then the check's findings,
  // both after the last directory block.
  WriteStatistics(options, file);
  if (options.check != 0) {
    WriteCheckBlock(file, blocks.Check());
  }
}
