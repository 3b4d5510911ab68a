// Built-in type queries (sizeof, __alignof__, the __builtin type forms),
// GUID objects behind __uuidof, and the parsing of the operators and
// __builtin forms that ask them.
#include <cstdio>
#include <cstring>

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/CExprTypeTests.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserTentative.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CExpr", line); }

using namespace CExprTypes;

void syncToken() { CurTokenCode = CPrep_CurrentTokenRecord()->code; }
void next() { CurTokenCode = CPrep_NextToken(); }

// On a missing ')' the token code is read again after the error call, because CurTokenCode is only
// a copy of the current token's code. A ')' found at that point is still consumed, so the caller
// continues behind it.
void expectClose()
{
    if (CurTokenCode == ')') {
        next();
        return;
    }
    CError_ErrorSkipTokens(16);
    syncToken();
    if (CurTokenCode == ')')
        next();
}

// Strips each array level in turn, so int[2][3] yields int. The three triviality tests below rely
// on it to judge an array by its elements.
Type *arrayElementFree(Type *t)
{
    while (t->kind == TK_ARRAY)
        t = static_cast<ArrayType *>(t)->element;
    return t;
}

// A reference is a TK_POINTER too and so passes here. A caller that must tell it from a plain
// pointer has to test for it first, as CExpr_HasTrivialCopyAssign does. TK_CLASS is left to the
// callers, who look at its members.
bool scalarOrCStruct(const Type *t)
{
    switch (t->kind) {
    case TK_INT:
    case TK_FLOAT:
    case TK_ENUM:
    case TK_STRUCT:
    case TK_MEMBERPOINTER:
    case TK_POINTER: return true;
    default: return false;
    }
}

// Pointers and member pointers are split by what they point to: int * gives 5, int (*)(void) gives
// 12. Any kind without a case gives -1.
int classification(Type *t)
{
    switch (t->kind) {
    case TK_VOID: return 0;
    case TK_INT: return 1;
    case TK_FLOAT: return 8;
    case TK_ENUM: return 3;
    case TK_STRUCT:
    case TK_CLASS: return 12;
    case TK_FUNC: return 10;
    case TK_POINTER: return targetOf(t)->kind == TK_FUNC ? 12 : 5;
    case TK_MEMBERPOINTER: return static_cast<MemberPointerType *>(t)->ty1->kind == TK_FUNC ? 12 : 5;
    case TK_ARRAY: return 14;
    default: return -1;
    }
}

// Codes 16 to 23 are computed and not looked up: 18 gives 0x20 + 2 = 0x22. A code above 23 is an
// internal error.
uint16_t codeEntry(uint32_t code)
{
    static const uint8_t kEntries[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 13, 14, 16, 17};
    if (code < 16)
        return kEntries[code];
    if (code <= 23)
        return uint16_t(0x20 + (code - 16));
    internal(__LINE__);
}

// Builds the node that stands for a query which cannot be answered yet. The low bits of
// payloadWord hold the kind and 0x100 says that the operand in left is to be asked instead of the
// type, so kind 1 on an operand is stored as 0x101.
ENode *dependentQuery(int kind, Type *type, uint32_t qual, ENode *operand)
{
    ENode *d = CExpr_NewTemplDepNode(1);
    if (operand)
        d->left = operand;
    d->payloadType = type;
    d->payloadQual = qual;
    d->payloadWord = uint32_t(kind) | (operand ? 0x100u : 0u);
    return d;
}

}  // namespace

// An enum carries the low byte of its underlying type's own code, not passed through codeEntry,
// and counts as int when it has no underlying type. An unlisted kind reports error 47 and returns
// 0, the same value as void.
uint16_t CExpr_TypeClassCode(Type *t)
{
    switch (t->kind) {
    case TK_VOID: return 0;
    case TK_INT: return uint16_t(0x100 + codeEntry(codeOf(t)));
    case TK_FLOAT: return uint16_t(0x200 + codeEntry(codeOf(t)));
    case TK_ENUM: {
        Type *u = static_cast<EnumType *>(t)->underlying;
        return uint16_t(0x400 | (u ? codeOf(u) & 0xFF : IT_INT));
    }
    case TK_STRUCT: return static_cast<StructType *>(t)->stype == STRUCT_KIND_UNION ? 0x2001 : 0x2000;
    case TK_CLASS: return static_cast<ClassType *>(t)->mode == CLASS_MODE_UNION ? 0x2001 : 0x2000;
    case TK_FUNC: return 0x8000;
    case TK_MEMBERPOINTER: return 0x4000;
    case TK_POINTER: return 0x0800;
    case TK_ARRAY: return 0x1000;
    default: CError_Error(47); return 0;
    }
}

