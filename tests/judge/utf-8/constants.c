/* SPDX-License-Identifier: MIT */
// Line comments after UTF-8 text in strings and comments, character constants
// and binary constants.
int bits = 0b1000'0000; // 128, with a digit separator
const char *const sign = "€"; // 0xE2 0x82 0xAC
const char quote = '"'; // a quote in a character constant
const char *const path = "C:\\Programme\\Größe\\"; // backslashes stay single
int mask = 0b1111'0000 | 0b1010; /* ↑ */ int done = 1; // →
long million = 1'000'000; // separators outside binary constants
unsigned long word = 0xFF'FF'FF'FFUL + 0X1'a'B; // hexadecimal, with letters between separators
unsigned mode = 0'644; /* octal */ double rate = 1'5.2'5e1'0; // floating
