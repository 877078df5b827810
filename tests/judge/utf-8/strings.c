/* SPDX-License-Identifier: MIT */
// UTF-8 in strings and comments: accented, Cyrillic and CJK text, arrows
// before quotes. Half of these bytes are Shift_JIS lead bytes; in UTF-8 none
// pairs with the next, so no backslash is doubled and no quote is swallowed.
#include <stdio.h>

#define COUNT(a) (sizeof (a) / sizeof (a)[0])

static const char *const strings[] = {
    "Größe\n",          // ß ends in 0x9F
    "café crème",       // é is 0xC3 0xA9
    "Привет, мир\\",    // Cyrillic, then an escaped backslash
    "表示\t終了",        // CJK: 表 is 0xE8 0xA1 0xA8
    "↑",                // an arrow right before the closing quote
    "→\"quoted\"←",
    "naïve \\n façade",
};

static const unsigned long sizes[] = {
    sizeof "Größe\n", sizeof "café crème", sizeof "Привет, мир\\", sizeof "表示\t終了",
    sizeof "↑", sizeof "→\"quoted\"←", sizeof "naïve \\n façade",
};

int main(void) { // prints every string's size and bytes
  unsigned i;
  for (i = 0; i < COUNT(sizes); ++i) printf("%lu %s|\n", sizes[i], strings[i]);
  puts("↑"); // up
  puts("Größ"); /* ß before a closing quote */ puts("мир"); // world
  return 0;
}
