#include "FrontEnd/C/CMangler.h"

#include <cstring>
#include <string>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/NameTable.h"

NameNode *CMangler_ConstructorName = nullptr;
NameNode *CMangler_DestructorName = nullptr;
NameNode *CMangler_ArrayDestructorName = nullptr;
NameNode *CMangler_VBaseDestructorName = nullptr;
NameNode *CMangler_ScalarDeleteDestructorName = nullptr;
NameNode *CMangler_AssignName = nullptr;

namespace {

// The operators' decoration codes and readable names, by token.
struct OperatorEntry {
    int16_t token;
    const char *code;
    const char *readable;
};

constexpr OperatorEntry kOperators[] = {
    {329, "?2", "operator new"},   {327, "?3", "operator delete"}, {'=', "?4", "operator="},
    {367, "?5", "operator >>"},    {366, "?6", "operator <<"},     {'!', "?7", "operator !"},
    {362, "?8", "operator =="},    {363, "?9", "operator !="},     {'[', "?A", "operator []"},
    {370, "?C", "operator ->"},    {'*', "?D", "operator *"},      {368, "?E", "operator ++"},
    {369, "?F", "operator --"},    {'-', "?G", "operator -"},      {'+', "?H", "operator +"},
    {'&', "?I", "operator &"},     {373, "?J", "operator ->*"},    {'/', "?K", "operator /"},
    {'%', "?L", "operator %"},     {'<', "?M", "operator <"},      {364, "?N", "operator <="},
    {'>', "?O", "operator >"},     {365, "?P", "operator >="},     {',', "?Q", "operator ,"},
    {'(', "?R", "operator ()"},    {'~', "?S", "operator ~"},      {'^', "?T", "operator ^"},
    {'|', "?U", "operator |"},     {361, "?V", "operator &&"},     {360, "?W", "operator ||"},
    {350, "?X", "operator *="},    {353, "?Y", "operator +="},     {354, "?Z", "operator -="},
    {351, "?_0", "operator /="},   {352, "?_1", "operator %="},    {356, "?_2", "operator >>="},
    {355, "?_3", "operator <<="},  {357, "?_4", "operator &="},    {359, "?_5", "operator |="},
    {358, "?_6", "operator ^="},   {390, "?_U", "operator new[]"}, {391, "?_V", "operator delete[]"},
};

} // namespace

const char *CMangler_GetOperatorName(NameNode *name)
{
    if (!name)
        return nullptr;
    if (name == CMangler_AssignName)
        return "operator=";
    for (const OperatorEntry &e : kOperators)
        if (!std::strcmp(name->text, e.code))
            return e.readable;
    return nullptr;
}

NameNode *CMangler_OperatorCode(int16_t token)
{
    if (token == '=' && CMangler_AssignName)
        return CMangler_AssignName;
    for (const OperatorEntry &e : kOperators)
        if (e.token == token)
            return NameTable_GetName(e.code);
    return nullptr;
}

NameNode *CMangler_ConversionFuncName(Type *type, uint32_t qual)
{
    std::string text = "?B";
    if (type && type->kind != TK_TEMPLDEP) {
        if (uint32_t cv = qual & (Q_CONST | Q_VOLATILE))
            text += std::string("?") + char('A' + cv);
        // stand-in: the target type is written in its printed form until the
        // type encoder is built; equal types still give equal names.
        text += CError_GetTypeName(type, 0, 1);
    }
    return NameTable_GetName(text.c_str());
}

