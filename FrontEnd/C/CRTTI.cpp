// Type descriptors of classes: {name string, base table}. The base table
// lists every base reached only through public derivation and unambiguous
// (descriptor, offset), then for every private or ambiguous base that has
// public bases of its own, and every ambiguous one reached through public
// derivation, a head (descriptor, offset | 0x80000000, count), bit 30 of
// the offset set when the base is reached through public derivation, and
// the bases publicly reachable from it, then a zero word.
#include "FrontEnd/C/CRTTI.h"

#include <cstring>
#include <vector>

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/CExprNew.h"
#include "FrontEnd/C/CExprTypeTests.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserTentative.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

using namespace CExprTypes;

// Reached when a state the code relies on does not hold, such as a descriptor name bound to
// something other than data. It does not return, so callers need no recovery path after it.
[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CRTTI", line); }

// One publicly reachable base below a private or ambiguous entry. Class and offset together
// identify it, so the same class at two offsets gives two records.
struct SubBase {
    ClassType *tclass;
    // Measured from the start of the whole object, not from the entry that owns the list.
    uint32_t offset;
};

// One base subobject of the class being described, at any depth. A class found at two offsets, say
// 0 and 8, has two entries, both marked ambiguous.
struct BaseEntry {
    ClassType *tclass;
    // Stays empty until baseTable fills it, and then just for private or ambiguous entries.
    std::vector<SubBase> subs;
    uint32_t offset;
    bool isPrivate;
    bool ambiguous;
};

// A virtual base has one place in the complete object, so its offset comes from the most derived
// class and not from adding up the steps that led to it.
uint32_t virtualBaseOffset(ClassType *derived, ClassType *vbase) { return CClass_GetVBase(derived, vbase)->offset; }

// Entries are kept newest first, as the table lists them.
void collectBases(ClassType *derived, ClassType *base, std::vector<BaseEntry> &list, uint32_t offset, bool isPrivate)
{
    // The walk adds a base before its own bases. If the same class turns up at the same offset, as
    // a virtual base shared by two branches does, it is one subobject, not an ambiguity.
    if (base != derived) {
        BaseEntry *found = nullptr;
        for (BaseEntry &e : list)
            if (e.tclass == base) {
                found = &e;
                break;
            }
        if (found && found->offset != offset) {
            // The flag is set before the insertion because inserting into the vector can move its
            // elements and leave `found` dangling.
            found->ambiguous = true;
            list.insert(list.begin(), BaseEntry{base, {}, offset, isPrivate, true});
        } else if (found) {
            // One path without a private step is enough to make the subobject public, so the flag
            // can be cleared by a later path but is not set again by one.
            if (!isPrivate)
                found->isPrivate = false;
        } else {
            list.insert(list.begin(), BaseEntry{base, {}, offset, isPrivate, false});
        }
    }
    for (BaseClassRecord *b = base->bases; b; b = b->next) {
        // Nonvirtual steps add up: a base at 4 inside a base at 8 lands at 12. A virtual step
        // discards the running offset and starts from the virtual base's place in `derived`.
        uint32_t at = b->isVirtual ? virtualBaseOffset(derived, b->base) : offset + b->offset;
        // Privacy is inherited downwards: once a step on the path has access 1, everything below
        // it on that path counts as private too.
        collectBases(derived, b->base, list, at, isPrivate || b->access == 1);
    }
}

// Gathers into `entry.subs` what can be reached from `k` through public steps, with `offset` being
// the place of `k` in the whole object. `derived` is needed to locate virtual bases.
void collectPublicSubBases(ClassType *derived, BaseEntry &entry, ClassType *k, uint32_t offset)
{
    for (BaseClassRecord *b = k->bases; b; b = b->next) {
        // A step that is not public ends that branch. Virtual bases are also left out below an
        // ambiguous entry.
        if (b->access != 0 || (b->isVirtual && entry.ambiguous))
            continue;
        uint32_t at = b->isVirtual ? virtualBaseOffset(derived, b->base) : offset + b->offset;
        bool known = false;
        for (SubBase &s : entry.subs)
            known = known || (s.tclass == b->base && s.offset == at);
        // Guards against listing a shared virtual base twice, and against listing the entry's own
        // class beneath itself.
        if (!known && b->base != entry.tclass)
            entry.subs.push_back({b->base, at});
        collectPublicSubBases(derived, entry, b->base, at);
    }
}

// Appends one 32-bit word in the form CMach_InitIntMem gives unsigned long data, so the table does
// not depend on how the host stores integers.
void putWord(std::vector<uint8_t> &bytes, uint32_t value)
{
    uint8_t w[4];
    CMach_InitIntMem(&stunsignedlong, CInt64{value, 0}, w);
    bytes.insert(bytes.end(), w, w + 4);
}

// The base table of a class, or null when it has nothing to list.
Object *baseTable(ClassType *c)
{
    std::vector<BaseEntry> list;
    // Starts at the direct bases, so the class itself is not an entry. Each starting offset
    // follows the same rule as in collectBases: virtual bases are looked up, others use their
    // recorded offset.
    for (BaseClassRecord *b = c->bases; b; b = b->next)
        collectBases(c, b->base, list, b->isVirtual ? virtualBaseOffset(c, b->base) : b->offset, b->access == 1);
    // This has to wait until collection is finished, since a later path can still make an entry
    // ambiguous or turn a private one public.
    for (BaseEntry &e : list)
        if (e.isPrivate || e.ambiguous)
            collectPublicSubBases(c, e, e.tclass, e.offset);
    std::vector<uint8_t> bytes;
    std::vector<InitReloc> relocs;
    // Writes a descriptor and offset pair of 8 bytes. The relocation records the position before
    // the zero word is appended, so it points at that word, where the descriptor's address
    // belongs.
    auto entry = [&](ClassType *k, uint32_t offset) {
        relocs.push_back(InitReloc{nullptr, CRTTI_GetTypeInfoObject(k, 0), uint32_t(bytes.size()), 0});
        putWord(bytes, 0);
        putWord(bytes, offset);
    };
    // Plain public bases come first. With a single one at offset 0 the table is 12 bytes: the
    // descriptor at 0, the offset at 4 and the closing zero word at 8.
    for (BaseEntry &e : list)
        if (!e.isPrivate && !e.ambiguous)
            entry(e.tclass, e.offset);
    for (BaseEntry &e : list) {
        // An ambiguous base that is public is a public base of the object
        // all the same: a cast from it to a public, unambiguous base of the
        // whole object finds that base.
        const bool reached = e.ambiguous && !e.isPrivate;
        // A private base with nothing public beneath it is dropped. An ambiguous public one is
        // kept even with an empty list, and its count is then 0.
        if (!(e.isPrivate || e.ambiguous) || (e.subs.empty() && !reached))
            continue;
        // At offset 8, an ambiguous public base gets the word 0xC0000008 and a private one
        // 0x80000008. The high bits share the word with the offset, so offsets must stay below
        // 0x40000000.
        entry(e.tclass, e.offset | 0x80000000u | (reached ? 0x40000000u : 0));
        // The count tells a reader how many pairs belong to this head. A head with two bases takes
        // 8 + 4 + 16 = 28 bytes.
        putWord(bytes, uint32_t(e.subs.size()));
        for (SubBase &s : e.subs)
            entry(s.tclass, s.offset);
    }
    // Happens for a class without bases, and also when its bases are all private and have no
    // public bases of their own.
    if (bytes.empty())
        return nullptr;
    // The terminator is appended after the emptiness test, which would otherwise never succeed,
    // and before the size is taken for the table's type.
    putWord(bytes, 0);
    Object *table = CParser_NewDataObject();
    table->name = CParser_GetUniqueName();
    table->type = CDecl_NewStructType(uint32_t(bytes.size()), 4);
    table->qual = Q_CONST;
    table->sclass = SCLASS_STATIC;
    // The relocations are chained here and not while they are collected, because a growing vector
    // moves its elements and would break links made earlier.
    InitReloc *head = nullptr, **tail = &head;
    for (InitReloc &r : relocs) {
        *tail = &r;
        tail = &r.next;
    }
    // `bytes` and the relocation chain are locals of this function, so they are valid just for the
    // duration of this call.
    CInit_DeclareData(table, bytes.data(), head, uint32_t(bytes.size()));
    return table;
}

}  // namespace

