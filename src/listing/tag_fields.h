#pragma once
// The tag fields of a listing of records: artist, title, album, track, year and genre of an
// MPEG stream, read with TagLib from bytes of the file the walk already holds.
//
// Where the tags stand: an ID3v2 tag at the stream's first byte (10-byte head, sync-safe
// size); at its end an ID3v1 tag (the last 128 bytes, "TAG"), and in front of it (or at the
// end) an APEv2 tag whose 32-byte footer "APETAGEX" gives its size.

#include <cstdint>
#include <string>
#include <vector>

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
// at the file's MPEG data (byte 0 of an MP3 file) and ends with the file.
struct StreamEnds {
  std::uint64_t streamBytes = 0;   // the stream's length
  std::vector<std::uint8_t> head;  // bytes from the stream's first byte on
  std::vector<std::uint8_t> tail;  // bytes that end at the stream's last byte
};

// How many bytes head and tail must hold for every tag that the bytes at hand announce to lie
// whole in them (never fewer than they hold, never more than the stream has).
struct TagSpans {
  std::uint64_t headBytes = 0;
  std::uint64_t tailBytes = 0;
};
TagSpans TagSpansOf(const StreamEnds& ends);

// Reads the tags found in ends with TagLib; a tag cut short by the end of head is read as far
// as it goes. Any bytes are safe to read; examined is set.
TagFields ReadTagFields(const StreamEnds& ends);
