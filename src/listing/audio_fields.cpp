// The second place that speaks to TagLib (tag_fields.cpp, for MPEG streams, is the first): the
// audio files that are not MPEG audio, read through TagLib's file types over a stream of the
// caller's bytes, so no file is opened a second time.
#include "listing/audio_fields.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tiostream.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/tstring.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "listing/tag_text.h"

namespace {

// TagLib's reads of one file from the source, within kMostAudioReadBytes and kMostAudioReads.
class SourceStream : public TagLib::IOStream {
 public:
  // The stream keeps a reference to source, which must therefore outlive it, and takes length as
  // given: the end of the file is worked out from it and not asked of the source.
  SourceStream(AudioByteSource& source, std::uint64_t length, std::string name)
      : source_(source), length_(length), name_(std::move(name)) {}

  // True only when the source itself failed. Running into the read bounds looks like the end of
  // the file to TagLib and is not reported here.
  bool Failed() const { return failed_; }

  TagLib::FileName name() const override { return name_.c_str(); }
  // Answers from the kept piece when the whole request lies in it, reads straight into the result
  // when the request is large or the source Holds it, and otherwise reads a new piece and cuts the
  // answer out of it. An empty result means end of file, bounds reached or failure.
  TagLib::ByteVector readBlock(unsigned long length) override {
    if (failed_ || position_ >= length_ || length == 0) {
      return {};
    }
    // Cut to what is left of the file: with 100 bytes left, a request for 1,024 becomes 100. The
    // sums below thus stay within length_.
    const std::uint64_t wanted = std::min<std::uint64_t>(length, length_ - position_);
    TagLib::ByteVector bytes;
    if (position_ >= pieceOffset_ && position_ + wanted <= pieceOffset_ + piece_.size()) {
      const char* from = reinterpret_cast<const char*>(piece_.data()) + (position_ - pieceOffset_);
      bytes.setData(from, static_cast<unsigned int>(wanted));
    } else if (wanted >= kAudioReadPiece || source_.Holds(position_, wanted)) {
      if (wanted > kMostAudioReadBytes - bytesRead_) {
        return {};  // past the bounds, before any room is taken for it (a chunk may claim 4 GiB)
      }
      bytes.resize(static_cast<unsigned int>(wanted));
      std::size_t got = 0;
      if (!Read(position_, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), got)) {
        return {};
      }
      // After a short read the vector shrinks to the bytes really had, so TagLib sees no padding
      // and position_ moves by the true count.
      bytes.resize(static_cast<unsigned int>(got));
    } else {
      // One read of a piece from here (or ending at the file's end), kept for the next reads.
      const std::uint64_t start = length_ - position_ < kAudioReadPiece && length_ > kAudioReadPiece
                                      ? length_ - kAudioReadPiece
                                      : position_;
      // Near the end the piece reaches backwards, so that later reads of the file's tail find it
      // in memory. If a piece were 1,000 bytes and the file 10,000, a read at 9,800 would load
      // 9,000 to 10,000 and take its bytes from index 800 on.
      piece_.resize(
          static_cast<std::size_t>(std::min<std::uint64_t>(kAudioReadPiece, length_ - start)));
      std::size_t got = 0;
      if (!Read(start, piece_.data(), piece_.size(), got)) {
        // The buffer was already resized for the new range while pieceOffset_ still names the old
        // one. Left filled, it would answer later reads with wrong bytes.
        piece_.clear();
        return {};
      }
      piece_.resize(got);
      pieceOffset_ = start;
      // A short read can end before position_. Testing that first keeps the unsigned subtraction
      // got - (position_ - start) from wrapping round to a huge count.
      const std::uint64_t inPiece =
          position_ - start >= got ? 0 : std::min<std::uint64_t>(wanted, got - (position_ - start));
      bytes.setData(reinterpret_cast<const char*>(piece_.data()) + (position_ - start),
                    static_cast<unsigned int>(inPiece));
    }
    position_ += bytes.size();
    return bytes;
  }
  // The editing calls of TagLib's interface do nothing, in keeping with readOnly: the caller's
  // bytes are only read.
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }
  // An offset from Beginning leaves base at 0. A target before the file is set to 0; one past the
  // end is kept, and readBlock then returns nothing there.
  void seek(long offset, Position from) override {
    long long base = 0;
    if (from == Current) {
      base = static_cast<long long>(position_);
    } else if (from == End) {
      base = static_cast<long long>(length_);
    }
    const long long to = base + offset;
    position_ = to < 0 ? 0 : static_cast<std::uint64_t>(to);
  }
  long tell() const override { return static_cast<long>(position_); }
  long length() override { return static_cast<long>(length_); }
  void truncate(long) override {}

 private:
  // A read of the source within the bounds; false (and nothing read) past them or when it fails.
  bool Read(std::uint64_t offset, std::uint8_t* buffer, std::size_t size, std::size_t& got) {
    // Written as a subtraction because bytesRead_ + size could overflow for a huge size. Both
    // bounds cover the whole life of the stream, so they limit the work for one file and not for
    // one call.
    if (size > kMostAudioReadBytes - bytesRead_ || reads_ >= kMostAudioReads) {
      return false;  // past the bounds: as at the end of the file
    }
    if (!source_.ReadAt(offset, buffer, size, got)) {
      // Stays set: readBlock returns nothing from then on, and ReadAudioFields discards what
      // TagLib made of the truncated data.
      failed_ = true;
      return false;
    }
    // Bytes count as delivered, not as asked for; answers out of the kept piece cost nothing.
    bytesRead_ += got;
    reads_ += 1;
    return true;
  }

  AudioByteSource& source_;
  std::vector<std::uint8_t> piece_;  // the bytes of the last read piece
  std::uint64_t pieceOffset_ = 0;
  std::uint64_t length_;
  std::string name_;
  // Where TagLib's next read starts; may lie past length_ after a seek.
  std::uint64_t position_ = 0;
  std::uint64_t bytesRead_ = 0;
  std::uint32_t reads_ = 0;
  bool failed_ = false;
};

