// The tag fields of a listing of records over arbitrary bytes: the first and last bytes of a
// stream (from the input, split where it says, or the whole input standing for a short
// stream) go to TagSpansOf and ReadTagFields, which hand the tags they find to TagLib. A
// whole stream is read a second time from its first 4096 and last 1024 bytes, the rest
// through a reader, within a small budget and without one: the fields must be the same. So
// must they be when TagLib parses every ID3v2 tag, also those whose texts are read in place.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "listing/tag_budget.h"
#include "listing/tag_fields.h"

namespace {

class BytesReader final : public TagBytesReader {
 public:
  explicit BytesReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  bool Read(From, std::uint64_t offset, std::size_t size,
            std::vector<std::uint8_t>& bytes) override {
    if (size > kTagPieceBytes) {
      fuzzing::Fail("a read larger than a piece");
    }
    const std::size_t at =
        offset < bytes_.size() ? static_cast<std::size_t>(offset) : bytes_.size();
    const std::size_t count = size < bytes_.size() - at ? size : bytes_.size() - at;
    bytes.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(at + count));
    return true;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
};

bool SameFields(const TagFields& a, const TagFields& b) {
  return a.hasId3v1 == b.hasId3v1 && a.hasId3v2 == b.hasId3v2 && a.hasApe == b.hasApe &&
         a.artist == b.artist && a.title == b.title && a.album == b.album && a.genre == b.genre &&
         a.track == b.track && a.year == b.year && a.albumArtist == b.albumArtist &&
         a.composer == b.composer && a.comment == b.comment && a.encoder == b.encoder &&
         a.disc == b.disc && a.discTotal == b.discTotal && a.trackTotal == b.trackTotal &&
         a.compilation == b.compilation && a.coverArt == b.coverArt &&
         a.replayGainTrackDb == b.replayGainTrackDb && a.replayGainAlbumDb == b.replayGainAlbumDb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool wholeStream = input.ConsumeBool();
  const std::uint64_t hidden = input.ConsumeIntegralInRange<std::uint64_t>(0, 1u << 24);
  const std::size_t headSize = input.ConsumeIntegralInRange<std::size_t>(0, 4096);
  const std::vector<std::uint8_t> bytes = input.ConsumeRemainingBytes<std::uint8_t>();

  StreamEnds ends;
  if (wholeStream) {
    ends.head = bytes;
    ends.tail = bytes;
    ends.streamBytes = bytes.size();
  } else {
    const std::size_t split = headSize < bytes.size() ? headSize : bytes.size();
    ends.head = std::span(bytes).first(split);
    ends.tail = std::span(bytes).subspan(split);
    // The bytes between the two ends that were not read.
    ends.streamBytes = bytes.size() + hidden;
  }

  const TagSpans spans = TagSpansOf(ends);
  if (spans.headBytes < ends.head.size() || spans.tailBytes < ends.tail.size()) {
    fuzzing::Fail("spans smaller than the bytes at hand");
  }
  const TagFields fields = ReadTagFields(ends);
  if (fields.examined != 1) {
    fuzzing::Fail("tags not marked as examined");
  }
  if (!SameFields(fields, ReadTagFieldsThroughTagLib(ends))) {
    fuzzing::Fail("fields read in place differ from TagLib's");
  }
  const bool anyTag = fields.hasId3v1 == 1 || fields.hasId3v2 == 1 || fields.hasApe == 1;
  if (!anyTag && (!fields.artist.empty() || !fields.title.empty() || !fields.album.empty() ||
                  !fields.genre.empty() || fields.track != 0 || fields.year != 0)) {
    fuzzing::Fail("tag fields without a tag");
  }
  if (wholeStream) {
    StreamEnds pieces;
    pieces.streamBytes = bytes.size();
    pieces.head = std::span(bytes).first(bytes.size() < 4096 ? bytes.size() : 4096);
    pieces.tail = std::span(bytes).last(bytes.size() < 1024 ? bytes.size() : 1024);
    BytesReader reader(bytes);
    static TagByteBudget budget(4 * 1024 * 1024);
    TagFields budgeted;
    if (ReadTagFields(pieces, &reader, &budget, budgeted) && !SameFields(fields, budgeted)) {
      fuzzing::Fail("fields read in pieces within a budget differ");
    }
    if (budget.Taken() != 0) {
      fuzzing::Fail("budget left taken");
    }
    TagFields unbudgeted;
    if (!ReadTagFields(pieces, &reader, nullptr, unbudgeted) || !SameFields(fields, unbudgeted)) {
      fuzzing::Fail("fields read in pieces differ");
    }
  }
  return 0;
}
