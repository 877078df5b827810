echo Assembling %1.asm
asm %1.asm;
lib %2 -+%1.obj