// Keeps TagLib's complaints about broken files off the standard error.
class SilentListener : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String&) override {}
};

// Installs the listener on the first call only; later calls find the static already set. The
// listener is static too because TagLib keeps the pointer, and the setting holds for the whole
// process.
void SilenceTagLib() {
  static SilentListener listener;
  static const bool installed = [] {
    TagLib::setDebugListener(&listener);
    return true;
  }();
  (void)installed;
}

// The true asks TagLib for UTF-8; without it the text would come out as Latin-1.
std::string Utf8Of(const TagLib::String& text) { return text.to8Bit(true); }

// Folds only the ASCII letters a to z, whatever the locale; every other byte, those of multi-byte
// UTF-8 characters included, must match exactly.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto upper = [](char c) {
             return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
           };
           return upper(x) == upper(y);
         });
}

bool EndsWithLetters(std::string_view text, std::string_view ending) {
  // The length is tested first, since the subtraction in the substr call would wrap for a text
  // shorter than the ending.
  return text.size() >= ending.size() &&
         SameLetters(text.substr(text.size() - ending.size()), ending);
}

// The first value of a property; "" when there is none.
std::string FirstOf(const TagLib::SimplePropertyMap& properties, const char* key) {
  // The lookup goes through the plain map type and so compares keys exactly: callers must pass
  // them in upper case, as TagLib stores them.
  const auto found = properties.find(key);
  if (found == properties.end() || found->second.isEmpty()) {
    return {};
  }
  return Utf8Of(found->second.front());
}

// The first value of the first of keys that has one.
std::string FirstOfAny(const TagLib::SimplePropertyMap& properties,
                       std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    std::string value = FirstOf(properties, key);
    // A key that is present with an empty first value counts as missing, so the search goes on to
    // the next name.
    if (!value.empty()) {
      return value;
    }
  }
  return {};
}

