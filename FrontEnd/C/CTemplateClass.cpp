#include "FrontEnd/C/CTemplateClass.h"

// Stand-in: nothing can be instantiated until class templates are built, so
// the caller reports the class as incomplete.
bool CTemplClass_Instantiate(ClassType *) { return false; }
