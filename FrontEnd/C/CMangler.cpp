#include "FrontEnd/C/CMangler.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CTemplTool.h"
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
    {CTOK_NEW, "?2", "operator new"},
    {CTOK_DELETE, "?3", "operator delete"},
    {'=', "?4", "operator="},
    {CTOK_SHR, "?5", "operator >>"},
    {CTOK_SHL, "?6", "operator <<"},
    {'!', "?7", "operator !"},
    {CTOK_EQ, "?8", "operator =="},
    {CTOK_NE, "?9", "operator !="},
    {'[', "?A", "operator []"},
    {CTOK_ARROW, "?C", "operator ->"},
    {'*', "?D", "operator *"},
    {CTOK_INC, "?E", "operator ++"},
    {CTOK_DEC, "?F", "operator --"},
    {'-', "?G", "operator -"},
    {'+', "?H", "operator +"},
    {'&', "?I", "operator &"},
    {CTOK_ARROWSTAR, "?J", "operator ->*"},
    {'/', "?K", "operator /"},
    {'%', "?L", "operator %"},
    {'<', "?M", "operator <"},
    {CTOK_LE, "?N", "operator <="},
    {'>', "?O", "operator >"},
    {CTOK_GE, "?P", "operator >="},
    {',', "?Q", "operator ,"},
    {'(', "?R", "operator ()"},
    {'~', "?S", "operator ~"},
    {'^', "?T", "operator ^"},
    {'|', "?U", "operator |"},
    {CTOK_LOGAND, "?V", "operator &&"},
    {CTOK_LOGOR, "?W", "operator ||"},
    {CTOK_MULASSIGN, "?X", "operator *="},
    {CTOK_ADDASSIGN, "?Y", "operator +="},
    {CTOK_SUBASSIGN, "?Z", "operator -="},
    {CTOK_DIVASSIGN, "?_0", "operator /="},
    {CTOK_MODASSIGN, "?_1", "operator %="},
    {CTOK_SHRASSIGN, "?_2", "operator >>="},
    {CTOK_SHLASSIGN, "?_3", "operator <<="},
    {CTOK_ANDASSIGN, "?_4", "operator &="},
    {CTOK_ORASSIGN, "?_5", "operator |="},
    {CTOK_XORASSIGN, "?_6", "operator ^="},
    {CTOK_NEWARRAY, "?_U", "operator new[]"},
    {CTOK_DELETEARRAY, "?_V", "operator delete[]"},
};

}  // namespace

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

// ==== the name under construction ==========================================

uint8_t CMangler_EncodeTopQualifiers = 0;
TemplArg *(*CMangler_InstanceArgs)(Object *function) = nullptr;

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CMangler", line); }

// A recorded fragment or parameter encoding: where its text begins and how
// long it is (a name without its '@').
struct BackRef {
    uint32_t offset, length;
};

struct NameState {
    std::string text;
    BackRef names[10];
    uint8_t nameCount = 0;
    BackRef args[10];
    uint8_t argCount = 0;
};

NameState gName;

// Sets whether the type encoded next writes its top-level qualifiers, for
// as long as it lives.
class TopQualifiers {
public:
    explicit TopQualifiers(uint8_t on) : saved_(CMangler_EncodeTopQualifiers) { CMangler_EncodeTopQualifiers = on; }
    ~TopQualifiers() { CMangler_EncodeTopQualifiers = saved_; }
    TopQualifiers(const TopQualifiers &) = delete;
    TopQualifiers &operator=(const TopQualifiers &) = delete;

private:
    uint8_t saved_;
};

uint32_t cvBits(uint32_t qual) { return qual & (Q_CONST | Q_VOLATILE); }

bool msLike() { return copts.mangling_orb7 || copts.mangling_mscompatible; }

// Where a class declared in a function body lives: the function and the
// number its name has there.
struct LocalHome {
    Object *function;
    int32_t index;
};
std::unordered_map<const ClassType *, LocalHome> gLocalClasses;
// How many local statics and classes of each name a function has had; the
// two kinds count together.
std::map<std::pair<Object *, NameNode *>, int32_t> gLocalNames;

// The scope and every named scope above it, innermost first. A local class
// ends the path with its number and its function's decorated name, which
// goes on with the same back-references.
void encodeScopePath(ScopeRecord *scope)
{
    for (; scope; scope = scope->parent) {
        if (!scope->name)
            continue;
        CMangler_EncodeName(scope->name->text);
        if (!scope->ownerClass)
            continue;
        auto home = gLocalClasses.find(scope->ownerClass);
        if (home == gLocalClasses.end())
            continue;
        gName.text += '?';
        CMangler_EncodeNumber(int64_t(home->second.index) + 1);
        gName.text += '?';
        CMangler_EncodeObjectName(home->second.function);
        return;
    }
}

void encodeClass(ClassType *c)
{
    switch (c->mode) {
    case CLASS_MODE_STRUCT: gName.text += 'U'; break;
    case CLASS_MODE_UNION: gName.text += 'T'; break;
    case CLASS_MODE_CLASS: gName.text += 'V'; break;
    case 3: gName.text += 'W'; break;
    default: internal(__LINE__);
    }
    if (c->name && c->name->text[0] == '@')
        CMangler_EncodeName("__unnamed");
    else
        encodeScopePath(c->members);
    gName.text += '@';
}

char integralLetter(uint32_t code, std::string *two)
{
    switch (code & 0xFF) {
    case IT_BOOL: *two = "_N"; return 0;
    case IT_CHAR: return 'D';
    case IT_SCHAR: return 'C';
    case IT_UCHAR: return 'E';
    case IT_WCHAR_T:
        if (copts.wchar_type && !(copts.mangling_orb7 && copts.mangling_mscompatible)) {
            *two = "_W";
            return 0;
        }
        return 'G';
    case IT_SHORT: return 'F';
    case IT_USHORT: return 'G';
    case IT_INT: return 'H';
    case IT_UINT: return 'I';
    case IT_LONG: return 'J';
    case IT_ULONG: return 'K';
    case IT_LONGLONG: *two = "_J"; return 0;
    case IT_ULONGLONG: *two = "_K"; return 0;
    case IT_FLOAT: return 'M';
    case IT_DOUBLE: return 'N';
    case IT_LONGDOUBLE: return 'O';
    default: internal(__LINE__);
    }
}

// The digit of an enumeration's underlying type. bool goes with unsigned
// char and wchar_t with unsigned short, as their representations do.
char enumDigit(const Type *underlying)
{
    uint32_t code = underlying && (underlying->kind == TK_INT || underlying->kind == TK_FLOAT)
                        ? static_cast<const IntegralType *>(underlying)->integral & 0xFF
                        : IT_INT;
    switch (code) {
    case IT_CHAR: return copts.unsigned_char ? '1' : '0';
    case IT_SCHAR: return '0';
    case IT_BOOL:
    case IT_UCHAR: return '1';
    case IT_SHORT: return '2';
    case IT_WCHAR_T:
    case IT_USHORT: return '3';
    case IT_INT: return '4';
    case IT_UINT: return '5';
    case IT_LONG: return '6';
    case IT_ULONG: return '7';
    case IT_LONGLONG: return '8';
    case IT_ULONGLONG: return '9';
    default: internal(__LINE__);
    }
}

// An array's levels and element counts, then its final element type.
void encodeArrayDimensions(ArrayType *array, uint32_t qual)
{
    std::vector<int64_t> counts;
    Type *t = array;
    while (t->kind == TK_ARRAY) {
        auto *a = static_cast<ArrayType *>(t);
        counts.push_back(a->element->size ? int64_t(a->size / a->element->size) : 0);
        t = a->element;
    }
    gName.text += 'Y';
    CMangler_EncodeNumber(int64_t(counts.size()));
    for (int64_t n : counts)
        CMangler_EncodeNumber(n);
    // The elements' qualifiers have no pointer letter to go in.
    TopQualifiers element(1);
    CMangler_EncodeType(t, qual, 0, false);
}