// The GENRE values, joined as JoinGenres joins them.
std::string GenresOf(const TagLib::SimplePropertyMap& properties) {
  const auto found = properties.find("GENRE");
  if (found == properties.end()) {
    return {};
  }
  std::vector<std::string> genres;
  genres.reserve(found->second.size());
  for (const TagLib::String& value : found->second) {
    genres.push_back(Utf8Of(value));
  }
  return JoinGenres(genres);
}

// The first comment without a description ("COMMENT"), else the first with one.
std::string CommentOf(const TagLib::SimplePropertyMap& properties) {
  std::string comment = FirstOf(properties, "COMMENT");
  if (!comment.empty()) {
    return comment;
  }
  // The map is sorted by key, so among several described comments the one whose key sorts first
  // wins, not the one stored first in the file. Empty ones are passed over.
  for (const auto& [key, values] : properties) {
    if (key.startsWith("COMMENT:") && !values.isEmpty() && !values.front().isEmpty()) {
      return Utf8Of(values.front());
    }
  }
  return {};
}

// The tag fields every format gives through TagLib's property names.
void FillFromProperties(const TagLib::SimplePropertyMap& properties, TagFields& tags) {
  // Must run before FactsOf, which replaces or completes some of these fields (encoder, replay
  // gain) from the format's own items.
  tags.artist = FirstOf(properties, "ARTIST");
  tags.title = FirstOf(properties, "TITLE");
  tags.album = FirstOf(properties, "ALBUM");
  tags.genre = GenresOf(properties);
  NumberAndTotal(FirstOf(properties, "TRACKNUMBER"), tags.track, tags.trackTotal);
  // A total found with the track number wins; the separate total fields are asked only while it is
  // still 0. The disc number below is treated alike.
  if (tags.trackTotal == 0) {
    tags.trackTotal = WholeNumberOf(FirstOfAny(properties, {"TRACKTOTAL", "TOTALTRACKS"}));
  }
  NumberAndTotal(FirstOf(properties, "DISCNUMBER"), tags.disc, tags.discTotal);
  if (tags.discTotal == 0) {
    tags.discTotal = WholeNumberOf(FirstOfAny(properties, {"DISCTOTAL", "TOTALDISCS"}));
  }
  // The order is the preference: a DATE beats the others, and ORIGINALDATE serves only when none
  // of the other three has a value.
  tags.year = YearOf(FirstOfAny(properties, {"DATE", "YEAR", "RELEASEDATE", "ORIGINALDATE"}));
  tags.albumArtist = FirstOf(properties, "ALBUMARTIST");
  tags.composer = FirstOf(properties, "COMPOSER");
  tags.comment = CommentOf(properties);
  tags.compilation = CompilationOf(FirstOf(properties, "COMPILATION"));
  // The encoding program: a Vorbis comment's or APEv2 item's ENCODER, ID3v2's TSSE.
  tags.encoder = FirstOfAny(properties, {"ENCODER", "ENCODING"});
  tags.replayGainTrackDb = ReplayGainText(FirstOf(properties, "REPLAYGAIN_TRACK_GAIN"));
  tags.replayGainAlbumDb = ReplayGainText(FirstOf(properties, "REPLAYGAIN_ALBUM_GAIN"));
}

// The Vorbis comment whose fields are the file's properties, for the formats whose
// properties() is that comment's field map copied (its keys are upper case already): Ogg Vorbis,
// Opus, and a FLAC file whose comment has a field (else its ID3v2 or ID3v1 tag gives them).
// Read in place, without the copy that upper-cases every key again; nullptr for other files.
const TagLib::Ogg::XiphComment* VorbisCommentOf(TagLib::File* file) {
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
    const TagLib::Ogg::XiphComment* comment = flac->xiphComment();
    return comment != nullptr && !comment->isEmpty() ? comment : nullptr;
  }
  if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) {
    return vorbis->tag();
  }
  if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file)) {
    return opus->tag();
  }
  // The caller then asks the file for its properties() instead.
  return nullptr;
}

