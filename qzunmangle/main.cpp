#include "BackEnd/x86/Linker/UnmangleX86.h"

int main(int argc, char **argv) { return UnmangleX86_Main(argc, argv); }