// What a pointer or reference points to: a function, or the target's
// qualifier letter and the target.
void encodePointerTarget(Type *target, uint32_t qual)
{
    if (target->kind == TK_FUNC) {
        gName.text += '6';
        CMangler_EncodeFunctionType(target, false);
        return;
    }
    uint32_t bits = target->kind == TK_ARRAY && msLike() ? cvBits(CParser_GetTypeQualifiers(target, 0))
                                                         : CParser_GetCVQualifiers(target, qual);
    gName.text += char('A' + bits);
    if (target->kind == TK_VOID)
        gName.text += 'X';
    else if (target->kind == TK_ARRAY)
        encodeArrayDimensions(static_cast<ArrayType *>(target), qual);
    else
        CMangler_EncodeType(target, qual, 0, false);
}

void encodeMemberPointer(MemberPointerType *m, uint32_t qual)
{
    gName.text += char('P' + cvBits(m->qual));
    if (!m->ty2 || m->ty2->kind != TK_CLASS) {
        gName.text += "_T";
        return;
    }
    if (m->ty1->kind == TK_FUNC) {
        auto *f = static_cast<FunctionType *>(m->ty1);
        gName.text += '8';
        encodeScopePath(m->ty2->members);
        gName.text += '@';
        uint32_t bits = cvBits(qual);
        if (copts.mangling_mscompatible && !copts.mangling_orb7) {
            if (f->flags & FUNC_FLAGS_CONST)
                bits |= Q_CONST;
            if (f->flags & FUNC_FLAGS_VOLATILE)
                bits |= Q_VOLATILE;
        }
        gName.text += char('A' + bits);
        CMangler_EncodeFunctionType(f, true);
        return;
    }
    gName.text += char('Q' + CParser_GetCVQualifiers(m->ty1, qual));
    encodeScopePath(m->ty2->members);
    gName.text += '@';
    if (m->ty1->kind == TK_VOID)
        gName.text += 'X';
    else if (m->ty1->kind == TK_ARRAY)
        encodeArrayDimensions(static_cast<ArrayType *>(m->ty1), qual);
    else
        CMangler_EncodeType(m->ty1, qual, 0, false);
}

// Does the text just written at `start` repeat the recorded parameter
// encoding `r`? Names and parameters written in full in `r` may show up
// as their back-reference digits in the new text.
bool sameArgument(const BackRef &r, size_t start)
{
    const std::string &t = gName.text;
    size_t ri = r.offset, rend = r.offset + r.length;
    size_t ni = start, nend = t.size();
    while (ri < rend && ni < nend) {
        if (t[ri] == t[ni]) {
            ++ri, ++ni;
            continue;
        }
        char c = t[ni];
        if (c < '0' || c > '9')
            return false;
        unsigned d = unsigned(c - '0');
        if (d < gName.argCount && gName.args[d].offset == ri)
            ri += gName.args[d].length;
        else if (d < gName.nameCount && gName.names[d].offset == ri)
            ri += gName.names[d].length + 1;
        else
            return false;
        ++ni;
    }
    return ri == rend && ni == nend;
}

void encodeParameter(FunctionParam *p)
{
    if (!p->type)
        internal(__LINE__);
    size_t start = gName.text.size();
    Type *type = p->type;
    PointerType copy;
    if (type->kind == TK_POINTER && !copts.mangling_mscompatible) {
        copy = *static_cast<PointerType *>(type);
        copy.qual &= ~(Q_CONST | Q_VOLATILE);
        type = &copy;
    }
    CMangler_EncodeType(type, p->qual, 0, p->declaredArray != 0);
    size_t length = gName.text.size() - start;
    if (length < 2)
        return;
    for (uint8_t i = 0; i < gName.argCount; ++i)
        if (sameArgument(gName.args[i], start)) {
            gName.text.resize(start);
            gName.text += char('0' + i);
            return;
        }
    if (gName.argCount < 10)
        gName.args[gName.argCount++] = {uint32_t(start), uint32_t(length)};
}

bool isThisParam(const FunctionParam *p)
{
    return p && !CDecl_IsListMarker(p) && p->name && (p->name == this_name_node || !std::strcmp(p->name->text, "this"));
}

bool hasEllipsis(const FunctionParam *p)
{
    for (; p; p = p->next)
        if (p == &CDecl_EllipsisParam)
            return true;
    return false;
}

}  // namespace

void CMangler_EncodeScopePath(ScopeRecord *scope) { encodeScopePath(scope); }

int32_t CMangler_NextLocalIndex(Object *function, NameNode *name) { return ++gLocalNames[{function, name}]; }

void CMangler_NoteLocalClass(ClassType *tclass, Object *function)
{
    if (!function || !tclass->name || gLocalClasses.count(tclass))
        return;
    gLocalClasses[tclass] = {function, CMangler_NextLocalIndex(function, tclass->name)};
}

Object *CMangler_LocalHome(const ClassType *tclass, int32_t *index)
{
    auto home = gLocalClasses.find(tclass);
    if (home == gLocalClasses.end())
        return nullptr;
    *index = home->second.index;
    return home->second.function;
}

void CMangler_RestoreLocalClass(const ClassType *tclass, Object *function, int32_t index)
{
    gLocalClasses[tclass] = {function, index};
    int32_t &count = gLocalNames[{function, tclass->name}];
    count = std::max(count, index);
}

void CMangler_BeginName()
{
    gName.text.clear();
    gName.nameCount = 0;
    gName.argCount = 0;
}

std::string &CMangler_Text() { return gName.text; }

NameNode *CMangler_Intern() { return NameTable_GetName(gName.text.c_str()); }

void CMangler_EncodeName(const char *name)
{
    if (name[0] == '?' && name[1] != '$') {
        gName.text += std::strncmp(name, "?B", 2) == 0 ? std::string("?B") : std::string(name);
        return;
    }
    size_t length = std::strlen(name);
    for (uint8_t i = 0; i < gName.nameCount; ++i)
        if (gName.names[i].length == length && gName.text.compare(gName.names[i].offset, length, name) == 0) {
            gName.text += char('0' + i);
            return;
        }
    if (gName.nameCount < 10)
        gName.names[gName.nameCount++] = {uint32_t(gName.text.size()), uint32_t(length)};
    if (std::strncmp(name, "@unnamed@", 9) == 0) {
        gName.text += "~unnamed~";
        for (const char *p = name + 9; *p; ++p)
            gName.text += *p == '@' ? '~' : *p;
    } else if (name[0] == '@') {
        gName.text += '~';
        gName.text += name + 1;
    } else {
        gName.text += name;
    }
    gName.text += '@';
}

void CMangler_EncodeNumber(int64_t value)
{
    uint64_t magnitude = uint64_t(value);
    if (value < 0) {
        gName.text += '?';
        magnitude = 0 - magnitude;
    }
    if (magnitude == 0) {
        gName.text += "A@";
    } else if (magnitude <= 10) {
        gName.text += char('0' + magnitude - 1);
    } else {
        char digits[17];
        int n = 0;
        for (; magnitude; magnitude >>= 4)
            digits[n++] = char('A' + (magnitude & 15));
        while (n)
            gName.text += digits[--n];
        gName.text += '@';
    }
}

