// SPDX-License-Identifier: MIT
// sample.c: what the source filter rewrites
#include <stdio.h>

#define MASK  0b11110000       // upper nibble
#define WIDE  0b1000000000000001

static const char title[] = "•\Ž¦ // not a comment";   // Shift_JIS text

int main(void)
{
    int flags = MASK | 0b101;  /* block comments /* nest */ and stay */
    printf("%s %x %x\n", title, flags, WIDE);
    return 0; // done
}
