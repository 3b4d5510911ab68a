// The global operator delete[](void *) of a program that does not replace
// it, through which __destroy_new_array releases its blocks: a file of its
// own, taken from the library only when the program's objects define no
// such function.
void free(void *);

void __cdecl defaultArrayDelete(void *block) __asm__("??_V@YAXPAX@Z");
void __cdecl defaultArrayDelete(void *block) { free(block); }
