// Implicit copies: the member-wise copy of the compiler-made copy
// constructor and copy-assignment operator. Bases come first, then the
// data members; runs of plain data are copied as blocks, class members
// through their own copy constructors or assignment operators.
#include <vector>

#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExprNew.h"
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CABIBody.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CABI", line); }

struct CopyRange {
    Type *type;
    int32_t start, end;
    bool plain;
    bool mutableMember = false;
};

// Set before an element loop is built: what its body copies.
ClassType *gElementClass = nullptr;
bool gElementConstruct = false;

Type *stripArrays(Type *t)
{
    while (t->kind == TK_ARRAY)
        t = static_cast<ArrayType *>(t)->element;
    return t;
}

bool isReference(Type *t) { return t->kind == TK_POINTER && (static_cast<PointerType *>(t)->qual & Q_REFERENCE); }

ENode *addOffset(ENode *p, int32_t offset, Type *pointerType)
{
    if (offset && !CExpr_AddToConstTerm(p, CInt64_FromLongLong(offset)))
        p = CExpr_NewDiadicNode(p, CExpr_NewIntConst(&stunsignedlong, offset), EADD);
    p->rtype = pointerType;
    return p;
}

// The copy source: the first explicit argument, a reference to the class.
Object *sourceArgument(ClassType *c)
{
    ObjectList *a = CFunc_Arguments;
    if (!a || !a->object)
        internal(__LINE__);
    a = a->next;
    auto *ft = static_cast<FunctionType *>(CScope_CurrentFunction ? CScope_CurrentFunction->type : nullptr);
    if (ft && (ft->flags & FUNC_FLAGS_CONSTRUCTOR) && !c->sominfo && (c->flags & CLASS_FLAGS_HAS_VBASES))
        a = a ? a->next : nullptr;
    if (!a || !a->object || !a->object->type || a->object->type->kind != TK_POINTER)
        internal(__LINE__);
    return a->object;
}

ENode *sourcePointer(ClassType *c)
{
    ENode *p = CExpr_NewObjectLValue(sourceArgument(c));
    p->rtype = CDecl_NewPointerType(c);
    return p;
}

// The copy assignment of `k` that takes `source`: of a class that copies
// from both `K &` and `const K &`, a const source takes the const one and
// any other the one without const.
Object *assignmentFor(ClassType *k, ENode *source)
{
    Object *first = CClass_CopyAssignment(k);
    if (!first)
        return nullptr;
    if (source->flags & ENODE_FLAG_CONST) {
        Object *fromConst = CClass_CopySource(k, CCLASS_COPY_ASSIGNMENT, Q_CONST, 0).first;
        return fromConst ? fromConst : first;
    }
    if (Object *plain = CClass_CopySource(k, CCLASS_COPY_ASSIGNMENT, 0, Q_CONST).first)
        return plain;
    Object *fromConst = CClass_CopySource(k, CCLASS_COPY_ASSIGNMENT, Q_CONST, 0).last;
    return fromConst ? fromConst : first;
}

// The argument for a parameter that takes the class object `source`.
ENode *argumentFor(FunctionParam *p, ENode *source)
{
    if (isReference(p->type) && source->type == EINDIRECT) {
        ENode *address = source->left;
        address->rtype = p->type;
        return address;
    }
    return CConv_ImplicitConvert(source, p->type, p->qual, true);
}

ENode *callAssignment(Object *op, ENode *destination, ENode *source)
{
    FunctionParam *p = CABI_GetFuncArgList(op->type);
    if (!p || CDecl_IsListMarker(p))
        internal(__LINE__);
    auto *ft = static_cast<FunctionType *>(op->type);
    ENode *call = CABIBody_DirectCall(op, ft->result);
    call->args = CExpr_NewENodeList(destination);
    call->args->next = CExpr_NewENodeList(argumentFor(p, source));
    return call;
}

// One element or member of class `k`: its copy into `destination` (a
// pointer) from the lvalue `source`.
ENode *copyElement(ClassType *k, ENode *destination, ENode *source, bool construct)
{
    destination->rtype = CDecl_NewPointerType(k);
    if (construct)
        return CExpr_ConstructorCall(k, nullptr, destination, CExpr_NewENodeList(source), false, false, true, 0, 0);
    if (Object *op = assignmentFor(k, source)) {
        CClass_CheckPathAccess(nullptr, k, k, op->access, op, nullptr);
        return callAssignment(op, destination, source);
    }
    return CExpr_NewAssignment(CExpr_NewIndirection(destination, k), source);
}