// Void and function types reach the final return and count as not trivial. A union counts as
// trivial without a look at its members.
bool CExpr_HasTrivialDestructor(Type *t)
{
    t = arrayElementFree(t);
    if (scalarOrCStruct(t))
        return true;
    if (t->kind == TK_CLASS) {
        auto *c = static_cast<ClassType *>(t);
        if (c->mode == CLASS_MODE_UNION)
            return true;
        return !CClass_Destructor(c);
    }
    return false;
}

// The pointer test must come before scalarOrCStruct, which would accept a reference; a reference
// cannot be reseated, so it has no trivial assignment.
bool CExpr_HasTrivialCopyAssign(Type *t, uint32_t qual)
{
    if (qual & Q_CONST)
        return false;
    t = arrayElementFree(t);
    if (t->kind == TK_POINTER)
        return !isReference(t);
    if (scalarOrCStruct(t))
        return true;
    if (t->kind == TK_CLASS) {
        auto *c = static_cast<ClassType *>(t);
        if (c->mode == CLASS_MODE_UNION)
            return true;
        return CClass_HasTrivialAssignment(c);
    }
    return false;
}

// Unlike the assignment test, this one accepts references, through scalarOrCStruct, and ignores
// qualifiers, since a const object can still be copied from.
bool CExpr_HasTrivialCopyCtor(Type *t)
{
    t = arrayElementFree(t);
    if (scalarOrCStruct(t))
        return true;
    if (t->kind == TK_CLASS) {
        auto *c = static_cast<ClassType *>(t);
        if (c->mode == CLASS_MODE_UNION)
            return true;
        return CClass_HasTrivialCopyConstructor(c);
    }
    return false;
}

// Returns the one global object for these 16 bytes. Its name is built from the bytes, so equal
// GUIDs find the same object. The first three groups are printed with their bytes reversed:
// leading bytes 01 02 03 04 give "04030201". The name takes 43 characters and fits the buffer.
Object *CExpr_GetGUIDObject(const uint8_t guid[16])
{
    Type *type = nullptr;
    NameNode *guidName = NameTable_GetName("_GUID");
    Type *found = CScope_FindTypeName(CScope_GlobalNamespace, guidName);
    if (found && (found->kind == TK_STRUCT || found->kind == TK_CLASS) && found->size)
        type = found;
    if (!type) {
        // A _GUID that is missing or has no size yet is reported, and char takes its place so that
        // the object still has a type.
        CError_Error(41, "::_GUID");
        type = &stchar;
    }
    char name[50];
    std::snprintf(name, sizeof name, "__GUID_%02x%02x%02x%02x_%02x%02x_%02x%02x_%02x%02x_%02x%02x%02x%02x%02x%02x",
                  guid[3], guid[2], guid[1], guid[0], guid[5], guid[4], guid[7], guid[6], guid[8], guid[9], guid[10],
                  guid[11], guid[12], guid[13], guid[14], guid[15]);
    NameNode *objectName = NameTable_GetName(name);
    for (ScopeObjectList *l = CScope_FindName(CScope_GlobalNamespace, objectName); l; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_OBJECT)
            return static_cast<Object *>(l->object);
    Object *o = CParser_NewDataObject();
    o->name = objectName;
    o->type = type;
    o->sclass = SCLASS_EXTERN;
    o->qual |= 0x20000;
    o->linkName = objectName;
    // The object's data is this copy in global memory, so it does not depend on how long the
    // caller's array lives.
    uint8_t *data = static_cast<uint8_t *>(Mem_GlobalAlloc(16));
    std::memcpy(data, guid, 16);
    CInit_DeclareData(o, data, nullptr, 16);
    CScope_AddGlobalObject(o);
    return o;
}

// Strips one pointer or one array level, not both. A null type, and each error below, leaves the
// all-zero GUID selected, so the caller gets a well-formed expression in any case.
ENode *CExpr_UuidOf(Type *t)
{
    static const uint8_t kZero[16] = {};
    const uint8_t *guid = kZero;
    if (t) {
        if (isPtr(t))
            t = targetOf(t);
        else if (t->kind == TK_ARRAY)
            t = static_cast<ArrayType *>(t)->element;
        if (t->kind != TK_CLASS)
            CError_Error(147);
        else if (!static_cast<ClassType *>(t)->uuid)
            CError_Error(287, t, 0u);
        else
            guid = static_cast<const uint8_t *>(static_cast<ClassType *>(t)->uuid);
    }
    Object *o = CExpr_GetGUIDObject(guid);
    ENode *d = CExpr_NewMonadicNode(CExpr_NewObjRefNode(o, true), EINDIRECT);
    d->rtype = o->type;
    d->flags = 0;
    return d;
}

