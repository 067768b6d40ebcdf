#include "mp3towav/wav_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mpeg/exact_analysis.h"
#include "mpeg/frame_header.h"
#include "mpeg/id3v2_tags.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/output_file.h"
#include "startup/globals.h"
#include "startup/number_format.h"
#include "startup/path_helpers.h"
#include "startup/text_rules.h"
#include "usage/usage.h"

namespace {

constexpr int kNameColumn = 2;
constexpr std::size_t kNameWidth = 64;
constexpr int kPanelCursorRow = 8;
constexpr std::int16_t kProgressRow = 19;
constexpr std::int16_t kProgressBarColumn = 34;
constexpr std::int16_t kProgressBarWidth = 45;

// Where the input's bytes go: the data chunk holds those behind the ID3v2 tags in front, and
// the tags follow in an "id3 " chunk. Without tags the file is the 72-byte header and the
// input (no pad byte, as it has always been written).
struct WavLayer3Layout {
  std::uint64_t tagBytes = 0;   // the ID3v2 tags in front of the input's audio
  std::uint64_t dataBytes = 0;  // the data chunk's body
  std::uint64_t dataPad = 0;    // a zero byte behind an odd data chunk followed by the tags
  std::uint64_t tagPad = 0;     // a zero byte behind odd tags
  std::uint64_t fileBytes = 0;  // the whole output
};

WavLayer3Layout LayoutFor(std::uint64_t inputLength, std::uint64_t tagBytes) {
  WavLayer3Layout layout;
  layout.tagBytes = tagBytes;
  layout.dataBytes = inputLength - tagBytes;
  layout.fileBytes = kWavLayer3HeaderSize + layout.dataBytes;
  if (tagBytes > 0) {
    layout.dataPad = layout.dataBytes % 2;
    layout.tagPad = tagBytes % 2;
    layout.fileBytes += layout.dataPad + kWavChunkHeadSize + tagBytes + layout.tagPad;
  }
  return layout;
}

// A long name keeps its end, where the names of one directory differ.
std::string NameLineValue(const std::string& value) {
  return FitText(ShortenKeepingEnd(value, kNameWidth), kNameWidth);
}

void ShowNameLine(int row, const std::string& label, const std::string& value) {
  platform::GotoRowCol(row, kNameColumn);
  platform::SetColors(platform::kBrightWhite, platform::kBlue);
  platform::Print(label);
  platform::SetColors(platform::kYellow, platform::kBlue);
  platform::PrintLine(NameLineValue(value));
}

constexpr int kInputRefused = 2;  // the exit code when nothing was converted

// Whether the bytes from audioStart to the end, less an ID3v1 tag there, can hold a frame
// header.
bool HasRoomForAFrame(platform::FileHandle& input, std::uint64_t inputLength,
                      std::uint64_t audioStart) {
  std::uint64_t room = inputLength > audioStart ? inputLength - audioStart : 0;
  if (room >= kTagBlockBytes) {
    std::array<char, 3> tag{};
    std::size_t bytesRead = 0;
    platform::RequireOk(
        platform::ReadAt(input, inputLength - kTagBlockBytes, tag.data(), tag.size(), bytesRead),
        input.path);
    if (bytesRead == tag.size() && tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G') {
      room -= kTagBlockBytes;
    }
  }
  return room >= kHeaderBytes;
}

bool IsPlainFile(const std::string& longName) {
  return !longName.empty() && platform::FileExists(longName, 0);
}

// A typed native name is taken as it is: any regular file, a name beginning with "." too.
bool IsTypedFile(const std::string& nativePath) {
  constexpr std::uint32_t kNotAFile = platform::kAttributeDirectory | platform::kAttributeSystem;
  std::uint32_t attributes = 0;
  int errorNumber = 0;
  return !nativePath.empty() && platform::AttributesOf(nativePath, attributes, errorNumber) &&
         (attributes & kNotAFile) == 0;
}

// True when two native paths name one file (by device and inode, so "dir/./a" is "dir/a").
bool SameFile(const std::string& firstNative, const std::string& secondNative) {
  if (firstNative == secondNative) {
    return true;
  }
  std::uint64_t firstDevice = 0;
  std::uint64_t firstInode = 0;
  std::uint64_t secondDevice = 0;
  std::uint64_t secondInode = 0;
  return platform::IdentityOf(firstNative, firstDevice, firstInode) &&
         platform::IdentityOf(secondNative, secondDevice, secondInode) &&
         firstDevice == secondDevice && firstInode == secondInode;
}

// The output's native path: the input's native name with its extension replaced by ".wav",
// in the output directory's native form. Converting the display form back would lose what
// CP437 cannot show ("_" would stand for an en dash or an invalid byte).
std::string NativeOutputPath(const std::string& inputNative,
                             const std::string& outputDirectoryNative) {
  const std::string inputName = inputNative.substr(DirectoryOf(inputNative).size());
  return outputDirectoryNative +
         inputName.substr(0, inputName.size() - ExtensionOf(inputName).size()) + ".wav";
}

// One conversion's open files, so every way out can close them: the temporary output goes
// with its OutputFile on every way out before its rename.
struct Conversion {
  platform::FileHandle input;
  platform::OutputFile output;