void CMangler_EncodeType(Type *type, uint32_t qual, uint32_t altQual, bool forceConst)
{
    std::string &t = gName.text;
    // The outermost type writes its own qualifiers as "$$C"; the types it is
    // made of write theirs in their pointer's letter, as other compilers do.
    uint8_t top = CMangler_EncodeTopQualifiers;
    TopQualifiers nested(0);
    if (top && cvBits(qual)) {
        switch (type->kind) {
        case TK_INT:
        case TK_FLOAT:
        case TK_ENUM:
        case TK_STRUCT:
        case TK_CLASS:
        case TK_FUNC:
            t += "$$C";
            t += char('A' + cvBits(qual));
            break;
        default: break;
        }
    }
    switch (type->kind) {
    case TK_VOID: t += 'X'; return;
    case TK_INT:
    case TK_FLOAT: {
        std::string two;
        char c = integralLetter(static_cast<IntegralType *>(type)->integral, &two);
        if (c)
            t += c;
        else
            t += two;
        return;
    }
    case TK_ENUM: {
        auto *e = static_cast<EnumType *>(type);
        t += 'W';
        t += enumDigit(e->underlying);
        CMangler_EncodeName(e->name ? e->name->text : "@enum");
        encodeScopePath(e->scope);
        t += '@';
        return;
    }
    case TK_STRUCT: {
        auto *s = static_cast<StructType *>(type);
        // The vector types are the unions and the struct that the Windows
        // headers declare them as, so that names agree with those tools'.
        switch (s->stype) {
        case STRUCT_KIND_STRUCT:
        case STRUCT_KIND_M128D: t += 'U'; break;
        case STRUCT_KIND_UNION:
        case STRUCT_KIND_M64:
        case STRUCT_KIND_M128:
        case STRUCT_KIND_M128I: t += 'T'; break;
        case 2: t += 'V'; break;
        case 3: t += 'W'; break;
        default: internal(__LINE__);
        }
        CMangler_EncodeName(s->tag ? s->tag->text : "~unnamed~");
        t += '@';
        return;
    }
    case TK_CLASS: encodeClass(static_cast<ClassType *>(type)); return;
    case TK_FUNC:
        // A template argument or type descriptor writes a function type as
        // other compilers do.
        t += top ? "$$A6" : "_F";
        CMangler_EncodeFunctionType(type, false);
        return;
    case TK_TEMPLDEP:
        t += 'V';
        CMangler_EncodeName("T");
        t += '@';
        return;
    case TK_MEMBERPOINTER: encodeMemberPointer(static_cast<MemberPointerType *>(type), qual); return;
    case TK_POINTER: {
        auto *p = static_cast<PointerType *>(type);
        if (p->qual & Q_REFERENCE) {
            // An rvalue reference is "$$Q" as the Windows tools write it.
            if (p->qual & Q_MUTABLE)
                t += "$$Q";
            t += (p->qual & Q_VOLATILE) ? 'B' : 'A';
        } else {
            uint32_t bits = cvBits(p->qual);
            if (forceConst && msLike())
                bits |= Q_CONST;
            t += char('P' + bits);
        }
        encodePointerTarget(p->target, qual);
        return;
    }
    case TK_ARRAY: {
        auto *a = static_cast<ArrayType *>(type);
        if (top) {
            t += "$$B";
            encodeArrayDimensions(a, qual);
            return;
        }
        uint32_t bits = cvBits(forceConst ? altQual : qual);
        if (forceConst && msLike())
            bits |= Q_CONST;
        // The array is the element's pointer: its own qualifiers belong to
        // the elements, not to the pointer.
        t += char('P' + (forceConst ? bits : 0));
        encodePointerTarget(a->element, qual);
        return;
    }
    default: internal(__LINE__);
    }
}

void CMangler_EncodeFunctionType(Type *type, bool explicitThis)
{
    if (type->kind != TK_FUNC)
        internal(__LINE__);
    auto *f = static_cast<FunctionType *>(type);
    std::string &t = gName.text;
    uint16_t call = f->attributes;
    bool implicitThis = (f->flags & FUNC_FLAGS_METHOD) != 0;
    if (!(call & (FUNC_CALL_STDCALL | FUNC_CALL_CDECL | FUNC_CALL_FASTCALL))) {
        if (call & FUNC_CALL_3DCALL)
            t += '3';
        else if (call & FUNC_CALL_SSECALL)
            t += '4';
        else if (call & FUNC_CALL_SSE2CALL)
            t += '5';
    }
    if (call & FUNC_CALL_STDCALL)
        t += 'G';
    else if (call & FUNC_CALL_FASTCALL)
        t += 'I';
    else if (call & FUNC_CALL_CDECL)
        t += 'A';
    else if ((implicitThis || explicitThis) && !hasEllipsis(f->args))
        t += 'E';
    else
        t += 'A';

    if (f->flags & (FUNC_FLAGS_CONSTRUCTOR | FUNC_FLAGS_DESTRUCTOR)) {
        t += '@';
    } else {
        Type *r = f->result;
        uint32_t rq = f->resultQual;
        if (r->kind == TK_ENUM || r->kind == TK_STRUCT || r->kind == TK_CLASS ||
            (r->kind != TK_POINTER && cvBits(rq))) {
            t += '?';
            t += char('A' + cvBits(rq));
        }
        CMangler_EncodeType(r, rq, 0, false);
    }

    FunctionParam *p = f->args;
    if (implicitThis && p && !CDecl_IsListMarker(p))
        p = p->next;
    if (copts.mangling_orb7) {
        if (isThisParam(p))
            p = p->next;
    } else if (explicitThis) {
        // A member function reached through a member pointer carries its
        // hidden leading parameters, all named `this`.
        if (p && !CDecl_IsListMarker(p) && p->name && !isThisParam(p))
            internal(__LINE__);
        while (isThisParam(p))
            p = p->next;
    }
    if (!p || p == &CDecl_OldStyleParam || (p->type == &stvoid && !p->next)) {
        t += "XZ";
        return;
    }
    if (p == &CDecl_EllipsisParam) {
        t += "ZZ";
        return;
    }
    for (; p; p = p->next) {
        if (p == &CDecl_EllipsisParam) {
            t += "ZZ";
            return;
        }
        encodeParameter(p);
    }
    t += "@Z";
}

void CMangler_EncodeDataType(Object *object)
{
    Type *type = object->type;
    uint32_t q = object->qual;
    std::string &t = gName.text;
    if (type->kind == TK_ARRAY && copts.mangling_mscompatible) {
        // Microsoft's decoration writes an array as a pointer to its
        // elements qualified as they are (`const char a[2]` is `QBD`,
        // `const char *p[2]` `PAPBD`).
        auto *a = static_cast<ArrayType *>(type);
        t += char('P' +
                  (a->element->kind == TK_POINTER ? cvBits(static_cast<PointerType *>(a->element)->qual) : cvBits(q)));
        encodePointerTarget(a->element, q);
    } else if (type->kind == TK_ARRAY && static_cast<ArrayType *>(type)->element->kind == TK_POINTER) {
        CMangler_EncodeType(type, q, static_cast<PointerType *>(static_cast<ArrayType *>(type)->element)->qual, true);
    } else {
        CMangler_EncodeType(type, q, 0, false);
    }
    if (type->kind == TK_MEMBERPOINTER) {
        auto *m = static_cast<MemberPointerType *>(type);
        t += char('Q' + cvBits(q));
        if (m->ty2 && m->ty2->kind == TK_CLASS)
            encodeScopePath(m->ty2->members);
        t += '@';
    } else if (type->kind == TK_POINTER) {
        Type *target = static_cast<PointerType *>(type)->target;
        t += char('A' + CParser_GetCVQualifiers(target, target->kind == TK_ARRAY ? 0 : q));
    } else {
        bool arrayOfArrays = type->kind == TK_ARRAY && static_cast<ArrayType *>(type)->element->kind == TK_ARRAY;
        t += char('A' + CParser_GetCVQualifiers(type, arrayOfArrays ? 0 : q));
    }
}

