// The C++ exception syntax: exception specifications, try blocks with their
// handlers, throw expressions, and the type identifiers by which the run
// time matches a thrown object with a handler.
#include <algorithm>
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/MSExc.h"
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprNew.h"
#include "FrontEnd/C/CExprTypeTests.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

using CExprTypes::isClass;
using CExprTypes::isReference;

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CExcept", line); }

int16_t next() { return CParser_NextToken(); }

uintptr_t word(const void *p) { return reinterpret_cast<uintptr_t>(p); }

// The record the run time fills when it enters a handler: the object to
// destroy (0), the thrown type's identifier (4), its destructor (8), the
// address the handler reads (12), room for an adjusted pointer (16) and the
// stack pointer of the try block (20).
constexpr uint32_t kExceptionInfoSize = 24;
constexpr int32_t kThrownAddress = 12;

Type *exceptionInfoType() { return CDecl_NewArrayType(&stsignedlong, kExceptionInfoSize); }

Object *throwFunction()
{
    Type *vp = &stvoidptr;
    return CParser_NewRuntimeFunction(&stvoid, NameTable_GetName("__throw"), 0, 3, vp, vp, vp);
}

ENode *nullPointer() { return CExpr_NewIntConst(&stvoidptr, 0); }

ENode *asVoidPointer(ENode *e)
{
    ENode *c = CExpr_NewMonadicNode(e, ETYPCON);
    c->rtype = &stvoidptr;
    return c;
}

ENode *throwCall(ENode *typeID, ENode *object, ENode *destructor)
{
    ENode *call = CExpr_FuncCallExpr(throwFunction(), typeID, object, destructor, nullptr);
    call->rtype = &stvoid;
    call->flags |= ENODE_FLAG_VOLATILE;
    return call;
}

// The Microsoft run time's throw: the object and its throw information;
// both null rethrow the exception being handled.
ENode *msThrowCall(ENode *object, ENode *info)
{
    Type *vp = &stvoidptr;
    Object *f = CParser_NewRuntimeFunction(&stvoid, NameTable_GetName("_CxxThrowException"), 0, 2, vp, vp);
    auto *ft = static_cast<FunctionType *>(f->type);
    ft->attributes = (ft->attributes & ~FUNC_CALL_MASK) | FUNC_CALL_STDCALL;
    ENode *call = CExpr_FuncCallExpr(f, object, info, nullptr, nullptr);
    call->rtype = &stvoid;
    call->flags |= ENODE_FLAG_VOLATILE;
    return call;
}

ENode *rethrowCall() { return CExcept_RethrowCall(); }

// The store of the word `value` at `offset` in `buffer`.
ENode *storeWord(Object *buffer, uint32_t offset, ENode *value)
{
    ENode *at = CExpr_NewObjRefNode(buffer, true);
    if (offset) {
        at = CExpr_NewDiadicNode(at, CExpr_NewIntConst(&stunsignedlong, int32_t(offset)), EADD);
        at->rtype = CDecl_NewPointerType(&stunsignedlong);
    }
    at->rtype = CDecl_NewPointerType(&stunsignedlong);
    ENode *word = CExpr_NewMonadicNode(value, ETYPCON);
    word->rtype = &stunsignedlong;
    return CExpr_NewAssignment(CExpr_NewIndirection(at, &stunsignedlong), word);
}

ENode *addressOf(Object *o, uint32_t offset = 0)
{
    ENode *at = CExpr_NewObjRefNode(o, true);
    if (offset)
        at = CExpr_NewDiadicNode(at, CExpr_NewIntConst(&stunsignedlong, int32_t(offset)), EADD);
    at->rtype = &stvoidptr;
    return at;
}

ENode *wordConstant(uint32_t value) { return CExpr_NewIntConst(&stunsignedlong, int32_t(value)); }

