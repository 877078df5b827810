echo assemble %1.asm
tr -d '\r\032' < %1.asm > %1.s
as86 -0 -o %1.o %1.s
ar86 r %2 %1.o