namespace {

// A virtual function's member pointer as Microsoft's decoration names it:
// the thunk that calls through table slot `slot` (a byte offset),
// `??_9C@@$B<slot>A<calling convention>`.
void encodeVirtualCallThunk(Object *function, int32_t slot)
{
    std::string &t = gName.text;
    auto *f = static_cast<FunctionType *>(function->type);
    uint16_t call = f->attributes;
    t += "??_9";
    encodeScopePath(function->nspace);
    t += "@$B";
    CMangler_EncodeNumber(slot);
    t += 'A';
    if (call & FUNC_CALL_STDCALL)
        t += 'G';
    else if (call & FUNC_CALL_FASTCALL)
        t += 'I';
    else if ((call & FUNC_CALL_CDECL) || hasEllipsis(f->args))
        t += 'A';
    else
        t += 'E';
}

// What a member-function pointer's decoration tells of its class is the
// class as Microsoft lays it out, which is not this compiler's layout: a
// table pointer per base that brings one, a virtual-base table pointer with
// numbered entries, new functions appended to the table at the class's
// start. The model, the table pointers and their slots are worked out here
// from the class's declaration alone. A class only declared has none of
// these known: its member pointers carry every field.
enum class InheritanceModel { Single, Multiple, Virtual, Unspecified };

bool isVirtualFunction(const Object *o)
{
    return o && o->datatype == DATA_KIND_VFUNCTION && o->type && o->type->kind == TK_FUNC &&
           o->name != CMangler_ArrayDestructorName;
}

// A class with a table of virtual functions, its own or a base's.
bool isPolymorphic(const ClassType *c) { return c->vtable != nullptr; }

InheritanceModel inheritanceModel(ClassType *c)
{
    if (!(c->flags & CLASS_FLAGS_DEFINED) || (c->flags & CLASS_FLAGS_MEMBER_POINTERS_FULL))
        return InheritanceModel::Unspecified;
    if (c->vbases || (c->flags & CLASS_FLAGS_HAS_VBASES))
        return InheritanceModel::Virtual;
    // One base down every level, and no table pointer that comes before a
    // base which has none.
    for (ClassType *k = c; k->bases;) {
        if (k->bases->next)
            return InheritanceModel::Multiple;
        if (isPolymorphic(k) && !isPolymorphic(k->bases->base))
            return InheritanceModel::Multiple;
        k = k->bases->base;
    }
    return InheritanceModel::Single;
}

// A table pointer of the class: in its own part at `offset`, or at
// `offset` in the virtual base `vbase`; the functions of its slots. A slot
// that an overrider added beside the one it overrides (a covariant result
// that needs another adjustment) is marked: what overrides it again adds
// one more.
struct MsSlot {
    Object *function;
    bool added;
};

struct MsTable {
    ClassType *vbase;
    int32_t offset;
    std::vector<MsSlot> slots;
};

struct MsLayout {
    bool ownTable = false;    // a table pointer of the class's own at 0
    bool extendable = false;  // a table pointer at 0 that new functions extend
    bool hasVbptr = false;
    ClassType *sharedVbptr = nullptr;  // the base whose virtual-base table pointer it uses
    int32_t vbptrOffset = 0;
    std::vector<std::pair<ClassType *, int32_t>> bases;           // the non-virtual bases placed
    std::vector<std::pair<const ClassMember *, int32_t>> fields;  // the class's own data members
    int32_t nvSize = 0;  // 0 for a class of no data at all, whose objects still take a byte
    int32_t align = 1;
    // An empty part at the start or at the end: two such parts meeting
    // between two bases are kept a byte apart.
    bool leadsEmpty = false;
    bool endsEmpty = false;
    std::vector<MsTable> tables;  // in the order of their place in the object
};

int32_t alignUp(int32_t n, int32_t a) { return a > 1 ? (n + a - 1) / a * a : n; }

// The class's result class when `f` returns a pointer or reference to one.
ClassType *resultClass(const Object *f)
{
    Type *r = static_cast<FunctionType *>(f->type)->result;
    if (!r || r->kind != TK_POINTER)
        return nullptr;
    Type *target = static_cast<PointerType *>(r)->target;
    return target && target->kind == TK_CLASS ? static_cast<ClassType *>(target) : nullptr;
}

bool overrides(Object *f, Object *g)
{
    auto *tf = static_cast<FunctionType *>(f->type), *tg = static_cast<FunctionType *>(g->type);
    if ((tf->flags & FUNC_FLAGS_DESTRUCTOR) || (tg->flags & FUNC_FLAGS_DESTRUCTOR))
        return (tf->flags & FUNC_FLAGS_DESTRUCTOR) && (tg->flags & FUNC_FLAGS_DESTRUCTOR);
    if (f->name != g->name)
        return false;
    int same = CClass_SameVirtualSignature(g, f, false);
    return same == 1 || same == 2;
}

// The class's own virtual functions in declaration order: the ones that
// override nothing take table words in that order.
std::vector<Object *> ownVirtualFunctions(ClassType *c)
{
    std::vector<Object *> own;
    if (!c->members)
        return own;
    ScopeIterator it;
    CScope_InitObjectIterator(&it, c->members);
    while (Object *o = CScope_NextObject(&it))
        if (isVirtualFunction(o) && o->nspace == c->members)
            own.push_back(o);
    std::stable_sort(own.begin(), own.end(), [](Object *a, Object *b) {
        return static_cast<MemberFunctionType *>(a->type)->vtblIndex <
               static_cast<MemberFunctionType *>(b->type)->vtblIndex;
    });
    return own;
}

// The member slot each member function took while its class's body was
// read, in declaration order; class completion clears the functions' own.
std::unordered_map<const Object *, int32_t> gMemberSlots;

// Puts the class's functions `fs` in the order of the first declaration
// of their names, then of their own; left as they are where a class came
// without the slots (from a precompiled header).
void orderByDeclaration(ClassType *c, std::vector<Object *> &fs)
{
    std::unordered_map<const NameNode *, int32_t> firstOfName;
    for (Object *f : fs)
        if (!gMemberSlots.count(f))
            return;
    ScopeIterator it;
    CScope_InitObjectIterator(&it, c->members);
    while (Object *o = CScope_NextObject(&it)) {
        auto slot = gMemberSlots.find(o);
        if (slot == gMemberSlots.end())
            continue;
        auto [first, isNew] = firstOfName.try_emplace(o->name, slot->second);
        if (!isNew)
            first->second = std::min(first->second, slot->second);
    }
    std::stable_sort(fs.begin(), fs.end(), [&](Object *a, Object *b) {
        int32_t na = firstOfName[a->name], nb = firstOfName[b->name];
        return na != nb ? na < nb : gMemberSlots[a] < gMemberSlots[b];
    });
}

// The layouts worked out in the unit: a class is reached again through
// every class built on it and every argument that names it. A class's
// layout is kept once it is defined; one that is not yet is worked out
// again when asked.
std::unordered_map<const ClassType *, MsLayout> gMsLayouts;

MsLayout computeMsLayout(ClassType *c);

const MsLayout &msLayout(ClassType *c)
{
    auto found = gMsLayouts.find(c);
    if (found != gMsLayouts.end() && (c->flags & CLASS_FLAGS_DEFINED))
        return found->second;
    MsLayout l = computeMsLayout(c);
    return gMsLayouts.insert_or_assign(c, std::move(l)).first->second;
}

// Whether the class `base` lies at the start of `derived`, reached through
// bases that are not virtual: then a pointer to `derived` is one to `base`
// unchanged, and an overrider giving it takes the overridden one's slot.
// The class `current` being laid out (an overrider giving its own class)
// has its bases placed in `placed`.
bool atStartOf(ClassType *derived, ClassType *base, const ClassType *current, const MsLayout &placed)
{
    if (derived == base)
        return true;
    for (const auto &[b, at] : (derived == current ? placed : msLayout(derived)).bases)
        if (at == 0 && atStartOf(b, base, current, placed))
            return true;
    return false;
}

// The class alignment mode it was defined under, which sizes its members
// again while its layout is worked out.
class DefinedAlignment {
public:
    explicit DefinedAlignment(const ClassType *c) : saved_(copts.structalignment)
    {
        if (c->eflags >> 4)
            copts.structalignment = uint8_t((c->eflags >> 4) - 1);
    }
    ~DefinedAlignment() { copts.structalignment = saved_; }
    DefinedAlignment(const DefinedAlignment &) = delete;
    DefinedAlignment &operator=(const DefinedAlignment &) = delete;
    // An alignment as far as #pragma pack lets a part take it.
    int32_t packed(int32_t a) const
    {
        int32_t limit = 0;
        switch (copts.structalignment) {
        case AlignMode3_1Byte:
        case AlignMode8_Packed: limit = 1; break;
        case AlignMode4_2Byte: limit = 2; break;
        case AlignMode5_4Byte: limit = 4; break;
        default: break;
        }
        return limit && a > limit ? limit : a;
    }

private:
    uint8_t saved_;
};

// Whether `f`, a virtual function of `k` or of a class built on it,
// overrides one of `k`'s bases; the classes that first brought in the
// functions it overrides (through the ones between) go to `roots`.
bool collectOverriddenRoots(Object *f, ClassType *k, std::vector<ClassType *> &roots)
{
    bool any = false;
    for (BaseClassRecord *b = k->bases; b; b = b->next) {
        bool here = false;
        for (Object *g : ownVirtualFunctions(b->base))
            if (overrides(f, g)) {
                here = true;
                if (!collectOverriddenRoots(g, b->base, roots))
                    roots.push_back(b->base);
            }
        if (!here)
            here = collectOverriddenRoots(f, b->base, roots);
        any = any || here;
    }
    return any;
}

// Whether `k` is one of `roots` or holds one through bases that are not
// virtual.
bool holdsRoot(ClassType *k, const std::vector<ClassType *> &roots)
{
    if (std::find(roots.begin(), roots.end(), k) != roots.end())
        return true;
    for (BaseClassRecord *b = k->bases; b; b = b->next)
        if (!b->isVirtual && holdsRoot(b->base, roots))
            return true;
    return false;
}

// Whether Microsoft's layout puts a displacement word before the virtual
// base `vbase` of `c` (under the default of `#pragma vtordisp`): where a
// base of `c` has one for it, or where `c` declares a constructor or a
// destructor and overrides a function that `vbase` or one of its bases
// that are not virtual brought in, so that a call during construction
// can find the base.
bool hasVtordisp(ClassType *c, ClassType *vbase)
{
    for (BaseClassRecord *b = c->bases; b; b = b->next)
        for (VirtualBaseRecord *v = b->base->vbases; v; v = v->next)
            if (v->base == vbase && hasVtordisp(b->base, vbase))
                return true;
    bool declaresLifetime = false;
    std::vector<ClassType *> roots;
    if (c->members) {
        ScopeIterator it;
        CScope_InitObjectIterator(&it, c->members);
        while (Object *o = CScope_NextObject(&it)) {
            if (o->nspace != c->members || !o->type || o->type->kind != TK_FUNC)
                continue;
            uint32_t flags = static_cast<FunctionType *>(o->type)->flags;
            if ((o->name == CMangler_ConstructorName || o->name == CMangler_DestructorName) &&
                !(flags & FUNC_FLAGS_COMPILER_GENERATED))
                declaresLifetime = true;
        }
    }
    if (!declaresLifetime)
        return false;
    for (Object *f : ownVirtualFunctions(c))
        if (!(static_cast<FunctionType *>(f->type)->flags & (FUNC_FLAGS_DESTRUCTOR | FUNC_FLAGS_PURE)))
            collectOverriddenRoots(f, c, roots);
    return holdsRoot(vbase, roots);
}

// The size of a whole object of the class in Microsoft's layout: its own
// part, then its virtual bases, two empty ones meeting, or a displacement
// word before one, kept a word apart.
int32_t msObjectSize(ClassType *c)
{
    const MsLayout &l = msLayout(c);
    DefinedAlignment defined(c);
    int32_t size = l.nvSize;
    bool previousEndsEmpty = false;
    for (VirtualBaseRecord *v = c->vbases; v; v = v->next) {
        const MsLayout &vl = msLayout(v->base);
        if ((previousEndsEmpty && vl.leadsEmpty) || hasVtordisp(c, v->base))
            size = alignUp(size, defined.packed(4)) + 4;
        size = alignUp(size, defined.packed(vl.align)) + vl.nvSize;
        previousEndsEmpty = vl.endsEmpty;
    }
    size = alignUp(size, defined.packed(l.align));
    return size ? size : 1;
}

// Whether Microsoft's layout of the class may differ from this compiler's:
// where it has bases or a table pointer, or holds a member of such a
// class.
bool laidOutOtherwise(ClassType *c)
{
    if (c->bases || isPolymorphic(c))
        return true;
    for (ClassMember *m = c->ivars; m; m = m->next) {
        Type *t = m->type;
        while (t->kind == TK_ARRAY)
            t = static_cast<ArrayType *>(t)->element;
        if (t->kind == TK_CLASS && t != c && laidOutOtherwise(static_cast<ClassType *>(t)))
            return true;
    }
    return false;
}

// A data member's size in Microsoft's layout: a member of a class laid out
// otherwise (an array of them) takes that class's size there.
int32_t msMemberSize(Type *type)
{
    Type *t = type;
    while (t->kind == TK_ARRAY)
        t = static_cast<ArrayType *>(t)->element;
    auto *k = t->kind == TK_CLASS ? static_cast<ClassType *>(t) : nullptr;
    if (!k || !k->size || !laidOutOtherwise(k))
        return int32_t(type->size);
    return msObjectSize(k) * int32_t(type->size / k->size);
}

MsLayout computeMsLayout(ClassType *c)
{
    DefinedAlignment defined(c);
    auto packed = [&defined](int32_t a) { return defined.packed(a); };
    const int32_t pointerAlign = packed(4);
    MsLayout l;
    l.hasVbptr = c->vbases || (c->flags & CLASS_FLAGS_HAS_VBASES);
    int32_t size = 0;
    bool polymorphicBase = false, previousEndsEmpty = false;
    ClassType *primary = nullptr;
    int32_t vbptrAt = 0;
    auto place = [&](ClassType *b, const MsLayout &bl) {
        if (previousEndsEmpty && bl.leadsEmpty)
            ++size;
        int32_t a = packed(bl.align);
        int32_t at = alignUp(size, a);
        size = at + bl.nvSize;
        l.align = std::max(l.align, a);
        l.bases.emplace_back(b, at);
        previousEndsEmpty = bl.endsEmpty;
        return at;
    };
    // Bases whose table the class can extend first, then the others.
    for (BaseClassRecord *b = c->bases; b; b = b->next) {
        polymorphicBase = polymorphicBase || isPolymorphic(b->base);
        if (b->isVirtual)
            continue;
        const MsLayout &bl = msLayout(b->base);
        if (!l.sharedVbptr && bl.hasVbptr)
            l.sharedVbptr = b->base;
        if (!bl.extendable)
            continue;
        if (!primary) {
            primary = b->base;
            l.leadsEmpty = bl.leadsEmpty;
        }
        place(b->base, bl);
    }
    std::vector<Object *> own = ownVirtualFunctions(c);
    if (!own.empty() || polymorphicBase) {
        if (!polymorphicBase) {
            l.ownTable = true;
        } else if (!primary) {
            // A new function needs a table of the class's own when no
            // base's table can take it.
            for (Object *f : own) {
                bool overriding = false;
                std::vector<ClassType *> pending;
                for (BaseClassRecord *b = c->bases; b; b = b->next)
                    pending.push_back(b->base);
                while (!pending.empty() && !overriding) {
                    ClassType *k = pending.back();
                    pending.pop_back();
                    for (Object *g : ownVirtualFunctions(k))
                        overriding = overriding || overrides(f, g);
                    for (BaseClassRecord *b = k->bases; b; b = b->next)
                        pending.push_back(b->base);
                }
                if (!overriding)
                    l.ownTable = true;
            }
        }
    }
    bool firstOther = !primary;
    for (BaseClassRecord *b = c->bases; b; b = b->next) {
        if (b->isVirtual)
            continue;
        const MsLayout &bl = msLayout(b->base);
        if (bl.extendable) {
            for (const auto &[placed, at] : l.bases)
                if (placed == b->base)
                    vbptrAt = at + bl.nvSize;
            continue;
        }
        if (firstOther) {
            firstOther = false;
            l.leadsEmpty = bl.leadsEmpty;
        }
        vbptrAt = place(b->base, bl) + bl.nvSize;
    }

    // The data members: bit-fields of one declared size share a unit while
    // their widths fit; a zero width closes the unit.
    // The members of an anonymous union or struct follow its holder, marked.
    const ClassMember *holder = nullptr;
    int32_t holderAt = 0;
    bool openUnit = false;
    int32_t unitSize = 0, unitBitsLeft = 0;
    for (ClassMember *m = c->ivars; m; m = m->next) {
        if (m->anonymous && holder && m->offset >= holder->offset &&
            m->offset < holder->offset + int32_t(holder->type->size)) {
            l.fields.emplace_back(m, holderAt + (m->offset - holder->offset));
            continue;
        }
        if (m->type->kind == TK_BITFIELD) {
            auto *bf = static_cast<BitfieldType *>(m->type);
            int32_t unit = int32_t(bf->bitfieldType->size);
            int32_t width = std::min<int32_t>(bf->bitlength, unit * 8);
            int32_t a = packed(CMach_GetTypeAlign(bf->bitfieldType, 0));
            if (width == 0) {
                if (openUnit) {
                    size = alignUp(size, a);
                    l.align = std::max(l.align, a);
                }
                openUnit = false;
                continue;
            }
            if (openUnit && unitSize == unit && width <= unitBitsLeft) {
                unitBitsLeft -= width;
                continue;
            }
            openUnit = true;
            unitSize = unit;
            size = alignUp(size, a) + unit;
            l.align = std::max(l.align, a);
            unitBitsLeft = unit * 8 - width;
            continue;
        }
        openUnit = false;
        int32_t a = packed(CMach_GetTypeAlign(m->type, m->qual));
        int32_t at = alignUp(size, a);
        l.fields.emplace_back(m, at);
        size = std::max(size, at + msMemberSize(m->type));
        l.align = std::max(l.align, a);
        holder = m;
        holderAt = at;
    }

    // The virtual-base table pointer goes in after the bases, the table
    // pointer before everything; what follows moves by a multiple of the
    // alignment.
    auto shift = [&l, &size](int32_t from, int32_t by) {
        size += by;
        for (auto &field : l.fields)
            field.second += by;
        for (auto &base : l.bases)
            if (base.second >= from)
                base.second += by;
    };
    if (l.hasVbptr && !l.sharedVbptr) {
        int32_t site = vbptrAt;
        vbptrAt = alignUp(vbptrAt, pointerAlign);
        shift(site, alignUp(vbptrAt + 4 - site, l.align));
    } else if (l.sharedVbptr) {
        for (const auto &[placed, at] : l.bases)
            if (placed == l.sharedVbptr)
                vbptrAt = at + msLayout(placed).vbptrOffset;
    }
    if (l.ownTable) {
        int32_t by = alignUp(4, l.align);
        if (l.hasVbptr)
            vbptrAt += by;
        shift(0, by);
    }
    if (l.ownTable || (l.hasVbptr && !l.sharedVbptr))
        l.align = std::max(l.align, pointerAlign);
    l.vbptrOffset = vbptrAt;
    l.extendable = l.ownTable || primary;
    l.nvSize = alignUp(size, packed(l.align));
    for (VirtualBaseRecord *v = c->vbases; v; v = v->next)
        l.align = std::max(l.align, packed(msLayout(v->base).align));
    if (c->vbases) {
        VirtualBaseRecord *last = c->vbases;
        while (last->next)
            last = last->next;
        l.endsEmpty = msLayout(last->base).endsEmpty;
    } else if (!c->bases || c->ivars) {
        l.endsEmpty = false;
    } else {
        l.endsEmpty = previousEndsEmpty;
    }
    if (l.nvSize == 0)
        l.leadsEmpty = l.endsEmpty = true;

    if (l.ownTable)
        l.tables.push_back({nullptr, 0, {}});
    for (const auto &[b, at] : l.bases)
        for (const MsTable &t : msLayout(b).tables)
            if (!t.vbase)
                l.tables.push_back({nullptr, at + t.offset, t.slots});
    std::stable_sort(l.tables.begin(), l.tables.end(),
                     [](const MsTable &a, const MsTable &b) { return a.offset < b.offset; });
    for (VirtualBaseRecord *v = c->vbases; v; v = v->next)
        for (const MsTable &t : msLayout(v->base).tables)
            if (!t.vbase)
                l.tables.push_back({v->base, t.offset, t.slots});

    // An overrider takes the slot of the function it overrides, the latest
    // of the table's; one whose result needs another adjustment than the
    // overridden's (its class not at the start of the result's class), or
    // that overrides such an added slot, gets a slot of its own after the
    // table's, the overridden one keeping its own.
    std::vector<Object *> added;
    std::vector<std::vector<Object *>> addedTo(l.tables.size());
    for (Object *f : own) {
        bool overriding = false;
        for (size_t k = 0; k < l.tables.size(); ++k) {
            std::vector<MsSlot> &slots = l.tables[k].slots;
            auto nearest = std::find_if(slots.rbegin(), slots.rend(),
                                        [f](const MsSlot &s) { return s.function != f && overrides(f, s.function); });
            if (nearest == slots.rend())
                continue;
            overriding = true;
            ClassType *mine = resultClass(f), *theirs = resultClass(nearest->function);
            bool adjusts = mine && theirs && mine != theirs && !atStartOf(mine, theirs, c, l);
            if (!adjusts && !nearest->added)
                *nearest = {f, false};
            else if (k == 0 && !l.tables[0].vbase && l.tables[0].offset == 0)
                added.push_back(f);
            else
                addedTo[k].push_back(f);
        }
        if (!overriding)
            added.push_back(f);
    }
    for (size_t k = 0; k < l.tables.size(); ++k)
        for (Object *f : addedTo[k])
            l.tables[k].slots.push_back({f, true});
    // Overloads of one name sit together where the name is first declared
    // (a function that is not virtual counts), the later declared first.
    orderByDeclaration(c, added);
    if (!added.empty() && !l.tables.empty() && !l.tables.front().vbase && l.tables.front().offset == 0) {
        std::vector<bool> done(added.size());
        for (size_t k = 0; k < added.size(); ++k) {
            if (done[k])
                continue;
            std::vector<MsSlot> group;
            for (size_t j = k; j < added.size(); ++j)
                if (!done[j] && added[j]->name == added[k]->name) {
                    bool overrider = false;
                    for (const MsTable &t : l.tables)
                        for (const MsSlot &s : t.slots)
                            overrider = overrider || (s.function != added[j] && overrides(added[j], s.function));
                    group.push_back({added[j], overrider});
                    done[j] = true;
                }
            l.tables.front().slots.insert(l.tables.front().slots.end(), group.rbegin(), group.rend());
        }
    }
    return l;
}

// The virtual base's entry in the class's virtual-base table: 0 is the
// table's own, the bases of a base whose table pointer the class uses keep
// theirs, the others follow in order.
std::vector<ClassType *> vbTableOrder(ClassType *c)
{
    const MsLayout &l = msLayout(c);
    std::vector<ClassType *> order = l.sharedVbptr ? vbTableOrder(l.sharedVbptr) : std::vector<ClassType *>();
    for (VirtualBaseRecord *v = c->vbases; v; v = v->next)
        if (std::find(order.begin(), order.end(), v->base) == order.end())
            order.push_back(v->base);
    return order;
}

int32_t vbTableIndex(ClassType *c, ClassType *vbase)
{
    std::vector<ClassType *> order = vbTableOrder(c);
    auto it = std::find(order.begin(), order.end(), vbase);
    return it == order.end() ? 0 : int32_t(it - order.begin()) + 1;
}

// How far the class's virtual-base table pointer is from the class's start:
// the offset of the base it shares the pointer with, down to the one that
// has its own.
int32_t vbptrBaseOffset(ClassType *c)
{
    int32_t offset = 0;
    for (ClassType *k = c; k;) {
        const MsLayout &l = msLayout(k);
        if (!l.sharedVbptr)
            break;
        for (const auto &[b, at] : l.bases)
            if (b == l.sharedVbptr)
                offset += at;
        k = l.sharedVbptr;
    }
    return offset;
}

// A data member pointer of the type `memberPointer` as an argument, the
// member at `offset` in this compiler's layout: its offset in Microsoft's
// (the same where the class has neither table pointers nor virtual bases);
// of a class with virtual bases `$F`, the offset counted from the part
// that holds the virtual-base table pointer, and table entry 0; of a class
// only declared `$G`, the offset, the table pointer's offset and the entry.
// Null is -1, or 0 where no member can be at 0 (a class with a table
// pointer), {0, -1} of a class with virtual bases and {0, 0, -1} of one only
// declared.
void encodeDataMemberPointer(Type *memberPointer, bool null, int32_t offset)
{
    ClassType *c = memberPointer && memberPointer->kind == TK_MEMBERPOINTER
                       ? static_cast<MemberPointerType *>(memberPointer)->ty2
                       : nullptr;
    if (!c || c->kind != TK_CLASS) {
        gName.text += "$0";
        CMangler_EncodeNumber(null ? -1 : offset);
        return;
    }
    bool polymorphic = isPolymorphic(c);
    InheritanceModel model = inheritanceModel(c);
    // A class of bases or table pointers, or of members of such classes, is
    // laid out otherwise than Microsoft's (empty bases take no room there,
    // the table pointers go in their own places); without them the
    // member's own offset is the one.
    if (!null && laidOutOtherwise(c))
        for (const auto &[member, at] : msLayout(c).fields)
            if (member->offset == offset && member->type->kind != TK_BITFIELD) {
                offset = at;
                break;
            }
    if (model == InheritanceModel::Virtual || model == InheritanceModel::Unspecified) {
        bool virtualBases = model == InheritanceModel::Virtual;
        gName.text += virtualBases ? "$F" : "$G";
        CMangler_EncodeNumber(null ? 0 : virtualBases ? offset - vbptrBaseOffset(c) : offset);
        if (!virtualBases)
            CMangler_EncodeNumber(0);
        CMangler_EncodeNumber(null ? -1 : 0);
        return;
    }
    gName.text += "$0";
    CMangler_EncodeNumber(null ? (polymorphic ? 0 : -1) : offset);
}

// A member-function pointer argument of the class `c`: `$1` and the
// function (or the thunk that calls a virtual function through its table)
// for a class of single inheritance; for several bases `$H`, the function
// and the adjustment of `this`; for virtual bases `$I`, the function, the
// adjustment and the virtual-base table entry, times 4; for a class only
// declared `$J`, the function, the adjustment, the virtual-base table
// pointer's offset and the entry. A null one is `$0A@`, `$HA@`, `$IA@A@`
// and `$JA@A@?0`.
void encodeMemberFunctionPointer(ClassType *c, Object *function)
{
    std::string &t = gName.text;
    InheritanceModel model = c && c->kind == TK_CLASS ? inheritanceModel(c) : InheritanceModel::Single;
    if (!function && model == InheritanceModel::Single) {
        t += "$0A@";
        return;
    }
    t += '$';
    t += "1HIJ"[int(model)];
    int32_t adjustment = 0, vbEntry = !function && model == InheritanceModel::Unspecified ? -1 : 0, vbptr = 0;
    bool located = !function;
    if (function && function->datatype == DATA_KIND_VFUNCTION && c && c->kind == TK_CLASS) {
        const MsLayout &l = msLayout(c);
        for (const MsTable &table : l.tables) {
            auto slot = std::find_if(table.slots.begin(), table.slots.end(),
                                     [function](const MsSlot &s) { return s.function == function; });
            if (slot == table.slots.end())
                continue;
            encodeVirtualCallThunk(function, int32_t(slot - table.slots.begin()) * 4);
            adjustment = table.offset;
            vbEntry = table.vbase ? vbTableIndex(c, table.vbase) * 4 : 0;
            vbptr = table.vbase ? l.vbptrOffset : 0;
            located = true;
            break;
        }
    }
    if (!located) {
        ClassType *slotClass = nullptr;
        int32_t slot = 0;
        if (function->datatype == DATA_KIND_VFUNCTION && CParser_GetVirtualFunctionSlot(function, &slotClass, &slot))
            encodeVirtualCallThunk(function, slot);
        else
            CMangler_EncodeObjectName(function);
    }
    if (model == InheritanceModel::Single)
        return;
    // Outside the virtual bases `this` is counted from the virtual-base
    // table pointer's part.
    if (function && model == InheritanceModel::Virtual && vbEntry == 0)
        adjustment -= vbptrBaseOffset(c);
    CMangler_EncodeNumber(int64_t(uint32_t(adjustment)));
    if (model == InheritanceModel::Unspecified)
        CMangler_EncodeNumber(vbptr);
    if (model != InheritanceModel::Multiple)
        CMangler_EncodeNumber(vbEntry);
}

}  // namespace

