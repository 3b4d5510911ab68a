// Entry of qzcomp: the command-line tool framework with the compiler's glue.
#include "Src/CLMain.h"

int main(int argc, char **argv) { return CLMain(argc, argv, __DATE__, __TIME__); }
