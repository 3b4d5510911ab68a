#include "FrontEnd/C/CMangler.h"

#include <string>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"

NameNode *CMangler_ConstructorName = nullptr;
NameNode *CMangler_DestructorName = nullptr;
NameNode *CMangler_ArrayDestructorName = nullptr;
NameNode *CMangler_VBaseDestructorName = nullptr;
NameNode *CMangler_ScalarDeleteDestructorName = nullptr;

const char *CMangler_GetOperatorName(NameNode *) { return nullptr; }

// Stand-in: the decoration scheme's codes of the four allocation operators.
NameNode *CMangler_OperatorCode(int16_t token)
{
    switch (token) {
    case 329: return NameTable_GetName("?2");
    case 390: return NameTable_GetName("?_U");
    case 327: return NameTable_GetName("?3");
    case 391: return NameTable_GetName("?_V");
    default: return nullptr;
    }
}

// Stand-in until the decorator is built: the C form ('_' before the name),
// and for C++ linkage a name that two objects share exactly when their
// names and types print alike.
NameNode *CMangler_GetLinkName(Object *object)
{
    if (object->linkName && object->datatype != DATA_KIND_ALIAS)
        return static_cast<NameNode *>(object->linkName);
    std::string text = "_";
    text += object->name ? object->name->text : "";
    if (object->qual & Q_CPP_LINKAGE)
        text += std::string("@") + CError_GetTypeName(object->type, 0, 1);
    NameNode *name = NameTable_GetName(text.c_str());
    if (object->datatype != DATA_KIND_ALIAS)
        object->linkName = name;
    return name;
}

// Stand-in: the constructor, destructor and copy-assignment names.
void CMangler_Init()
{
    CMangler_ConstructorName = NameTable_GetName("?0");
    CMangler_DestructorName = NameTable_GetName("?1");
    NameTable_GetName("?4");
    NameTable_GetName("this");
}