void addPlainRange(std::vector<CopyRange> &ranges, Type *type, int32_t start, int32_t end)
{
    for (CopyRange &r : ranges)
        if (r.plain && r.start <= start && end <= r.end)
            return;
    bool widened = false;
    for (CopyRange &r : ranges) {
        if (!(start <= r.start && r.end <= end) || r.start == r.end)
            continue;
        if (!widened && r.plain) {
            r.type = type;
            r.start = start;
            r.end = end;
            widened = true;
        } else if (widened) {
            r.end = r.start;
        }
    }
    if (!widened)
        ranges.push_back({type, start, end, true});
}

// A copy operation the class's author wrote (every class has an implicit
// copy assignment, which copies nothing in an empty class).
bool ownCopyOperation(ClassType *b, bool construct)
{
    Object *op = construct ? CClass_CopyConstructor(b) : CClass_CopyAssignment(b);
    return op && !(static_cast<FunctionType *>(op->type)->flags & FUNC_FLAGS_COMPILER_GENERATED);
}

}  // namespace

ENode *CABI_CopyBasePart(ClassType *c, ClassType *b, int32_t offset, bool construct, bool isVirtual)
{
    if ((b->flags & CLASS_FLAGS_EMPTY) && !ownCopyOperation(b, construct))
        return nullptr;
    ENode *source = CExpr_NewIndirection(CClass_BaseSubobjectAddress(sourcePointer(c), c, b), b);
    if (!construct) {
        ENode *destination = CClass_BaseSubobjectAddress(CABI_ThisExpr(c, 0), c, b);
        // A const source takes the base's assignment from a const object,
        // as the members' copies do.
        source->flags &= ~uint16_t(ENODE_FLAG_CONST);
        if (sourceArgument(c)->qual & Q_CONST)
            source->flags |= ENODE_FLAG_CONST;
        if (Object *op = assignmentFor(b, source)) {
            CClass_CheckPathAccess(nullptr, c, b, op->access, op, nullptr);
            return callAssignment(op, destination, source);
        }
        return CExpr_NewAssignment(CExpr_NewIndirection(destination, b), source);
    }
    return CExpr_ConstructorCall(b, nullptr, CABI_ThisExpr(b, offset), CExpr_NewENodeList(source), false, false, true,
                                 0, isVirtual ? 2 : 1);
}

ENode *CABI_CopyArrayElement(ENode *destination, ENode *source)
{
    if (!gElementClass)
        internal(__LINE__);
    return copyElement(gElementClass, destination, CExpr_NewIndirection(source, gElementClass), gElementConstruct);
}

