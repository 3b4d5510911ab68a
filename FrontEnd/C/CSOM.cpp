// Direct-to-SOM classes. A SOM class keeps the member-slot numbers of its
// functions as method numbers; the SOM run-time builds the class at load
// time from the ClassData and SCI objects written here.
#include "FrontEnd/C/CSOM.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprTypeTests.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

using namespace CExprTypes;

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CSOM", line); }

// Both bits live in a member function's flags word and are set in CSOM_NumberMethods: kOverrides
// on a function that takes over an ancestor's method, kKeyFunction on the first non-inline member
// function.
constexpr uint32_t kKeyFunction = 0x04, kOverrides = 0x20;

// Filled by CSOM_Init. Names are compared by pointer throughout, so these have to come from the
// name table, as the names in the scopes do.
NameNode *somInitName, *somUninitName, *environmentName, *somSelfName;
// The instance-data resolver's type, void *(void *), made once per file.
FunctionType *resolverType;
// The current method's `__somself`, the address of its class's instance
// data in `this`, resolved once at the start of the body; null until a
// member access needs it.
Object *somSelf;
// The function `somSelf` was made for. A temporary belongs to one function's frame, so it is
// reused only while this equals the current function.
Object *somSelfFunction;

// Null for a class that has no SOM record; callers that go on to read through the result must know
// that the class has one.
SOMClassInfo *info(ClassType *c) { return static_cast<SOMClassInfo *>(c->sominfo); }

// Meant for function objects. For a plain function only `flags` may be read; `isStatic`,
// `vtblIndex` and `theclass` need FUNC_FLAGS_METHOD to be set.
MemberFunctionType *methodType(Object *o) { return static_cast<MemberFunctionType *>(o->type); }

// Aliases and using-declarations are left out, because they name functions that belong to another
// class or scope and must not take a slot here.
bool isFunction(Object *o)
{
    return o->type && o->type->kind == TK_FUNC && o->datatype != DATA_KIND_ALIAS && o->sclass != SCLASS_USING;
}

// The name a method has in the tables: the constructor and destructor go by
// the run-time's initialiser and uninitialiser.
NameNode *methodName(Object *o)
{
    uint32_t flags = methodType(o)->flags;
    if (flags & FUNC_FLAGS_CONSTRUCTOR)
        return somInitName;
    if (flags & FUNC_FLAGS_DESTRUCTOR)
        return somUninitName;
    return o->name;
}

// True for a method that its class introduces, which is what earns a slot in the ClassData object.
// The answer depends on kOverrides, so it is final only after CSOM_NumberMethods has marked the
// overriding functions of the class.
bool isMethod(Object *o)
{
    if (!isFunction(o))
        return false;
    MemberFunctionType *t = methodType(o);
    if (!(t->flags & FUNC_FLAGS_METHOD) || t->isStatic || (t->flags & kOverrides))
        return false;
    // An inline function has no slot unless it is virtual.
    return !(o->qual & Q_INLINE) || o->datatype == DATA_KIND_VFUNCTION;
}

// The method of a SOM ancestor that a member function of the same table
// name takes over, searched through every base: a constructor takes over
// the ancestors' somInit, a destructor their somUninit.
Object *overridden(ClassType *c, NameNode *name, ClassType **introducer)
{
    // The class scope files constructors and destructors under the mangler's names, so the table
    // name is turned back before the lookup. The name test below then compares table names again.
    NameNode *scopeName = name == somInitName     ? CMangler_ConstructorName
                          : name == somUninitName ? CMangler_DestructorName
                                                  : name;
    // Depth first, in base order, and the first match wins. The class itself is not searched. An
    // overriding function in a base fails isMethod, so the search passes it and goes on to the
    // class that introduced the method. This needs the bases to be numbered before the derived
    // class.
    for (BaseClassRecord *b = c->bases; b; b = b->next) {
        for (ScopeObjectList *l = CScope_FindLocalName(b->base->members, scopeName); l; l = l->next) {
            auto *o = static_cast<Object *>(l->object);
            if (CScope_EntryKind(o) == ENTRY_KIND_OBJECT && isMethod(o) && methodName(o) == name) {
                *introducer = b->base;
                return o;
            }
        }
        if (Object *o = overridden(b->base, name, introducer))
            return o;
    }
    return nullptr;
}

// Members of the class scope in declaration order (the scope yields them
// newest first).
std::vector<Object *> members(ClassType *c)
{
    // Declaration order matters to the callers: it picks the key function, breaks ties when slots
    // are numbered and fixes the order of the override tables.
    std::vector<Object *> list;
    ScopeIterator it;
    CScope_InitObjectIterator(&it, c->members);
    while (Object *o = CScope_NextObject(&it))
        list.push_back(o);
    return std::vector<Object *>(list.rbegin(), list.rend());
}

// Gives a 4-bit code for a type. With `result` set, void and class types are also accepted. `bad`
// is set but never cleared here, so one flag can collect the failures of a whole signature.
uint8_t typeCode(Type *t, bool result, bool &bad)
{
    switch (t->kind) {
    case TK_INT:
    case TK_ENUM: {
        bool isSigned = !CParser_IsUnsignedType(t);
        switch (t->size) {
        case 1: return isSigned ? 1 : 0;
        case 2: return isSigned ? 3 : 2;
        case 4: return isSigned ? 5 : 4;
        // Signed and unsigned 8-byte integers share one code, unlike the smaller sizes.
        case 8: return 6;
        }
        break;
    }
    case TK_FLOAT:
        if (t->size == 4)
            return 8;
        if (t->size == 8)
            return 9;
        if (t->size == 12 || t->size == 16)
            return 10;
        break;
    case TK_POINTER: return 12;
    case TK_VOID:
        if (result)
            return 7;
        break;
    case TK_STRUCT:
    case TK_CLASS:
        // A class result is coded by size: 2 bytes give 11, 3 or 4 bytes give 14, and 12 bytes
        // give 15. A class passed as a parameter falls through to the failure below.
        if (result)
            return t->size <= 2 ? 11 : t->size <= 4 ? 14 : 15;
        break;
    default: break;
    }
    // The code returned with a failure is just a filler that fits in 4 bits, so that encoding can
    // carry on; the caller reports the error.
    bad = true;
    return 5;
}