// Returns the descriptor object for a type, creating it on first request. Class descriptors are
// cached in the class record; the others are found again by name in the global namespace.
Object *CRTTI_GetTypeInfoObject(Type *type, uint32_t qual)
{
    // Top-level qualifiers do not change a type's identity: a pointer or
    // member pointer loses its record's own, every other type its
    // qualifier word (a pointer's word qualifies what it points to).
    if (type->kind == TK_POINTER && (ptrQual(type) & (Q_CONST | Q_VOLATILE))) {
        // The qualifiers are cleared in a copy, because the original record may be in use by other
        // declarations that must keep their const or volatile.
        auto *copy = static_cast<PointerType *>(Mem_GlobalAlloc(sizeof(PointerType)));
        *copy = *static_cast<PointerType *>(type);
        copy->qual &= ~(Q_CONST | Q_VOLATILE);
        type = copy;
    } else if (type->kind == TK_MEMBERPOINTER &&
               (static_cast<MemberPointerType *>(type)->qual & (Q_CONST | Q_VOLATILE))) {
        auto *copy = static_cast<MemberPointerType *>(Mem_GlobalAlloc(sizeof(MemberPointerType)));
        *copy = *static_cast<MemberPointerType *>(type);
        copy->qual &= ~(Q_CONST | Q_VOLATILE);
        type = copy;
    }
    // `const int` and `int` therefore share a descriptor, while `const char *` and `char *` stay
    // apart because their qualifier word describes the pointee.
    if (type->kind != TK_POINTER && type->kind != TK_MEMBERPOINTER)
        qual = 0;
    if (type->kind != TK_CLASS) {
        // One descriptor per type, found again by its name and written at
        // once: every unit that needs it has its own.
        NameNode *name = CMangler_TypeDescriptorName(type, qual);
        for (ScopeObjectList *l = CScope_FindLocalName(CScope_GlobalNamespace, name); l; l = l->next)
            if (CScope_EntryKind(l->object) == ENTRY_KIND_OBJECT) {
                auto *found = static_cast<Object *>(l->object);
                // The name is reserved for descriptors, so an object of another kind under it
                // means the compiler's own tables are inconsistent.
                if (found->datatype != DATA_KIND_DATA)
                    internal(__LINE__);
                return found;
            }
        Object *o = CParser_NewDataObject();
        o->name = name;
        o->type = CDecl_NewStructType(8, 4);
        o->qual = Q_CONST | Q_SELECTANY;
        o->sclass = SCLASS_STATIC;
        // Entering the object in the scope is what lets the name search above find it on the next
        // request.
        CScope_AddObject(CScope_GlobalNamespace, o->name, o);
        CRTTI_WriteTypeDescriptor(o, type, qual);
        return o;
    }
    auto *c = static_cast<ClassType *>(type);
    // The layout may not have been worked out yet, so completion is tried first. If that fails,
    // error 37 is reported and a descriptor object is still returned, so callers get a usable
    // pointer.
    if (!(c->flags & CLASS_FLAGS_DEFINED))
        CDecl_CompleteType(c);
    if (!(c->flags & CLASS_FLAGS_DEFINED))
        CError_Error(37, type, qual);
    if (c->rttiObject)
        return c->rttiObject;
    // For a class the object is just declared and entered in the scope; its bytes are not written
    // on this path. That takes a separate call to CRTTI_WriteTypeDescriptor. Base tables can thus
    // refer to a class descriptor before it has contents.
    Object *o = CParser_NewDataObject();
    o->name = CMangler_TypeDescriptorName(type, 0);
    o->type = CDecl_NewStructType(8, 4);
    o->qual = Q_CONST | Q_SELECTANY;
    CScope_AddObject(CScope_GlobalNamespace, o->name, o);
    // Later requests return this object, which keeps one descriptor per class record.
    c->rttiObject = o;
    return o;
}