  Conversion() = default;
  ~Conversion() { platform::CloseFile(input); }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
};

// A failed read or write leaves nothing worth keeping in the temporary file: it goes (so a
// full disk gets its space back); the existing output has not been touched.
[[noreturn]] void FailReading(Conversion& run, const platform::FileStatus& status) {
  platform::DiscardOutputFile(run.output);
  platform::FatalFileError(status, run.input.path);
}

[[noreturn]] void FailWriting(Conversion& run, const platform::FileStatus& status) {
  const std::string temporaryPath = run.output.file.path;
  platform::DiscardOutputFile(run.output);
  platform::FatalTemporaryFileError(status, temporaryPath, run.output.outputPath);
}

void ShowRemaining(std::uint64_t remaining, std::uint64_t total) {
  platform::GotoRowCol(kProgressRow, 1);
  platform::SetColors(platform::kLightCyan, platform::kBlack);
  platform::Print("Bytes remaining :");
  platform::SetForeground(platform::kYellow);
  platform::Print(FormatNumber("#,###,###,###", static_cast<double>(remaining)));
  DrawProgressBar(kProgressBarColumn, kProgressRow, static_cast<std::int64_t>(total - remaining),
                  static_cast<std::int64_t>(total), kProgressBarWidth);
  platform::SetColors(platform::kLightGrey, platform::kBlack);
}

void CheckWrite(Conversion& run, const platform::FileStatus& status) {
  if (!status.ok()) {
    FailWriting(run, status);
  }
}

// The copy runs in blocks of CopyBlockSize bytes, one progress line per block: the 72 header
// bytes travel in front of the data, so each block's turn writes one whole aligned block of
// the output (writes that straddle pages cost the file system about 40 % more), and the last
// bytes go out after the last turn. The system calls take bursts of kBlocksPerBurst blocks
// (128 KiB): the same bytes at the same places, written by one call where the blocks' turns
// would make 8; the progress line is drawn after each burst with the value the last block
// of the burst gives, and a failure shows the line as the block-by-block copy would have
// left it. Larger bursts (1 MiB) made the file system take the page cache in larger pieces,
// whose allocation cost more than the calls saved; smaller ones (32 and 64 KiB) cost more
// calls than they saved. Writeback of every kBurstsPerWriteback bursts (32 MiB) starts as
// soon as they are written, so the disk writes while the copy goes on and the flush before
// the rename finds little left to do. The copy never waits for that writeback: waiting for
// the data some way back kept the disk's queue short and made the copy up to twice as slow
// as cp and sync -f. The writeback is started by a thread of its own: started in the copy's
// thread, the file system's work of starting it (a tenth of the copy's time) held up the
// next burst.
constexpr std::size_t kBlocksPerBurst = 8;
constexpr std::uint64_t kBurstsPerWriteback = 256;

// The turns of the blocks of one burst.
struct Burst {
  std::size_t blocks = 0;        // blocks in the burst
  std::size_t readBytes = 0;     // input bytes the blocks take
  std::size_t writeBytes = 0;    // output bytes their turns write (whole blocks)
  std::size_t carriedAfter = 0;  // bytes left in front of the next burst
  // Output bytes written by the end of each block's turn, from the burst's start.
  std::array<std::size_t, kBlocksPerBurst> writtenBy{};
};

Burst PlanBurst(std::uint64_t remaining, std::size_t carried, std::size_t blockSize) {
  Burst burst;
  burst.carriedAfter = carried;
  while (burst.blocks < kBlocksPerBurst && burst.readBytes < remaining) {
    const std::size_t block =
        static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, remaining - burst.readBytes));
    burst.readBytes += block;
    burst.carriedAfter += block;
    if (burst.carriedAfter >= blockSize) {
      burst.writeBytes += blockSize;
      burst.carriedAfter -= blockSize;
    }
    burst.writtenBy[burst.blocks++] = burst.writeBytes;
  }
  return burst;
}