// The method-signature bytes of a function type; errors with or without
// output.
void encodeMethodInfo(FunctionType *ft, std::vector<uint8_t> *out)
{
    // Used in two ways: with a null `out` it only checks the type, otherwise it also appends the
    // bytes. However many types fail, error 174 is raised once per call.
    bool bad = false;
    uint8_t result = typeCode(ft->result, true, bad);
    uint8_t flags = 0;
    std::vector<uint8_t> codes;
    uint32_t count = 0;
    bool isMethodType = (ft->flags & FUNC_FLAGS_METHOD) != 0;
    // A marker in place of a parameter, whether at the head of the list or later, has no type to
    // encode, so the signature is rejected.
    if (CDecl_IsListMarker(ft->args)) {
        bad = true;
    } else {
        for (FunctionParam *p = ft->args; p; p = p->next) {
            if (CDecl_IsListMarker(p)) {
                bad = true;
                break;
            }
            uint8_t code = typeCode(p->type, false, bad);
            // The flags gather facts about the parameters as a group: 1 for an integer of 2 bytes
            // or less, 4 for a floating type, 2 more for a 4-byte float, and 8 for a non-pointer
            // wider than 4 bytes. A double therefore adds 4 and 8.
            if ((p->type->kind == TK_INT || p->type->kind == TK_ENUM) && p->type->size <= 2)
                flags |= 1;
            if (p->type->kind == TK_FLOAT) {
                flags |= 4;
                if (p->type->size == 4)
                    flags |= 2;
            }
            if (p->type->size > 4 && p->type->kind != TK_POINTER)
                flags |= 8;
            // The implicit `this` is the first parameter of a method.
            if (!(isMethodType && p == ft->args))
                codes.push_back(code);
            // The count includes the implicit `this`, although no code is stored for it.
            ++count;
        }
    }
    // The count has to fit in the single byte written below.
    if (count > 255)
        bad = true;
    if (bad)
        CError_Error(174);
    if (!out)
        return;
    // Byte 0 is the count, byte 1 the flags and the result code. The parameter codes follow, two
    // to a byte with the first in the high half, but only when a flag is set. `float f(short)` as
    // a method gives 02 18 30: two parameters with `this`, flag 1 and result 8, then code 3. `void
    // f(long)` with a 4-byte long gives just 02 07.
    out->push_back(uint8_t(count));
    out->push_back(uint8_t(flags << 4 | result));
    if (flags)
        for (size_t i = 0; i < codes.size(); i += 2)
            out->push_back(uint8_t(codes[i] << 4 | (i + 1 < codes.size() ? codes[i + 1] : 0)));
}

// ---- output --------------------------------------------------------------

struct Emitter {
    // Builds the image of one data object and the places in it that hold addresses. An image
    // either grows through word, half and address, or is sized first and then filled through put.
    std::vector<uint8_t> bytes;
    std::vector<InitReloc> relocs;

    void word(uint32_t value)
    {
        uint8_t w[4];
        CMach_InitIntMem(&stunsignedlong, CInt64{value, 0}, w);
        bytes.insert(bytes.end(), w, w + 4);
    }
    // Written low byte first, whereas word leaves the byte order to the machine layer.
    void half(uint16_t value)
    {
        bytes.push_back(uint8_t(value));
        bytes.push_back(uint8_t(value >> 8));
    }
    void address(Object *target)
    {
        // The offset has to be taken before the zero word is appended, since it is the current end
        // of the image.
        relocs.push_back(InitReloc{nullptr, target, uint32_t(bytes.size()), 0});
        word(0);
    }
    // Records an address in an image that is already large enough; put itself does not grow it. A
    // null target is skipped, which leaves the word zero.
    void put(uint32_t offset, Object *target)
    {
        if (target)
            relocs.push_back(InitReloc{nullptr, target, offset, 0});
    }
    void declare(Object *o)
    {
        // The relocations are linked only now, because the vector may move its elements while it
        // grows and earlier links would dangle. The list points into this Emitter, so the Emitter
        // must outlive the call.
        InitReloc *head = nullptr, **tail = &head;
        for (InitReloc &r : relocs) {
            r.next = nullptr;
            *tail = &r;
            tail = &r.next;
        }
        CInit_DeclareData(o, bytes.data(), head, uint32_t(bytes.size()));
    }
};

// Makes a data object named after the class: `Foo` with the suffix "SCI" gives `FooSCI`. It is not
// entered in any scope; a caller that wants it found by name adds it.
Object *newObject(ClassType *c, const char *suffix, uint32_t size, uint16_t sclass)
{
    std::string name = std::string(c->name->text) + suffix;
    Object *o = CParser_NewDataObject();
    o->name = NameTable_GetName(name.c_str());
    o->type = CDecl_NewStructType(size, 4);
    o->sclass = sclass;
    return o;
}

Object *pooled(const std::vector<uint8_t> &bytes)
{
    return CInit_DeclarePooledData(bytes.data(), uint32_t(bytes.size()), false, false);
}

ClassType *somClassNamed(NameNode *name)
{
    // The lookup also accepts a typedef of the class. Any failure has been reported when null is
    // returned, so callers simply stop.
    uint32_t qual = 0;
    Type *t = CScope_FindTypeOrTypedef(CScope_Current, name, &qual);
    if (t && t->kind == TK_CLASS && static_cast<ClassType *>(t)->sominfo)
        return static_cast<ClassType *>(t);
    CError_Error(177, name->text);
    return nullptr;
}

// A run-time function the source declares in the global namespace: a
// function returning a pointer whose parameters match `signature` (p
// pointer, l long, L unsigned long, i int, I unsigned int).
Object *runtimeFunction(const char *name, const char *signature)
{
    // Takes the first function found under the name; further overloads are not tried. Error 175
    // means that there is none, 176 that its shape is wrong.
    Object *f = nullptr;
    for (ScopeObjectList *l = CScope_FindLocalName(CScope_GlobalNamespace, NameTable_GetName(name)); l; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_KIND_OBJECT && static_cast<Object *>(l->object)->type &&
            static_cast<Object *>(l->object)->type->kind == TK_FUNC) {
            f = static_cast<Object *>(l->object);
            break;
        }
    if (!f) {
        CError_Error(175, name);
        return nullptr;
    }
    auto *ft = static_cast<FunctionType *>(f->type);
    // A reference does not count as a pointer, for the result or for a parameter. The integer
    // types are compared by identity, so an int does not satisfy `l` even where both have the same
    // size.
    bool ok = isPtr(ft->result) && !isReference(ft->result) && !CDecl_IsListMarker(ft->args);
    FunctionParam *p = ok ? ft->args : nullptr;
    for (const char *c = signature; ok && *c; ++c, p = p->next) {
        if (!p || CDecl_IsListMarker(p)) {
            ok = false;
            break;
        }
        Type *t = p->type;
        switch (*c) {
        case 'p': ok = isPtr(t) && !isReference(t); break;
        case 'l': ok = t == &stsignedlong; break;
        case 'L': ok = t == &stunsignedlong; break;
        case 'i': ok = t == &stsignedint; break;
        case 'I': ok = t == &stunsignedint; break;
        default: internal(__LINE__);
        }
    }
    // A parameter left over after the signature is a mismatch too: "pll" accepts exactly three
    // parameters.
    if (ok && p)
        ok = false;
    if (!ok) {
        CError_Error(176, name);
        return nullptr;
    }
    return f;
}

