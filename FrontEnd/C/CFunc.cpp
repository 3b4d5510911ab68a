#include "FrontEnd/C/CFunc.h"

ObjectList *CFunc_Arguments = nullptr;

// ---- stand-ins until function bodies land --------------------------------
#include "FrontEnd/C/CParser.h"

void CFunc_GenerateDeferredBody(Object *, ENode *) { CParser_NotImplemented("compiler-made function generation"); }
void CFunc_GenerateDeferredBody2(Object *, void *) { CParser_NotImplemented("compiler-made function generation"); }
// ---- end of the stand-ins ------------------------------------------------
