// Stand-in: the pragma table's hash index comes with the pragmas; the
// stand-in table is searched row by row.
#include "FrontEnd/C/CPrep.h"

void CPrep_BuildPragmaTable() {}
