#pragma once
// The start-up fixture with whole runs of the entry point on a given command tail.

#include <string>

#include "entry/start_up.h"
#include "platform/console.h"
#include "startup/startup_fixture.h"

class EntryTest : public StartupTest {
 protected:
  // The plain-text transcript of a whole start-up run on commandTail, and its exit code.
  static std::string TranscriptOfRun(const std::string& commandTail, int& exitCode) {
    std::string transcript;
    platform::CaptureTranscriptForTest(&transcript);
    exitCode = RunStartup([&commandTail] { return commandTail; });
    platform::ConsoleFinish();
    return transcript;
  }
};