// The throw information of a thrown pointer whose target's bases include
// some behind virtual-base pointers, built beside the thrown pointer in the
// throwing frame, which outlives the handlers: the displacement to such a
// base is the one the pointed-to object gives. The information (16 bytes),
// the catchable-type array and then the records of those bases (28 bytes
// each) follow each other in one buffer; the result is the buffer's
// address, after `made` has stored the pointer in `thrown`.
ENode *builtThrowInfo(ENode *made, Object *thrown, const std::vector<MSExcCatchable> &list, uint32_t attributes)
{
    const uint32_t arrayAt = 16, recordsAt = arrayAt + 4 + 4 * uint32_t(list.size());
    uint32_t built = 0;
    for (const MSExcCatchable &c : list)
        built += c.record ? 0 : 1;
    Object *buffer = CFunc_NewTemporaryLocal(CDecl_NewArrayType(&stunsignedlong, recordsAt + 28 * built));
    CFunc_SetupLocalObject(buffer);
    auto *pointerType = static_cast<PointerType *>(thrown->type);
    auto *from = static_cast<ClassType *>(pointerType->target);
    ENode *e = made;
    auto add = [&e](ENode *store) { e = CExpr_MakeCommaExpr(e, store); };
    add(storeWord(buffer, 0, wordConstant(attributes)));
    add(storeWord(buffer, 4, wordConstant(0)));
    add(storeWord(buffer, 8, wordConstant(0)));
    add(storeWord(buffer, 12, addressOf(buffer, arrayAt)));
    add(storeWord(buffer, arrayAt, wordConstant(uint32_t(list.size()))));
    uint32_t record = recordsAt;
    for (size_t i = 0; i < list.size(); ++i) {
        const MSExcCatchable &c = list[i];
        const uint32_t slot = arrayAt + 4 + 4 * uint32_t(i);
        if (c.record) {
            add(storeWord(buffer, slot, addressOf(c.record)));
            continue;
        }
        add(storeWord(buffer, slot, addressOf(buffer, record)));
        // A null pointer stays null in the run time's adjustment, which
        // then reads no displacement.
        ENode *base = CExpr_NullCheckedClassPointer(CExpr_NewObjectLValue(thrown), from, c.base);
        ENode *baseWord = CExpr_NewMonadicNode(base, ETYPCON);
        baseWord->rtype = &stunsignedlong;
        ENode *own = CExpr_NewMonadicNode(CExpr_NewObjectLValue(thrown), ETYPCON);
        own->rtype = &stunsignedlong;
        ENode *displacement = CExpr_NewDiadicNode(baseWord, own, ESUB);
        displacement->rtype = &stunsignedlong;
        add(storeWord(buffer, record, wordConstant(1)));
        add(storeWord(buffer, record + 4, addressOf(c.typeDescriptor)));
        add(storeWord(buffer, record + 8, displacement));
        add(storeWord(buffer, record + 12, wordConstant(0xFFFFFFFFu)));
        add(storeWord(buffer, record + 16, wordConstant(0)));
        add(storeWord(buffer, record + 20, wordConstant(4)));
        add(storeWord(buffer, record + 24, wordConstant(0)));
        record += 28;
    }
    return CExpr_MakeCommaExpr(e, addressOf(buffer));
}

Statement *appendLabel(CodeLabel *label)
{
    Statement *s = CFunc_AppendStatement(ST_LABEL);
    s->label = label;
    label->stmt = s;
    return s;
}

Statement *appendGoto(CodeLabel *label)
{
    Statement *s = CFunc_AppendStatement(ST_GOTO);
    s->label = label;
    return s;
}

// A handler's or a specification's type: qualifiers of a non-pointer go,
// a pointer keeps its target's but loses its own.
Type *adjustListedType(Type *type, uint32_t *qual)
{
    *qual = 0;
    return type;
}

struct Handler {
    CodeLabel *label;
    Object *catchObject;
    Type *type;  // null for `...`
    uint32_t qual;
};

// The type whose identifier a handler names: a reference catches its
// referred type.
Type *caughtType(Type *type)
{
    if (type && isReference(type))
        return static_cast<PointerType *>(type)->target;
    return type;
}