bool insideSOMClass() { return CScope_CurrentClass && CScope_CurrentClass->sominfo; }

// A value computed once and read again later in the same expression.
struct Kept {
    // The order of these members matters. They are initialised as declared, and the initialiser of
    // `store` calls read(), which needs `temp` and `type`. `store` has to be evaluated before any
    // other read, and the value's node now belongs to it and must not be placed elsewhere in the
    // tree.
    ENode *temp;
    Type *type;
    ENode *store;

    explicit Kept(ENode *value)
        : temp(CExpr_NewTempNode(value->rtype, true)), type(value->rtype), store(CExpr_NewAssignment(read(), value))
    {
    }
    // Each read gets its own copy of the node, so the tree never shares one between two places.
    ENode *read() { return CExpr_NewIndirection(CExpr_CopyNode(temp), type); }
};

ENode *comma(ENode *left, ENode *right)
{
    ENode *e = CExpr_NewDiadicNode(left, right, ECOMMA);
    e->rtype = right->rtype;
    return e;
}

// `call` when `condition` holds, typed as the call.
ENode *when(ENode *condition, ENode *call)
{
    // The other arm is a zero given the call's type, so that both arms of the conditional agree.
    ENode *e = CExpr_NewENode(ECOND);
    e->left = condition;
    e->right = call;
    e->third = CExpr_NewIntZero();
    e->third->rtype = call->rtype;
    e->rtype = call->rtype;
    e->cost = 4;
    return e;
}

}  // namespace

void CSOM_Init(bool afterPrecompiledHeader)
{
    (void)afterPrecompiledHeader;  // the class records live in the global pool
    // The names are looked up again and the cached type and temporary are dropped, so nothing made
    // for one file is used in the next.
    somInitName = NameTable_GetName("somInit");
    somUninitName = NameTable_GetName("somUninit");
    environmentName = NameTable_GetName("Environment");
    somSelfName = NameTable_GetName("__somself");
    resolverType = nullptr;
    somSelf = somSelfFunction = nullptr;
}

void CSOM_MakeClassDataObject(ClassType *c)
{
    // Every direct base must already have a SOM record, or this class gets none. A class without
    // bases passes.
    for (BaseClassRecord *b = c->bases; b; b = b->next)
        if (!b->base->sominfo) {
            CError_Error(168);
            return;
        }
    if (c->sominfo)
        return;
    // Zeroing gives the defaults: no release order, no metaclass, version 0.0 and call style 0,
    // the one that requires an Environment parameter.
    auto *record = static_cast<SOMClassInfo *>(Mem_GlobalAlloc(sizeof(SOMClassInfo)));
    std::memset(record, 0, sizeof *record);
    c->sominfo = record;
    // Sized when the methods are known: the written data is 24 bytes and a
    // word per method entry.
    Object *o = newObject(c, "ClassData", 28, SCLASS_NONE);
    // The object is a member of the class scope, so it is found by lookup in the class like a
    // declared member.
    o->nspace = c->members;
    o->flags |= OBJECT_FLAGS_EXPORT;
    CScope_AddObject(c->members, o->name, o);
    record->classdata = o;
}

// Passing no output buffer makes this a pure check; nothing is written.
void CSOM_CheckMethodTypes(FunctionType *type) { encodeMethodInfo(type, nullptr); }

// Decides which functions override and which are new, numbers the new ones and checks the class
// against the SOM rules. It must run before CSOM_WriteClassData, which trusts the flags, numbers
// and states left here, and after the same step for the bases, since `overridden` reads their
// flags.
void CSOM_NumberMethods(ClassType *c)
{
    SOMClassInfo *si = info(c);
    std::vector<Object *> list = members(c);
    std::vector<Object *> methods;
    for (Object *o : list) {
        if (!isFunction(o))
            continue;
        ClassType *introducer = nullptr;
        MemberFunctionType *t = methodType(o);
        // The mark has to be set before isMethod is asked, because isMethod rejects marked
        // functions. An overriding function gets no new slot; it is reached through the
        // introducer's number.
        if ((t->flags & FUNC_FLAGS_METHOD) && !t->isStatic && overridden(c, methodName(o), &introducer))
            t->flags |= kOverrides;
        if (isMethod(o))
            methods.push_back(o);
    }
    // With no release order the methods keep the order of their old indices but are renumbered
    // without gaps: 2, 5 and 7 become 0, 1 and 2. Equal indices stay in declaration order because
    // the sort is stable.
    if (!si->order) {
        CError_Warning(192);
        std::vector<Object *> sorted = methods;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](Object *a, Object *b) { return methodType(a)->vtblIndex < methodType(b)->vtblIndex; });
        int32_t n = 0;
        for (Object *o : sorted)
            methodType(o)->vtblIndex = n++;
    } else {
        // With a release order, a method's number is its position in the list, so for `a, b, c`
        // method c gets 2. Names that this class does not introduce still count, which keeps the
        // numbers after them in place.
        for (Object *o : methods) {
            NameNode *name = methodName(o);
            int32_t n = 0;
            ReleaseOrder *r = si->order;
            for (; r && r->name != name; r = r->next)
                ++n;
            if (!r) {
                CError_Error(179, o);
                continue;
            }
            methodType(o)->vtblIndex = n;
            r->state = 1;
        }
        // State 1 means introduced here and 2 means an ancestor's method. A name that is neither
        // stays 0 and keeps an empty slot. This runs after the loop above, so that the class's own
        // methods are claimed first.
        for (ReleaseOrder *r = si->order; r; r = r->next) {
            ClassType *introducer = nullptr;
            if (r->state == 0 && overridden(c, r->name, &introducer))
                r->state = 2;
        }
    }
    // The tables find a method by name alone, so two functions of one name could not be told
    // apart. The error goes to the non-inline function, once each, even when the other one is
    // inline.
    for (size_t i = 0; i < list.size(); ++i) {
        if (!isFunction(list[i]) || (list[i]->qual & Q_INLINE))
            continue;
        for (size_t j = 0; j < list.size(); ++j)
            if (j != i && isFunction(list[j]) && list[j]->name == list[i]->name) {
                CError_Error(171, list[i]);
                break;
            }
    }
    // The key function is the first non-inline member function in declaration order. The flag is
    // cleared on each candidate first, so that at most one function of the class carries it.
    Object *key = nullptr;
    for (Object *o : list) {
        if (!isFunction(o) || !(methodType(o)->flags & FUNC_FLAGS_METHOD))
            continue;
        methodType(o)->flags &= ~kKeyFunction;
        if (!key && !(o->qual & Q_INLINE))
            key = o;
    }
    if (key) {
        methodType(key)->flags |= kKeyFunction;
        c->objectModel = 1;
    } else {
        CError_Error(181);
    }
    // Under call style 0 each introduced method must take a pointer to Environment right after
    // `this`. Overriding functions are not in `methods` and so are not tested here.
    if (si->callStyle == 0) {
        uint32_t qual = 0;
        Type *env = CScope_FindTypeOrTypedef(CScope_Current, environmentName, &qual);
        if (!env) {
            // When Environment itself is unknown, this one error replaces an error for every
            // method.
            CError_Error(182, environmentName->text);
        } else {
            for (Object *o : methods) {
                FunctionParam *p = methodType(o)->args;
                if (p && !CDecl_IsListMarker(p))
                    p = p->next;  // the implicit `this`
                bool ok = p && !CDecl_IsListMarker(p) && p->type->kind == TK_POINTER && !isReference(p->type) &&
                          static_cast<PointerType *>(p->type)->target == env;
                if (!ok)
                    CError_Error(183, o);
            }
        }
    }
    for (Object *o : methods)
        CSOM_CheckMethodTypes(methodType(o));
}

