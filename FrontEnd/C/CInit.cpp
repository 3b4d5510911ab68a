#include "FrontEnd/C/CInit.h"

// ---- stand-in until data definitions land --------------------------------
#include "FrontEnd/C/CParser.h"

void CInit_DeclareData(Object *, const void *, void *, uint32_t) { CParser_NotImplemented("data definition"); }
// ---- end of the stand-in -------------------------------------------------
