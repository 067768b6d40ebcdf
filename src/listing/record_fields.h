#pragma once
// The fields of a listing of records (-Csv, -Json) that the scan reads from an analysed file:
// its MPEG facts and its tag fields.

#include <cstdint>

#include "listing/listing_records.h"
#include "listing/read_plan.h"
#include "mpeg/exact_analysis.h"
#include "mpeg/frame_header.h"
#include "platform/files.h"
#include "platform/walk_ahead.h"

// The job that reads the tag fields of each file read ahead of the walk, on the reader's
// thread, for a listing of records (nullptr for any other listing); ReadTags takes its result
// where it began from the same bytes as the walk's own reading would.
platform::FileJob RecordFieldsJob(const ListOptions& options);
// -Check: the read plan's takePiece that checks every analysed file streamed whole through the
// read-ahead (on the reader's thread; with one reader the walk's own), nullptr without -Check.
// AddRecordFields takes its findings where they began from the same first reads as the walk's.
// Called on the walk's thread.
TakePiece CheckPieceTaker(const ListOptions& options);
// -Check: what the walk calls while it waits for a reader that checks a file (with the bytes
// of the file streamed so far and in all): the scan screen's progress of the check, as a
// check on the walk's own thread shows it, for a large file; nullptr without -Check.
decltype(platform::WalkAheadSettings::whileStreaming) CheckProgressWhileWaiting(
    const ListOptions& options);
// Fills entry.stream and entry.tags of an analysed file (an MP3 file, or a WAV Layer III file
// when isWav) for a listing of records; nothing for any other listing. A failed read is the
// fatal error report.
void AddRecordFields(const ListOptions& options, platform::FileHandle& file, bool isWav,
                     const MpegHeaderInfo& info, const ExactStreamFacts& facts, FileEntry& entry);
// Fills the record fields of an audio file that TagLib reads (other audio, a WAV file that is
// not in the WAV Layer III layout) from the open file, or as a reader read them ahead: codec,
// playing time, bit rate, sample rate, channels, bits per sample and the tags; nothing for any
// other listing, and nothing but the row's own values for a file TagLib cannot read. A failed
// read is the fatal error report.
void AddAudioRecordFields(const ListOptions& options, platform::FileHandle& file, FileEntry& entry);
