/* SPDX-License-Identifier: MIT */
/* Literals are copied exactly; nothing inside them is rewritten. */
const char *a = "// not a comment";
const char *b = "/* not a comment */";
const char *c = "0b101 stays";
const char *d = "quote \" inside // still a string";
const char e = '"';
const char f = '\'';
const char g = '\\';
const char *h = "it's";
const char *i = "back\\slash"; // comment after
const char *j = "a" "b" /* between */ "c";
const char *k = "tab\tnl\n";
int l = '/' + '*';
const char *m = "ends with backslash \\";
int n = sizeof("//") + sizeof('/');