// Fills the 8 bytes of a descriptor: the address of the name string at offset 0 and that of the
// base table at offset 4.
void CRTTI_WriteTypeDescriptor(Object *descriptor, Type *type, uint32_t qual)
{
    const char *text = CError_GetTypeName(type, qual, 1);
    // The length includes the terminating zero, so a three-character name takes 4 bytes.
    Object *name = CInit_DeclarePooledData(text, uint32_t(std::strlen(text) + 1), false, false);
    // The second relocation is linked in just when there is a base table. Otherwise the word at
    // offset 4 stays zero, which marks a type with no bases listed.
    InitReloc relocs[2] = {{nullptr, name, 0, 0}, {nullptr, nullptr, 4, 0}};
    if (type->kind == TK_CLASS)
        if (Object *table = baseTable(static_cast<ClassType *>(type))) {
            relocs[1].target = table;
            relocs[0].next = &relocs[1];
        }
    uint8_t bytes[8] = {};
    CInit_DeclareData(descriptor, bytes, relocs, 8);
}

// ---- typeid and the named casts --------------------------------------------

namespace {

void next() { CurTokenCode = CPrep_NextToken(); }

// Either argument may be null, as typeid supplies a type or an expression but not both.
bool dependent(Type *type, ENode *operand)
{
    return (type && CTemplTool_IsDependentType(type)) || (operand && CTemplTool_IsDependentExpr(operand));
}

// The form instantiation resolves: kinds 15 dynamic, 16 static, 17
// reinterpret, 18 const, 19 typeid.
ENode *dependentForm(uint8_t kind, ENode *operand, Type *type, uint32_t qual)
{
    ENode *d = CExpr_NewTemplDepNode(kind);
    d->left = operand;
    d->payloadType = type;
    d->payloadQual = qual;
    return d;
}

bool isPlainPointer(const Type *t) { return isPtr(t) && !isReference(t); }
bool isMemberPointer(const Type *t) { return t->kind == TK_MEMBERPOINTER; }

// A class that stays incomplete draws error 37; false then.
bool completeClass(Type *t)
{
    // Types that are not classes pass at once, so callers can hand in void, int or a pointee
    // without testing first.
    if (!isClass(t))
        return true;
    auto *c = static_cast<ClassType *>(t);
    if (!(c->flags & CLASS_FLAGS_DEFINED))
        CDecl_CompleteType(c);
    if (c->flags & CLASS_FLAGS_DEFINED)
        return true;
    CError_Error(37, t, 0u);
    return false;
}

// `base` is `derived` or one of its accessible, unambiguous bases.
bool isAccessibleBase(ClassType *derived, ClassType *base)
{
    if (derived == base)
        return true;
    int16_t depth = 0;
    // The path search fills this in, so it may be read only after the search has succeeded, as the
    // order of the && operands ensures.
    uint8_t ambiguous = 0;
    return CClass_FindBaseClassPath(derived, base, &depth, &ambiguous) && !ambiguous &&
           CClass_IsBaseAccessible(derived, base);
}

// Holds in both directions, so it admits casts up and down a hierarchy. It checks neither access
// nor ambiguity.
bool related(ClassType *a, ClassType *b) { return a == b || CClass_IsBaseOf(a, b) || CClass_IsBaseOf(b, a); }

// A reference binds the operand as it is; any other target takes its value
// (arrays and functions decay, const objects fold).
ENode *operandFor(ENode *e, Type *target) { return isReference(target) ? e : CExpr_DecayAndFoldConstObject(e); }

ENode *retype(ENode *e, Type *type, uint32_t qual)
{
    // Works on a copy, since the given node may still be used with its old type. Flag bits outside
    // the qualifiers are carried over.
    ENode *c = CExpr_CopyNode(e);
    c->rtype = type;
    c->flags = uint16_t((c->flags & ~ENODE_FLAG_QUALS) | (qual & ENODE_FLAG_QUALS));
    return c;
}

ENode *typeConversion(ENode *e, Type *type, uint32_t qual)
{
    // Unlike retype, this wraps the operand in a new node, whose flags hold nothing but the
    // qualifiers asked for.
    ENode *c = CExpr_NewMonadicNode(e, ETYPCON);
    c->rtype = type;
    c->flags = uint16_t(qual & ENODE_FLAG_QUALS);
    return c;
}

ENode *addressOf(ENode *e) { return CExpr_MakeAddressOf(e, false); }

ENode *derefTo(ENode *pointer, Type *type, uint32_t qual)
{
    ENode *e = CExpr_NewMonadicNode(pointer, EINDIRECT);
    e->rtype = type;
    e->flags = uint16_t(qual & ENODE_FLAG_QUALS);
    return e;
}

void castError(ENode *e, Type *type, uint32_t qual) { CError_Error(148, e->rtype, uint32_t(quals(e)), type, qual); }

// Whether two types are the same through any number of pointer levels,
// ignoring the pointers' own qualifiers.
bool samePointee(Type *a, Type *b)
{
    // `char **` and `char *` differ: after one step `char *` meets `char`, the loop stops and the
    // comparison fails.
    while (isPtr(a) && isPtr(b)) {
        a = targetOf(a);
        b = targetOf(b);
    }
    return CParser_IsSameType(a, b);
}

// The `)` that ends a cast or typeid operand: a missing one is error 16,
// skipping to it when it comes later.
void closeParen()
{
    if (CurTokenCode == ')') {
        next();
        return;
    }
    CError_ErrorSkipTokens(16);
    // Skipping moves through the stream without updating CurTokenCode, so it is read again from
    // the current token.
    CurTokenCode = CPrep_CurrentTokenRecord()->code;
    if (CurTokenCode == ')')
        next();
}

// The cast head: `<` type-id `>` `(` expression `)`; false after a
// diagnostic.
bool parseCastHead(Type **type, uint32_t *qual, ENode **operand)
{
    // Entered with the cast keyword as the current token. The three outputs are set together or
    // left incomplete on failure, so they may be used only when the result is true.
    next();
    if (CurTokenCode != '<') {
        CError_TemplateArgListError(CurTokenCode, 0);
        return false;
    }
    next();
    DeclaratorInfo info;
    // The declaration parser reads and adds to this record, so every field has to start at zero.
    std::memset(static_cast<void *>(&info), 0, sizeof info);
    CParser_GetDeclSpecs(&info, false);
    CDecl_ParseDeclarator(&info);
    // A type-id has no declared name; `static_cast<int x>(e)` ends here with error 65.
    if (info.name) {
        CError_Error(65);
        return false;
    }
    *type = info.type ? info.type : &stsignedint;
    *qual = info.qual;
    if (CurTokenCode != '>') {
        CError_Error(132);
        return false;
    }
    next();
    if (CurTokenCode != '(') {
        CError_Error(15);
        return false;
    }
    next();
    ENode *e = CExpr_ParseCommaExpr();
    // A dependent operand is left as parsed, because whether it decays depends on the target type
    // that instantiation will supply.
    if (!dependent(*type, e))
        e = operandFor(e, *type);
    *operand = e;
    // A missing parenthesis is reported but does not fail the head, so the cast is still built and
    // checked.
    closeParen();
    return true;
}

}  // namespace

