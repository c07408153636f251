/* Who makes this program and which version it is: one place for the help
   screen and the executable's version record. Plain macros, because the
   resource compiler reads this file too. */
#pragma once

#define TESSIVAR_PROGRAM "TessivarCommand"
#define TESSIVAR_PRODUCT_NAME "Tessivar Command"
/* What it does, in a line: the package manager's short description. */
#define TESSIVAR_SUMMARY "Tells the Tessivar backup application to go inactive, go active or start a backup cycle now."
/* The prompt window's title, also the file description. */
#define TESSIVAR_DESCRIPTION "Tessivar - Command Line Interface"
/* The watcher's file description. */
#define TESSIVAR_WATCH_DESCRIPTION "Tessivar - Signal Watcher"
#define TESSIVAR_COMPANY "TessivarCommand developers"
#define TESSIVAR_COPYRIGHT "Copyright (C) 2026 TessivarCommand developers. All rights reserved."
#define TESSIVAR_CONTACT "tessivarcommand@users.noreply.example"
#define TESSIVAR_VERSION_NUMBERS 1, 0, 0, 0
#define TESSIVAR_VERSION_TEXT "1.0.0.0"
