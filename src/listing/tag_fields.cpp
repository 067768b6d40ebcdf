// The one place that speaks to TagLib: each tag found in the bytes at hand goes to TagLib as
// a stream of its own bytes, so no file is opened a second time.
#include "listing/tag_fields.h"

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/tbytevector.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tfile.h>
#include <taglib/tstring.h>

#include <algorithm>
#include <array>
#include <memory>

#include "mpeg/exact_analysis.h"
#include "startup/byte_order.h"

namespace {

constexpr std::uint64_t kId3v1Bytes = 128;
constexpr std::uint64_t kApeFooterBytes = 32;
constexpr std::uint32_t kApeHasHeaderFlag = 0x80000000u;
constexpr std::size_t kId3v2HeadBytes = 10;

// Where the tags stand, as far as the bytes at hand tell.
struct TagPlaces {
  std::uint64_t id3v2Bytes = 0;  // the ID3v2 tag at the head, head and footer included
  bool hasId3v1 = false;
  std::uint64_t apeBytes = 0;  // the APEv2 tag in front of the ID3v1 tag, header included
};

bool HasText(const std::uint8_t* bytes, const char* text, std::size_t size) {
  return std::equal(bytes, bytes + size, reinterpret_cast<const std::uint8_t*>(text));
}

TagPlaces FindTags(const StreamEnds& ends) {
  TagPlaces places;
  const std::size_t headSize =
      static_cast<std::size_t>(std::min<std::uint64_t>(ends.head.size(), ends.streamBytes));
  if (headSize >= kId3v2HeadBytes) {
    places.id3v2Bytes =
        std::min<std::uint64_t>(Id3v2TagSize(ends.head.data(), headSize), ends.streamBytes);
  }
  const std::uint64_t tailSize = std::min<std::uint64_t>(ends.tail.size(), ends.streamBytes);
  const std::uint8_t* tailEnd = ends.tail.data() + ends.tail.size();
  if (tailSize >= kId3v1Bytes && HasText(tailEnd - kId3v1Bytes, "TAG", 3)) {
    places.hasId3v1 = true;
  }
  const std::uint64_t beforeId3v1 = places.hasId3v1 ? kId3v1Bytes : 0;
  if (tailSize < beforeId3v1 + kApeFooterBytes) {
    return places;
  }
  const std::uint8_t* footer = tailEnd - beforeId3v1 - kApeFooterBytes;
  if (!HasText(footer, "APETAGEX", 8)) {
    return places;
  }
  // The size counts the items and the footer; a header, when flagged, comes on top.
  const std::uint64_t size = LittleEndian32(footer + 12);
  const std::uint32_t flags = LittleEndian32(footer + 20);
  const std::uint64_t total = size + ((flags & kApeHasHeaderFlag) != 0 ? kApeFooterBytes : 0);
  if (size >= kApeFooterBytes && total <= ends.streamBytes - beforeId3v1) {
    places.apeBytes = total;
  }
  return places;
}

// A TagLib file over a stream of bytes: only what the tag readers need (reads and seeks).
class BytesFile : public TagLib::File {
 public:
  explicit BytesFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
  TagLib::Tag* tag() const override { return nullptr; }
  TagLib::AudioProperties* audioProperties() const override { return nullptr; }
  bool save() override { return false; }
};

// Keeps TagLib's complaints about broken tags off the standard error: a damaged tag is an
// ordinary finding of a walk over a collection.
class SilentListener : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String&) override {}
};

// TagLib names a frame's header type for its frame classes only; a class of that kind (never
// made) passes the name on to the factory below.
struct FrameHeaderName : TagLib::ID3v2::Frame {
  using Type = TagLib::ID3v2::Frame::Header;
};

// TagLib's frame factory, told to keep only the frames the fields come from: every other frame
// (pictures, comments, private data) becomes an unknown frame that holds its bytes unread.
class FieldFramesFactory : public TagLib::ID3v2::FrameFactory {
 public:
  static const FieldFramesFactory& Instance() {
    static const FieldFramesFactory factory;
    return factory;
  }

 protected:
  bool updateFrame(FrameHeaderName::Type* header) const override {
    // The base turns ID3v2.2 and 2.3 frame names into their 2.4 ones first (TT2, TYER...).
    if (!TagLib::ID3v2::FrameFactory::updateFrame(header)) {
      return false;
    }
    static const std::array<TagLib::ByteVector, 6> kFieldFrames = {
        TagLib::ByteVector("TPE1"), TagLib::ByteVector("TIT2"), TagLib::ByteVector("TALB"),
        TagLib::ByteVector("TRCK"), TagLib::ByteVector("TDRC"), TagLib::ByteVector("TCON")};
    const TagLib::ByteVector id = header->frameID();
    return std::find(kFieldFrames.begin(), kFieldFrames.end(), id) != kFieldFrames.end();
  }
};

