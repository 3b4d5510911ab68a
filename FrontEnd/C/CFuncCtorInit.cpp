// Constructor initializer lists: `: base(args), member(args), ...` of a
// constructor definition become one entry per named base class or data
// member, each with the expression that initializes it; the constructor
// completion merges them with the implicit construction.
#include "FrontEnd/C/CExprNew.h"
#include "FrontEnd/C/CFuncCtorInit.h"

#include <algorithm>
#include <vector>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CABIBody.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CFunc", line); }

// Covers several faults: a name that is no base of the class, a target named twice, arguments on
// an array member, more than one argument on a scalar, and a base that is both virtual and direct
// non-virtual.
constexpr int kIllegalCtorInitializer = 113;

// The entry lives in the per-function pool. Clearing it leaves `arguments` null, which the
// builders read as `()`, and `built` zero, which CFunc_BuildCtorInitializer requires.
CtorInitializer *newEntry()
{
    auto *e = static_cast<CtorInitializer *>(Mem_FunctionAlloc(sizeof(CtorInitializer)));
    Mem_Clear(e, sizeof(CtorInitializer));
    return e;
}

// Looks at the class's own members, not at those of its bases, and compares name nodes by address.
// Null sends the caller on to read a type name instead.
ClassMember *dataMember(ClassType *c, NameNode *name)
{
    for (ClassMember *m = c->ivars; m; m = m->next)
        if (m->name == name)
            return m;
    return nullptr;
}

bool isPattern(ClassType *c) { return c->flags & CLASS_FLAGS_TEMPLATE; }

// A reference is represented as a pointer type with Q_REFERENCE in its qualifiers, so testing the
// kind alone would also accept plain pointers.
bool isReference(Type *t) { return t->kind == TK_POINTER && (static_cast<PointerType *>(t)->qual & Q_REFERENCE); }

// Strips every dimension: `X a[2][3]` yields X.
Type *stripArrays(Type *t)
{
    while (t->kind == TK_ARRAY)
        t = static_cast<ArrayType *>(t)->element;
    return t;
}

// Reads `(` arguments `)` with the `(` current; the `)` is consumed.
ENodeList *parseArguments()
{
    CParser_NextToken();
    ENodeList *args = CExpr_ParseExprList(true);
    if (CurTokenCode == ')')
        CParser_NextToken();
    return args;
}

// The pointers to virtual bases inside the base part of `k` at `offset`.
void virtualBasePointers(ClassType *k, int32_t offset, std::vector<int32_t> &out, int depth)
{
    // Bounds the recursion: nesting deeper than 64 levels adds no more offsets.
    if (depth > 64)
        return;
    for (BaseClassRecord *b = k->bases; b; b = b->next) {
        // For a virtual base the record's offset locates the pointer to it, not the base itself,
        // so one offset is noted and the base is not entered. Non-virtual bases are entered with
        // offsets added up: a pointer at 4 in a base at 8 of a part at 16 gives 28.
        if (b->isVirtual)
            out.push_back(offset + int32_t(b->offset));
        else
            virtualBasePointers(b->base, offset + int32_t(b->offset), out, depth + 1);
    }
}