bool CRTTI_CheckCastConstness(Type *from, uint32_t fromQual, Type *to, uint32_t toQual)
{
    // Each pointer record holds its own qualifiers, the qualifier word
    // those of the innermost type. The outermost pointer's own do not
    // count; a reference binds the operand's object itself.
    auto lost = [](uint32_t had, uint32_t has) { return (had & ~has & (Q_CONST | Q_VOLATILE)) != 0; };
    auto recordQual = [](Type *t) { return isPtr(t) ? ptrQual(t) : static_cast<MemberPointerType *>(t)->qual; };
    bool walked = false;
    // Stepping through the reference counts as a level, so casting a const int object to `int &`
    // is an error, while casting its value to `int` is not.
    if (isReference(to)) {
        to = targetOf(to);
        walked = true;
    }
    // Casting `const char *` to `char *` skips the outermost records, reaches `char` on both
    // sides, and fails below because const is gone. `char *const *` to `char **` fails in the
    // loop, at the second pointer.
    while (from->kind == to->kind && (isPtr(from) || isMemberPointer(from)) && !isReference(from)) {
        if (walked && lost(recordQual(from), recordQual(to))) {
            CError_Error(159);
            return false;
        }
        walked = true;
        if (isPtr(from)) {
            from = targetOf(from);
            to = targetOf(to);
        } else {
            // The walk goes on with the member's type; the classes of the two member pointers are
            // not compared here.
            from = static_cast<MemberPointerType *>(from)->ty1;
            to = static_cast<MemberPointerType *>(to)->ty1;
        }
    }
    // Without a step through a pointer or reference there is no object whose qualifiers could be
    // lost, so a pointer cast to an integer passes. Function types are exempt.
    if (walked && from->kind != TK_FUNC && to->kind != TK_FUNC &&
        lost(CParser_GetCVQualifiers(from, fromQual), CParser_GetCVQualifiers(to, toQual))) {
        CError_Error(159);
        return false;
    }
    return true;
}

