/*
 * Prints the screen for a command word and then ends the program, so control does not come back
 * from ShowUsage. It draws the header, picks one of the fixed line tables by the topic in
 * capitals, or runs the help text and the information pages, and lets the common tail add the
 * message and the distribution line. The message has two jobs: it is text for the user, and
 * whether it is empty decides the exit code. The helpers share the console's cursor and colours,
 * so their order matters.
 */
#include "usage/usage.h"

#include <span>
#include <string>

#include "platform/console.h"
#include "platform/exit.h"
#include "startup/console_helpers.h"
#include "startup/globals.h"
#include "startup/text_rules.h"
#include "sysinfo/info_screen.h"

namespace {

// The exit code of a usage screen: asked for (no message), or a refused command line.
constexpr int kUsageAskedFor = 0;
// Differs from the 1 that a fatal error ends with, so a script can tell a refused command line
// from a run that failed.
constexpr int kCommandLineRefused = 2;

// On this host "/" starts a path, so the screens show "-" as the switch mark.
// clang-format off
constexpr const char* kGeneralScreen[] = {
    "Sorbatix Command [-Switches] [-Help]",
    "",
    "Commands:",
    "         Help     Shows a help screen with greetings and other information",
    "         List     Generate a list",
    "         Mp3ToWav Transform a MP3 file in a WAV Layer III file",
    "",
};

constexpr const char* kMp3ToWavScreen[] = {
    "Sorbatix MP3TOWAV FileName [-Target=Directory] [-Switches]",
    "",
    "FileName    MP3 file to transform in a WAV Layer III file",
    "-Target=    Target DIRECTORY where the converted file will be stored",
    "            (Default same directory as original)",
    "",
    "Switches:",
    "         -Exact   Exact average bit rate from VBR headers",
    "",
    "Function version: 0.50",
};

constexpr const char* kListScreen[] = {
    "Sorbatix LIST Path FileName [-Switches]",
    "",
    "Path      Path where audio files are stored",
    "Filename  File to be generated",
    "",
    "Switches:",
    "         -Vl      Shows the volume label in the header",
    "         -r       Recursive into directories (-s is also valid)",
    "         -f       Shows full path",
    "         -Empty   Show empty dirs too",
    "         -Stat=L  Statistics level (0-3)",
    "         -USA     Use USA decimal separators instead country dependent",
    "         -Exact   Exact times and bit rates from VBR headers",
    "         -UTF8    Write the list in UTF-8 instead of code page 437",
    "         -Csv     Write the list as CSV with tag fields",
    "         -Json    Write the list as JSON Lines with tag fields",
    "         -Check   Check every frame, find damaged files and duplicates",
    "Function version: 0.70",
};
// clang-format on

void PrintLines(std::span<const char* const> lines) {
  for (const char* line : lines) {
    platform::PrintLine(line);
  }
}

// The end that the topics share. An empty message skips its whole block, label and blank line
// included, so a screen that was asked for goes from one blank line straight to the distribution
// line.
void PrintCommonTail(const std::string& message) {
  platform::PrintLine();
  if (!message.empty()) {
    platform::SetColors(platform::kLightGrey, platform::kBlack);
    platform::Print("Message: ");
    platform::SetColors(platform::kYellow, platform::kBlack);
    platform::PrintLine(message);
    platform::SetColors(platform::kLightGrey, platform::kBlack);
    platform::PrintLine();
  }
  AnimateText("Copy Uploaded to: ");
  platform::SetColors(platform::kYellow, platform::kBlack);
  platform::PrintLine(HomePageLine);
}

}  // namespace

// Makes its 18 lines from the 14 of the table and four printed by hand: the one that ends in the
// home page, a blank, the closing sentence and a blank.
void PrintHelpText() {
  // These are std::string, unlike the screens above, because two entries are joined from
  // constants; PrintLines takes const char* and cannot print them.
  const std::string lines[] = {
      "This is an MP3 utility that will perform several functions in order to let",
      std::string("the MP3 users have an easy life :-). This program runs under ") +
          kHostSystemName,
      "because is the most used platform for MP3. If you run this program under",
      "a differen SO than W95 the behaviour would be... would be... would be any",
      "thing, except format your hard disk (I hope).",
      "",
      "",
      "it. But I have a little prayer for you. Please let me know that you are",
      std::string("using my program via e-mail to '") + kMakerEmail +
          "'. This will not be used for",
      "anything and you don't have to identify yourself or let me known your e-mail",
      "address. In you e-mail you could post your country and your town and where you",
      "have found your copy of Sorbatix. If you want to be notified when a new version",
      "is released let me know your e-mail and the 'Copy uploaded at:' field.",
      "Join the update mailing list, go to my home page and fill the register",
  };
  for (const std::string& line : lines) {
    platform::PrintLine(line);
  }
  // Print leaves the cursor on the line, so the address follows on it in its own colour.
  platform::Print("form, at ");
  platform::SetColors(platform::kLightCyan, platform::kBlack);
  platform::PrintLine(kMakerHomePage);
  platform::SetColors(platform::kLightGrey, platform::kBlack);
  platform::PrintLine();
  platform::PrintLine("Support free software.");
  platform::PrintLine();
}

void ShowUsage(const std::string& topic, const std::string& message) {
  DrawScreenHeader();
  const std::string upperTopic = UpperCase(topic);
  if (upperTopic == "MP3TOWAV") {
    PrintLines(kMp3ToWavScreen);
  } else if (upperTopic == "LIST") {
    PrintLines(kListScreen);
  } else if (upperTopic == "HELP") {
    // The help text ends with a finished line, which leaves the cursor where ShowInfoScreen
    // expects it.
    PrintHelpText();
    ShowInfoScreen();
  } else {
    // Reached without a command word as well as with an unknown one such as "FROB"; the message
    // and the exit code tell the two apart.
    PrintLines(kGeneralScreen);
  }
  PrintCommonTail(message);
  platform::ExitProgram(message.empty() ? kUsageAskedFor : kCommandLineRefused);
}
