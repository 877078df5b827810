echo compile %1.c
srcfilter --no-nest < %1.c > %1.i.c 2>> srcfilter.log
bcc -Md -0 -ansi -c %1.i.c -o %1.o
ar86 r %2 %1.o