// Puts the handlers' actions into the chains of the try body (the catch
// blocks) and of the handlers (the active handler), innermost first.
void registerHandlers(Statement *begin, Statement *bodyJump, Statement *join, const std::vector<Handler> &handlers,
                      Object *exceptionLocal, EHActionRecord *outer, bool structured = false,
                      CodeLabel *filter = nullptr)
{
    EHActionRecord *chain = outer;
    for (size_t i = handlers.size(); i-- > 0;) {
        auto *a = static_cast<EHActionRecord *>(Mem_FunctionAlloc(sizeof(EHActionRecord)));
        Mem_Clear(a, sizeof(EHActionRecord));
        a->kind = EAT_CATCHBLOCK;
        a->op1 = word(handlers[i].catchObject);
        a->op2 = word(exceptionLocal);
        a->op3 = word(handlers[i].label);
        a->op5 = word(handlers[i].type);
        a->op6 = handlers[i].qual;
        a->op7 = word(filter);
        a->next = chain;
        chain = a;
    }
    auto *active = static_cast<EHActionRecord *>(Mem_FunctionAlloc(sizeof(EHActionRecord)));
    Mem_Clear(active, sizeof(EHActionRecord));
    active->kind = EAT_ACTIVECATCHBLOCK;
    active->op1 = word(exceptionLocal);
    // The thrown object is destroyed at the end of every handler: the run
    // time leaves no destructor in the record where there is none. A
    // structured handler has no object.
    active->op2 = structured ? 0 : 1;
    active->next = outer;
    auto redirect = [outer](Statement *s, EHActionRecord *head) {
        if (s->actions == outer) {
            s->actions = head;
            return;
        }
        for (EHActionRecord *a = s->actions; a; a = a->next) {
            if (a == head)
                return;
            if (a->next == outer) {
                a->next = head;
                return;
            }
        }
    };
    bool inBody = true;
    Statement *s = begin;
    for (; s; s = s->next) {
        redirect(s, inBody ? chain : active);
        if (s == bodyJump)
            inBody = false;
        if (s == join)
            break;
    }
    if (!s)
        internal(__LINE__);
    CExcept_HasActions = true;
}

// A declaration in the parentheses of a handler or a specification.
bool parseListedDeclaration(DeclaratorInfo *d)
{
    CParser_GetDeclSpecs(d, false);
    if (d->storageclass) {
        CError_Error(78);
        d->storageclass = 0;
    }
    CDecl_ParseDeclarator(d);
    return d->type != nullptr;
}

}  // namespace

ENode *CExcept_RethrowCall()
{
    if (copts.microsoft_exceptions)
        return msThrowCall(nullPointer(), nullPointer());
    return throwCall(nullPointer(), nullPointer(), nullPointer());
}

bool CExcept_ParseExceptionSpec(FunctionType *function)
{
    next();
    if (CurTokenCode != '(') {
        CError_Error(15);
        return false;
    }
    next();
    if (CurTokenCode == CTOK_ELLIPSIS && copts.cpp_extensions) {
        next();
        if (CurTokenCode != ')')
            CError_Error(16);
        else
            next();
        function->exspecs = nullptr;
        return true;
    }
    ThrowSpec *list = nullptr, **tail = &list;
    if (CurTokenCode != ')') {
        for (;;) {
            DeclaratorInfo d{};
            if (parseListedDeclaration(&d)) {
                if (d.name)
                    CError_Error(47);
                uint32_t qual = d.qual;
                Type *type = adjustListedType(d.type, &qual);
                bool seen = false;
                for (ThrowSpec *t = list; t; t = t->next)
                    seen = seen || (t->type == type && t->qual == qual);
                if (!seen) {
                    auto *t = static_cast<ThrowSpec *>(Mem_GlobalAlloc(sizeof(ThrowSpec)));
                    *t = ThrowSpec{nullptr, type, qual};
                    *tail = t;
                    tail = &t->next;
                }
            }
            if (CurTokenCode == ',') {
                next();
                continue;
            }
            if (CurTokenCode != ')') {
                CError_Error(16);
                return false;
            }
            break;
        }
    }
    next();
    if (!list) {
        list = static_cast<ThrowSpec *>(Mem_GlobalAlloc(sizeof(ThrowSpec)));
        *list = ThrowSpec{nullptr, nullptr, 0};
    }
    function->exspecs = list;
    return true;
}

