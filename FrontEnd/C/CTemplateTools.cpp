/*
 * Checked access to class-template instance records, the instantiation stack's initially empty
 * top, fixed answers to template queries, and the nesting limit.
 */
#include "FrontEnd/C/CTemplateTools.h"

#include "FrontEnd/C/CError.h"

TemplStack *CTemplTool_InstantiationTop = nullptr;

TemplClassInst *CTemplTool_AsTemplClassInst(ClassType *tclass)
{
    // Null is tested first because the flag test dereferences the pointer.
    if (!tclass || !(tclass->flags & CLASS_FLAGS_TEMPL_INST))
        CError_Internal("CTemplateTools.cpp", __LINE__);
    return static_cast<TemplClassInst *>(tclass);
}

bool CTemplTool_InTemplateContext() { return false; }
bool CTemplTool_EqualDependentTypes(TemplDepType *a, TemplDepType *b) { return a == b; }
bool CTemplTool_DependentNamesTemplate(TemplDepType *, ClassType *) { return false; }

uint32_t templateDepthLimit = 64;