// Works in two stages. It first collects the ancestors, overrides and method entries, then writes
// the tables that refer to them by index. The stages must not be mixed, because collecting entries
// can still add ancestors. Every table is reached from the SCI object, which in turn is reached
// from ClassData.
void CSOM_WriteClassData(ClassType *c)
{
    SOMClassInfo *si = info(c);
    struct Ancestor {
        ClassType *tclass;
        // `overrides` and `numbers` run in parallel: element i of one belongs to element i of the
        // other. Both are written later in the same order so that the run-time data line up.
        std::vector<Object *> overrides;  // overriding functions of this class
        std::vector<uint16_t> numbers;    // the overridden methods' numbers there
    };
    std::vector<Ancestor> ancestors;
    // Gives the index of a class in the ancestor table, adding the class if it is new. For bases A
    // and B, metaclass M and a method introduced further up in G, the table is A 0, B 1, M 2, G 3.
    auto ancestorIndex = [&](ClassType *k) {
        for (size_t i = 0; i < ancestors.size(); ++i)
            if (ancestors[i].tclass == k)
                return i;
        ancestors.push_back(Ancestor{k, {}, {}});
        return ancestors.size() - 1;
    };
    // The direct bases go in first, so the first `parents` entries of the ancestor table are the
    // parents in declaration order.
    uint16_t parents = 0;
    for (BaseClassRecord *b = c->bases; b; b = b->next) {
        ancestorIndex(b->base);
        ++parents;
    }
    uint16_t metaEntries = 0;
    if (si->metaclass && si->metaclass->sominfo) {
        ancestorIndex(si->metaclass);
        metaEntries = 1;
    }
    std::vector<Object *> list = members(c);
    uint16_t overrideCount = 0;
    for (Object *o : list) {
        if (!isFunction(o) || !(methodType(o)->flags & kOverrides))
            continue;
        ClassType *introducer = nullptr;
        if (Object *base = overridden(c, methodName(o), &introducer)) {
            // The reference is taken after the index has been computed, because adding an ancestor
            // may move the vector's elements.
            Ancestor &a = ancestors[ancestorIndex(introducer)];
            a.overrides.push_back(o);
            // The number is the one the method has in the class that introduced it, not a number
            // in this class.
            a.numbers.push_back(uint16_t(methodType(base)->vtblIndex));
            ++overrideCount;
        }
    }
    // Method entries: the function introduced in each slot, or null.
    struct Entry {
        Object *function;
        NameNode *name;
        uint8_t state;
    };
    std::vector<Entry> entries;
    std::vector<Object *> methods;
    for (Object *o : list)
        if (isMethod(o))
            methods.push_back(o);
    auto byName = [&](NameNode *name) -> Object * {
        for (Object *o : methods)
            if (methodName(o) == name)
                return o;
        return nullptr;
    };
    // A name in the release order that an ancestor introduced: the ancestor's index, the method's
    // number there and the slot it occupies here. Its entry keeps a null function.
    struct Inherited {
        uint16_t ancestor, number, position;
    };
    std::vector<Inherited> inherited;
    // Without a release order the numbers must be a permutation of 0 to n-1. A gap, a duplicate or
    // a negative number, which turns into a large unsigned one, is an internal error.
    if (!si->order) {
        entries.resize(methods.size(), Entry{nullptr, nullptr, 1});
        for (Object *o : methods) {
            uint32_t n = uint32_t(methodType(o)->vtblIndex);
            if (n >= entries.size() || entries[n].function)
                internal(__LINE__);
            entries[n] = Entry{o, methodName(o), 1};
        }
    } else {
        for (ReleaseOrder *r = si->order; r; r = r->next) {
            Entry e{nullptr, r->name, r->state};
            if (r->state == 1) {
                e.function = byName(r->name);
                // The size of `entries` before the push is the slot about to be filled, so it has
                // to equal the number given by CSOM_NumberMethods.
                if (!e.function || uint32_t(methodType(e.function)->vtblIndex) != entries.size())
                    internal(__LINE__);
            } else if (r->state == 2) {
                ClassType *introducer = nullptr;
                if (Object *base = overridden(c, r->name, &introducer))
                    inherited.push_back(Inherited{uint16_t(ancestorIndex(introducer)),
                                                  uint16_t(methodType(base)->vtblIndex), uint16_t(entries.size())});
            }
            entries.push_back(e);
        }
    }

    Object *ancestorsObject = nullptr, *overridesObject = nullptr, *specialObject = nullptr;
    // The ancestor list is complete only at this point, since inherited names in the release order
    // may have extended it.
    if (!ancestors.empty()) {
        Emitter e;
        for (Ancestor &a : ancestors)
            e.address(info(a.tclass)->classdata);
        ancestorsObject = newObject(c, "ClassAncestors", uint32_t(e.bytes.size()), SCLASS_STATIC);
        e.declare(ancestorsObject);
    }
    if (overrideCount) {
        Emitter e;
        // The addresses are grouped by ancestor, in the same order as the override number table
        // further down, so the nth address goes with the nth number.
        for (Ancestor &a : ancestors)
            for (Object *o : a.overrides)
                e.address(o);
        overridesObject = newObject(c, "OverrideProcs", uint32_t(e.bytes.size()), SCLASS_STATIC);
        e.declare(overridesObject);
    }
    // The class's load-time hook, an empty static function the run-time may
    // call once the class is built.
    Object *dlld = nullptr;
    {
        NameNode *name = NameTable_GetName((std::string(c->name->text) + "DLLD").c_str());
        // A member that already has the hook's name is an error. The hook is then not made and its
        // word in the SCI object stays zero.
        if (ScopeObjectList *l = CScope_FindLocalName(c->members, name)) {
            CError_Error(234, CScope_EntryKind(l->object) == ENTRY_KIND_OBJECT ? static_cast<Object *>(l->object)
                                                                               : si->classdata);
        } else {
            dlld = CParser_NewRuntimeFunction(&stvoid, name, 0, 0);
            dlld->sclass = SCLASS_STATIC;
            dlld->nspace = c->members;
            CScope_AddObject(c->members, name, dlld);
            ENode *body = CExpr_NewIntZero();
            body->rtype = &stvoid;
            CParser_QueueDeferredBody(dlld, body);
        }
    }
    uint32_t descFlags = 1;
    {
        Emitter e;
        NameNode *newName = NameTable_GetName("?2"), *deleteName = NameTable_GetName("?3");
        // At most one function is taken for each name, new before delete. If the class has just
        // one of them the object is a single word, and the flag bits tell which one it holds.
        for (NameNode *n : {newName, deleteName})
            for (ScopeObjectList *l = CScope_FindLocalName(c->members, n); l; l = l->next)
                if (CScope_EntryKind(l->object) == ENTRY_KIND_OBJECT && isFunction(static_cast<Object *>(l->object))) {
                    e.address(static_cast<Object *>(l->object));
                    descFlags |= n == newName ? 0x100 : 0x200;
                    break;
                }
        if (!e.bytes.empty()) {
            specialObject = newObject(c, "SpecialProcs", uint32_t(e.bytes.size()), SCLASS_STATIC);
            e.declare(specialObject);
        }
    }

    Emitter desc;
    desc.word(si->majorVersion);
    desc.word(si->minorVersion);
    desc.word(descFlags);
    // The alignment is stored as a power of two: 1, 2, 4 and 8 give 0, 1, 2 and 3, and anything
    // else gives 4.
    uint16_t alignCode = c->align == 1 ? 0 : c->align == 2 ? 1 : c->align == 4 ? 2 : c->align == 8 ? 3 : 4;
    desc.half(alignCode);
    desc.half(uint16_t(entries.size()));
    desc.half(parents);
    desc.half(metaEntries);
    desc.half(overrideCount);
    desc.half(uint16_t(inherited.size()));
    // The three words and six halves above fill 24 bytes; the rest is zero padding up to 36.
    desc.bytes.resize(36, 0);

    Emitter sci;
    // The image has a fixed size and is filled by offset. Words that are not put below, including
    // those for tables this class does not need, stay zero.
    sci.bytes.resize(112, 0);
    sci.put(4, si->classdata);
    sci.put(8, overridesObject);
    sci.put(12, ancestorsObject);
    sci.put(16, dlld);
    sci.put(20, specialObject);
    sci.put(52, pooled(desc.bytes));
    const char *name = c->name->text;
    sci.put(56, CInit_DeclarePooledData(name, uint32_t(std::strlen(name) + 1), false, false));
    {
        Emitter versions;
        // One major and minor pair for each ancestor, in index order, so the pairs match the
        // ClassAncestors object.
        for (Ancestor &a : ancestors) {
            versions.word(info(a.tclass)->majorVersion);
            versions.word(info(a.tclass)->minorVersion);
        }
        if (!versions.bytes.empty())
            sci.put(64, pooled(versions.bytes));
    }
    if (!entries.empty()) {
        // One 4-bit state per entry, the even entry in the high half, with 0 for a method
        // introduced here and 3 otherwise. Release order states 1, 0, 1 give the bytes 03 00.
        std::vector<uint8_t> states((entries.size() + 1) / 2, 0);
        std::vector<uint8_t> signatures, names;
        for (size_t i = 0; i < entries.size(); ++i) {
            uint8_t code = entries[i].state == 1 ? 0 : 3;
            states[i / 2] |= uint8_t(i % 2 ? code : code << 4);
            // Signatures are written only for entries with a function, back to back and without
            // padding, while every entry adds a zero-terminated name. The two tables therefore
            // need not have the same number of items.
            if (entries[i].function)
                encodeMethodInfo(methodType(entries[i].function), &signatures);
            const char *text = entries[i].name ? entries[i].name->text : "";
            names.insert(names.end(), text, text + std::strlen(text) + 1);
        }
        sci.put(68, pooled(states));
        if (!signatures.empty())
            sci.put(72, pooled(signatures));
        sci.put(76, pooled(names));
    }
    if (overrideCount) {
        Emitter t;
        // For each ancestor with overridden methods: its index, how many there are, then their
        // numbers. Methods 2 and 5 of ancestor 0 give 0, 2, 2, 5.
        for (size_t i = 0; i < ancestors.size(); ++i) {
            if (ancestors[i].numbers.empty())
                continue;
            t.half(uint16_t(i));
            t.half(uint16_t(ancestors[i].numbers.size()));
            for (uint16_t n : ancestors[i].numbers)
                t.half(n);
        }
        sci.put(80, pooled(t.bytes));
    }
    if (!inherited.empty()) {
        Emitter t;
        for (Inherited &h : inherited) {
            t.half(h.ancestor);
            t.half(h.number);
            t.half(h.position);
        }
        sci.put(84, pooled(t.bytes));
    }
    sci.bytes[0] = 0x46;
    Object *sciObject = newObject(c, "SCI", 112, SCLASS_STATIC);
    sci.declare(sciObject);

    Emitter data;
    // The slots start at byte 24 with one word each, so slot 2 is at 32; CSOM_MethodCall computes
    // the same offset. Here only the SCI address and the introduced functions are filled in; the
    // other words are zero.
    data.bytes.resize(24 + 4 * entries.size(), 0);
    data.put(4, sciObject);
    for (size_t i = 0; i < entries.size(); ++i)
        data.put(uint32_t(24 + 4 * i), entries[i].function);
    // Replaces the provisional 28-byte type, so that the object's size matches the data declared
    // for it.
    si->classdata->type = CDecl_NewStructType(uint32_t(data.bytes.size()), 4);
    data.declare(si->classdata);
}