void CExcept_CompareExceptionSpecs(const ThrowSpec *oldList, const ThrowSpec *newList)
{
    auto length = [](const ThrowSpec *l) {
        int n = 0;
        for (; l; l = l->next)
            ++n;
        return n;
    };
    bool same = length(oldList) == length(newList);
    for (const ThrowSpec *o = oldList; o && same; o = o->next) {
        bool found = false;
        for (const ThrowSpec *n = newList; n && !found; n = n->next)
            found = n->type == o->type && n->qual == o->qual;
        same = found;
    }
    if (!same)
        CError_Error(166);
}

Statement *CExcept_ParseTryBlock(StatementContext *ctx, bool functionTry)
{
    if (!copts.exceptions)
        CError_Error(153);
    if (!CScope_CurrentFunction)
        internal(__LINE__);
    if (CScope_CurrentFunction->bodyFlags & OBJECT_BODY_TRY)
        CError_Error(297);
    CScope_CurrentFunction->bodyFlags |= OBJECT_BODY_CXX_TRY;
    Object *exceptionLocal = CFunc_NewTemporaryLocal(exceptionInfoType());
    CFunc_SetupLocalObject(exceptionLocal);
    EHActionRecord *outer = CExcept_CurrentActions;
    CFunc_SetCurrentStatementPos();
    appendLabel(CFunc_NewLabel());
    Statement *begin = CFunc_AppendStatement(ST_BEGINCATCH);
    begin->expr = CExpr_NewObjRefNode(exceptionLocal, true);
    if (!functionTry)
        next();
    if (CurTokenCode != '{') {
        CError_Error(36);
        return begin;
    }
    CFunc_CompoundStatement(ctx);
    if (CurTokenCode != CTOK_CATCH) {
        CError_Error(143);
        return begin;
    }
    CodeLabel *end = CFunc_NewLabel(), *join = CFunc_NewLabel();
    Statement *bodyJump = appendGoto(end);
    std::vector<Handler> handlers;
    bool rethrows = false;
    if (functionTry) {
        auto *ft = static_cast<FunctionType *>(CScope_CurrentFunction->type);
        rethrows = ft->flags & (FUNC_FLAGS_CONSTRUCTOR | FUNC_FLAGS_DESTRUCTOR);
    }
    while (CurTokenCode == CTOK_CATCH) {
        next();
        Handler h{CFunc_NewLabel(), nullptr, nullptr, 0};
        CFunc_SetCurrentStatementPos();
        appendLabel(h.label);
        if (CurTokenCode != '(') {
            CError_Error(15);
            break;
        }
        next();
        BlockRecord *block = CFunc_OpenBlock();
        if (CurTokenCode == CTOK_ELLIPSIS) {
            next();
        } else {
            DeclaratorInfo d{};
            if (!parseListedDeclaration(&d)) {
                CError_Error(22);
            } else {
                Type *type = d.type;
                if (type->kind == TK_FUNC)
                    type = CDecl_NewPointerType(type);
                else if (type->kind == TK_ARRAY)
                    type = CDecl_NewPointerType(static_cast<ArrayType *>(type)->element);
                d.type = type;
                Type *caught = caughtType(type);
                CDecl_CompleteType(caught->kind == TK_POINTER ? static_cast<PointerType *>(caught)->target : caught);
                h.type = caught;
                // A pointer handler's target qualifiers come with the
                // declaration (`const int *x`): the Microsoft tables match
                // them against the thrown pointer's.
                h.qual = type->kind == TK_POINTER && !(static_cast<PointerType *>(type)->qual & Q_REFERENCE)
                             ? d.qual & (Q_CONST | Q_VOLATILE)
                             : 0;
                if (d.name) {
                    h.catchObject = CFunc_DeclareUninitializedLocal(&d);
                    if (h.catchObject) {
                        CFunc_SetCurrentStatementPos();
                        if (ENode *init = CExcept_InitCatchObject(h.catchObject, exceptionLocal))
                            CFunc_AppendStatement(ST_EXPRESSION)->expr = init;
                    }
                }
            }
        }
        if (CurTokenCode != ')') {
            CError_Error(16);
        } else {
            next();
        }
        if (CurTokenCode != '{') {
            CError_Error(36);
            CFunc_CloseBlock(block);
            break;
        }
        // A function-try block's last handler leaves its closing brace to
        // the function definition, which ends there.
        next();
        while (CurTokenCode != '}' && CurTokenCode != CTOK_EOF)
            CFunc_ParseStatementMovingOn(ctx);
        CFunc_SetCurrentStatementPos();
        bool more = CurTokenCode == '}' && CParser_PeekToken() == CTOK_CATCH;
        if (rethrows)
            CFunc_AppendStatement(ST_EXPRESSION)->expr = rethrowCall();
        if (CurTokenCode != '}')
            CError_Error(31);
        else if (!functionTry || more)
            next();
        CFunc_CloseBlock(block);
        handlers.push_back(h);
        if (CurTokenCode == CTOK_CATCH)
            appendGoto(join);
    }
    Statement *joinStatement = appendLabel(join);
    registerHandlers(begin, bodyJump, joinStatement, handlers, exceptionLocal, outer);
    appendLabel(end);
    return begin;
}

