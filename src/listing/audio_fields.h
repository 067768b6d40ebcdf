#pragma once
// The fields of a listing of records for the audio files that are not MPEG audio (FLAC, Ogg
// Vorbis, Opus, MP4/M4A, AIFF, WAV, WMA, APE, WavPack, Musepack, ...): their audio properties
// and tags as TagLib reads them, the file taken for what its contents are.
//
// TagLib reads the file through a source of the caller's (the bytes read ahead of the walk, or
// the walk's own open file), within fixed bounds: at most kMostAudioReadBytes in at most
// kMostAudioReads reads per file. Past them every read gives nothing, as at the file's end, and
// TagLib gives up on the file (a FLAC metadata block, an MP4 atom or an Ogg packet larger than
// that is never loaded whole; a file that is not what its extension says is not searched
// through to its end).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "listing/tag_fields.h"

inline constexpr std::uint64_t kMostAudioReadBytes = 32 * 1024 * 1024;
inline constexpr std::uint32_t kMostAudioReads = 8192;

// Where TagLib's reads come from.
class AudioByteSource {
 public:
  virtual ~AudioByteSource() = default;
  // Reads size bytes at offset into buffer (bytesRead fewer only at the file's end); false when
  // the read failed.
  virtual bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size,
                      std::size_t& bytesRead) = 0;
  // True when ReadAt would serve size bytes at offset without a system call (bytes read ahead).
  virtual bool Holds(std::uint64_t /*offset*/, std::size_t /*size*/) { return false; }
};

// TagLib asks for a few bytes at a time (a block's or atom's header, then its body); a read
// that the source does not hold is made kAudioReadPiece bytes long and kept, so that the
// reads behind it cost no system call.
inline constexpr std::size_t kAudioReadPiece = 64 * 1024;

struct AudioFields {
  bool readFailed = false;  // a read of the source failed: nothing below was taken
  bool isRead = false;      // TagLib read the file as one of its formats
  // The coding: FLAC, Vorbis, Opus, AAC, ALAC, WMA, PCM, APE, WavPack, Musepack, MP1, MP2 or
  // MP3; empty when TagLib does not tell it (or names one of no such name).
  std::string_view codec;
  std::int32_t durationMs = 0;
  std::int32_t bitRateKbps = 0;   // the average
  std::int32_t sampleRateHz = 0;  // Opus: 48000, the rate it is decoded at
  std::int32_t channels = 0;
  std::int32_t bitsPerSample = 0;  // for formats that store samples of a fixed width; 0 else
  TagFields tags;                  // examined set when isRead
};

// Reads the file of fileLength bytes named nativeName (its extension is TagLib's first guess of
// the format; the contents decide) from source. Any bytes are safe to read.
AudioFields ReadAudioFields(AudioByteSource& source, std::uint64_t fileLength,
                            std::string_view nativeName);
