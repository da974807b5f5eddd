#pragma once
// The fixed texts of the game, in code page 437. The banners and the three lines under them
// appear on the title screen and again on the final screen.
#include <array>

#include "services/services.h"

namespace hunchlot {

// clang-format off
// The maker's banner: 11 blanks, the lettering, padded with blanks to 66 characters.
//   ╓┬┐╓─┐╥─┐╥ ┬  ╓─┐┌╥─┐╓╥┐╓─┐╥─┐╓╥┐╓─┐╥┌╥─┐╓┬┐╓─┐┌╥─┐╓╥┐
//   ║││║ │╟┬┘║ │  ╟─  ║ │ ║ ╟─ ╟┬┘ ║ ╟─┤║ ║ │║││╟─  ║ │ ║
//   ╨ ┴╙─┘╨└┘╙┬┘  ╙─┘ ╨ ┴ ╨ ╙─┘╨└┘ ╨ ╨ ┴╨ ╨ ┴╨ ┴╙─┘ ╨ ┴ ╨
// One literal per letter: M O R V, two blank columns, E N T E R T A I N M E N T.
inline const std::array<svc::Text, 3> makerBanner = {
    "           "
    "\xD6\xC2\xBF" "\xD6\xC4\xBF" "\xD2\xC4\xBF" "\xD2 \xC2" "  "
    "\xD6\xC4\xBF" "\xDA\xD2\xC4\xBF" "\xD6\xD2\xBF" "\xD6\xC4\xBF" "\xD2\xC4\xBF" "\xD6\xD2\xBF"
    "\xD6\xC4\xBF" "\xD2" "\xDA\xD2\xC4\xBF" "\xD6\xC2\xBF" "\xD6\xC4\xBF" "\xDA\xD2\xC4\xBF"
    "\xD6\xD2\xBF" " ",
    "           "
    "\xBA\xB3\xB3" "\xBA \xB3" "\xC7\xC2\xD9" "\xBA \xB3" "  "
    "\xC7\xC4 " " \xBA \xB3" " \xBA " "\xC7\xC4 " "\xC7\xC2\xD9" " \xBA "
    "\xC7\xC4\xB4" "\xBA" " \xBA \xB3" "\xBA\xB3\xB3" "\xC7\xC4 " " \xBA \xB3"
    " \xBA " " ",
    "           "
    "\xD0 \xC1" "\xD3\xC4\xD9" "\xD0\xC0\xD9" "\xD3\xC2\xD9" "  "
    "\xD3\xC4\xD9" " \xD0 \xC1" " \xD0 " "\xD3\xC4\xD9" "\xD0\xC0\xD9" " \xD0 "
    "\xD0 \xC1" "\xD0" " \xD0 \xC1" "\xD0 \xC1" "\xD3\xC4\xD9" " \xD0 \xC1"
    " \xD0 " " ",
};

// The PRESENTS banner: 26 blanks, 25 characters of lettering, 15 blanks.
//   ╥─┐╥─┐╓─┐╓─┐╓─┐┌╥─┐╓╥┐╓─┐
//   ╟─┘╟┬┘╟─ ╙─┐╟─  ║ │ ║ ╙─┐
//   ╨  ╨└┘╙─┘╙─┘╙─┘ ╨ ┴ ╨ ╙─┘
inline const std::array<svc::Text, 3> presentsBanner = {
    "                          "
    "\xD2\xC4\xBF" "\xD2\xC4\xBF" "\xD6\xC4\xBF" "\xD6\xC4\xBF" "\xD6\xC4\xBF" "\xDA\xD2\xC4\xBF"
    "\xD6\xD2\xBF" "\xD6\xC4\xBF"
    "               ",
    "                          "
    "\xC7\xC4\xD9" "\xC7\xC2\xD9" "\xC7\xC4 " "\xD3\xC4\xBF" "\xC7\xC4 " " \xBA \xB3"
    " \xBA " "\xD3\xC4\xBF"
    "               ",
    "                          "
    "\xD0  " "\xD0\xC0\xD9" "\xD3\xC4\xD9" "\xD3\xC4\xD9" "\xD3\xC4\xD9" " \xD0 \xC1"
    " \xD0 " "\xD3\xC4\xD9"
    "               ",
};
// clang-format on

inline const svc::Text advertisingLine = " PCBOARD 15.3/2 A PREMIUM COMMERCIAL BBS SOFTWARE";
inline const svc::Text releaseLine = " HUNCHLOT.EXE REL 1.0";
inline const svc::Text addressLine = "(555)010-4321 HADLOWE TWP., ZZ 00000";

// Credits and description, title screen only.
inline const svc::Text authorLine = "AUTHOR: DALTON K. WHEELER";
inline const svc::Text rightsLine = "COPYRIGHT (C) JUNE 1992";
inline const std::array<svc::Text, 3> description = {
    "THIS GAME IS BASICCALLY A NUTHIN GAME   .  I PICK A    ",
    "NUMBER BETWEEN 100 AND 1 AND YOU TAKE AS MANY GUESSES     ",
    "AS YOU NEED TO GUESS MY NUMBER",
};
inline const svc::Text startPrompt = "PRESS A KEY TO START GAME.";

// The rules header at the top of every game.
inline const svc::Text gameTitle = "HUNCHLOT";
inline const std::array<svc::Text, 5> rulesLines = {
    "I have decided on a number between one", "and a hundred, and I want you to guess",
    "what it is.  I will tell you to guess",  "higher or lower, and we'll count up",
    "the number of guesses you use.",
};

}  // namespace hunchlot