ENode *CExcept_ParseThrow()
{
    if (!copts.exceptions)
        CError_Error(153);
    int16_t t = next();
    if (t == ',' || t == ')' || t == ':' || t == ';')
        return rethrowCall();
    return CExcept_ThrowExpression(CExpr_ParseAssignmentExpr());
}

ENode *CExcept_ThrowExpression(ENode *operand)
{
    ENode *e = CExpr_PointerGeneration(operand);
    // `throw &A::i`: a member named for its pointer is that pointer's
    // value, and a set of functions the one it names.
    if (e->type == EOBJACCESS) {
        e = CMemPtr_ResolveObjAccess(e, nullptr, 0, true, false);
        if (e->type == EOBJACCESS)
            e = CExpr_PointerGeneration(CExpr_ResolveUntargetedSet(e, true));
    }
    Type *type = CExpr_LanguageType(e);
    uint32_t qual = 0;
    if (!type || type->size == 0 || type->kind == TK_VOID) {
        CError_Error(47);
        return rethrowCall();
    }
    // The exception object is a copy without the operand's own qualifiers
    // (`int *const p` throws an `int *`); a pointer keeps its target's,
    // which its node carries (`const int *`).
    if (type->kind == TK_POINTER && !(static_cast<PointerType *>(type)->qual & Q_REFERENCE)) {
        auto *pointer = static_cast<PointerType *>(type);
        if (pointer->qual & (Q_CONST | Q_VOLATILE)) {
            auto *plain = static_cast<PointerType *>(CDecl_NewPointerType(pointer->target));
            plain->qual = pointer->qual & ~(Q_CONST | Q_VOLATILE);
            type = plain;
        }
        qual = e->flags & ENODE_FLAG_QUALS;
    }
    Object *temp = CFunc_NewTemporaryLocal(type);
    temp->qual |= qual;
    CFunc_SetupLocalObject(temp);
    ENode *made;
    Object *destructor = nullptr;
    if (isClass(type)) {
        auto *tclass = static_cast<ClassType *>(type);
        made = CExpr_InitClassObject(CExpr_NewObjRefNode(temp, true), e, nullptr, tclass, 0, true, false, 1);
        if (Object *d = CClass_Destructor(tclass))
            destructor = CABI_GetDestructorObject(d, DTOR_VARIANT_COMPLETE);
    } else {
        made = CExpr_MakeAssignmentExpr(CExpr_NewObjectLValue(temp), EASS, e);
    }
    if (copts.microsoft_exceptions) {
        std::vector<MSExcCatchable> list;
        uint32_t attributes = 0;
        if (MSExc_PointerCatchables(type, qual, &list, &attributes))
            return msThrowCall(asVoidPointer(CExpr_NewObjRefNode(temp, true)),
                               builtThrowInfo(made, temp, list, attributes));
    }
    ENode *address = CExpr_NewObjRefNode(temp, true);
    address = CExpr_MakeCommaExpr(made, address);
    if (copts.microsoft_exceptions)
        return msThrowCall(asVoidPointer(address), MSExc_ThrowInfo(type, qual));
    ENode *destructorAddress = nullPointer();
    if (destructor) {
        destructorAddress = CExpr_NewObjRefNode(destructor, true);
        destructorAddress->rtype = CDecl_NewPointerType(destructor->type);
        destructorAddress = asVoidPointer(destructorAddress);
    }
    return throwCall(CExcept_TypeIDString(type, qual, true), asVoidPointer(address), destructorAddress);
}