void SilenceTagLib() {
  static SilentListener listener;
  static const bool installed = [] {
    TagLib::setDebugListener(&listener);
    return true;
  }();
  (void)installed;
}

// One tag's bytes as a TagLib file; the bytes are copied, so the file stands alone.
struct TagSource {
  explicit TagSource(const std::uint8_t* bytes, std::size_t size)
      : stream(TagLib::ByteVector(reinterpret_cast<const char*>(bytes),
                                  static_cast<unsigned int>(size))),
        file(&stream) {}
  TagLib::ByteVectorStream stream;
  BytesFile file;
};

std::string Utf8Of(const TagLib::String& text) { return text.to8Bit(true); }

// Takes from tag each field that fields still lack: called in the order of precedence, it
// leaves every field with the first value any tag has.
void FillFrom(const TagLib::Tag& tag, TagFields& fields) {
  if (fields.artist.empty()) {
    fields.artist = Utf8Of(tag.artist());
  }
  if (fields.title.empty()) {
    fields.title = Utf8Of(tag.title());
  }
  if (fields.album.empty()) {
    fields.album = Utf8Of(tag.album());
  }
  if (fields.genre.empty()) {
    fields.genre = Utf8Of(tag.genre());
  }
  if (fields.track == 0) {
    fields.track = tag.track();
  }
  if (fields.year == 0) {
    fields.year = tag.year();
  }
}

bool IsComplete(const TagFields& fields) {
  return !fields.artist.empty() && !fields.title.empty() && !fields.album.empty() &&
         !fields.genre.empty() && fields.track != 0 && fields.year != 0;
}

}  // namespace

TagSpans TagSpansOf(const StreamEnds& ends) {
  const TagPlaces places = FindTags(ends);
  TagSpans spans;
  spans.headBytes = std::max<std::uint64_t>(ends.head.size(), places.id3v2Bytes);
  const std::uint64_t atTail = places.apeBytes + (places.hasId3v1 ? kId3v1Bytes : 0);
  spans.tailBytes = std::max<std::uint64_t>(ends.tail.size(), atTail);
  // A tail long enough for an APEv2 footer in front of an ID3v1 tag is always asked for.
  spans.tailBytes = std::max<std::uint64_t>(spans.tailBytes, kId3v1Bytes + kApeFooterBytes);
  spans.headBytes =
      std::min(spans.headBytes, std::max<std::uint64_t>(ends.streamBytes, ends.head.size()));
  spans.tailBytes =
      std::min(spans.tailBytes, std::max<std::uint64_t>(ends.streamBytes, ends.tail.size()));
  return spans;
}

TagFields ReadTagFields(const StreamEnds& ends) {
  SilenceTagLib();
  TagFields fields;
  fields.examined = 1;
  const TagPlaces places = FindTags(ends);

  std::unique_ptr<TagSource> id3v2Source;
  std::unique_ptr<TagLib::ID3v2::Tag> id3v2;
  if (places.id3v2Bytes > 0) {
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(places.id3v2Bytes, ends.head.size()));
    id3v2Source = std::make_unique<TagSource>(ends.head.data(), size);
    id3v2 = std::make_unique<TagLib::ID3v2::Tag>(&id3v2Source->file, 0,
                                                 &FieldFramesFactory::Instance());
    fields.hasId3v2 = 1;
  }
  const std::uint64_t beforeId3v1 = places.hasId3v1 ? kId3v1Bytes : 0;
  const std::uint8_t* tailEnd = ends.tail.data() + ends.tail.size();
  std::unique_ptr<TagSource> apeSource;
  std::unique_ptr<TagLib::APE::Tag> ape;
  if (places.apeBytes > 0 && places.apeBytes + beforeId3v1 <= ends.tail.size()) {
    const std::size_t size = static_cast<std::size_t>(places.apeBytes);
    apeSource = std::make_unique<TagSource>(tailEnd - beforeId3v1 - size, size);
    ape = std::make_unique<TagLib::APE::Tag>(&apeSource->file,
                                             static_cast<long>(size - kApeFooterBytes));
    fields.hasApe = 1;
  }
  fields.hasId3v1 = places.hasId3v1 ? 1 : 0;
  if (id3v2 != nullptr) {
    FillFrom(*id3v2, fields);
  }
  if (ape != nullptr) {
    FillFrom(*ape, fields);
  }
  if (places.hasId3v1 && !IsComplete(fields)) {
    // The ID3v1 tag comes last: it is read only for a field the others lack.
    TagSource id3v1Source(tailEnd - kId3v1Bytes, kId3v1Bytes);
    const TagLib::ID3v1::Tag id3v1(&id3v1Source.file, 0);
    FillFrom(id3v1, fields);
  }
  return fields;
}
