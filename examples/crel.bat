echo Compiling %1.c
cc -c -O -ml %1.c
lib %2 -+%1.obj