// Where the copy stands: whole blocks whose turn is over, output bytes written.
struct CopyState {
  std::uint64_t total = 0;
  std::size_t blockSize = 1;
  std::uint64_t blocksDone = 0;
  std::uint64_t written = 0;
  std::uint64_t writebackFrom = 0;  // output bytes whose writeback was not started yet from here
  platform::WritebackThread writeback;
};

void ShowBlocksDone(const CopyState& copy, std::uint64_t blocks) {
  const std::uint64_t done = blocks * copy.blockSize;
  ShowRemaining(done >= copy.total ? 0 : copy.total - done, copy.total);
}

// Writes the first bytes of data, the writes of the first turns of burst. When a write fails,
// the line shows the blocks whose turns came before the failing one's.
void WriteTurns(Conversion& run, CopyState& copy, const Burst& burst, const std::uint8_t* data,
                std::size_t bytes) {
  if (bytes == 0) {
    return;
  }
  const platform::FileStatus status = platform::WriteAll(run.output.file, data, bytes);
  if (!status.ok()) {
    std::uint64_t position = copy.written;
    platform::PositionOf(run.output.file, position);
    const std::uint64_t reached = position > copy.written ? position - copy.written : 0;
    std::size_t turn = 0;
    while (turn < burst.blocks && burst.writtenBy[turn] <= reached) {
      ++turn;
    }
    if (turn > 0) {
      ShowBlocksDone(copy, copy.blocksDone + turn);
    }
    FailWriting(run, status);
  }
  copy.written += bytes;
  if (copy.written - copy.writebackFrom >= kBurstsPerWriteback * kBlocksPerBurst * copy.blockSize) {
    copy.writeback.StartUpTo(run.output.file, copy.written);
    copy.writebackFrom = copy.written;
  }
}

void CopyInput(Conversion& run, const WavLayer3HeaderBytes& header, std::uint64_t total) {
  CopyState copy;
  copy.total = total;
  copy.blockSize = CopyBlockSize > 0 ? static_cast<std::size_t>(CopyBlockSize) : 1;
  std::vector<std::uint8_t> buffer(header.size() + kBlocksPerBurst * copy.blockSize);
  std::copy(header.begin(), header.end(), buffer.begin());
  std::size_t carried = header.size();  // bytes waiting in front of the next block
  platform::AdviseSequentialRead(run.input);
  std::uint64_t remaining = total;
  while (remaining > 0) {
    const Burst burst = PlanBurst(remaining, carried, copy.blockSize);
    std::size_t bytesRead = 0;
    platform::FileStatus status =
        platform::ReadNext(run.input, buffer.data() + carried, burst.readBytes, bytesRead);
    if (!status.ok() || bytesRead != burst.readBytes) {
      // The blocks read whole before the failure have had their turns.
      const std::size_t whole = bytesRead / copy.blockSize;
      if (whole > 0) {
        WriteTurns(run, copy, burst, buffer.data(), burst.writtenBy[whole - 1]);
        ShowBlocksDone(copy, copy.blocksDone + whole);
      }
      // An input that shrank while it was copied: the data size already written would lie.
      FailReading(run, status.ok() ? platform::FileStatus{EIO, "read"} : status);
    }
    WriteTurns(run, copy, burst, buffer.data(), burst.writeBytes);
    remaining -= burst.readBytes;
    copy.blocksDone += burst.blocks;
    ShowRemaining(remaining, total);
    std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(burst.writeBytes), burst.carriedAfter,
                buffer.begin());
    carried = burst.carriedAfter;
  }
  CheckWrite(run, platform::WriteAll(run.output.file, buffer.data(), carried));
  copy.writeback.Stop();
}

