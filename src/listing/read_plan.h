#pragma once
// What LIST reads ahead of its walk (platform::ReadPlan): the files its analyses open, .MP3
// and .WAV, and of each the bytes they read first: its first bytes (the frame header's search,
// ID3v2 tags), the bytes behind the ID3v2 tags in front (the first frames), the last bytes of
// its audio (the ID3v1 and APEv2 tags, the last frames); for a WAV Layer III file the audio is
// its data chunk. A guess only: the walk reads whatever it needs, and what the read-ahead holds
// serves it where it can.

#include <cstdint>

#include "platform/walk_ahead.h"

// The first and the last bytes of an analysed file that the walk finds read ahead: what the
// analyses and the tag readers read first.
inline constexpr std::uint64_t kFileHeadBytes = 4096;
inline constexpr std::uint64_t kFileTailBytes = 1024;

// The plan of the walk's read-ahead over the files of the analyses. With takePiece, each of them
// is also streamed whole through it once its held ranges are read (a check of every frame, on
// the reader threads: platform::ReadPlan::takePiece).
// With audioFiles (a listing of records) the audio files TagLib reads (file_classes'
// ExtensionsReadByTagLib) are read ahead too, their first bytes, those behind ID3v2 tags in
// front and their last bytes, for the readers' file job; they are never streamed.
using TakePiece = decltype(platform::ReadPlan::takePiece);
platform::ReadPlan AnalysedFilesReadPlan(TakePiece takePiece = nullptr, bool audioFiles = false);