// Each PicturesOf overload takes a null pointer as no pictures, so FactsOf can pass on a tag that
// is absent without testing it first.
std::int32_t PicturesOf(const TagLib::ID3v2::Tag* tag) {
  if (tag == nullptr) {
    return 0;
  }
  const auto found = tag->frameListMap().find("APIC");
  return found == tag->frameListMap().end() ? 0 : static_cast<std::int32_t>(found->second.size());
}

std::int32_t PicturesOf(TagLib::Ogg::XiphComment* comment) {
  return comment == nullptr ? 0 : static_cast<std::int32_t>(comment->pictureList().size());
}

// The vendor text is no field and is not counted, so a comment holding nothing else gives false.
bool HasFields(const TagLib::Ogg::XiphComment* comment) {
  return comment != nullptr && comment->fieldCount() > 0;
}

// An APEv2 tag's pictures: its binary "Cover Art (...)" items.
std::int32_t PicturesOf(const TagLib::APE::Tag* tag) {
  if (tag == nullptr) {
    return 0;
  }
  std::int32_t pictures = 0;
  for (const auto& [key, item] : tag->itemListMap()) {
    // Both tests are needed: the type leaves out text items that merely carry such a name, and
    // upper() lets the name be written in any case.
    if (item.type() == TagLib::APE::Item::Binary && key.upper().startsWith("COVER ART")) {
      ++pictures;
    }
  }
  return pictures;
}

// The value of an MP4 item or ASF attribute named by a free-form name ending in ending (the
// name's case ignored): replay gain, which TagLib's property names leave out for these.
template <typename Map>
std::string FreeFormText(const Map& map, std::string_view ending) {
  for (const auto& [key, value] : map) {
    // The first name that matches decides, even if its value is empty. A name such as
    // "x:REPLAYGAIN_TRACK_GAIN" matches ":replaygain_track_gain".
    if (EndsWithLetters(key.to8Bit(true), ending)) {
      // The two maps hold different value types, an item for MP4 and a list of attributes for ASF;
      // if constexpr compiles only the branch that fits the map in use.
      if constexpr (std::is_same_v<Map, TagLib::MP4::ItemMap>) {
        const TagLib::StringList texts = value.toStringList();
        return texts.isEmpty() ? std::string() : Utf8Of(texts.front());
      } else {
        return value.isEmpty() ? std::string() : Utf8Of(value.front().toString());
      }
    }
  }
  return {};
}

constexpr std::string_view kNoCodec;

// The codec, bits per sample and the tags' own parts (pictures, and what the property names
// leave out) of the format TagLib read the file as.
struct FormatFacts {
  // Points at string literals only, so it stays valid after the facts and the TagLib file are
  // gone.
  std::string_view codec = kNoCodec;
  // Stays 0 for the lossy codecs, where a sample size says nothing about what is stored.
  std::int32_t bitsPerSample = 0;
  bool hasTag = false;
  std::int32_t pictures = 0;
};