ENode *CSOM_NewExpr(ClassType *c, bool hasArguments)
{
    // An object is made by the run-time from its class alone, so there is nowhere to pass
    // constructor arguments.
    if (hasArguments) {
        CError_Error(173);
        return CExpr_NewIntZero();
    }
    SOMClassInfo *si = info(c);
    // With both options on, the helper somNew is called and no test is added to the expression.
    // Otherwise the source has to declare somNewObjectInstance itself.
    Object *f = copts.SOMCheckEnvironment && copts.SOMCallOptimization ? CParser_Runtime.somNew
                                                                       : runtimeFunction("somNewObjectInstance", "pll");
    if (!f)
        return CExpr_NewIntZero();
    ENode *call = CExpr_FuncCallExpr(f, CExpr_NewObjRefNode(si->classdata, true),
                                     CExpr_NewIntConst(&stunsignedlong, int32_t(si->majorVersion)),
                                     CExpr_NewIntConst(&stunsignedlong, int32_t(si->minorVersion)), nullptr);
    // The run-time function returns a general pointer; the new expression must have the type
    // pointer to class.
    call->rtype = CDecl_NewPointerType(c);
    if (!copts.SOMCheckEnvironment || copts.SOMCallOptimization)
        return call;
    // The run-time answers null when it cannot make the object: the check
    // reports it, and the null pointer is the value.
    Kept object(call);
    ENode *isNull = CExpr_NewDiadicNode(object.read(), CExpr_NewIntConst(call->rtype, 0), EEQU);
    isNull->rtype = &stsignedint;
    ENode *check =
        CExpr_FuncCallExpr(CParser_Runtime.somCheckNew, CExpr_NewIntConst(&stvoidptr, 0), nullptr, nullptr, nullptr);
    check->rtype = &stvoid;
    // Stores the new pointer, calls the check if it is null, then yields the stored pointer, so
    // the object is created only once.
    return comma(comma(object.store, when(isNull, check)), object.read());
}

