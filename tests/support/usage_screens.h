#pragma once
// The text of the usage screens as a transcript shows them (rows below the header), shared
// by the tests that check them in process and through the executable.

#include <string>

namespace test_support {

// The general screen, its empty last line included.
inline const std::string kGeneralScreenText =
    "Sorbatix Command [-Switches] [-Help]\n"
    "\n"
    "Commands:\n"
    "         Help     Shows a help screen with greetings and other information\n"
    "         List     Generate a list\n"
    "         Mp3ToWav Transform a MP3 file in a WAV Layer III file\n"
    "\n";

// The help text, lines 1 to 17 (line 18, an empty line, follows).
inline const std::string kHelpScreenText =
    "This is an MP3 utility that will perform several functions in order to let\n"
    "the MP3 users have an easy life :-). This program runs under Linux\n"
    "because is the most used platform for MP3. If you run this program under\n"
    "a differen SO than W95 the behaviour would be... would be... would be any\n"
    "thing, except format your hard disk (I hope).\n"
    "\n"
    "\n"
    "it. But I have a little prayer for you. Please let me know that you are\n"
    "using my program via e-mail to 'team@sorbatix.test'. This will not be used for\n"
    "anything and you don't have to identify yourself or let me known your e-mail\n"
    "address. In you e-mail you could post your country and your town and where you\n"
    "have found your copy of Sorbatix. If you want to be notified when a new version\n"
    "is released let me know your e-mail and the 'Copy uploaded at:' field.\n"
    "Join the update mailing list, go to my home page and fill the register\n"
    "form, at http://sorbatix.test/\n"
    "\n"
    "Support free software.\n";

}  // namespace test_support