// A value-initialised base subobject of `b` at `offset`: its own part is
// zero-filled, but for the pointers to its virtual bases, which the
// most-derived constructor has already stored; the virtual bases
// themselves are not part of it. The address to construct it at.
ENode *valueInitBase(ClassType *b, int32_t offset)
{
    ENode *address = CABI_ThisExpr(b, offset);
    // Without virtual base pointers to spare, or with nothing to zero, the general helper is
    // enough.
    if (!(b->flags & CLASS_FLAGS_HAS_VBASES) || !CExpr_ValueInitZeroFills(b))
        return CExpr_ValueInitAddress(b, address);
    std::vector<int32_t> pointers;
    virtualBasePointers(b, offset, pointers, 0);
    // The walk over the bases need not meet the pointers in address order, and the loop below
    // fills gaps from left to right.
    std::sort(pointers.begin(), pointers.end());
    ENode *fills = nullptr;
    int32_t at = offset;
    const int32_t end = offset + int32_t(b->sizeWithoutVBases);
    // The end goes in as a last stop, so that the gap after the final pointer is filled too. With
    // offset 0, size 16 and a pointer at 4, the stops are 4 and 16: bytes 0 to 3 are filled, 4 to
    // 7 skipped, 8 to 15 filled.
    pointers.push_back(end);
    for (int32_t p : pointers) {
        if (p > at) {
            ENode *fill = CExpr_ZeroFill(CABI_ThisExpr(nullptr, at), uint32_t(p - at));
            if (fills) {
                fills = CExpr_NewDiadicNode(fills, fill, ECOMMA);
                fills->rtype = fill->rtype;
            } else {
                fills = fill;
            }
        }
        // Steps over the 4-byte pointer just reached. A repeated offset then lies below `at` and
        // produces no fill.
        at = std::max(at, p + 4);
    }
    // A part made up of nothing but such pointers needs no fill, and the plain address will do.
    if (!fills)
        return address;
    // The address is the right operand, so the fills run first and the whole expression still
    // yields the address for the constructor call.
    ENode *e = CExpr_NewDiadicNode(fills, address, ECOMMA);
    e->rtype = address->rtype;
    return e;
}

bool sameTarget(const CtorInitializer *a, const CtorInitializer *b)
{
    // Kinds are compared first because each entry sets just one of `member` and `base`; the other
    // stays null from the clearing.
    return a->ismember == b->ismember && (a->ismember ? a->member == b->member : a->base == b->base);
}

// Chooses by the member's type: a class calls its constructor, an array is cleared, anything else
// is assigned. Null means either that an error was reported or that nothing needs doing here.
ENode *buildMemberInit(ClassType *c, CtorInitializer *entry)
{
    ClassMember *m = entry->member;
    ENode *address = CABI_ThisExpr(c, m->offset);
    Type *t = m->type;
    if (t->kind == TK_CLASS) {
        auto *k = static_cast<ClassType *>(t);
        // The address comes typed for the enclosing class; the constructor needs a pointer to the
        // member's own class.
        address->rtype = CDecl_NewPointerType(t);
        // `m()` value-initialises the member.
        if (!entry->arguments)
            address = CExpr_ValueInitAddress(k, address);
        return CExpr_ConstructorCall(k, nullptr, address, entry->arguments, false, false, true, 0, 0);
    }
    if (t->kind == TK_ARRAY) {
        if (entry->arguments) {
            CError_Error(kIllegalCtorInitializer);
            return nullptr;
        }
        // An array of class objects is zero-filled where its elements need
        // it; the constructor then builds the elements.
        if (stripArrays(t)->kind == TK_CLASS) {
            if (!CExpr_ValueInitZeroFills(static_cast<ClassType *>(stripArrays(t))))
                return nullptr;
            address->rtype = &stvoidptr;
            return CExpr_ZeroFill(address, t->size);
        }
        address->rtype = &stvoidptr;
        // The clear covers the whole array, all dimensions included: an `int a[4]` with 4-byte
        // ints clears 16 bytes.
        return CExpr_FuncCallExpr(CParser_Runtime.clear, address,
                                  CExpr_NewIntConst(CABI_GetSizeTType(), int32_t(t->size)), nullptr, nullptr);
    }
    ENode *value;
    if (!entry->arguments) {
        // Value-initialized, as the functional cast `T()` of a scalar.
        Type *scalar = t->kind == TK_BITFIELD ? static_cast<BitfieldType *>(t)->bitfieldType : t;
        // An int zero converted to the member's type gives 0.0 for a double and a null pointer for
        // a pointer.
        value = CConv_Convert(CExpr_NewIntConst(&stsignedint, 0), scalar, m->qual, true, false);
    } else {
        // After the error the first argument is still used, so an expression gets built and
        // parsing can go on.
        if (entry->arguments->next)
            CError_Error(kIllegalCtorInitializer);
        value = entry->arguments->node;
    }
    ENode *target;
    Type *valueType;
    if (t->kind == TK_BITFIELD) {
        // A bit-field cannot be reached through a plain address. The EBITFIELD node keeps the
        // bit-field type, while the assignment works in the underlying type.
        ENode *field = CExpr_NewMonadicNode(address, EBITFIELD);
        field->rtype = t;
        valueType = static_cast<BitfieldType *>(t)->bitfieldType;
        target = CExpr_NewMonadicNode(field, EINDIRECT);
    } else {
        address->rtype = CDecl_NewPointerType(t);
        valueType = t;
        target = CExpr_NewMonadicNode(address, EINDIRECT);
    }
    target->rtype = valueType;
    // Carries the member's qualifiers to the stored-to node, so that a volatile member is written
    // as volatile.
    target->flags = uint16_t(m->qual & ENODE_FLAG_QUALS);
    // A reference member is bound: its pointer is stored.
    ENode *e = CExpr_NewDiadicNode(target, CConv_ImplicitConvert(value, valueType, m->qual, true), EASS);
    e->rtype = valueType;
    return e;
}

