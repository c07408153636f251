// The help screen a right TessivarCommand writes, byte for byte, as its tests
// know it: written here from what users are promised, never taken from the
// program's sources, which the unit tests and the end-to-end judge check
// against it.
#pragma once

namespace expected {

inline constexpr char kHelpBytes[] =
    "Tessivar - Command Line Interface\r\n"
    "Copyright (C) 2026 TessivarCommand developers. All rights reserved.\r\n"
    "\r\n"
    "Syntax: TessivarCommand [command]\r\n"
    "\r\n"
    "Commands:\r\n"
    "   inactive     set backup to 'inactive'\r\n"
    "   active       set backup to 'active'\r\n"
    "   start        start backup cycle now\r\n"
    "\r\n";

}  // namespace expected