void CMangler_EncodeTemplateArgs(TemplArg *args, bool ofFunction)
{
    std::string &t = gName.text;
    for (TemplArg *a = args; a; a = a->next) {
        if (a->kind == 1) {
            ENode *e = a->expr;
            if (!e)
                internal(__LINE__);
            if (e->rtype && (e->rtype->kind == TK_TEMPLDEP || e->rtype->kind == TK_TEMPLDEP_EXPR))
                continue;
            switch (e->type) {
            case EINTCONST:
                // A data member pointer constant holds the offset plus 1, so
                // that null is 0; its argument is written as the offset, and
                // null as -1.
                if (e->rtype && e->rtype->kind == TK_MEMBERPOINTER &&
                    static_cast<MemberPointerType *>(e->rtype)->ty1->kind != TK_FUNC) {
                    int64_t value = CInt64_GetLongLong(e->intval);
                    ClassType *c = static_cast<MemberPointerType *>(e->rtype)->ty2;
                    // A function template's null argument is the constant
                    // alone: -1, or 0 where the member pointer has fields
                    // enough to tell null from offset 0.
                    if (ofFunction && value == 0)
                        t += c && c->kind == TK_CLASS &&
                                     (inheritanceModel(c) >= InheritanceModel::Virtual || isPolymorphic(c))
                                 ? "$0A@"
                                 : "$0?0";
                    else
                        encodeDataMemberPointer(e->rtype, value == 0, int32_t(value - 1));
                } else if (e->rtype && e->rtype->kind == TK_MEMBERPOINTER) {
                    // A null member-function pointer.
                    if (ofFunction)
                        t += "$0A@";
                    else
                        encodeMemberFunctionPointer(static_cast<MemberPointerType *>(e->rtype)->ty2, nullptr);
                } else {
                    t += "$0";
                    CMangler_EncodeNumber(CInt64_GetLongLong(e->intval));
                }
                break;
            case EOBJREF:
                // A non-static member function is a member pointer's value.
                if (e->object && e->object->type && CDecl_IsMemberFunctionType(e->object->type) &&
                    (static_cast<FunctionType *>(e->object->type)->flags & FUNC_FLAGS_METHOD)) {
                    ClassType *c = e->rtype && e->rtype->kind == TK_MEMBERPOINTER
                                       ? static_cast<MemberPointerType *>(e->rtype)->ty2
                                   : e->object->nspace ? e->object->nspace->ownerClass
                                                       : nullptr;
                    encodeMemberFunctionPointer(c, e->object);
                    break;
                }
                t += "$1";
                CMangler_EncodeObjectName(e->object);
                break;
            case EOBJACCESS: {
                // A member: a data member by its offset, a member function
                // by its own name.
                void *entry = CTemplTool_MemberArgEntry(e);
                if (entry && CScope_EntryKind(entry) == ENTRY_MEMBERVAR) {
                    auto *member = static_cast<MemberVarEntry *>(entry);
                    if (!member->member)
                        internal(__LINE__);
                    encodeDataMemberPointer(CTemplTool_MemberArgType(e), false, int32_t(member->member->offset));
                } else if (entry && CScope_EntryKind(entry) == ENTRY_OBJECT) {
                    Type *type = CTemplTool_MemberArgType(e);
                    encodeMemberFunctionPointer(
                        type && type->kind == TK_MEMBERPOINTER ? static_cast<MemberPointerType *>(type)->ty2 : nullptr,
                        static_cast<Object *>(entry));
                } else {
                    internal(__LINE__);
                }
                break;
            }
            default: internal(__LINE__);
            }
            continue;
        }
        uint8_t saved = CMangler_EncodeTopQualifiers;
        CMangler_EncodeTopQualifiers = 1;
        Type *type = a->type;
        if (type->kind == TK_POINTER && (static_cast<PointerType *>(type)->qual & Q_REFERENCE)) {
            Type *target = static_cast<PointerType *>(type)->target;
            t += 'A';
            t += char('A' + CParser_GetCVQualifiers(target, a->qual));
            TopQualifiers referred(0);
            if (target->kind == TK_ARRAY)
                encodeArrayDimensions(static_cast<ArrayType *>(target), a->qual);
            else
                CMangler_EncodeType(target, a->qual, 0, false);
        } else {
            CMangler_EncodeType(type, a->qual, 0, false);
        }
        CMangler_EncodeTopQualifiers = copts.mangling_orb7 ? 0 : saved;
    }
}

