/*
 * Upper-cases a copy of the command word, compares it with the known command names and hands the
 * argument lists to the matching command's parser, or shows the usage.
 */
#include "entry/dispatch.h"

#include "listing/list_command.h"
#include "mp3towav/mp3towav_command.h"
#include "platform/find.h"
#include "startup/command_line.h"
#include "startup/console_helpers.h"
#include "startup/text_rules.h"
#include "usage/usage.h"

void DispatchCommand(ArgumentList& marks, ArgumentList& words, std::int16_t& count,
                     const ArgumentList& natives) {
  DrawScreenHeader();
  if (count < 2 || !marks[1].empty()) {
    ShowUsage("", "");
  }
  words[1] = platform::TrimBlanks(words[1]);
  // Only this copy is upper-cased, so the unknown-command message below can still quote the typed
  // case.
  const std::string command = UpperCase(words[1]);
  if (command == "LIST") {
    ParseListArguments(marks, words, count, natives);
  } else if (command == "MP3TOWAV" || command == "MP32WAV" || command == "MP3WAV") {
    ParseMp3ToWavArguments(marks, words, count, natives);
  } else if (IsHelpWord(command)) {
    ShowUsage("HELP", "");
  } else {
    ShowUsage("", "Unknown command " + words[1] + ".");
  }
}