ENode *CRTTI_TypeidExpr(ENode *operand, Type *type, uint32_t qual)
{
    NameNode *stdName = NameTable_GetName("std"), *typeInfoName = NameTable_GetName("type_info");
    // Without a namespace `std`, the type is looked for in the global namespace.
    ScopeRecord *scope = CScope_GlobalNamespace;
    for (ScopeObjectList *l = CScope_FindLocalName(CScope_GlobalNamespace, stdName); l; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_NAMESPACE)
            scope = static_cast<NamespaceEntry *>(l->object)->nspace;
    Type *typeInfo = CScope_FindLocalTypeName(scope, typeInfoName);
    if (typeInfo && isClass(typeInfo) && !(static_cast<ClassType *>(typeInfo)->flags & CLASS_FLAGS_DEFINED))
        CDecl_CompleteType(typeInfo);
    if (!typeInfo || !isClass(typeInfo) || !(static_cast<ClassType *>(typeInfo)->flags & CLASS_FLAGS_DEFINED)) {
        CError_Error(41, "::std::type_info");
        typeInfo = &stchar;
    }
    if (dependent(type, operand))
        return dependentForm(19, operand, type, qual);
    // In a body read to be kept, a type of the class's own making is each
    // instance's own.
    if (operand && operand->type != EOBJACCESS && CTemplFunc_PatternIdentityType(operand->rtype))
        return dependentForm(19, operand, nullptr, qual);
    if (!operand)
        if (Type *own = CTemplFunc_PatternIdentityType(type))
            return dependentForm(19, nullptr, own, qual);
    if (operand) {
        if (operand->type == EOBJACCESS)
            operand = CMemPtr_ResolveObjAccess(operand, nullptr, 0, true, false);
        if (operand->type == EOBJACCESS) {
            // A set of functions that are not members has a type only when
            // explicit template arguments name one instance of it.
            Object *named = CMemPtr_NamedInstance(operand);
            // No single instance means the name still stands for a whole set, which has no type to
            // describe.
            if (!named) {
                CError_Error(100);
                return CExpr_NewIntZero();
            }
            bool addressed = static_cast<CallInfo *>(operand->payload)->flags[2] & 2;
            type = addressed ? CDecl_NewPointerType(named->type) : named->type;
            qual = 0;
            // From here on this is handled like a typeid of a type, which takes the compile-time
            // path below.
            operand = nullptr;
        } else {
            type = CExpr_LanguageType(operand);
            qual = quals(operand);
        }
    }
    if (isReference(type))
        type = targetOf(type);
    ENode *result;
    // The run-time lookup is needed only for an expression whose class has a vtable, since its
    // dynamic type may differ. In the other cases the static type decides, and the operand is left
    // out of the result, so it is not evaluated.
    if (operand && isClass(type) && static_cast<ClassType *>(type)->vtable && completeClass(type)) {
        ENode *call = CExpr_FuncCallExpr(CParser_Runtime.getTypeid, addressOf(operand),
                                         CExpr_NewIntConst(&stsignedlong, 0), nullptr, nullptr);
        call->rtype = CDecl_NewPointerType(typeInfo);
        // The call yields an object, as a function returning a reference
        // does: its address may be taken.
        if (call->type == EFUNCCALL && call->functype) {
            // The function type belongs to the shared runtime declaration, so the changed result
            // type goes into a copy.
            auto *returnsReference = static_cast<FunctionType *>(Mem_GlobalAlloc(sizeof(FunctionType)));
            *returnsReference = *call->functype;
            returnsReference->result = CDecl_NewReferenceType(typeInfo);
            call->functype = returnsReference;
        }
        result = derefTo(call, typeInfo, 0);
    } else {
        if (!completeClass(type))
            return CExpr_NewIntZero();
        // The descriptor is a plain 8-byte struct object; retyping its address makes it readable
        // as a type_info.
        ENode *address = CExpr_NewObjRefNode(CRTTI_GetTypeInfoObject(type, qual), true);
        address->rtype = CDecl_NewPointerType(typeInfo);
        result = derefTo(address, typeInfo, 0);
    }
    // Both paths give a const lvalue, so the result can have its address taken or be bound to a
    // reference, but not be assigned to.
    result->flags = ENODE_FLAG_LVALUE | ENODE_FLAG_CONST;
    return result;
}

