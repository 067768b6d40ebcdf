// What LIST's walk reads ahead of each analysed file (AnalysedFilesReadPlan): the ranges the
// read-ahead holds for MP3 and WAV files of known layouts, and files it does not open.

#include "listing/read_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/walk_ahead.h"
#include "support/temp_tree.h"

namespace {

// An ID3v2.3 tag head announcing body bytes (sync-safe), then the body.
std::string Id3v2Tag(std::uint32_t body) {
  // The head is 10 bytes: four here, two zeros and four size bytes. The zeros are added singly
  // because a literal holding them would be cut at the first one.
  std::string tag = "ID3\x03";
  tag += '\0';
  tag += '\0';
  for (int shift = 21; shift >= 0; shift -= 7) {
    // Seven bits go into each byte, highest group first: 20000 gives 00 01 1C 20. The size leaves
    // out the head, so that tag ends at byte 20010.
    tag += static_cast<char>((body >> shift) & 0x7F);
  }
  return tag + std::string(body, 't');
}

// A WAV Layer III header ("RIFF" at 0, "fact" at 52, "data" at 64) with its data size at 68.
std::string WavLayer3Header(std::uint32_t dataBytes) {
  std::string header = "RIFF" + std::string(48, 'h') + "fact" + std::string(8, 'h') + "data";
  for (int shift = 0; shift < 32; shift += 8) {
    // Lowest byte first, unlike the tag size: 10000 (0x2710) gives 10 27 00 00. These four bytes
    // complete the 72-byte header, so the audio starts at 72.
    header += static_cast<char>((dataBytes >> shift) & 0xFF);
  }
  return header;
}

struct Range {
  std::uint64_t offset;
  std::size_t length;
  bool operator==(const Range&) const = default;
};

TEST(AnalysedFilesReadPlan, HoldsTheHeadTheFirstFramesAndTheAudiosLastBytes) {
  struct Row {
    const char* why;
    const char* name;
    std::string bytes;
    std::vector<Range> held;  // offset and length of each range held, in the order read
  };
  // The offsets follow from the lengths. The tagged file has 20010 + 100000 = 120010 bytes, so its
  // last 1,024 start at 118986. In the odd WAV file the audio ends at 72 + 9999 = 10071, so its
  // tail starts at 9047, and the 4,105 bytes behind it are 1 pad byte, 8 of chunk head and 4,096
  // of content.
  const Row rows[] = {
      {"a small MP3 file is read whole in one range",
       "small.mp3",
       std::string(300, 'a'),
       {{0, 300}}},
      {"a file of no more than a head and a tail is read whole in one range",
       "head-and-tail.mp3",
       std::string(5120, 'a'),
       {{0, 5120}}},
      {"an MP3 file: its head and its last 1,024 bytes",
       "plain.MP3",
       std::string(9000, 'a'),
       {{0, 4096}, {7976, 1024}}},
      {"behind a 20,010-byte ID3v2 tag, the first frames",
       "tagged.mp3",
       Id3v2Tag(20000) + std::string(100000, 'a'),
       {{0, 4096}, {20010, 4096}, {118986, 1024}}},
      {"two tags inside the head need no more than it",
       "two-tags.mp3",
       Id3v2Tag(100) + Id3v2Tag(200) + std::string(8000, 'a'),
       {{0, 4096}, {7296, 1024}}},
      {"a WAV Layer III file: 72 more bytes of head, the data chunk's last bytes, the chunk "
       "behind the data",
       "take.wav",
       WavLayer3Header(10000) + std::string(10000, 'a') + "id3 " + std::string(496, 'b'),
       {{0, 4168}, {9048, 1024}, {10072, 500}}},
      {"a WAV Layer III file with an odd data length: its pad byte, the chunk's head and 4,096 "
       "bytes of what it holds",
       "odd.wav",
       WavLayer3Header(9999) + std::string(9999, 'a') + std::string(1, '\0') + "id3 " +
           std::string(10000, 'b'),
       {{0, 4168}, {9047, 1024}, {10071, 4105}}},
      {"a WAV Layer III file that ends with its data: nothing behind it",
       "bare.wav",
       WavLayer3Header(10000) + std::string(10000, 'a'),
       {{0, 4168}, {9048, 1024}}},
      {"a plain WAV file: its head only",
       "plain.wav",
       "RIFF" + std::string(6000, 'p'),
       {{0, 4168}}},
      {"an empty file: nothing", "empty.mp3", "", {}},
  };
  // The settings take only its address, so the plan is made outside the loop and outlasts each
  // walk.
  const platform::ReadPlan plan = AnalysedFilesReadPlan();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    test_support::TempTree tree;
    tree.WriteFile(std::string("d/") + row.name, row.bytes);
    tree.WriteFile("d/notes.txt", "not read ahead");
    platform::WalkAheadSettings settings;
    settings.plan = &plan;
    platform::WalkAhead walk;
    walk.Start(settings);
    walk.QueueDirectory(tree.Path("d/"), 0, false);
    platform::FileStatus status;
    walk.TakeDirectory(status);
    ASSERT_TRUE(status.ok());
    // An empty name ends the directory. OpenEntry is given no name and opens the entry NextEntry
    // has just returned; the checks go by name, so the order of the two files does not matter.
    for (std::string name = walk.NextEntry(); !name.empty(); name = walk.NextEntry()) {
      platform::FileHandle file;
      ASSERT_TRUE(walk.OpenEntry(file).ok());
      if (name == "notes.txt") {
        EXPECT_EQ(file.ahead, nullptr) << "not opened ahead";
      } else {
        // The empty file must have this pointer too; its expected list is empty because rangeCount
        // is 0.
        ASSERT_NE(file.ahead, nullptr);
        std::vector<Range> held;
        for (int i = 0; i < file.ahead->rangeCount; ++i) {
          held.push_back({file.ahead->ranges[i].offset, file.ahead->ranges[i].length});
        }
        EXPECT_EQ(held, row.held);
      }
      EXPECT_TRUE(platform::CloseFile(file).ok());
    }
    // The walk ends while its directory still exists: tree is declared before walk and so is
    // destroyed after it.
    walk.Stop();
  }
}

}  // namespace
