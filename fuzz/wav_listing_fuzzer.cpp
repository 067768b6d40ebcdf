// The listing's recognition of WAV Layer III files (and MPEG audio files) over arbitrary
// contents: a directory holding one file of the input's bytes, named .wav, .WAV or .mp3,
// optionally lengthened by a sparse hole, is scanned by ListDirectory with the console in
// memory; a listed row is then composed as its listing line. Half of the runs list for
// records (-Json): the file's ends are held, its tags looked for (an MP3 file's, or a WAV Layer
// III file's data chunk and "id3 " chunk) and handed to TagLib, and the row becomes a record.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "listing/directory_walk.h"
#include "listing/listing_rows.h"
#include "listing/record_listing.h"
#include "platform/find.h"
#include "startup/time_format.h"

namespace {

constexpr std::uint64_t kLargestHole = std::uint64_t{1} << 50;
constexpr const char* kNames[] = {"song.wav", "SONG.WAV", "song.mp3"};
constexpr std::uint16_t kFilters[] = {FilterAll, FilterMpeg, FilterAudio,
                                      FilterMpeg | FilterAudio | FilterOther};

void CheckRow(const FileEntry& row, std::uint64_t fileLength) {
  if (row.typeText != "WA3" && row.typeText != "WAC" && row.typeText != "WAV" &&
      row.typeText != "MP3") {
    fuzzing::Fail("type of a listed row", row.typeText);
  }
  if (row.sizeBytes != fileLength) {
    fuzzing::Fail("size of a listed row");
  }
  // 80 characters, 79 from ten hours on and one more for each hour digit beyond two from 100
  // hours on; a row with a sample rate but no playing time (a header without a usable bit
  // rate) keeps its rate field beside the 12 blanks: 83.
  const std::string line = ListingRowText(row);
  const std::size_t extraHourDigits = FormatDuration(row.duration).size() - 12;
  const std::size_t expected = row.duration == 0       ? (row.sampleRate != 0 ? 83 : 80)
                               : row.duration >= 36000 ? 79 + extraHourDigits
                                                       : 80;
  if (line.size() != expected) {
    fuzzing::Fail("listing line width", line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t nameIndex = input.ConsumeIntegralInRange<std::size_t>(0, 2);
  ListOptions options;
  options.showFilter = kFilters[input.ConsumeIntegralInRange<std::size_t>(0, 3)];
  const bool withHole = input.ConsumeBool();
  const std::uint64_t holeLength =
      withHole ? input.ConsumeIntegralInRange<std::uint64_t>(0, kLargestHole) : 0;
  options.recordFormat = input.ConsumeBool() ? kRecordsJson : 0;
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  fuzzing::PrepareProgram();
  const std::string directory = fuzzing::ScratchDirectory() + "/";
  static std::string previous;
  if (!previous.empty() && previous != kNames[nameIndex]) {
    std::filesystem::remove(directory + previous);
  }
  previous = kNames[nameIndex];
  const std::uint64_t fileLength =
      fuzzing::WriteScratchFile(directory + previous, bytes, holeLength);

  ListTotals = DirectoryTotals{};
  std::vector<FileEntry> rows;
  DirectoryTotals totals;
  ListDirectory(options, directory, directory, rows, totals);
  platform::CloseFind();
  if (rows.size() > 1 || totals.listedFiles != rows.size()) {
    fuzzing::Fail("rows of a directory with one file");
  }
  if (options.recordFormat != 0) {
    RecordTotals recordTotals;
    std::string records;
    AppendRecords(options.recordFormat, directory, rows, recordTotals, records);
    if (recordTotals.files != rows.size() || (!rows.empty() && !records.ends_with("}\n"))) {
      fuzzing::Fail("records of the listed rows", records);
    }
  }
  for (const FileEntry& row : rows) {
    CheckRow(row, fileLength);
  }
  return 0;
}
