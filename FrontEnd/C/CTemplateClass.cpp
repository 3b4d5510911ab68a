#include "FrontEnd/C/CTemplateClass.h"

// Stand-in: nothing can be instantiated until class templates are built, so
// the caller reports the class as incomplete.
bool CTemplClass_Instantiate(ClassType *) { return false; }

// ---- stand-in until template declarations land ---------------------------
#include "FrontEnd/C/CParser.h"

void CTempl_ParseTemplateDecl(ClassType *, uint8_t)
{
    CParser_NotImplemented("template parsing");
    CParser_SkipToDeclarationEnd();
}
// ---- end of the stand-in -------------------------------------------------
