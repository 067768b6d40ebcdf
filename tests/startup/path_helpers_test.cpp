// DirectoryOf, FileNameOf and ExtensionOf: text-only splitting at "/".

#include "startup/path_helpers.h"

#include <gtest/gtest.h>

namespace {

// Directory keeps its slash and extension its dot, so the three parts joined give the path back in
// every row: "C:/MP3/" + "song" + ".mp3". The dot counts only behind the last slash:
// "C:/MP3.OLD/song" has an extension-like directory and still gives "".
TEST(PathHelpers, SplitAtTheLastSlash) {
  struct Row {
    const char* why;
    const char* path;
    const char* directory;
    const char* fileName;
    const char* extension;
  };
  const Row rows[] = {
      {"directory, name and extension", "C:/MP3/song.mp3", "C:/MP3/", "song", ".mp3"},
      {"a colon is an ordinary character", "C:song.mp3", "", "C:song", ".mp3"},
      {"name only", "song.mp3", "", "song", ".mp3"},
      {"dot in a directory, none in the name", "C:/MP3.OLD/song", "C:/MP3.OLD/", "song", ""},
      {"directory only", "C:/MP3/", "C:/MP3/", "", ""},
      {"only the last dot", "a.tar.gz", "", "a.tar", ".gz"},
      {"trailing dot", "song.", "", "song", "."},
      {"wildcard name", "C:/MP3/*.mp3", "C:/MP3/", "*", ".mp3"},
      {"empty", "", "", "", ""},
      {"absolute path", "/home/me/Hip-Hop/My Song.MP3", "/home/me/Hip-Hop/", "My Song", ".MP3"},
      {"a backslash is an ordinary character", "a\\b.mp3", "", "a\\b", ".mp3"},
      {"the root", "/", "/", "", ""},
      {"a leading dot is the extension", "/home/me/.profile", "/home/me/", "", ".profile"},
      {"no normalisation", "../x/./y.wav", "../x/./", "y", ".wav"},
      {"exact bytes, no case folding", "/A/B.Mp3", "/A/", "B", ".Mp3"},
  };
  // Each part is checked on its own with EXPECT, so one wrong part does not hide the other two,
  // and the trace names the row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(DirectoryOf(row.path), row.directory);
    EXPECT_EQ(FileNameOf(row.path), row.fileName);
    EXPECT_EQ(ExtensionOf(row.path), row.extension);
  }
}

}  // namespace