// Appends, behind the data chunk, its pad byte and the "id3 " chunk holding the input's
// first layout.tagBytes bytes unchanged, with its own pad byte.
void AppendTagChunk(Conversion& run, const WavLayer3Layout& layout) {
  const std::uint8_t zero[1] = {0};
  if (layout.dataPad != 0) {
    CheckWrite(run, platform::WriteAll(run.output.file, zero, 1));
  }
  std::uint8_t head[kWavChunkHeadSize] = {'i', 'd', '3', ' '};
  const auto size = static_cast<std::uint32_t>(layout.tagBytes);
  for (int i = 0; i < 4; ++i) {
    head[4 + i] = static_cast<std::uint8_t>((size >> (8 * i)) & 0xFF);
  }
  CheckWrite(run, platform::WriteAll(run.output.file, head, sizeof head));
  const std::size_t blockSize = CopyBlockSize > 0 ? static_cast<std::size_t>(CopyBlockSize) : 1;
  std::vector<std::uint8_t> buffer(blockSize);
  for (std::uint64_t done = 0; done < layout.tagBytes;) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, layout.tagBytes - done));
    std::size_t bytesRead = 0;
    const platform::FileStatus status =
        platform::ReadAt(run.input, done, buffer.data(), wanted, bytesRead);
    if (!status.ok()) {
      FailReading(run, status);
    }
    if (bytesRead != wanted) {
      FailReading(run, platform::FileStatus{EIO, "read"});
    }
    CheckWrite(run, platform::WriteAll(run.output.file, buffer.data(), wanted));
    done += wanted;
  }
  if (layout.tagPad != 0) {
    CheckWrite(run, platform::WriteAll(run.output.file, zero, 1));
  }
}

// Nothing converted: the temporary file goes again.
void GiveUp(Conversion& run) {
  platform::DiscardOutputFile(run.output);
  platform::CloseFile(run.input);
}

}  // namespace

void DrawProgressBar(std::int16_t column, std::int16_t row, std::int64_t value,
                     std::int64_t maximum, std::int16_t width) {
  platform::SetColors(platform::kLightCyan, platform::kCyan);
  if (maximum == 0) {
    return;
  }
  platform::GotoRowCol(row, column);
  platform::HideCursor();
  const float share =
      static_cast<float>(width) * static_cast<float>(value) / static_cast<float>(maximum);
  int full = static_cast<int>(std::floor(share));
  int half = static_cast<int>(std::floor(2 * (share - static_cast<float>(full))));
  if (half < 0) {
    half = 0;
  }
  if (full < 0) {
    full = 0;
  }
  if (full > width) {
    full = width;
  }
  if (full + half > width) {
    half = width - full;
  }
  std::string bar(static_cast<std::size_t>(full), platform::kFullBlock);
  bar.append(static_cast<std::size_t>(half), platform::kLeftHalfBlock);
  bar.append(static_cast<std::size_t>(width - full - half), ' ');
  platform::PrintLine(bar);
  platform::SetColors(platform::kYellow, platform::kBlue);
}

void ShowConversionNames(const std::string& inputName, const std::string& outputName) {
  ShowNameLine(3, "Input Path : ", DirectoryOf(inputName));
  ShowNameLine(4, "Input File : ", FileNameOf(inputName));
  ShowNameLine(5, "Output Path: ", DirectoryOf(outputName));
  platform::SetColors(platform::kLightGrey, platform::kBlack);
  ShowNameLine(6, "Output File: ", FileNameOf(outputName));
  platform::SetColors(platform::kLightGrey, platform::kBlack);
}

