// The tag fields of a listing of records over arbitrary bytes: the first and last bytes of a
// stream (from the input, split where it says, or the whole input standing for a short
// stream) go to TagSpansOf and ReadTagFields, which hand the tags they find to TagLib.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "listing/tag_fields.h"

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
    ends.head.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(split));
    ends.tail.assign(bytes.begin() + static_cast<std::ptrdiff_t>(split), bytes.end());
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
  const bool anyTag = fields.hasId3v1 == 1 || fields.hasId3v2 == 1 || fields.hasApe == 1;
  if (!anyTag && (!fields.artist.empty() || !fields.title.empty() || !fields.album.empty() ||
                  !fields.genre.empty() || fields.track != 0 || fields.year != 0)) {
    fuzzing::Fail("tag fields without a tag");
  }
  return 0;
}
