/* SPDX-License-Identifier: MIT */
// Line comments of every shape become block comments.
int a = 1; // plain
int b = 2; //
int c = 3; /// doc comment
int d = 4; // a */ b = 5;
int e = 6; // see /* here
int f = 7; // path/
int g = 8; //*/
int h = 9; // ** // again **/ and */*/
/* The next two lines rely on the judge's -fpreprocessed, which turns off line
   splicing: they check that srcfilter ends a line comment at its own line end
   even after a backslash, so the line after it stays code. A compiler that
   splices would read int j as part of the comment. */
int i = 10; // trailing backslash \
int j = 11;
int k = a / b; // divide
int l = a /* block */ / b;
int m = c/*no space*/+d;
int n = 12 //* this divides? */ 2
;
int o = 13 // quotes ' and " in a comment
;
/** doc block **/ int p = 14;
/* a comment
   over lines // with a line comment inside
*/ int q = 15;
int r = 16; // last line without a line end