void CMangler_EncodeObjectName(Object *object)
{
    std::string &t = gName.text;
    const char *name = object->name ? object->name->text : "";
    ScopeRecord *scope = object->nspace;
    ClassType *owner = scope ? scope->ownerClass : nullptr;
    if (object->datatype == DATA_KIND_DATA) {
        t += '?';
        CMangler_EncodeName(name);
        encodeScopePath(scope);
        t += '@';
        if (!owner)
            t += '3';
        else
            t += object->access == 1 ? '0' : object->access == 2 ? '1' : '2';
        CMangler_EncodeDataType(object);
        return;
    }
    if ((object->datatype != DATA_KIND_FUNCTION && object->datatype != DATA_KIND_VFUNCTION &&
         object->datatype != DATA_KIND_INLINEFUNC) ||
        !object->type || object->type->kind != TK_FUNC)
        internal(__LINE__);
    t += '?';
    // An instance is named by its template-id, `?$f@H@`: the arguments are
    // kept even where the parameter types show them all (an instance f<int>
    // of f(T) must not share its name with a plain f(int)), and they are
    // encoded with back-references of their own, as a class template-id is.
    // Unlike a class's, the id itself is no back-reference: the first name
    // a parameter can repeat is the scope's.
    if (TemplArg *args = CMangler_InstanceArgs ? CMangler_InstanceArgs(object) : nullptr) {
        NameState outer = gName;
        CMangler_BeginName();
        t += "?$";
        CMangler_EncodeName(name);
        CMangler_EncodeTemplateArgs(args, true);
        std::string id = t;
        gName = outer;
        t += id;
        t += '@';
    } else {
        CMangler_EncodeName(name);
    }
    encodeScopePath(scope);
    t += '@';
    auto *f = static_cast<FunctionType *>(object->type);
    if (!owner) {
        t += 'Y';
    } else {
        bool isStatic = !(f->flags & FUNC_FLAGS_METHOD);
        const char *letters = object->datatype == DATA_KIND_VFUNCTION ? "UEM" : isStatic ? "SCK" : "QAI";
        t += letters[object->access <= 2 ? object->access : 0];
        if (!isStatic) {
            uint32_t bits = 0;
            if (f->args && !CDecl_IsListMarker(f->args))
                bits = cvBits(f->args->qual);
            else
                bits = ((f->flags & FUNC_FLAGS_CONST) ? uint32_t(Q_CONST) : 0u) |
                       ((f->flags & FUNC_FLAGS_VOLATILE) ? uint32_t(Q_VOLATILE) : 0u);
            t += char('A' + bits);
        }
    }
    CMangler_EncodeFunctionType(f, false);
}