// Tries the file types one after another and returns from the first that fits. The
// audioProperties() pointers are used without a test because ReadAudioFields has already turned
// away files that have none. Besides returning the facts it writes to tags, so it has to follow
// FillFromProperties.
FormatFacts FactsOf(TagLib::File* file, TagFields& tags) {
  FormatFacts facts;
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
    facts.codec = "FLAC";
    facts.bitsPerSample = flac->audioProperties()->bitsPerSample();
    TagLib::Ogg::XiphComment* comment = flac->hasXiphComment() ? flac->xiphComment() : nullptr;
    TagLib::ID3v2::Tag* id3v2 = flac->hasID3v2Tag() ? flac->ID3v2Tag() : nullptr;
    // FLAC can carry pictures in three places, its own picture blocks, the Vorbis comment and an
    // ID3v2 tag; the sum covers them all, and a picture stored in two of them counts twice.
    facts.pictures = static_cast<std::int32_t>(flac->pictureList().size()) + PicturesOf(comment) +
                     PicturesOf(id3v2);
    // A Vorbis comment block of no field (the encoder's vendor text alone) is no tag.
    facts.hasTag =
        HasFields(comment) || id3v2 != nullptr || flac->hasID3v1Tag() || facts.pictures > 0;
    tags.hasId3v1 = flac->hasID3v1Tag() ? 1 : 0;
    tags.hasId3v2 = id3v2 != nullptr ? 1 : 0;
    return facts;
  }
  if (auto* ogg = dynamic_cast<TagLib::Ogg::File*>(file)) {
    // Null when the tag is of another kind, which PicturesOf and HasFields both accept. An Ogg
    // file of a codec not named below still gets its tag facts, with the codec left at kNoCodec.
    TagLib::Ogg::XiphComment* comment = dynamic_cast<TagLib::Ogg::XiphComment*>(ogg->tag());
    if (dynamic_cast<TagLib::Ogg::Vorbis::File*>(file) != nullptr) {
      facts.codec = "Vorbis";
    } else if (dynamic_cast<TagLib::Ogg::Opus::File*>(file) != nullptr) {
      facts.codec = "Opus";
    } else if (auto* oggFlac = dynamic_cast<TagLib::Ogg::FLAC::File*>(file)) {
      facts.codec = "FLAC";
      facts.bitsPerSample = oggFlac->audioProperties()->bitsPerSample();
    }
    facts.pictures = PicturesOf(comment);
    facts.hasTag = HasFields(comment) || facts.pictures > 0;
    return facts;
  }
  if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
    const TagLib::MP4::Properties* properties = mp4->audioProperties();
    if (properties->codec() == TagLib::MP4::Properties::AAC) {
      facts.codec = "AAC";
    } else if (properties->codec() == TagLib::MP4::Properties::ALAC) {
      facts.codec = "ALAC";
      facts.bitsPerSample = properties->bitsPerSample();
    }
    const TagLib::MP4::Tag* tag = mp4->tag();
    if (mp4->hasMP4Tag() && tag != nullptr && !tag->itemMap().isEmpty()) {
      // Bound as const so that the [] lookups below cannot add an empty item to the map; each of
      // them is guarded by contains.
      const TagLib::MP4::ItemMap& items = tag->itemMap();
      facts.hasTag = true;
      if (items.contains("covr")) {
        facts.pictures = static_cast<std::int32_t>(items["covr"].toCoverArtList().size());
      }
      if (items.contains("\251too")) {
        const TagLib::StringList encoder = items["\251too"].toStringList();
        tags.encoder = encoder.isEmpty() ? std::string() : Utf8Of(encoder.front());
      }
      tags.replayGainTrackDb = ReplayGainText(FreeFormText(items, ":replaygain_track_gain"));
      tags.replayGainAlbumDb = ReplayGainText(FreeFormText(items, ":replaygain_album_gain"));
    }
    return facts;
  }
  if (auto* asf = dynamic_cast<TagLib::ASF::File*>(file)) {
    const TagLib::ASF::Properties* properties = asf->audioProperties();
    facts.codec = "WMA";
    // Only the lossless variant reports its bits per sample; the other WMA codecs leave 0.
    if (properties->codec() == TagLib::ASF::Properties::WMA9Lossless) {
      facts.bitsPerSample = properties->bitsPerSample();
    }
    const TagLib::ASF::Tag* tag = asf->tag();
    if (tag != nullptr) {
      const TagLib::ASF::AttributeListMap& attributes = tag->attributeListMap();
      // Attributes count on their own, so a file with only a picture or a replay gain, and no
      // title or artist, still has a tag.
      facts.hasTag = !tag->isEmpty() || !attributes.isEmpty();
      if (attributes.contains("WM/Picture")) {
        facts.pictures = static_cast<std::int32_t>(attributes["WM/Picture"].size());
      }
      // Unlike in the MP4 branch, a gain already found through the property names is kept, and the
      // attributes only fill a gap.
      if (tags.replayGainTrackDb.empty()) {
        tags.replayGainTrackDb = ReplayGainText(FreeFormText(attributes, "replaygain_track_gain"));
      }
      if (tags.replayGainAlbumDb.empty()) {
        tags.replayGainAlbumDb = ReplayGainText(FreeFormText(attributes, "replaygain_album_gain"));
      }
    }
    return facts;
  }
  if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
    const TagLib::RIFF::WAV::Properties* properties = wav->audioProperties();
    // Format tags of the WAVE header. Any other format leaves the codec at kNoCodec and the bits
    // at 0.
    constexpr int kPcm = 1;
    constexpr int kMpegLayer3 = 0x55;
    if (properties->format() == kPcm) {
      facts.codec = "PCM";
      facts.bitsPerSample = properties->bitsPerSample();
    } else if (properties->format() == kMpegLayer3) {
      facts.codec = "MP3";
    }
    TagLib::ID3v2::Tag* id3v2 = wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr;
    facts.pictures = PicturesOf(id3v2);
    facts.hasTag = id3v2 != nullptr || wav->hasInfoTag();
    tags.hasId3v2 = id3v2 != nullptr ? 1 : 0;
    return facts;
  }
  if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
    const TagLib::RIFF::AIFF::Properties* properties = aiff->audioProperties();
    const TagLib::ByteVector compression = properties->compressionType();
    // Plain AIFF is uncompressed by definition. In AIFF-C, "NONE" and "twos" are big-endian PCM
    // and "sowt" is the same with the bytes swapped; other compression types name no codec here.
    if (!properties->isAiffC() || compression == "NONE" || compression == "sowt" ||
        compression == "twos") {
      facts.codec = "PCM";
      facts.bitsPerSample = properties->bitsPerSample();
    }
    TagLib::ID3v2::Tag* id3v2 = aiff->hasID3v2Tag() ? aiff->tag() : nullptr;
    facts.pictures = PicturesOf(id3v2);
    facts.hasTag = id3v2 != nullptr;
    tags.hasId3v2 = id3v2 != nullptr ? 1 : 0;
    return facts;
  }
  if (auto* ape = dynamic_cast<TagLib::APE::File*>(file)) {
    facts.codec = "APE";
    facts.bitsPerSample = ape->audioProperties()->bitsPerSample();
    // The getter is called only behind hasAPETag(), so only a tag really in the file is counted.
    // The WavPack and Musepack branches do the same.
    facts.pictures = PicturesOf(ape->hasAPETag() ? ape->APETag() : nullptr);
    facts.hasTag = ape->hasAPETag() || ape->hasID3v1Tag();
    tags.hasId3v1 = ape->hasID3v1Tag() ? 1 : 0;
    return facts;
  }
  if (auto* wavPack = dynamic_cast<TagLib::WavPack::File*>(file)) {
    facts.codec = "WavPack";
    facts.bitsPerSample = wavPack->audioProperties()->bitsPerSample();
    facts.pictures = PicturesOf(wavPack->hasAPETag() ? wavPack->APETag() : nullptr);
    facts.hasTag = wavPack->hasAPETag() || wavPack->hasID3v1Tag();
    tags.hasId3v1 = wavPack->hasID3v1Tag() ? 1 : 0;
    return facts;
  }
  if (auto* mpc = dynamic_cast<TagLib::MPC::File*>(file)) {
    facts.codec = "Musepack";
    facts.pictures = PicturesOf(mpc->hasAPETag() ? mpc->APETag() : nullptr);
    facts.hasTag = mpc->hasAPETag() || mpc->hasID3v1Tag();
    tags.hasId3v1 = mpc->hasID3v1Tag() ? 1 : 0;
    return facts;
  }
  if (auto* trueAudio = dynamic_cast<TagLib::TrueAudio::File*>(file)) {
    facts.bitsPerSample = trueAudio->audioProperties()->bitsPerSample();
    TagLib::ID3v2::Tag* id3v2 = trueAudio->hasID3v2Tag() ? trueAudio->ID3v2Tag() : nullptr;
    facts.pictures = PicturesOf(id3v2);
    facts.hasTag = id3v2 != nullptr || trueAudio->hasID3v1Tag();
    tags.hasId3v1 = trueAudio->hasID3v1Tag() ? 1 : 0;
    tags.hasId3v2 = id3v2 != nullptr ? 1 : 0;
    return facts;
  }
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
    // MPEG audio under another extension.
    static constexpr std::string_view kLayerCodecs[] = {"", "MP1", "MP2", "MP3"};
    const int layer = mpeg->audioProperties()->layer();
    // The layer is the index into the table, so layer 3 gives "MP3"; the range test keeps an odd
    // value from reading outside the array.
    facts.codec = layer >= 1 && layer <= 3 ? kLayerCodecs[layer] : kNoCodec;
    TagLib::ID3v2::Tag* id3v2 = mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag() : nullptr;
    facts.pictures = PicturesOf(id3v2) + PicturesOf(mpeg->hasAPETag() ? mpeg->APETag() : nullptr);
    facts.hasTag = id3v2 != nullptr || mpeg->hasID3v1Tag() || mpeg->hasAPETag();
    tags.hasId3v1 = mpeg->hasID3v1Tag() ? 1 : 0;
    tags.hasId3v2 = id3v2 != nullptr ? 1 : 0;
    return facts;
  }
  // Reached by formats without a branch above: no codec and no pictures, only whether TagLib's
  // general tag holds anything.
  facts.hasTag = file->tag() != nullptr && !file->tag()->isEmpty();
  return facts;
}

