/* SPDX-License-Identifier: MIT */
/* Binary constants become hexadecimal with the same value. */
unsigned a = 0b0;
unsigned b = 0b1;
unsigned c = 0b101;
unsigned d = 0B11110000;
unsigned e = 0b111100001111;
unsigned f = 0b000000001;
unsigned g = 0b1111111111111111;
unsigned long h = 0b10000000000000001;
unsigned long i = 0b11111111111111111111111111111111UL;
unsigned j = (0b1+0b10)*0b11;
unsigned k = 0x0B + 0X0b;
unsigned l = 007 + 0 + 00;
int x0b1 = 1, _0b1 = 2, y = x0b1 + _0b1;
unsigned m[] = {0b1,0b10,0b11};
double n = 0.5 + 10.0;
unsigned o = 0b1/**/+0b1;