NameNode *CMangler_ConversionFuncName(Type *type, uint32_t qual)
{
    std::string saved = gName.text;
    CMangler_BeginName();
    gName.text = "?B";
    if (type && type->kind != TK_TEMPLDEP) {
        if (uint32_t cv = cvBits(qual))
            gName.text += std::string("?") + char('A' + cv);
        CMangler_EncodeType(type, qual, 0, false);
    }
    NameNode *result = CMangler_Intern();
    gName.text = saved;
    return result;
}

namespace {

// The C name of a function: the calling convention's prefix, the name and,
// for __stdcall and __fastcall, the bytes of the arguments.
std::string cFunctionName(const Object *object)
{
    const auto *ft =
        object->type && object->type->kind == TK_FUNC ? static_cast<const FunctionType *>(object->type) : nullptr;
    uint16_t call = ft ? ft->attributes : 0;
    std::string text;
    if (!copts.old_mmcall_mangling && !(call & (FUNC_CALL_STDCALL | FUNC_CALL_CDECL | FUNC_CALL_FASTCALL)))
        text = (call & FUNC_CALL_3DCALL)     ? "3@"
               : (call & FUNC_CALL_SSECALL)  ? "4@"
               : (call & FUNC_CALL_SSE2CALL) ? "5@"
                                             : "_";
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

// The decorated name of an object, built apart from any name under way.
std::string decorated(Object *object)
{
    NameState saved = gName;
    CMangler_BeginName();
    CMangler_EncodeObjectName(object);
    std::string text = gName.text;
    gName = saved;
    return text;
}

}  // namespace

NameNode *CMangler_GetLinkName(Object *object)
{
    object = CParser_ResolveAlias(object);
    switch (object->datatype) {
    case DATA_KIND_LOCAL:
    case DATA_KIND_ABSOLUTE: return object->name;
    case DATA_KIND_EXPR: CError_Internal("FrontEnd/C/CMangler", __LINE__);
    default: break;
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
            text += decorated(object);
        else
            text += std::string("_") + name;
    } else if (object->datatype == DATA_KIND_LABEL) {
        text = std::string("@") + name + "$" + std::to_string(CParser_GetUniqueID());
    } else {
        const auto *ft =
            object->type && object->type->kind == TK_FUNC ? static_cast<const FunctionType *>(object->type) : nullptr;
        if (ft && (ft->attributes & FUNC_ATTR_DLLIMPORT))
            text = "__imp_";
        bool isMain = object->nspace == CScope_GlobalNamespace && !std::strcmp(name, "main");
        text += (object->qual & Q_CPP_LINKAGE) && !isMain ? decorated(object) : cFunctionName(object);
    }
    NameNode *result = NameTable_GetName(text.c_str());
    object->linkName = result;
    return result;
}

void CMangler_NoteMemberPointerSize(Type *type)
{
    while (type && type->kind == TK_ARRAY)
        type = static_cast<ArrayType *>(type)->element;
    if (!type || type->kind != TK_MEMBERPOINTER)
        return;
    Type *owner = static_cast<MemberPointerType *>(type)->ty2;
    if (!owner || owner->kind != TK_CLASS)
        return;
    // An instance of a class template is defined when its member pointer
    // is first used, and a class whose body is being read has its bases:
    // their definitions give the model.
    auto *c = static_cast<ClassType *>(owner);
    if (c->flags & (CLASS_FLAGS_DEFINED | CLASS_FLAGS_TEMPL_INST))
        return;
    for (ScopeRecord *s = CScope_Current; s; s = s->parent)
        if (c->members && s == c->members)
            return;
    c->flags |= CLASS_FLAGS_MEMBER_POINTERS_FULL;
}

void CMangler_NoteMemberSlot(Object *function, int32_t slot) { gMemberSlots[function] = slot; }

void CMangler_Init()
{
    gLocalClasses.clear();
    gMsLayouts.clear();
    gMemberSlots.clear();
    gLocalNames.clear();
    CMangler_ConstructorName = NameTable_GetName("?0");
    CMangler_DestructorName = NameTable_GetName("?1");
    CMangler_ArrayDestructorName = NameTable_GetName("?_E");
    CMangler_VBaseDestructorName = NameTable_GetName("?_D");
    CMangler_ScalarDeleteDestructorName = NameTable_GetName("?_G");
    CMangler_AssignName = NameTable_GetName("?4");
    NameTable_GetName("this");
    CMangler_ResetGuardNames();
}
