#pragma once
// A fresh program state for start-up tests: blank virtual screen, test keyboard, recorded
// delays, the start-up's texts, and host seams put back afterwards.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "startup/console_helpers.h"
#include "startup/globals.h"
#include "startup/number_format.h"

// Rows 1 and 2 of every screen, and the last line of every usage screen, as UTF-8 text.
inline const std::string kHeaderText =
    "·Sorbatix 0.75 ßeta·                           ·Sorbatix makers Wed 11 Mar 1998·\n"
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n";
inline const std::string kDistributionLine =
    "Copy Uploaded to: Sorbatix home page: http://sorbatix.test/\n";

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetConsoleForTest();
    platform::UseKeyQueueForTest();
    platform::RecordDelaysForTest();
    FillGlobalTables();
    AnimationDelayUnit = 0;
    CurrentNumberSymbols = "*$,.";
  }
  void TearDown() override {
    platform::SetHostCheckForTest(nullptr);
    platform::SetNumberSymbolsForTest("");
    platform::ResetConsoleForTest();
    AnimationDelayUnit = 0;
    CurrentNumberSymbols = "*$,.";
  }
};
