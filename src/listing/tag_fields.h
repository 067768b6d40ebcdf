#pragma once
// The tag fields of a listing of records: artist, title, album, track, year, genre and the
// rest of an MPEG stream, read with TagLib from bytes of the file the walk already holds.
//
// Where the tags stand: an ID3v2 tag at the stream's first byte (10-byte head, sync-safe
// size; in a WAV Layer III file at the start of its "id3 " chunk); at its end an ID3v1 tag
// (the last 128 bytes, "TAG"), and in front of it (or at the end) an APEv2 tag whose 32-byte
// footer "APETAGEX" gives its size.
//
// Reading stays within fixed bounds whatever a tag holds: TagLib is handed a tag rebuilt from
// the frames (APEv2 items) the fields come from, each decoded, inflated and decrypted here
// first; a frame of another kind, a picture, an encrypted frame, a frame whose bytes or
// inflated bytes pass kMostFieldFrameBytes and frames past kMostKeptTagBytes of one tag are
// passed over unread; so are the bytes of a tag past kMostTagBytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "listing/tag_budget.h"

inline constexpr std::uint64_t kMostTagBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kMostFieldFrameBytes = 1024 * 1024;
inline constexpr std::size_t kMostKeptTagBytes = 2 * 1024 * 1024;

struct TagFields {
  std::int16_t examined = 0;  // 1 when the file's tags were looked for
  std::int16_t hasId3v1 = 0;
  std::int16_t hasId3v2 = 0;
  std::int16_t hasApe = 0;
  // Merged field by field: the ID3v2 value first, then the APEv2, then the ID3v1 one.
  std::string artist;  // UTF-8 as TagLib gives it; "" when no tag has the field
  std::string title;
  std::string album;
  std::string genre;        // a genre number is given as its name
  std::uint32_t track = 0;  // 0 when no tag has the field
  std::uint32_t year = 0;
  std::string albumArtist;        // TPE2 (TP2), APEv2 "Album Artist"; "" when absent
  std::string composer;           // TCOM (TCM), APEv2 "Composer"
  std::string comment;            // the first comment without a description, else the first one
  std::string encoder;            // TSSE (TSS), else the encoder text of the Xing/Info frame
  std::uint32_t disc = 0;         // TPOS "1/2": 1; 0 when absent
  std::uint32_t discTotal = 0;    // TPOS "1/2": 2; 0 when absent
  std::uint32_t trackTotal = 0;   // TRCK "3/12": 12; 0 when absent
  std::int16_t compilation = -1;  // TCMP: -1 absent, 0 false, 1 true
  std::int32_t coverArt = -1;     // -1: the file has no tag; else its attached pictures
  std::string replayGainTrackDb;  // the gain as a decimal text ("-6.50"); "" when absent
  std::string replayGainAlbumDb;
};

// The first and the last bytes of an MPEG stream as far as they were read. The stream starts
// at the file's MPEG data (byte 0 of an MP3 file) and ends with the file. head and tail are
// views: of the file's bytes where they are held (read ahead of a walk), else of the caller's
// own copy; they must stay valid while the tags are read.
struct StreamEnds {
  std::uint64_t streamBytes = 0;  // the stream's length
  // The bytes the ID3v2 tag may take from head's first byte on: the stream's (kHeadRoomIsStream)
  // or, in a WAV Layer III file, those of its "id3 " chunk.
  static constexpr std::uint64_t kHeadRoomIsStream = ~std::uint64_t{0};
  std::uint64_t headRoom = kHeadRoomIsStream;
  std::span<const std::uint8_t> head;  // bytes from the stream's first byte on
  std::span<const std::uint8_t> tail;  // bytes that end at the stream's last byte
};

// How many bytes head and tail must hold for every tag that the bytes at hand announce to lie
// whole in them, up to kMostTagBytes of each (never fewer than they hold, never more than the
// stream and the head's room have).
struct TagSpans {
  std::uint64_t headBytes = 0;
  std::uint64_t tailBytes = 0;
};
TagSpans TagSpansOf(const StreamEnds& ends);

// Where the bytes of a tag past head and tail come from.
class TagBytesReader {
 public:
  enum class From : std::uint8_t {
    kHead,    // offsets from head's first byte (the ID3v2 tag)
    kStream,  // offsets from the stream's first byte (the tags at its end)
  };
  // Reads size bytes at offset into bytes (fewer only at the end); false when they cannot be
  // read (the tag then ends where the bytes do).
  virtual bool Read(From from, std::uint64_t offset, std::size_t size,
                    std::vector<std::uint8_t>& bytes) = 0;

 protected:
  ~TagBytesReader() = default;
};

// Reads the tags found in ends with TagLib; a tag cut short by the end of head is read as far
// as it goes. Any bytes are safe to read; examined is set.
TagFields ReadTagFields(const StreamEnds& ends);
// The same, the bytes of tags past head and tail read through more, a piece of at most
// kTagPieceBytes at a time (nullptr: none past them). With a budget, the bytes held for tags
// that reach past head and tail count against it: false (fields as ReadTagFields(ends) would
// not give them, for a caller to read them again without a budget) when it could not give
// them; nothing stays taken on return.
inline constexpr std::size_t kTagPieceBytes = 128 * 1024;
bool ReadTagFields(const StreamEnds& ends, TagBytesReader* more, TagByteBudget* budget,
                   TagFields& fields);
// ReadTagFields(ends) with every ID3v2 tag parsed by TagLib, also one whose texts are read in
// place (Latin-1 or ASCII): for the tests that hold the two readings against each other.
TagFields ReadTagFieldsThroughTagLib(const StreamEnds& ends);
// The bytes the text of the fields takes (what a budget counts for a result kept).
std::size_t FieldBytes(const TagFields& fields);
// A replay gain's text ("-6.50 dB", "+03.5", ".5") as TagFields keeps it: the number alone as
// JSON writes one ("-6.50", "3.5", "0.5"); "" when it is no decimal number of decibels.
std::string ReplayGainText(std::string_view text);
