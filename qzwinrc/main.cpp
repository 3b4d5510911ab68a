// Entry of qzwinrc: the command-line tool framework with the resource compiler's glue.
#include "Src/CLMain.h"

int main(int argc, char **argv) { return CLMain(argc, argv, __DATE__, __TIME__); }