ENode *CRTTI_ParseTypeid()
{
    if (!copts.RTTI)
        CError_Warning(158);
    next();
    if (CurTokenCode != '(') {
        CError_Error(15);
        return CExpr_NewIntZero();
    }
    next();
    int32_t position;
    CPrep_GetTokenPosition(&position);
    uint32_t qual = 0;
    // The operand is tried as a type-id first. In `typeid(T() + 1)`, `T()` parses as a type but
    // `+` follows instead of `)`, so the stream is rewound and the whole is read as an expression.
    Type *type = CParser_TryParseTypeId(&qual, nullptr);
    ENode *operand = nullptr;
    if (!type || CurTokenCode != ')') {
        if (type)
            CPrep_RestoreTokenPosition(position);
        // The current code may still be that of a token beyond the rewound position.
        CurTokenCode = CPrep_CurrentTokenRecord()->code;
        type = nullptr;
        qual = 0;
        operand = CExpr_ParseCommaExpr();
    }
    closeParen();
    return CRTTI_TypeidExpr(operand, type, qual);
}

// Resolves the cast at compile time when the target is the source class or an accessible,
// unambiguous base of it, and otherwise builds a call to the runtime. Errors return the operand
// unconverted.
ENode *CRTTI_DynamicCastExpr(ENode *e, Type *type, uint32_t qual)
{
    if (dependent(type, e))
        return dependentForm(15, e, type, qual);
    if (!CRTTI_CheckCastConstness(e->rtype, quals(e), type, qual))
        return e;
    if (!isPtr(type)) {
        CError_Error(65);
        return e;
    }
    bool reference = isReference(type);
    Type *target = targetOf(type);
    if (isClass(target)) {
        // `void` is accepted as the target of a pointer cast but not of a reference cast.
        if (!completeClass(target))
            return e;
    } else if (reference || target->kind != TK_VOID) {
        CError_Error(65);
        return e;
    }
    // The class cast from is the operand's own type for a reference and the pointee for a pointer.
    // Null stands for an operand that is no pointer at all.
    Type *from = reference ? e->rtype : (isPlainPointer(e->rtype) ? targetOf(e->rtype) : nullptr);
    if (!from || !isClass(from)) {
        CError_Error(65);
        return e;
    }
    auto *source = static_cast<ClassType *>(from);
    // This comes before the vtable test, so an upcast also works for classes without virtual
    // functions.
    if (isClass(target) && completeClass(source) && isAccessibleBase(source, static_cast<ClassType *>(target)))
        return CExpr_ExplicitConvert(e, type, qual);
    if (!completeClass(source))
        return e;
    // The runtime finds the complete object through the vtable, so a source without one cannot be
    // cast any further.
    if (!source->vtable || source->sominfo || (isClass(target) && static_cast<ClassType *>(target)->sominfo)) {
        CError_Error(65);
        return e;
    }
    ENode *pointer = reference ? addressOf(e) : e;
    // A null descriptor stands for a `void *` target.
    ENode *targetDescriptor = isClass(target) ? CExpr_NewObjRefNode(CRTTI_GetTypeInfoObject(target, 0), true)
                                              : CExpr_NewIntConst(&stvoidptr, 0);
    // The fifth argument tells the runtime whether this is a reference cast, which has no null
    // result to signal failure with.
    ENode *call = CExpr_FuncCallExpr6(CParser_Runtime.dynamicCast, pointer, CExpr_NewIntConst(&stsignedlong, 0),
                                      targetDescriptor, CExpr_NewObjRefNode(CRTTI_GetTypeInfoObject(source, 0), true),
                                      CExpr_NewIntConst(&stsignedshort, reference ? 1 : 0), nullptr);
    if (!reference) {
        call->rtype = type;
        call->flags = uint16_t(qual & ENODE_FLAG_QUALS);
        return call;
    }
    // The runtime hands back a pointer in both forms; for a reference it is dereferenced to give
    // the object.
    call->rtype = CDecl_NewPointerType(target);
    return derefTo(call, target, qual);
}