ENode *CSOM_DeleteExpr(ENode *pointer)
{
    Object *f = runtimeFunction("somReleaseObjectReference", "p");
    if (!f)
        return CExpr_NewIntZero();
    ENode *call = CExpr_FuncCallExpr(f, pointer, nullptr, nullptr, nullptr);
    call->rtype = &stvoid;
    return call;
}

// Builds the expression for the address of the function to call, not the call itself. Null is
// returned after a reported error.
ENode *CSOM_MethodCall(Object *method, ClassType *qualifier)
{
    MemberFunctionType *t = methodType(method);
    ClassType *introducer = t->theclass;
    Object *introduced = method;
    // An override has no slot of its own, so both the ClassData object and the number must come
    // from the class that introduced the method.
    if (t->flags & kOverrides) {
        Object *base = overridden(t->theclass, methodName(method), &introducer);
        if (!base)
            internal(__LINE__);
        introduced = base;
    }
    if (!introducer || !introducer->sominfo)
        internal(__LINE__);
    auto slot = [&]() {
        // Loads the word at 24 + 4 * number in the introducer's ClassData; method 3 is at 36. The
        // type is that of the method named in the source, even when the slot belongs to an
        // ancestor's method.
        ENode *address = CExpr_NewDiadicNode(
            CExpr_NewObjRefNode(info(introducer)->classdata, true),
            CExpr_NewIntConst(&stsignedlong, int32_t(24 + 4 * methodType(introduced)->vtblIndex)), EADD);
        address->rtype = CDecl_NewPointerType(CDecl_NewPointerType(t));
        ENode *word = CExpr_NewMonadicNode(address, EINDIRECT);
        word->rtype = CDecl_NewPointerType(t);
        return word;
    };
    if (!qualifier)
        return slot();
    // A qualified call names one class's version of the method. The run-time is told which by
    // position: 0 is the current class, 1 its first direct base, 2 the second. An indirect base or
    // an unrelated class is error 180.
    ClassType *current = CScope_CurrentClass;
    int32_t position = -1;
    if (current && qualifier == current) {
        position = 0;
    } else if (current) {
        int32_t n = 1;
        for (BaseClassRecord *b = current->bases; b; b = b->next, ++n)
            if (b->base == qualifier)
                position = n;
    }
    if (position < 0 || !current->sominfo) {
        CError_Error(180);
        return nullptr;
    }
    Object *resolve = runtimeFunction("somParentNumResolve", "pip");
    if (!resolve)
        return nullptr;
    ENode *call = CExpr_FuncCallExpr(resolve, CExpr_NewObjRefNode(info(current)->classdata, true),
                                     CExpr_NewIntConst(&stsignedint, position), slot(), nullptr);
    call->rtype = CDecl_NewPointerType(t);
    return call;
}

void CSOM_DeclareTheClass(DeclaratorInfo *declaration)
{
    NameNode *name = declaration->name;
    Type *type = declaration->type;
    // The decorated names of operator new, delete, new[] and delete[].
    static const char *const allocation[] = {"?2", "?3", "?_U", "?_V"};
    if (!type || type->kind != TK_FUNC ||
        std::none_of(std::begin(allocation), std::end(allocation),
                     [&](const char *n) { return name == NameTable_GetName(n); }))
        return;
    // Works on a function type in place. Declarations with other names have returned above, so
    // only the four allocation operators gain the extra parameter.
    uint32_t qual = 0;
    Type *somClass = CScope_FindTypeOrTypedef(CScope_Current, NameTable_GetName("SOMClass"), &qual);
    if (!somClass) {
        CError_Error(182, "SOMClass");
        somClass = &stsignedint;
    } else {
        somClass = CDecl_NewPointerType(somClass);
    }
    auto *ft = static_cast<FunctionType *>(type);
    CDecl_AddHiddenParameter(ft, somClass);
    // The name is set on the first parameter, so the hidden one has to be at the front of the
    // list.
    ft->args->name = NameTable_GetName("__theclass");
    // A definition's body finds its parameters in the prototype scope.
    if (ScopeRecord *scope = declaration->prototypeScope) {
        Object *local = CParser_NewLocalObject(nullptr, false);
        local->name = ft->args->name;
        local->type = somClass;
        CScope_AddObject(scope, local->name, local);
    }
}