void ConvertMp3ToWav(const std::string& inputName, const std::string& outputDirectory,
                     std::int16_t exactAnalysis, const std::string& typedInputNative,
                     const std::string& outputDirectoryNative) {
  // Names: "song." is "song"; a name without an existing file gets ".mp3".
  std::string name = inputName;
  if (!name.empty() && name.back() == '.') {
    name.pop_back();
  }
  std::string typedNative = typedInputNative;
  if (!typedNative.empty() && typedNative.back() == '.') {
    typedNative.pop_back();
  }
  const bool byNative = !typedNative.empty();
  std::string input;
  std::string output;
  std::string inputNativePath;
  if (byNative ? IsTypedFile(typedNative) : IsPlainFile(name)) {
    input = name;
    inputNativePath = typedNative;
    output = name.substr(0, name.size() - ExtensionOf(name).size()) + ".wav";
  } else {
    input = name + ".mp3";
    inputNativePath = byNative ? typedNative + ".mp3" : std::string();
    output = name + ".wav";
  }
  output = outputDirectory + output.substr(DirectoryOf(output).size());

  // The input must exist; it must not be its own output.
  if (byNative ? !IsTypedFile(inputNativePath) : !IsPlainFile(input)) {
    // A typed name that ends in ".mp3" already is named as typed, not with a second ".mp3".
    const bool typedMp3 = UpperCase(ExtensionOf(name)) == ".MP3";
    ShowUsage("MP3TOWAV", "File " + (typedMp3 ? name : input) + " not found.");
  }
  if (!byNative) {
    inputNativePath = platform::ShortPathOf(input);
  }
  const std::string& inputNative = inputNativePath;
  const std::string outputNative = NativeOutputPath(
      inputNative, outputDirectoryNative.empty() ? platform::ShortPathOf(outputDirectory)
                                                 : outputDirectoryNative);
  if (SameFile(inputNative, outputNative)) {
    ShowUsage("MP3TOWAV", "File " + input +
                              " would be replaced by its own conversion. Use -Target= to "
                              "write the WAV file into another directory");
  }

  // Open the input and measure it before anything is opened for writing.
  Conversion run;
  platform::RequireOk(platform::OpenForReading(inputNative, run.input), inputNative);
  std::uint64_t inputLength = 0;
  platform::RequireOk(platform::LengthOf(run.input, inputLength), run.input.path);
  // The ID3v2 tags in front go into a chunk of their own behind the data.
  FileWindow window;
  const LeadingTags tags = SkipId3v2Tags(run.input, 0, inputLength, window);
  const std::uint64_t tagBytes = tags.runsPastEnd ? 0 : tags.audioStart;
  // An empty file, one shorter than a frame header, and one of tags alone (ID3v2 in front,
  // ID3v1 at the end) hold no frame; a tag running past the end gets its invalid panel.
  if (!tags.runsPastEnd && !HasRoomForAFrame(run.input, inputLength, tags.audioStart)) {
    platform::CloseFile(run.input);
    ShowUsage("MP3TOWAV", "File " + input + " holds no MPEG audio");
  }
  const std::uint64_t largest =
      tagBytes > 0 ? kLargestTaggedWavLayer3Input : kLargestWavLayer3Input;
  if (inputLength > largest) {
    platform::CloseFile(run.input);
    ShowUsage("MP3TOWAV", "File " + input + " is too large for a WAV file (at most " +
                              platform::TrimBlanks(FormatWholeNumber("#,###,###,###", largest)) +
                              " bytes)");
  }
  const WavLayer3Layout layout = LayoutFor(inputLength, tagBytes);

  // A name too long for its directory would fail only at the final rename, after the copy.
  if (!platform::NameFitsDirectory(outputNative)) {
    platform::CloseFile(run.input);
    platform::FatalFileError(platform::FileStatus{ENAMETOOLONG, "create"}, outputNative);
  }

  // The output directory stays locked from here to the rename; a leftover Quirn.wav of a
  // killed run is replaced by a fresh file.
  platform::OpenOutputFile(outputNative, DirectoryOf(output), kTemporaryWavName, run.output);

  // Names on rows 3 to 6, then the header panel on rows 7 to 18.
  ShowConversionNames(input, output);
  platform::GotoRowCol(kPanelCursorRow, 1);
  MpegHeaderInfo info;
  if (exactAnalysis == 1) {
    AnalyzeFrameHeaderExact(run.input, info, 1);
  } else {
    AnalyzeFrameHeader(run.input, info, 1);
  }
  const platform::FileStatus status = platform::SeekTo(run.input, layout.tagBytes);
  if (!status.ok()) {
    FailReading(run, status);
  }

  if (info.valid != 1) {
    GiveUp(run);
    platform::ExitProgram(kInputRefused);
  }
  // Format tag 0x55 declares Layer III: other layers would be a wrong file.
  if (info.layer == 1 || info.layer == 2) {
    GiveUp(run);
    ShowUsage("MP3TOWAV", "File " + input + " holds MPEG Layer " + std::to_string(info.layer) +
                              " audio, not Layer III");
  }

  // The header, with a RIFF size of 0 until the data is in.
  const auto dataSize = static_cast<std::uint32_t>(layout.dataBytes);
  WavLayer3HeaderBytes header = WavLayer3Header(info, 0, dataSize);
  CheckWrite(run, platform::SeekTo(run.output.file, 0));
  CopyInput(run, header, layout.dataBytes);
  if (layout.tagBytes > 0) {
    AppendTagChunk(run, layout);
  }

  const std::uint64_t end = layout.fileBytes;
  header = WavLayer3Header(info, static_cast<std::uint32_t>(end - kWavChunkHeadSize), dataSize);
  CheckWrite(run, platform::WriteAllAt(run.output.file, 0, header.data(), kWavRiffPrologueSize));

  // The file ends with its last chunk; it is on disk before the rename, and one rename
  // replaces an existing output: there is never a moment without it.
  CheckWrite(run, platform::CutAt(run.output.file, end));
  platform::PlaceOutputFile(run.output);
}