ENode *CRTTI_StaticCastExpr(ENode *e, Type *type, uint32_t qual)
{
    if (dependent(type, e))
        return dependentForm(16, e, type, qual);
    // An overloaded name has no type yet, so the target type picks the function. This must precede
    // the constness check, which reads the operand's type.
    if (e->type == EOBJACCESS)
        e = isMemberPointer(type) ? CMemPtr_ResolveObjAccess(e, type, 0, true, false)
                                  : CConv_ImplicitConvert(e, type, qual, true);
    if (!CRTTI_CheckCastConstness(e->rtype, quals(e), type, qual))
        return e;
    // Whatever converts implicitly is settled here. The rest handles references and the
    // conversions that need an explicit cast, such as base to derived.
    if (!isReference(type) && CConv_CanImplicitlyConvert(e, type, qual))
        return CExpr_ExplicitConvert(e, type, qual);
    Type *from = e->rtype;
    if (isReference(type)) {
        Type *to = targetOf(type);
        if (samePointee(to, from) || (isClass(to) && isClass(from) && completeClass(to) && completeClass(from) &&
                                      related(static_cast<ClassType *>(to), static_cast<ClassType *>(from))))
            return CExpr_ExplicitConvert(e, type, qual);
        // A class operand may also reach the reference by a conversion. The result is either
        // already an object, or a pointer that has to be dereferenced.
        if (isClass(from) && CConv_CanImplicitlyConvert(e, type, qual)) {
            ENode *converted = CConv_ImplicitConvert(e, type, qual, true);
            if (converted->type == EINDIRECT)
                return converted;
            if (!isPtr(converted->rtype))
                internal(__LINE__);
            ENode *r = derefTo(converted, to, qual);
            if (ptrQual(type) & Q_MUTABLE)
                r->flags |= ENODE_FLAG_LVALUE;
            return r;
        }
        castError(e, type, qual);
        return e;
    }
    Type *toClass = isPlainPointer(type) ? targetOf(type) : type;
    Type *fromClass = isPlainPointer(from) ? targetOf(from) : from;
    // Whether two classes are related is known only once both are complete, so this precedes the
    // tests that follow.
    if (!completeClass(toClass) || !completeClass(fromClass))
        return e;
    if (isPlainPointer(type)) {
        if (isPlainPointer(from)) {
            Type *a = targetOf(type), *b = targetOf(from);
            if (CParser_IsSameType(a, b)) {
                ENode *operand = e;
                // Unless the settings rule it out, a loaded pointer is first wrapped in a
                // conversion, so the new type goes on the wrapper and not on the load itself.
                if (operand->type == EINDIRECT && (copts.pointercast_lvalue || !copts.ANSI_strict))
                    operand = typeConversion(operand, operand->rtype, quals(operand));
                return retype(operand, type, qual);
            }
            if (isClass(a) && isClass(b) && related(static_cast<ClassType *>(a), static_cast<ClassType *>(b)))
                return CExpr_ExplicitConvert(e, type, qual);
            if (a->kind == TK_VOID || b->kind == TK_VOID)
                return CExpr_ExplicitConvert(e, type, qual);
            castError(e, type, qual);
            return e;
        }
        // A literal 0 becomes a null pointer by a change of type; `static_cast<T *>(1)` goes on to
        // error 148.
        if (e->type == EINTCONST && isInt(from) && e->intval.lo == 0 && e->intval.hi == 0)
            return retype(e, type, qual);
        if (isClass(from))
            return CExpr_ExplicitConvert(e, type, qual);
        castError(e, type, qual);
        return e;
    }
    if (isMemberPointer(type)) {
        if (isMemberPointer(from)) {
            auto *t = static_cast<MemberPointerType *>(type), *f = static_cast<MemberPointerType *>(from);
            // The member types must match exactly; the classes may be related in either direction.
            if (CParser_IsSameType(t->ty1, f->ty1) && related(t->ty2, f->ty2))
                return CExpr_ExplicitConvert(e, type, qual);
        }
        castError(e, type, qual);
        return e;
    }
    if ((isInt(type) || isEnum(type)) && (isPtr(from) || isMemberPointer(from))) {
        // Among integral targets bool alone takes a pointer, as a test against null.
        if (isBool(type))
            return CExpr_ExplicitConvert(e, type, qual);
        castError(e, type, qual);
        return e;
    }
    if (isPtr(from) && (isInt(type) || isEnum(type) || isFloat(type))) {
        castError(e, type, qual);
        return e;
    }
    // What is left, such as arithmetic, enumeration and class targets, is judged by the general
    // conversion.
    return CExpr_ExplicitConvert(e, type, qual);
}