void CSOM_LocalObject(Object *local, bool hasInitializer)
{
    // The class has to be read before the local's type is replaced by a reference to it.
    auto *c = static_cast<ClassType *>(local->type);
    // The object lives on the heap; the local refers to it.
    local->type = CDecl_NewReferenceType(c);
    ENode *made = CSOM_NewExpr(c, hasInitializer);
    ENode *target = CExpr_NewObjectLValue(local);
    // Both sides are given pointer type, so the assignment stores the object's address in the
    // reference itself instead of assigning to the object it refers to.
    target->rtype = CDecl_NewPointerType(c);
    made->rtype = target->rtype;
    ENode *assign = CExpr_NewDiadicNode(target, made, EASS);
    assign->rtype = target->rtype;
    CFunc_AppendStatement(ST_EXPRESSION)->expr = assign;
    // The cleanup is registered after the assignment, when the local holds the pointer to release.
    // If the release function is missing or has the wrong shape, the error has been reported and
    // no cleanup is registered.
    if (Object *release = runtimeFunction("somReleaseObjectReference", "p")) {
        CExcept_RegisterDeleteLocalPointer(local, release);
        CFunc_AppendStatement(ST_EXPRESSION)->expr = CExpr_NewIntZero();
    }
}

ENode *CSOM_CheckEnvironment(ENode *call, Object *method)
{
    // The first argument is `this` and the second the environment, so a call with fewer than two
    // arguments has nothing to check and is returned unchanged.
    if (!copts.SOMCheckEnvironment || call->type != EFUNCCALL || !call->args || !call->args->next)
        return call;
    MemberFunctionType *t = methodType(method);
    ClassType *introducer = t->theclass;
    // The call style that counts is that of the class that introduced the method, as the method's
    // parameters were fixed there.
    if (t->flags & kOverrides)
        overridden(t->theclass, methodName(method), &introducer);
    if (!introducer || !introducer->sominfo || info(introducer)->callStyle != 0)
        return call;
    uint32_t qual = 0;
    Type *env = CScope_FindTypeOrTypedef(CScope_Current, environmentName, &qual);
    ENodeList *evArg = call->args->next;
    Type *evType = evArg->node->rtype;
    if (!env || evType->kind != TK_POINTER || static_cast<PointerType *>(evType)->target != env)
        return call;
    // The environment argument may have side effects, so it is evaluated once: the call receives
    // the assignment to the temporary, and the check reads the temporary afterwards.
    Kept ev(evArg->node);
    evArg->node = ev.store;
    ENode *check = CExpr_FuncCallExpr(CParser_Runtime.somCheckEv, ev.read(), nullptr, nullptr, nullptr);
    check->rtype = &stvoid;
    // Without the call optimisation the first word of the environment is tested inline and
    // somCheckEv is called only if it is not zero. With it the function is called each time.
    if (!copts.SOMCallOptimization) {
        // Only an environment that holds an exception is looked at.
        ENode *type = CExpr_NewMonadicNode(ev.read(), EINDIRECT);
        type->rtype = &stunsignedlong;
        ENode *raised = CExpr_NewDiadicNode(type, CExpr_NewIntConst(&stunsignedlong, 0), ENOTEQU);
        raised->rtype = &stsignedint;
        check = when(raised, check);
    }
    if (call->rtype->kind == TK_VOID)
        return comma(call, check);
    // The check has to follow the call, yet the whole expression must yield the call's result, so
    // the result is kept in a temporary. A void call needs none.
    Kept result(call);
    return comma(comma(result.store, check), result.read());
}

ENode *CSOM_MemberAccess(ClassType *c, ENode *object)
{
    ENode *address;
    if (object) {
        // The object has to be an indirection, since its operand is the address that the resolver
        // needs.
        if (object->type != EINDIRECT)
            internal(__LINE__);
        address = object->left;
    } else {
        if (!CScope_CurrentFunction || !CScope_ThisAvailable || !(address = CClass_CreateThisExpr())) {
            CError_Error(122);
            return nullptr;
        }
    }
    // In an ordinary method of the class itself, the data `this` points to
    // are resolved once, at the start of the body.
    Object *self = CScope_CurrentFunction ? CClass_FindThisParameter() : nullptr;
    auto *ft = CScope_CurrentFunction ? static_cast<FunctionType *>(CScope_CurrentFunction->type) : nullptr;
    // The shared temporary may be used only when the address is a plain read of this function's
    // own `this` and the class is the current one. Access to another object, or from a constructor
    // or destructor, resolves the data at each use.
    if (self && c == CScope_CurrentClass && address->type == EINDIRECT && address->left->type == EOBJREF &&
        address->left->object == self && ft && ft->kind == TK_FUNC &&
        !(ft->flags & (FUNC_FLAGS_CONSTRUCTOR | FUNC_FLAGS_DESTRUCTOR))) {
        // The first such access in a function makes the temporary. Nothing is stored in it here:
        // CSOM_InitSomSelf must run for the same function later, or the reads would see an unset
        // variable.
        if (somSelfFunction != CScope_CurrentFunction) {
            somSelf = CFunc_NewTemporaryLocal(CDecl_NewPointerType(c));
            somSelf->name = somSelfName;
            somSelfFunction = CScope_CurrentFunction;
        }
        return CExpr_NewIndirection(CExpr_NewObjectLValue(somSelf), c);
    }
    ENode *data = CExpr_NewMonadicNode(CSOM_SomSelf(c, address), EINDIRECT);
    data->rtype = c;
    return data;
}