ENode *buildBaseInit(ClassType *c, CtorInitializer *entry)
{
    auto *b = static_cast<ClassType *>(entry->base);
    BaseClassRecord *direct = nullptr;
    // Both lists are searched, because a virtual base named directly in the class appears in each,
    // with a different meaning of the offset.
    for (BaseClassRecord *r = c->bases; r; r = r->next)
        if (r->base == b)
            direct = r;
    VirtualBaseRecord *vbase = nullptr;
    for (VirtualBaseRecord *v = c->vbases; v; v = v->next)
        if (v->base == b)
            vbase = v;
    ENode *call;
    // `B()` value-initialises the base.
    auto address = [&](int32_t offset) {
        return entry->arguments ? CABI_ThisExpr(b, offset) : valueInitBase(b, offset);
    };
    // The virtual record is preferred because its offset is that of the base object; the direct
    // record of a virtual base gives the place of the pointer to it.
    if (vbase) {
        // The same class as a direct non-virtual base and as a virtual one further up leaves the
        // name ambiguous.
        if (direct && !direct->isVirtual) {
            CError_Error(kIllegalCtorInitializer);
            return nullptr;
        }
        call = CExpr_ConstructorCall(b, nullptr, address(int32_t(vbase->offset)), entry->arguments, false, false, true,
                                     0, 2);
    } else if (direct) {
        call = CExpr_ConstructorCall(b, nullptr, address(int32_t(direct->offset)), entry->arguments, false, false, true,
                                     0, 1);
    } else {
        CError_Error(kIllegalCtorInitializer);
        return nullptr;
    }
    // The chosen constructor is known only from the finished call, so access is checked
    // afterwards, along the path from `c` to `b`. A null result or an expression of another form
    // has no callee to check.
    if (call && (call->type == EFUNCCALL || call->type == EFUNCCALLP)) {
        ENode *f = call->left;
        if (f && f->type == EINDIRECT)
            f = f->left;
        if (f && f->type == EOBJREF && CClass_IsConstructor(f->object))
            CClass_CheckPathAccess(nullptr, c, b, f->object->access, f->object, nullptr);
    }
    return call;
}

}  // namespace

// Needs CScope_CurrentClass to be the constructor's class, and takes each entry once. `built` is
// set even when the expression is null, which tells "nothing to do" from "not built yet".
void CFunc_BuildCtorInitializer(CtorInitializer *entry)
{
    if (entry->built)
        internal(__LINE__);
    ClassType *c = CScope_CurrentClass;
    if (!c)
        internal(__LINE__);
    entry->expression = entry->ismember ? buildMemberInit(c, entry) : buildBaseInit(c, entry);
    entry->built = 1;
}

void CFunc_CheckMemberInitializers(ClassType *c, CtorInitializer *list)
{
    // A union's members share storage, so they are not all required to have an initializer.
    if (c->mode == CLASS_MODE_UNION)
        return;
    for (ClassMember *m = c->ivars; m; m = m->next) {
        bool named = false;
        for (CtorInitializer *e = list; e && !named; e = e->next)
            named = e->ismember && e->member == m;
        // A nameless member has no name to report and is passed over.
        if (named || !m->name)
            continue;
        // Each member is its own fault, though all are reported at one place.
        CError_ResetLastErrorPos();
        // References are tested first, so such a member gets one message. Const class members are
        // exempt, since their constructor can initialise them.
        if (isReference(m->type))
            CError_Error(157, m->name->text);
        else if (CParser_IsConstType(m->type, m->qual) && m->type->kind != TK_CLASS)
            CError_Error(156, m->name->text);
    }
}