// Answers a query on a type, or on an operand whose type and qualifiers then replace t and q. The
// order matters: dependent input is deferred first, then a reference is replaced by its target,
// then an incomplete type is completed, and only then is the value read.
ENode *CExpr_BuiltinTypeQuery(int kind, Type *t, uint32_t q, ENode *operand)
{
    Type *resultType;
    switch (kind) {
    case 0:
    case 1:
    case 10: resultType = CABI_GetSizeTType(); break;
    // This kind yields an object expression and not a number, so it has no result type.
    case 2: resultType = nullptr; break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9: resultType = &stsignedint; break;
    default: internal(__LINE__);
    }
    if (operand) {
        // The test comes before the operand's type is read, since that type is settled only once
        // the template arguments are known.
        if (CTemplTool_IsDependentExpr(operand))
            return dependentQuery(kind, nullptr, 0, operand);
        t = operand->rtype;
        q = quals(operand);
    }
    if (t && (t->kind == TK_TEMPLDEP_EXPR || CTemplTool_IsDependentType(t)))
        return dependentQuery(kind, t, q, nullptr);
    if (t && isReference(t))
        t = targetOf(t);
    // The sizes, alignments and trivial members of the class's own types
    // differ between the instances of a class template.
    if (copts.cplusplus && (kind == 0 || kind == 1 || kind == 3 || kind == 7))
        if (Type *own = CTemplFunc_PatternQueryType(t))
            return dependentQuery(kind, own, q, nullptr);
    if (t && t->size == 0)
        CDecl_CompleteType(t);
    int64_t value = 0;
    switch (kind) {
    case 0:
        // The size of a variable-length array is known only at run time, so the result is an
        // lvalue of the object that holds it and not a constant.
        if (t->kind == TK_ARRAY && static_cast<ArrayType *>(t)->variable) {
            return CExpr_NewObjectLValue(CDecl_FindArgumentRecord(t)->size);
        } else if (t->size == 0) {
            // GNU C gives void and function types the size 1. Any other type still without a size
            // goes to the completeness check and the value stays 0.
            if (copts.gcc_extensions && (t->kind == TK_FUNC || t->kind == TK_VOID))
                value = 1;
            else
                CDecl_CheckCompleteType(t);
        } else {
            CMangler_NoteMemberPointerSize(t);
            value = t->size;
        }
        break;
    case 1: {
        CDecl_CheckCompleteType(t);
        int16_t a = CMach_GetTypeAlign(t, q);
        // An alignment of 0 is raised to 1 here, while kind 3 below passes the machine's answer on
        // unchanged.
        value = a ? a : 1;
        break;
    }
    case 2: return CExpr_UuidOf(t);
    case 3: value = CMach_GetTypeAlign(t, q); break;
    case 4: value = CExpr_TypeClassCode(t); break;
    case 5:
        // The variadic-argument type query is not supported.
        CError_Error(91);
        return CExpr_NewIntConst(&stsignedint, 0);
    case 6: value = classification(t); break;
    case 7:
        // The three answers are packed as bits 1, 2 and 4. A const int gives 1 + 4 = 5, since
        // const rules out assignment.
        value = (CExpr_HasTrivialDestructor(t) ? 1 : 0) | (CExpr_HasTrivialCopyAssign(t, q) ? 2 : 0) |
                (CExpr_HasTrivialCopyCtor(t) ? 4 : 0);
        break;
    case 8:
    case 9:
        if (!operand)
            internal(__LINE__);
        // Only the node's own type is looked at, so the caller must have folded the operand
        // beforehand, as CExpr_ParseBuiltinConstTest does.
        value = operand->type == EINTCONST || (kind == 9 && operand->type == EFLOATCONST);
        break;
    case 10: value = 0; break;
    default: internal(__LINE__);
    }
    return CExpr_NewInt64Const(resultType, CInt64_FromLongLong(value));
}

// ---- parsing ---------------------------------------------------------------

