#include "FrontEnd/C/CMangler.h"

#include <string>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"

NameNode *CMangler_ConstructorName = nullptr;
NameNode *CMangler_DestructorName = nullptr;
NameNode *CMangler_ArrayDestructorName = nullptr;
NameNode *CMangler_VBaseDestructorName = nullptr;
NameNode *CMangler_ScalarDeleteDestructorName = nullptr;

const char *CMangler_GetOperatorName(NameNode *) { return nullptr; }

NameNode *CMangler_GetLinkName(Object *object) {
    std::string name = "_";
    name += object->name ? object->name->text : "";
    return NameTable_GetName(name.c_str());
}
