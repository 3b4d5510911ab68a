#include "FrontEnd/C/CMangler.h"

NameNode *CMangler_ConstructorName = nullptr;
NameNode *CMangler_DestructorName = nullptr;
NameNode *CMangler_ArrayDestructorName = nullptr;
NameNode *CMangler_VBaseDestructorName = nullptr;
NameNode *CMangler_ScalarDeleteDestructorName = nullptr;

const char *CMangler_GetOperatorName(NameNode *) { return nullptr; }