ENode *CExpr_ParseTypeQueryOperator(int kind)
{
    next();
    int32_t position;
    CPrep_GetTokenPosition(&position);
    if (CurTokenCode == '(' && CParser_IsTypeIdAhead()) {
        next();
        DeclaratorInfo info;
        std::memset(static_cast<void *>(&info), 0, sizeof info);
        CParser_GetDeclSpecs(&info, false);
        CDecl_ParseDeclarator(&info);
        if (info.name)
            CError_Error(22);
        expectClose();
        // A '{' behind the parenthesis makes it a compound literal, as in sizeof (int[]){1, 2}.
        // The parser then goes back to the '(' and reads the whole as a unary expression.
        if (!(CurTokenCode == '{' && (copts.c9x || copts.gcc_extensions || !copts.ANSI_strict)))
            return CExpr_BuiltinTypeQuery(kind, info.type ? info.type : &stsignedint, info.qual, nullptr);
        CPrep_RestoreTokenPosition(position);
    }
    ENode *operand = CExpr_ParseUnaryExpr();
    if (CTemplTool_IsDependentExpr(operand))
        return CExpr_BuiltinTypeQuery(kind, nullptr, 0, operand);
    // A name that may stand for several entities has no usable type yet. It is tried as a member
    // pointer first and then as a function set without a target type.
    if (operand->type == EOBJACCESS)
        operand = CMemPtr_ResolveObjAccess(operand, nullptr, 0, true, false);
    if (operand->type == EOBJACCESS)
        operand = CExpr_ResolveUntargetedSet(operand, false);
    if (operand->type == EINDIRECT && operand->left->type == EBITFIELD)
        CError_Error(45);
    Type *t = operand->rtype;
    // A literal 0 names the all-zero GUID. It is caught here because its int type would fail in
    // CExpr_UuidOf with error 147.
    if (kind == 2 && operand->type == EINTCONST && CExpr_IsConstZero(operand)) {
        static const uint8_t kZero[16] = {};
        Object *o = CExpr_GetGUIDObject(kZero);
        ENode *d = CExpr_NewMonadicNode(CExpr_NewObjRefNode(o, true), EINDIRECT);
        d->rtype = o->type;
        d->flags = 0;
        return d;
    }
    return CExpr_BuiltinTypeQuery(kind, t, quals(operand), nullptr);
}

// Folding before the test lets a constant object with a foldable value count as constant.
ENode *CExpr_ParseBuiltinConstTest(int kind)
{
    next();
    if (CurTokenCode != '(') {
        CError_ErrorSkipToken(22);
        syncToken();
    } else {
        next();
    }
    ENode *operand = CExpr_DecayAndFoldConstObject(CExpr_ParseCommaExpr());
    ENode *result = CExpr_BuiltinTypeQuery(kind, nullptr, 0, operand);
    expectClose();
    return result;
}

// Returns the converted value itself, marked with the expected outcome: an expected 5 sets the
// true flag, 0 the false flag. An expected operand that is no integer constant is reported and
// then treated as 0.
ENode *CExpr_ParseBuiltinExpect()
{
    next();
    if (CurTokenCode != '(') {
        CError_ErrorSkipToken(22);
        syncToken();
    } else {
        next();
    }
    ENode *value =
        CConv_Convert(CExpr_DecayAndFoldConstObject(CExpr_ParseAssignmentExpr()), &stsignedlong, 0, false, false);
    if (CurTokenCode != ',') {
        CError_ErrorSkipToken(17);
        syncToken();
    } else {
        next();
    }
    ENode *expected = CExpr_DecayAndFoldConstObject(CExpr_ParseConditionalExpr());
    bool isZero = true;
    if (expected->type == EINTCONST && (expected->rtype->kind == TK_INT || expected->rtype->kind == TK_ENUM))
        isZero = CExpr_IsConstZero(expected);
    else
        CError_Error(25);
    expectClose();
    value->flags |= isZero ? ENODE_FLAG_EXPECT_FALSE : ENODE_FLAG_EXPECT_TRUE;
    return value;
}

// An error here returns a zero at once and skips no tokens, so the offending token is still
// current for the caller. The ')' is stepped over only after the node is built.
ENode *CExpr_ParseRotateBuiltin(uint8_t nodeKind)
{
    next();
    if (CurTokenCode != '(') {
        CError_Error(15);
        return CExpr_NewIntZero();
    }
    next();
    ENode *value = CExpr_ParseAssignmentExpr();
    if (CurTokenCode != ',') {
        CError_Error(17);
        return CExpr_NewIntZero();
    }
    next();
    ENode *count = CExpr_ParseAssignmentExpr();
    if (CurTokenCode != ')') {
        CError_Error(16);
        return CExpr_NewIntZero();
    }
    ENode *e = CExpr_MakeRotateExpr(value, nodeKind, count);
    next();
    return e;
}

namespace {

// Keeps the low 32 bits of the constant. A query that is no constant, such as one deferred for a
// template or the size of a variable-length array, is reported and gives 0.
uint32_t constantValue(int kind)
{
    ENode *e = CExpr_ParseTypeQueryOperator(kind);
    if (e->type != EINTCONST) {
        CError_Error(91);
        return 0;
    }
    return e->intval.lo;
}

}  // namespace

uint32_t CExpr_ParseSizeofValue() { return constantValue(0); }
uint32_t CExpr_ParseAlignofValue() { return constantValue(1); }