// Calls the instance-data resolver of the class on `address` and types the result as pointer to
// class. The address node becomes part of the call.
ENode *CSOM_SomSelf(ClassType *c, ENode *address)
{
    if (!resolverType)
        resolverType =
            static_cast<FunctionType *>(CParser_NewRuntimeFunction(&stvoidptr, nullptr, 0, 1, &stvoidptr)->type);
    // The resolver's address is loaded at run time from byte 8 of ClassData, a word that
    // CSOM_WriteClassData leaves zero.
    ENode *wordAddress =
        CExpr_NewDiadicNode(CExpr_NewObjRefNode(info(c)->classdata, true), CExpr_NewIntConst(&stsignedlong, 8), EADD);
    wordAddress->rtype = CDecl_NewPointerType(CDecl_NewPointerType(resolverType));
    ENode *resolver = CExpr_NewMonadicNode(wordAddress, EINDIRECT);
    resolver->rtype = CDecl_NewPointerType(resolverType);
    // The callee is a pointer loaded from memory, not a function object, so the call node is put
    // together by hand and needs its function type set explicitly.
    ENode *call = CExpr_NewENode(EFUNCCALL);
    call->cost = 4;
    call->left = resolver;
    call->args = CExpr_NewENodeList(address);
    call->functype = resolverType;
    call->rtype = CDecl_NewPointerType(c);
    return call;
}

void CSOM_InitSomSelf(ClassType *c, Statement *after)
{
    // Nothing is inserted when no member access in this function asked for the temporary. The
    // current function must still be the one whose body was read.
    if (!somSelf || somSelfFunction != CScope_CurrentFunction)
        return;
    ENode *self = CClass_CreateThisExpr();
    if (!self)
        internal(__LINE__);
    ENode *assign = CExpr_NewDiadicNode(CExpr_NewObjectLValue(somSelf), CSOM_SomSelf(c, self), EASS);
    assign->rtype = somSelf->type;
    CFunc_InsertStatement(ST_EXPRESSION, after)->expr = assign;
    // Cleared so that the next function starts with a temporary of its own.
    somSelf = somSelfFunction = nullptr;
}

// ---- pragmas ---------------------------------------------------------------

uint8_t CSOM_PragmaReleaseOrder()
{
    if (!insideSOMClass()) {
        CError_Error(178);
        CPrep_PragmaSkipLine();
        return 1;
    }
    SOMClassInfo *si = info(CScope_CurrentClass);
    std::vector<NameNode *> names;
    int16_t t = CPrep_PragmaLex();
    // Accepts `(a, b)`, `list a, b` and plain `a, b`. A lone `list` at the end of the line is
    // taken as a method name.
    bool paren = t == '(';
    if (paren || (t == CTOK_IDENT && !std::strcmp(CurTokenName->text, "list") && CPrep_PragmaNotEndOfLine()))
        t = CPrep_PragmaLex();
    // An empty pair of parentheses gives an empty list, which CSOM_NumberMethods treats like
    // having no release order.
    if (!(paren && t == ')')) {
        for (;;) {
            if (t != CTOK_IDENT) {
                CError_Error(8);
                CPrep_PragmaSkipLine();
                return 1;
            }
            // A repeated name is reported but still added, so reading goes on.
            for (NameNode *n : names)
                if (n == CurTokenName)
                    CError_Error(23, n->text);
            names.push_back(CurTokenName);
            if (paren) {
                t = CPrep_PragmaLex();
                if (t == ')')
                    break;
            } else {
                if (!CPrep_PragmaNotEndOfLine())
                    break;
                t = CPrep_PragmaLex();
            }
            if (t != ',') {
                CError_Error(17);
                CPrep_PragmaSkipLine();
                return 1;
            }
            t = CPrep_PragmaLex();
        }
    }
    ReleaseOrder **tail = &si->order;
    *tail = nullptr;
    for (NameNode *n : names) {
        // The entries go in the global pool because the class record, which also lives there,
        // points at them. State 0 is the starting point for CSOM_NumberMethods.
        auto *r = static_cast<ReleaseOrder *>(Mem_GlobalAlloc(sizeof(ReleaseOrder)));
        *r = ReleaseOrder{nullptr, n, 0};
        *tail = r;
        tail = &r->next;
    }
    return 1;
}

namespace {

// Reads "(" class, ... ; answers the class or null after an error.
ClassType *pragmaClassHead()
{
    if (CPrep_PragmaLex() != '(') {
        CError_Error(15);
        return nullptr;
    }
    if (CPrep_PragmaLex() != CTOK_IDENT) {
        CError_Error(8);
        return nullptr;
    }
    ClassType *c = somClassNamed(CurTokenName);
    if (!c)
        return nullptr;
    if (CPrep_PragmaLex() != ',') {
        CError_Error(17);
        return nullptr;
    }
    return c;
}

bool pragmaNumber(uint32_t *value)
{
    // On failure the error has been reported and `*value` is left alone.
    if (CPrep_PragmaLex() != CTOK_INTEGER) {
        CError_Error(87);
        return false;
    }
    *value = CurTokenInt.lo;
    return true;
}

}  // namespace

uint8_t CSOM_PragmaClassVersion()
{
    ClassType *c = pragmaClassHead();
    uint32_t major = 0, minor = 0;
    if (!c || !pragmaNumber(&major))
        return 1;
    if (CPrep_PragmaLex() != ',') {
        CError_Error(17);
        return 1;
    }
    if (!pragmaNumber(&minor))
        return 1;
    if (CPrep_PragmaLex() != ')') {
        CError_Error(16);
        return 1;
    }
    info(c)->majorVersion = major;
    info(c)->minorVersion = minor;
    return 1;
}

uint8_t CSOM_PragmaMetaClass()
{
    ClassType *c = pragmaClassHead();
    if (!c)
        return 1;
    if (CPrep_PragmaLex() != CTOK_IDENT) {
        CError_Error(8);
        return 1;
    }
    // The metaclass must itself be a SOM class: CSOM_WriteClassData lists it among the ancestors
    // and refers to its ClassData object.
    ClassType *meta = somClassNamed(CurTokenName);
    if (!meta)
        return 1;
    if (CPrep_PragmaLex() != ')') {
        CError_Error(16);
        return 1;
    }
    info(c)->metaclass = meta;
    return 1;
}

uint8_t CSOM_PragmaCallStyle()
{
    // Applies to the class whose body is being read, so it has to stand inside that body.
    if (!insideSOMClass()) {
        CError_Error(178);
        CPrep_PragmaSkipLine();
        return 1;
    }
    // An operand that is not a known style returns 0 without an error from here. IDL turns on the
    // Environment rules of CSOM_NumberMethods and the check in CSOM_CheckEnvironment, and OIDL
    // turns both off.
    if (CPrep_PragmaLex() != CTOK_IDENT)
        return 0;
    if (!std::strcmp(CurTokenName->text, "IDL"))
        info(CScope_CurrentClass)->callStyle = 0;
    else if (!std::strcmp(CurTokenName->text, "OIDL"))
        info(CScope_CurrentClass)->callStyle = 1;
    else
        return 0;
    return 1;
}