Statement *CABI_CopyMembers(ClassType *c, bool construct)
{
    std::vector<CopyRange> ranges;
    bool reported = false;
    for (ClassMember *m = c->ivars; m; m = m->next) {
        if (m->name == vptr_name_node)
            continue;
        if (!construct && !reported && (CParser_IsConstType(m->type, m->qual) || isReference(m->type))) {
            CError_Error(288, static_cast<Type *>(c), 0);
            reported = true;
        }
        if (m->type->kind == TK_ARRAY && m->type->size == 0)
            continue;
        Type *t = stripArrays(m->type);
        if (t->kind == TK_CLASS) {
            auto *k = static_cast<ClassType *>(t);
            bool plain = construct ? !CClass_CopyConstructor(k) : CClass_HasTrivialAssignment(k);
            if (!plain) {
                ranges.push_back(
                    {m->type, m->offset, m->offset + int32_t(m->type->size), false, (m->qual & Q_MUTABLE) != 0});
                continue;
            }
        }
        Type *type = m->type->kind == TK_BITFIELD ? static_cast<BitfieldType *>(m->type)->bitfieldType : m->type;
        addPlainRange(ranges, type, m->offset, m->offset + int32_t(type->size));
    }

    ENode *source = sourcePointer(c);
    const bool fromConst = sourceArgument(c)->qual & Q_CONST;
    for (const CopyRange &r : ranges) {
        if (r.start >= r.end)
            continue;
        Type *type = r.type;
        if (r.plain) {
            if (type->kind == TK_ARRAY)
                type = CDecl_NewStructType(type->size, CMach_GetTypeAlign(type, 0));
            ENode *from =
                CExpr_NewIndirection(addOffset(CExpr_CopyNode(source), r.start, CDecl_NewPointerType(type)), type);
            ENode *to =
                CExpr_NewIndirection(addOffset(CABI_ThisExpr(nullptr, 0), r.start, CDecl_NewPointerType(type)), type);
            CABIBody_Append(CExpr_NewAssignment(to, from));
            continue;
        }
        auto *k = static_cast<ClassType *>(stripArrays(type));
        if (k->kind != TK_CLASS)
            internal(__LINE__);
        Object *dtor = construct ? CClass_Destructor(k) : nullptr;
        Type *pointer = CDecl_NewPointerType(k);
        if (type->kind != TK_ARRAY) {
            ENode *from = CExpr_NewIndirection(addOffset(CExpr_CopyNode(source), r.start, pointer), k);
            // A mutable member of a const source is not const.
            from->flags &= ~uint16_t(ENODE_FLAG_CONST);
            if (fromConst && !r.mutableMember)
                from->flags |= ENODE_FLAG_CONST;
            Statement *s = CABIBody_Append(copyElement(k, CABI_ThisExpr(k, r.start), from, construct));
            if (dtor)
                CExcept_RegisterMemberOrBase(s, CFunc_Arguments->object, r.start, dtor, nullptr, 1);
            continue;
        }
        uint32_t n = k->size ? type->size / k->size : 0;
        if (n < 5) {
            for (uint32_t i = 0; i < n; ++i) {
                int32_t at = r.start + int32_t(i * k->size);
                ENode *from = CExpr_NewIndirection(addOffset(CExpr_CopyNode(source), at, pointer), k);
                CABIBody_Append(copyElement(k, CABI_ThisExpr(k, at), from, construct));
            }
        } else {
            gElementClass = k;
            gElementConstruct = construct;
            Statement *last =
                CFunc_GenArrayLoop(CABIBody_Cursor(), pointer, CABI_ThisExpr(k, r.start), CABI_ThisExpr(k, r.end),
                                   CExpr_NewIntConst(&stunsignedlong, int32_t(k->size)),
                                   addOffset(CExpr_CopyNode(source), r.start, pointer), CABI_CopyArrayElement);
            if (last)
                CABIBody_SetCursor(last);
            gElementClass = nullptr;
        }
        if (dtor)
            CExcept_RegisterMemberArray(CABIBody_Cursor(), CFunc_Arguments->object, r.start, dtor, int32_t(n),
                                        int32_t(k->size));
    }
    return CABIBody_Cursor();
}

void CABI_BuildCopyAssignmentCode(Statement *head, ClassType *c)
{
    CABIBody_SetCursor(head);
    if (c->mode == CLASS_MODE_UNION || (CClass_HasTrivialAssignment(c) && copts.block_assign)) {
        ENode *from = CExpr_NewIndirection(sourcePointer(c), c);
        CABIBody_Append(CExpr_NewAssignment(CExpr_NewIndirection(CABI_ThisExpr(c, 0), c), from));
    } else {
        for (VirtualBaseRecord *v = c->vbases; v; v = v->next)
            if (ENode *e = CABI_CopyBasePart(c, v->base, int32_t(v->offset), false, true))
                CABIBody_Append(e);
        for (BaseClassRecord *b = c->bases; b; b = b->next)
            if (!b->isVirtual)
                if (ENode *e = CABI_CopyBasePart(c, b->base, int32_t(b->offset), false, false))
                    CABIBody_Append(e);
        CABI_CopyMembers(c, false);
    }
    CABIBody_Statement(ST_RETURN)->expr = CABI_ThisExpr(c, 0);
}

void CABI_GenerateCopyAssignment(ClassType *c, Object *f)
{
    if (CError_AnyErrors || f->access == 3)
        return;
    if (c->eflags & 0x02)
        f->qual |= Q_DLLIMPORT;
    else if (c->eflags & 0x04)
        f->qual |= 0x21000;
    CABIBody_Generate(c, f, [&](Statement *head) { CABI_BuildCopyAssignmentCode(head, c); });
}