ENode *CExcept_InitCatchObject(Object *catchObject, Object *exceptionLocal)
{
    if (copts.microsoft_exceptions) {
        // The Microsoft run time copies the exception into the handler's
        // object (or binds the reference) itself; the copy is destroyed at
        // the handler's end.
        Type *type = catchObject->type;
        if (isClass(type))
            if (Object *d = CClass_Destructor(static_cast<ClassType *>(type)))
                CExcept_RegisterLocal(catchObject, 0, d);
        return nullptr;
    }
    // The thrown object's address, as the run time left it in the record.
    ENode *slot = CExpr_NewObjRefNode(exceptionLocal, true);
    slot = CExpr_NewDiadicNode(slot, CExpr_NewIntConst(&stunsignedlong, kThrownAddress), EADD);
    slot->rtype = CDecl_NewPointerType(&stvoidptr);
    ENode *thrown = CExpr_NewMonadicNode(slot, EINDIRECT);
    thrown->rtype = &stvoidptr;
    Type *type = catchObject->type;
    if (isReference(type)) {
        // The reference's own storage is a pointer: bind it to the object.
        Type *pointer = CDecl_NewPointerType(static_cast<PointerType *>(type)->target);
        ENode *target = CExpr_NewMonadicNode(CExpr_NewObjRefNode(catchObject, true), EINDIRECT);
        target->rtype = pointer;
        ENode *value = CExpr_NewMonadicNode(thrown, ETYPCON);
        value->rtype = pointer;
        ENode *store = CExpr_NewDiadicNode(target, value, EASS);
        store->rtype = pointer;
        return store;
    }
    ENode *source = CExpr_NewMonadicNode(thrown, ETYPCON);
    source->rtype = CDecl_NewPointerType(type);
    source = CExpr_NewMonadicNode(source, EINDIRECT);
    source->rtype = type;
    if (isClass(type)) {
        auto *tclass = static_cast<ClassType *>(type);
        ENode *target = CExpr_NewObjRefNode(catchObject, true);
        if (Object *d = CClass_Destructor(tclass))
            CExcept_RegisterLocal(catchObject, 0, d);
        return CExpr_InitClassObject(target, source, nullptr, tclass, 0, true, true, 1);
    }
    return CExpr_MakeAssignmentExpr(CExpr_NewObjectLValue(catchObject), EASS, source);
}

namespace {

std::string classIdentifier(ClassType *tclass)
{
    CMangler_MangleType(tclass, 0, false);
    std::string id = CMangler_Text();
    CMangler_BeginName();
    return id;
}

// Where a base lies from the thrown object's address: each step but the
// last is an offset to a virtual-base pointer, which is loaded; the last is
// the offset added after the loads. A thrown pointer's target need not be a
// complete object, so a virtual base is found through the object's own
// pointer, never at the place the thrown type's complete layout gives it.
struct HierarchyEntry {
    ClassType *tclass;
    std::vector<uint32_t> path;
    bool isPublic, ambiguous, viaVirtual;
};

void listHierarchy(ClassType *c, std::vector<uint32_t> path, bool isPublic, bool viaVirtual,
                   std::vector<HierarchyEntry> &out)
{
    // A virtual base met again is the same subobject; any other class met
    // again is ambiguous (see markAmbiguous), also a non-virtual base of two
    // virtual bases. `viaVirtual`: the link to c is virtual.
    for (HierarchyEntry &e : out)
        if (e.tclass == c && viaVirtual && e.viaVirtual) {
            e.isPublic = e.isPublic || isPublic;
            return;
        }
    out.push_back({c, path, isPublic, false, viaVirtual});
    for (BaseClassRecord *b = c->bases; b; b = b->next) {
        std::vector<uint32_t> at = path;
        // A virtual SOM base shares the object's address, as conversions
        // to it do.
        if (!b->isVirtual) {
            at.back() += b->offset;
        } else if (!b->base->sominfo) {
            at.back() += b->offset;
            at.push_back(0);
        }
        listHierarchy(b->base, at, isPublic && b->access == 0, b->isVirtual, out);
    }
}

// A class listed twice, and so each of its bases, names no single subobject.
void markAmbiguous(std::vector<HierarchyEntry> &entries)
{
    for (HierarchyEntry &e : entries)
        for (const HierarchyEntry &f : entries)
            if (&e != &f && e.tclass == f.tclass)
                e.ambiguous = true;
}

}  // namespace