void CFunc_ParseCtorInitializers()
{
    ClassType *c = CScope_CurrentClass;
    if (!c)
        internal(__LINE__);
    // In a template the types may still depend on its parameters, so entries are recorded with
    // their arguments but not built or checked.
    bool pattern = isPattern(c);
    CtorInitializer *list = nullptr;
    if (CurTokenCode == ':') {
        do {
            CParser_NextToken();
            CtorInitializer *entry = nullptr;
            // The look ahead for `(` keeps `N::B(1)` and `X<int>(1)` away from the member lookup.
            // A member wins over a base of the same name.
            ClassMember *m =
                CurTokenCode == CTOK_IDENT && CParser_PeekToken() == '(' ? dataMember(c, CurTokenName) : nullptr;
            if (m) {
                CParser_NextToken();
                entry = newEntry();
                entry->ismember = 1;
                entry->member = m;
                entry->arguments = parseArguments();
            } else {
                if (CurTokenCode != CTOK_IDENT && CurTokenCode != CTOK_COLONCOLON) {
                    CError_Error(kIllegalCtorInitializer);
                    break;
                }
                LookupResult found{};
                // Each `break` from here on ends the list early, keeping the entries already
                // linked.
                if (!CScope_ParseTypeName(&found) || !found.type) {
                    CError_Error(kIllegalCtorInitializer);
                    break;
                }
                // A name that ends in a template-id, `X<int>(1)`, leaves
                // its closing `>` current.
                if (CurTokenCode == '>')
                    CParser_NextToken();
                if (CurTokenCode != '(') {
                    CError_Error(15);
                    break;
                }
                entry = newEntry();
                entry->base = found.type;
                entry->arguments = parseArguments();
                // A type that depends on a template parameter cannot yet be compared with the
                // bases, so it is accepted as it is.
                if (found.type->kind != TK_TEMPLDEP) {
                    bool isBase = false;
                    if (found.type->kind == TK_CLASS) {
                        for (BaseClassRecord *b = c->bases; b; b = b->next)
                            isBase = isBase || b->base == found.type;
                        // The virtual list also takes in bases inherited indirectly, which the
                        // most-derived class may initialise by name.
                        for (VirtualBaseRecord *v = c->vbases; v; v = v->next)
                            isBase = isBase || v->base == found.type;
                    }
                    if (!isBase) {
                        CError_Error(kIllegalCtorInitializer);
                        break;
                    }
                }
            }
            // Building comes before the duplicate test, so errors in a repeated entry's arguments
            // are reported even though the entry is then dropped.
            if (!pattern)
                CFunc_BuildCtorInitializer(entry);
            bool duplicate = false;
            for (CtorInitializer *e = list; e && !duplicate; e = e->next)
                duplicate = sameTarget(e, entry);
            if (duplicate) {
                CError_Error(kIllegalCtorInitializer);
                // In a do-while, `continue` goes to the condition, so a following `,` still leads
                // to the next entry.
                continue;
            }
            // Entries are put in front: `: a(1), b(2)` leaves b before a in the list.
            entry->next = list;
            list = entry;
        } while (CurTokenCode == ',');
    }
    // The statement is appended even when no `:` was written, with a null list, and it stands
    // ahead of the statements of the body.
    ENode *node = CExpr_NewENode(ECTORINIT);
    node->rtype = &stvoid;
    node->payload = list;
    if (!pattern) {
        CFunc_CheckMemberInitializers(c, list);
    } else {
        ENode *wrapped = CExpr_NewTemplDepNode(6);
        wrapped->left = node;
        node = wrapped;
    }
    CFunc_AppendStatement(ST_EXPRESSION)->expr = node;
}