ENode *CRTTI_ReinterpretCastExpr(ENode *e, Type *type, uint32_t qual)
{
    if (dependent(type, e))
        return dependentForm(17, e, type, qual);
    if (e->type == EOBJACCESS)
        e = CMemPtr_ResolveObjAccess(e, nullptr, 0, true, false);
    if (!CRTTI_CheckCastConstness(e->rtype, quals(e), type, qual))
        return e;
    if (isReference(type)) {
        if (e->type != EINDIRECT)
            return e;
        Type *to = targetOf(type);
        // A reference cast is rewritten as `*reinterpret_cast<T *>(&e)`, so the pointer rules
        // below decide it.
        ENode *pointer = CRTTI_ReinterpretCastExpr(addressOf(e), CDecl_NewPointerType(to), 0);
        return derefTo(pointer, to, qual);
    }
    Type *from = e->rtype;
    // A value of integral, enumeration, pointer or member pointer type may
    // be cast to its own type.
    if ((isInt(from) || isEnum(from) || isPtr(from) || isMemberPointer(from)) && CParser_IsSameType(from, type))
        return CExpr_ExplicitConvert(e, type, qual);
    // Pointers to member functions and to data members do not mix; both sides must be of the same
    // sort.
    if (isMemberPointer(type)) {
        if (isMemberPointer(from) && (static_cast<MemberPointerType *>(type)->ty1->kind == TK_FUNC) ==
                                         (static_cast<MemberPointerType *>(from)->ty1->kind == TK_FUNC))
            return retype(e, type, qual);
    } else if (isPlainPointer(type)) {
        if (isInt(from) || isEnum(from))
            return CExpr_ExplicitConvert(e, type, qual);
        // The pointer is given a new type with no base offset applied, unlike a static_cast
        // between related classes.
        if (isPlainPointer(from))
            return typeConversion(e, type, qual);
    } else if (isInt(type)) {
        if (isPtr(from) || isMemberPointer(from))
            return CExpr_ExplicitConvert(e, type, qual);
    }
    CError_Error(65);
    return e;
}

// Skips CRTTI_CheckCastConstness, which the other three casts call, since dropping qualifiers is
// the purpose here. The types must match under the loose comparison instead.
ENode *CRTTI_ConstCastExpr(ENode *e, Type *type, uint32_t qual)
{
    if (dependent(type, e))
        return dependentForm(18, e, type, qual);
    if (isReference(type)) {
        Type *to = targetOf(type);
        if (!CParser_IsSameTypeLoose(to, e->rtype)) {
            CError_Error(65);
            return e;
        }
        // A reference needs an object in memory to bind to, which an indirection provides and a
        // computed value does not.
        if (e->type != EINDIRECT) {
            CError_Error(43);
            return e;
        }
        // The new qualifiers come from the reference record, and the same object is viewed through
        // them.
        return retype(e, to, CParser_GetCVQualifiers(to, ptrQual(type)));
    }
    if (!isPlainPointer(type) && !isMemberPointer(type)) {
        CError_Error(65);
        return e;
    }
    if (!CParser_IsSameTypeLoose(type, e->rtype)) {
        CError_Error(65);
        return e;
    }
    return CExpr_ExplicitConvert(e, type, qual);
}

namespace {

// A named cast's head, then its builder; int zero after a bad head.
ENode *parseCast(ENode *(*build)(ENode *, Type *, uint32_t))
{
    Type *type;
    uint32_t qual;
    ENode *e;
    // The locals are uninitialised until the head has parsed, so the builder runs only on success.
    return parseCastHead(&type, &qual, &e) ? build(e, type, qual) : CExpr_NewIntZero();
}

}  // namespace

ENode *CRTTI_ParseDynamicCast()
{
    // A warning only: the cast is parsed and built even with run-time type information turned off.
    if (!copts.RTTI)
        CError_Warning(158);
    return parseCast(CRTTI_DynamicCastExpr);
}

ENode *CRTTI_ParseStaticCast() { return parseCast(CRTTI_StaticCastExpr); }

ENode *CRTTI_ParseReinterpretCast() { return parseCast(CRTTI_ReinterpretCastExpr); }

ENode *CRTTI_ParseConstCast() { return parseCast(CRTTI_ConstCastExpr); }

ENode *CRTTI_ParseNamedCast(int16_t token)
{
    // Any token other than the four cast keywords is taken as typeid, so the caller must have
    // established that it is one of the five.
    switch (token) {
    case CTOK_DYNAMIC_CAST: return CRTTI_ParseDynamicCast();
    case CTOK_STATIC_CAST: return CRTTI_ParseStaticCast();
    case CTOK_REINTERPRET_CAST: return CRTTI_ParseReinterpretCast();
    case CTOK_CONST_CAST: return CRTTI_ParseConstCast();
    default: return CRTTI_ParseTypeid();
    }
}