// Turns a negative number from TagLib into 0.
std::int32_t Clamped(int value) { return std::max(value, 0); }

}  // namespace

AudioFields ReadAudioFields(AudioByteSource& source, std::uint64_t fileLength,
                            std::string_view nativeName) {
  // Has to come before the FileRef, whose constructor already parses the file and may complain
  // about it.
  SilenceTagLib();
  AudioFields fields;
  // Declared ahead of file so that it is destroyed after it: the FileRef uses the stream through a
  // pointer and does not own it.
  SourceStream stream(source, fileLength, std::string(nativeName));
  const TagLib::FileRef file(&stream, true, TagLib::AudioProperties::Average);
  // Asked before isNull(), since a failed read can also make TagLib recognise nothing; the caller
  // must be able to tell that from a file of an unknown kind.
  if (stream.Failed()) {
    fields.readFailed = true;
    return fields;
  }
  if (file.isNull() || file.audioProperties() == nullptr) {
    return fields;
  }
  fields.isRead = true;
  const TagLib::AudioProperties& properties = *file.audioProperties();
  fields.durationMs = Clamped(properties.lengthInMilliseconds());
  fields.bitRateKbps = Clamped(properties.bitrate());
  fields.sampleRateHz = Clamped(properties.sampleRate());
  fields.channels = Clamped(properties.channels());
  TagFields& tags = fields.tags;
  tags.examined = 1;
  if (const TagLib::Ogg::XiphComment* comment = VorbisCommentOf(file.file())) {
    FillFromProperties(comment->fieldListMap(), tags);
  } else {
    FillFromProperties(file.file()->properties(), tags);
  }
  // Called after the property fields are filled, because it overwrites some of them.
  const FormatFacts facts = FactsOf(file.file(), tags);
  // Asked a second time so that a read failing after the first check is not missed; everything
  // gathered so far is then dropped, leaving only readFailed set.
  if (stream.Failed()) {
    fields = AudioFields{};
    fields.readFailed = true;
    return fields;
  }
  // A file without audio properties (a header and no audio description) names no coding.
  const bool hasAudio = fields.sampleRateHz > 0 || fields.channels > 0;
  // Some branches of FactsOf name the codec from the file type alone, which is why it is held back
  // here when neither a sample rate nor a channel count was found.
  fields.codec = hasAudio ? facts.codec : kNoCodec;
  fields.bitsPerSample = hasAudio ? Clamped(facts.bitsPerSample) : 0;
  // Tells no tag (-1) from a tag without pictures (0): a FLAC file with a title and two picture
  // blocks gives 2, with the title alone 0, with neither and no other tag -1.
  tags.coverArt = facts.hasTag ? facts.pictures : -1;
  return fields;
}