ENode *CExcept_TypeIDString(Type *type, uint32_t qual, bool listBases)
{
    (void)qual;
    std::string text;
    Type *t = caughtType(type);
    // A handler of `T *const &` takes a thrown `T *`: the pointer's own
    // qualifiers are no part of the type matched.
    if (t->kind == TK_POINTER && (static_cast<PointerType *>(t)->qual & (Q_CONST | Q_VOLATILE)) &&
        !(static_cast<PointerType *>(t)->qual & Q_REFERENCE)) {
        auto *plain = static_cast<PointerType *>(CDecl_NewPointerType(static_cast<PointerType *>(t)->target));
        plain->qual = static_cast<PointerType *>(t)->qual & ~(Q_CONST | Q_VOLATILE);
        t = plain;
    }
    ClassType *tclass = nullptr;
    if (isClass(t)) {
        text = "!";
        tclass = static_cast<ClassType *>(t);
    } else if (t->kind == TK_POINTER && isClass(static_cast<PointerType *>(t)->target)) {
        text = "*";
        tclass = static_cast<ClassType *>(static_cast<PointerType *>(t)->target);
    }
    if (tclass) {
        if (!listBases) {
            text += classIdentifier(tclass) + "!";
        } else {
            std::vector<HierarchyEntry> entries;
            listHierarchy(tclass, {0}, true, false, entries);
            markAmbiguous(entries);
            for (const HierarchyEntry &e : entries) {
                if (!e.isPublic || e.ambiguous)
                    continue;
                // "offset!", or just "!" at 0; a load of a virtual-base
                // pointer is its offset and "*", ahead of the rest.
                text += classIdentifier(e.tclass) + "!";
                for (size_t i = 0; i + 1 < e.path.size(); ++i)
                    text += std::to_string(e.path[i]) + "*";
                if (e.path.back())
                    text += std::to_string(e.path.back()) + "!";
                else
                    text += "!";
            }
        }
    } else {
        CMangler_MangleType(t, 0, false);
        text = CMangler_Text();
        CMangler_BeginName();
    }
    auto *bytes = static_cast<char *>(Mem_GlobalAlloc(uint32_t(text.size() + 1)));
    std::copy(text.begin(), text.end(), bytes);
    bytes[text.size()] = 0;
    ENode *s = CExpr_NewStringConst(bytes)->left;
    s->rtype = CDecl_NewPointerType(&stchar);
    return s;
}

Object *CExcept_TypeIDObject(Type *type, uint32_t qual)
{
    ENode *s = CExcept_TypeIDString(type, qual, false);
    return CInit_DeclarePooledData(s->string, s->length, false, false);
}

namespace {

// An open `__try`: its guarded body's `__leave` jumps get their target when
// it closes.
struct SEHContext {
    SEHContext *enclosing;
    Object *function;  // a local class's member function opens none of its own
    CodeLabel *end;
    std::vector<Statement *> leaves;
    // `__leave` jumps of `__except` bodies within this one, which only an
    // enclosing `__finally` makes valid.
    std::vector<Statement *> unverified;
};

SEHContext *gSEHContext = nullptr;

// Pops the context however the body's parse ends.
struct SEHContextScope {
    SEHContext context;
    explicit SEHContextScope(CodeLabel *end) : context{gSEHContext, CScope_CurrentFunction, end, {}, {}}
    {
        gSEHContext = &context;
    }
    ~SEHContextScope() { gSEHContext = context.enclosing; }
};

void skipToClosingBrace()
{
    while (CurTokenCode != '}' && CurTokenCode != CTOK_EOF)
        next();
}

}  // namespace