namespace {

// The C name of a function: the calling convention's prefix, the name and,
// for __stdcall and __fastcall, the bytes of the arguments.
std::string cFunctionName(const Object *object)
{
    const auto *ft = object->type && object->type->kind == TK_FUNC ? static_cast<const FunctionType *>(object->type)
                                                                   : nullptr;
    uint16_t call = ft ? ft->attributes : 0;
    std::string text;
    if (!copts.old_mmcall_mangling && !(call & (FUNC_CALL_STDCALL | FUNC_CALL_CDECL | FUNC_CALL_FASTCALL)))
        text = (call & FUNC_CALL_3DCALL) ? "3@" : (call & FUNC_CALL_SSECALL) ? "4@" : (call & FUNC_CALL_SSE2CALL) ? "5@" : "_";
    else
        text = (call & FUNC_CALL_FASTCALL) ? "@" : "_";
    text += object->name ? object->name->text : "";
    if (ft && (call & (FUNC_CALL_STDCALL | FUNC_CALL_FASTCALL))) {
        uint32_t bytes = 0;
        if (ft->args != &CDecl_EllipsisParam && ft->args != &CDecl_OldStyleParam)
            for (const FunctionParam *p = ft->args; p; p = p->next)
                if (p->type)
                    bytes += (p->type->size + 3) & ~3u;
        text += "@" + std::to_string(bytes);
    }
    return text;
}

// stand-in: the decorated form of a C++ name waits for the name decorator; a
// name that two objects share exactly when their qualified names and types
// print alike keeps them apart until then.
std::string cppStandInName(const Object *object)
{
    // Members of different scopes, and const overloads, print alike
    // without their scope and qualifier.
    std::string name = object->name ? object->name->text : "";
    if (object->name && object->nspace && object->nspace != CScope_GlobalNamespace)
        name = CError_GetQualifiedName(object->nspace, object->name);
    std::string quals;
    if (object->type && object->type->kind == TK_FUNC) {
        uint32_t flags = static_cast<const FunctionType *>(object->type)->flags;
        if (flags & FUNC_FLAGS_CONST)
            quals += " const";
        if (flags & FUNC_FLAGS_VOLATILE)
            quals += " volatile";
    }
    return "_" + name + "@" + CError_GetTypeName(object->type, 0, 1) + quals;
}

} // namespace

NameNode *CMangler_GetLinkName(Object *object)
{
    object = CParser_ResolveAlias(object);
    switch (object->datatype) {
    case DATA_KIND_LOCAL:
    case DATA_KIND_ABSOLUTE:
        return object->name;
    case DATA_KIND_EXPR:
        CError_Internal("FrontEnd/C/CMangler", __LINE__);
    default:
        break;
    }
    if (object->datatype > DATA_KIND_LABEL)
        CError_Internal("FrontEnd/C/CMangler", __LINE__);
    if (object->linkName)
        return static_cast<NameNode *>(object->linkName);
    std::string text;
    const char *name = object->name ? object->name->text : "";
    if (object->datatype == DATA_KIND_DATA) {
        if (object->qual & Q_DLLIMPORT)
            text = "__imp_";
        if (name[0] == '?' || name[0] == '@')
            text += name;
        else if (object->qual & Q_CPP_LINKAGE)
            text += cppStandInName(object);
        else
            text += std::string("_") + name;
    } else if (object->datatype == DATA_KIND_LABEL) {
        text = std::string("@") + name + "$" + std::to_string(CParser_GetUniqueID());
    } else {
        const auto *ft = object->type && object->type->kind == TK_FUNC
                             ? static_cast<const FunctionType *>(object->type) : nullptr;
        if (ft && (ft->attributes & FUNC_ATTR_DLLIMPORT))
            text = "__imp_";
        bool isMain = object->nspace == CScope_GlobalNamespace && !std::strcmp(name, "main");
        text += (object->qual & Q_CPP_LINKAGE) && !isMain ? cppStandInName(object) : cFunctionName(object);
    }
    NameNode *result = NameTable_GetName(text.c_str());
    object->linkName = result;
    return result;
}

// Stand-in: the constructor, destructor and copy-assignment names.
void CMangler_Init()
{
    CMangler_ConstructorName = NameTable_GetName("?0");
    CMangler_DestructorName = NameTable_GetName("?1");
    CMangler_ArrayDestructorName = NameTable_GetName("?_E");
    CMangler_VBaseDestructorName = NameTable_GetName("?_D");
    CMangler_ScalarDeleteDestructorName = NameTable_GetName("?_G");
    CMangler_AssignName = NameTable_GetName("?4");
    NameTable_GetName("this");
}
