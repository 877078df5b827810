// SPDX-License-Identifier: MIT
// test.c: runs every function of bitlib and prints what it returns.
#include <stdio.h>

int popcount8(unsigned v);
int parity8(unsigned v);
unsigned reverse8(unsigned v);
unsigned swap16(unsigned w);
char *bitlib_name(void);

int main()
{
    char *name = bitlib_name();
    int i;
    printf("popcount8(10110110b) = %d\n", popcount8(0b10110110));
    printf("parity8(00000111b) = %d\n", parity8(0b00000111));
    printf("reverse8(00000001b) = %x\n", reverse8(0b00000001));
    printf("swap16(1234h) = %x\n", swap16(0x1234));
    printf("name:");
    for (i = 0; name[i] != 0; ++i) printf(" %x", name[i] & 0xff);   // the bytes, as hexadecimal
    printf("\n");
    return 0;
}