Statement *CExcept_ParseSEHTry(StatementContext *ctx)
{
    Object *function = CScope_CurrentFunction;
    if (!function)
        internal(__LINE__);
    if (function->bodyFlags & OBJECT_BODY_CXX_TRY)
        CError_Error(297);
    function->bodyFlags |= OBJECT_BODY_TRY;
    // The filter's value; volatile, because only the frame handler reads it.
    Object *exceptionLocal = CFunc_NewTemporaryLocal(&stsignedint);
    exceptionLocal->qual |= Q_VOLATILE;
    CFunc_SetupLocalObject(exceptionLocal);
    EHActionRecord *outer = CExcept_CurrentActions;
    CFunc_SetCurrentStatementPos();
    appendLabel(CFunc_NewLabel());
    Statement *begin = CFunc_AppendStatement(ST_BEGINCATCH);
    begin->expr = CExpr_NewObjRefNode(exceptionLocal, true);
    next();
    if (CurTokenCode != '{') {
        CError_Error(36);
        return begin;
    }
    CodeLabel *end = CFunc_NewLabel();
    std::vector<Statement *> leaves, unverified;
    {
        SEHContextScope scope(end);
        CFunc_CompoundStatement(ctx);
        leaves = std::move(scope.context.leaves);
        unverified = std::move(scope.context.unverified);
    }
    // A `__leave` ends the guarded body it sits in; inside an `__except`
    // it is accepted only within an enclosing `__finally`'s guarded body.
    for (Statement *leave : leaves)
        leave->label = end;
    if (CurTokenCode != CTOK_SEH_FINALLY && CurTokenCode != CTOK_SEH_EXCEPT) {
        CError_Error(296);
        skipToClosingBrace();
        appendLabel(end);
        return begin;
    }
    bool isFinally = CurTokenCode == CTOK_SEH_FINALLY;
    if (!isFinally) {
        unverified.insert(unverified.end(), leaves.begin(), leaves.end());
        if (gSEHContext && gSEHContext->function == function) {
            gSEHContext->unverified.insert(gSEHContext->unverified.end(), unverified.begin(), unverified.end());
        } else {
            for (Statement *leave : unverified) {
                if (leave->sourcePos.source)
                    CError_SetErrorToken(&leave->sourcePos);
                CError_Error(300);
            }
        }
    }
    CFunc_SetCurrentStatementPos();
    Statement *bodyJump = appendGoto(end);
    // The guarded body's own exits run a termination handler as a normal
    // end; every other jump out of the body is an abnormal one.
    bodyJump->flags |= STMT_FLAG_GUARDEDEXIT;
    Handler handler{CFunc_NewLabel(), nullptr, nullptr, 0};
    CodeLabel *filter = nullptr;
    next();
    if (!isFinally) {
        filter = CFunc_NewLabel();
        appendLabel(filter);
        if (CurTokenCode != '(') {
            CError_Error(15);
        } else {
            next();
            CFunc_SetCurrentStatementPos();
            ENode *value = CExpr_ParseExpression();
            ENode *store = CExpr_MakeAssignmentExpr(CExpr_NewObjectLValue(exceptionLocal), EASS, value);
            store->flags |= ENODE_FLAG_VOLATILE;
            CFunc_AppendStatement(ST_EXPRESSION)->expr = store;
            if (CurTokenCode != ')')
                CError_Error(16);
            else
                next();
        }
    }
    appendLabel(handler.label);
    if (CurTokenCode != '{') {
        CError_Error(36);
        skipToClosingBrace();
    } else {
        CFunc_CompoundStatement(ctx);
    }
    CFunc_SetCurrentStatementPos();
    Statement *handlerEnd = appendGoto(end);
    handlerEnd->flags |= STMT_FLAG_GUARDEDEXIT;
    registerHandlers(begin, bodyJump, handlerEnd, {handler}, exceptionLocal, outer, true, filter);
    appendLabel(end);
    return begin;
}

Statement *CExcept_ParseLeave()
{
    CFunc_SetCurrentStatementPos();
    next();
    if (!gSEHContext || gSEHContext->function != CScope_CurrentFunction) {
        CError_Error(299);
        return nullptr;
    }
    Statement *s = CFunc_AppendStatement(ST_GOTO);
    s->label = nullptr;
    s->flags |= STMT_FLAG_GUARDEDEXIT;
    gSEHContext->leaves.push_back(s);
    return s;
}
