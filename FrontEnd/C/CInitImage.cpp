// The initialization image: the bytes, relocations and run-time parts of one
// object, built by walking its type along an initializer (a parsed list or
// the token stream) with brace elision, designators, strings and bit-fields.
#include <algorithm>
#include <cstring>
#include <vector>

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

// Offsets and sizes in an image stay at or below this, so the casts to int32_t and uint32_t
// further down cannot lose bits.
constexpr int32_t kImageLimit = 0x40000000;

// Does not return, and callers count on that: takeValue goes on to use the element it has just
// checked, and CInit_InitElement has no break after its call.
[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CInit", line); }

bool designatorsOn() { return copts.c9x || copts.gcc_extensions; }

// ---- the image's bytes ----------------------------------------------------

// Room for `size` bytes at `at`; false when the image cannot hold them.
bool reserve(InitImage *image, int64_t at, int64_t size)
{
    // The sum is formed in 64 bits, so two large 32-bit inputs cannot wrap round and pass the
    // limit test.
    if (image->abandoned || at < 0 || size < 0 || at + size > kImageLimit)
        return false;
    if (at + size <= image->capacity)
        return true;
    // Doubles from the present capacity, or from 16 for an empty image: a first request for 20
    // bytes gives 32, and a later need for 70 gives 128.
    int64_t wanted = image->capacity ? image->capacity : 16;
    while (wanted < at + size)
        wanted *= 2;
    if (wanted > kImageLimit)
        wanted = kImageLimit;
    // The whole new block is cleared before the old bytes are copied in. Members that the list
    // never mentions therefore read as zero without a store of their own, and the bit-field code
    // can set bits by OR alone.
    auto *grown = static_cast<uint8_t *>(Mem_FunctionAlloc(uint32_t(wanted)));
    std::memset(grown, 0, size_t(wanted));
    if (image->capacity)
        std::memcpy(grown, image->data, size_t(image->capacity));
    // Growth moves the bytes, so a pointer got from place() holds only until the next reserve()
    // that has to grow.
    image->data = grown;
    image->capacity = int32_t(wanted);
    return true;
}

// Gives the address of the current position with room for `size` bytes, or null when there is no
// room. The position itself does not move; the code that walks the aggregate sets it.
uint8_t *place(InitImage *image, uint32_t size)
{
    return reserve(image, image->position, size) ? image->data + image->position : nullptr;
}

// A label address, or arithmetic of label addresses and integer constants
// (the difference of two labels, as tables of jump offsets hold), known once
// the function's code is placed.
bool isLabelValue(const ENode *e)
{
    // A null value stands for default construction in CInit_AddDynamic, and it is no label value.
    if (!e)
        return false;
    switch (e->type) {
    case ELABEL: return true;
    case ETYPCON: return isLabelValue(e->left);
    case EADD:
    case ESUB:
    case EMUL:
    case EDIV: {
        // At least one side must hold a label, and a side without one must be a plain integer
        // constant. `&&a - &&b` and `&&a + 4` pass, `4 + 4` and `&&a + n` do not.
        bool left = isLabelValue(e->left), right = isLabelValue(e->right);
        return (left || right) && (left || e->left->type == EINTCONST) && (right || e->right->type == EINTCONST);
    }
    default: return false;
    }
}

// ---- the cursor -------------------------------------------------------------

int16_t next() { return CParser_NextToken(); }

// End of input or the ';' of the declaration: both end a list whose '}' is absent, so the loops
// over elements stop there too.
bool tokenEnds() { return CurTokenCode == 0 || CurTokenCode == ';'; }

// Passes over tokens up to the '}' that closes the current list (left current).
void skipToClose()
{
    // Counts the brackets opened on the way, so only a '}' at depth 0 is taken as the list's own.
    // A ';' at depth 0 also stops the walk, which keeps a list without its '}' from swallowing the
    // next declaration.
    int depth = 0;
    for (; CurTokenCode != 0; next()) {
        if (CurTokenCode == '{' || CurTokenCode == '(' || CurTokenCode == '[')
            ++depth;
        else if (CurTokenCode == ')' || CurTokenCode == ']')
            depth -= depth > 0;
        else if (CurTokenCode == '}') {
            if (depth == 0)
                return;
            --depth;
        } else if (CurTokenCode == ';' && depth == 0)
            return;
    }
}

bool atEnd(InitCursor *c)
{
    // In list mode the end is the end of the chain. With tokens, a value already read ahead still
    // counts as an element, although the current token may by then be the '}' after it.
    if (c->listMode)
        return !c->element;
    return !c->ahead && (CurTokenCode == '}' || tokenEnds());
}

bool isDesignatorToken()
{
    if (CurTokenCode == '.' || CurTokenCode == '[')
        return true;
    // The older GNU form `name: value` needs the token after the identifier to tell it from an
    // expression that begins with a name.
    return copts.gcc_extensions && CurTokenCode == CTOK_IDENT && CParser_PeekToken() == ':';
}

bool hasValue(InitCursor *c)
{
    // A designator is a list element of its own, placed before the value it applies to, so it does
    // not count as a value here.
    if (c->listMode)
        return c->element && c->element->value && !c->element->designator;
    if (c->ahead)
        return true;
    if (CurTokenCode == '{' || CurTokenCode == '}' || tokenEnds() || CurTokenCode == '.' || CurTokenCode == '[')
        return false;
    return !isDesignatorToken();
}

bool isBrace(InitCursor *c)
{
    // A list element with neither a value nor a nested chain is an empty pair of braces, `{}`, and
    // still counts as a brace.
    if (c->listMode)
        return c->element && !c->element->designator && (c->element->nested || !c->element->value);
    return !c->ahead && CurTokenCode == '{';
}

// Gives the value at the cursor without moving past it. Calls repeated before advance() return the
// same node, which lets the aggregate code look at a value's type and then leave it for a member
// to take.
ENode *takeValue(InitCursor *c)
{
    if (c->listMode) {
        if (!c->element)
            internal(__LINE__);
        // A designator where only a value can stand is reported and read as zero, so the caller
        // still gets a node to convert.
        if (c->element->designator) {
            CError_Error(75);
            return CExpr_NewIntZero();
        }
        if (!c->element->value)
            internal(__LINE__);
        return c->element->value;
    }
    // With tokens, reading the value consumes it from the stream, so it is kept in `ahead` until
    // advance() clears it. Callers must rule out a '{' first, since a brace list is not an
    // expression.
    if (!c->ahead) {
        if (CurTokenCode == '{')
            internal(__LINE__);
        c->ahead = CExpr_DecayAndFoldConstObject(CInit_ParseInitValue(nullptr));
    }
    return c->ahead;
}

// Moves past the current element. With tokens this drops the value read ahead and eats the comma
// after it, so a trailing comma, as in `{1, 2,}`, leaves the cursor at '}' and at its end.
void advance(InitCursor *c)
{
    if (c->listMode) {
        if (c->element)
            c->element = c->element->next;
        return;
    }
    c->ahead = nullptr;
    if (CurTokenCode == ',') {
        next();
    } else if (CurTokenCode != '}' && !tokenEnds()) {
        CError_Error(75);
        // Recover at the next element or the end of the list.
        int depth = 0;
        // Commas inside nested brackets belong to the bad element, so only one at depth 0 restarts
        // the list. It is eaten, while a closing '}' is left for finishBraces().
        for (; CurTokenCode != 0 && CurTokenCode != ';'; next()) {
            if (CurTokenCode == '{' || CurTokenCode == '(' || CurTokenCode == '[')
                ++depth;
            else if ((CurTokenCode == '}' || CurTokenCode == ')' || CurTokenCode == ']') && depth > 0)
                --depth;
            else if (depth == 0 && CurTokenCode == '}')
                break;
            else if (depth == 0 && CurTokenCode == ',') {
                next();
                break;
            }
        }
    }
}

// Opens the brace list at the cursor and returns a cursor for its inside. The outer cursor does
// not move past the list until finishBraces(). With tokens both read the same stream, so the outer
// one must not be used in between.
InitCursor enterBraces(InitCursor *c)
{
    InitCursor inner{};
    if (c->listMode) {
        inner.listMode = 1;
        inner.element = c->element ? c->element->nested : nullptr;
        return inner;
    }
    next();
    // An empty pair of braces draws a warning in C without the GNU extensions.
    if (CurTokenCode == '}' && !copts.cplusplus && !copts.gcc_extensions)
        CError_Warning(75);
    return inner;
}

// Closes the list that enterBraces() opened and moves the outer cursor past it. Each enterBraces()
// needs this call, or the outer cursor would meet the same list again.
void finishBraces(InitCursor *c, InitCursor *inner)
{
    if (c->listMode) {
        // What is left in a parsed list is an error, shown at the position of the first leftover
        // element. Callers that have already reported it clear inner->element to prevent a second
        // message.
        if (!atEnd(inner)) {
            SourceRef saved;
            CError_SetPosOverride(&inner->element->position, &saved);
            CError_Error(48);
            CError_RestorePosOverride(&saved);
        }
    } else if (CurTokenCode == '}') {
        next();
    } else {
        // The '}' was expected here. The rest of the list is skipped so that parsing can go on
        // behind it.
        CError_Error(31);
        skipToClose();
        if (CurTokenCode == '}')
            next();
    }
    // The outer cursor still stands at the whole brace list; this steps to the element after it,
    // eating the comma in token mode.
    advance(c);
}

// Takes a designator if one stands at the cursor and leaves the cursor at the value it applies to.
// False means no designator was taken.
bool takeDesignator(InitCursor *c, Designator *out)
{
    if (!designatorsOn())
        return false;
    if (c->listMode) {
        if (c->element && c->element->designator) {
            *out = *c->element->designator;
            c->element = c->element->next;
            return true;
        }
        return false;
    }
    // While a value is held in `ahead`, the current token lies after that value, so a '.' or '['
    // there does not belong to this element.
    if (c->ahead || !isDesignatorToken())
        return false;
    return CInit_ParseDesignator(out);
}

// Drops what the cursor stands at: one value or one brace list.
void dropElement(InitCursor *c)
{
    if (atEnd(c))
        return;
    // With tokens a designator is dropped by itself and its value stays for the next call, so
    // loops that drop until atEnd() need two rounds for `.x = 1`.
    if (!c->listMode && !c->ahead && isDesignatorToken()) {
        Designator d;
        CInit_ParseDesignator(&d);
        return;
    }
    if (isBrace(c)) {
        // Both modes leave finishBraces() a list that looks finished: the tokens stand at '}', or
        // the inner chain is cleared. The dropped contents thus raise no error of their own.
        InitCursor inner = enterBraces(c);
        if (!c->listMode)
            skipToClose();
        else
            inner.element = nullptr;
        finishBraces(c, &inner);
        return;
    }
    // With tokens, a value can only be passed over by parsing it; the result is then thrown away
    // by advance().
    if (hasValue(c))
        takeValue(c);
    advance(c);
}

void reportTooMany(InitCursor *c)
{
    SourceRef saved;
    // Parsed elements carry their own source position, which the error should show; in token mode
    // the current position serves.
    bool override = c->listMode && c->element;
    if (override)
        CError_SetPosOverride(&c->element->position, &saved);
    CError_Error(48);
    if (override)
        CError_RestorePosOverride(&saved);
}

// Reports the elements left in a list, which are then passed over.
void tooMany(InitCursor *c)
{
    // One message covers all the leftovers, however many there are.
    reportTooMany(c);
    while (!atEnd(c))
        dropElement(c);
}

// ---- scalar values ----------------------------------------------------------

Type *underlyingOf(Type *type)
{
    if (type->kind == TK_ENUM) {
        // An enum without an underlying type is treated as signed int.
        Type *u = static_cast<EnumType *>(type)->underlying;
        return u ? u : &stsignedint;
    }
    return type;
}

bool isCharElement(Type *element)
{
    // The test is on size alone, so signed and unsigned types pass alike, as does any integer type
    // as wide as wchar_t.
    return element->kind == TK_INT && (element->size == 1 || element->size == CParser_GetWCharType()->size);
}

ENode *stringNode(ENode *value)
{
    if (!value)
        return nullptr;
    // A literal can arrive as an array lvalue, with an indirection above the string node, or as
    // the bare string node; both yield the string node.
    if (value->type == EINDIRECT && value->left && value->left->type == ESTRINGCONST)
        return value->left;
    return value->type == ESTRINGCONST ? value : nullptr;
}

// Converts one value to a scalar type and puts it at the image's position. Constants become bytes,
// addresses become relocations, and anything else is handed to CInit_AddDynamic. When place()
// gives no room, the bytes are dropped without a message here.
void storeScalar(InitImage *image, ENode *value, Type *type, uint32_t qual)
{
    switch (type->kind) {
    case TK_INT: {
        ENode *v = CConv_ImplicitConvert(value, type, qual & Q_POINTER_MASK & 3, true);
        if (v->rtype->kind != TK_INT) {
            CError_Error(75);
            return;
        }
        if (v->type == EINTCONST) {
            // The bytes go through CMach_InitIntMem, not a plain copy, because the value's form in
            // the compiler and the target's layout are different things.
            if (uint8_t *at = place(image, type->size))
                CMach_InitIntMem(type, v->intval, at);
        } else if (v->type == ETYPCON && v->left && v->left->rtype && v->left->rtype->kind == TK_POINTER &&
                   type->size == 4 && !(copts.ANSI_strict && !copts.cplusplus)) {
            // An address cast to a 4-byte integer, as in `int x = (int)&y;`, is stored like a
            // pointer, so it can be a relocation and needs no run-time code. Strict ANSI C does
            // not take this path.
            CInit_StorePointerValue(image, v->left, v->left->rtype, v->left->flags & ENODE_FLAG_QUALS);
        } else {
            CInit_AddDynamic(image, type, v);
        }
        return;
    }
    case TK_FLOAT: {
        ENode *v = CConv_ImplicitConvert(value, type, qual & 3, true);
        if (v->rtype->kind != TK_FLOAT) {
            CError_Error(75);
            return;
        }
        if (v->type == EFLOATCONST) {
            if (uint8_t *at = place(image, type->size))
                CMach_InitFloatMem(type, v->floatval, at);
        } else {
            CInit_AddDynamic(image, type, v);
        }
        return;
    }
    case TK_ENUM: {
        ENode *v = CConv_ImplicitConvert(value, type, qual & 3, true);
        // The converted value must have exactly this enum type; an integer type of the same size
        // is not enough.
        if (v->rtype != type) {
            CError_Error(75);
            return;
        }
        if (v->type == EINTCONST) {
            // The store uses the underlying type, which decides how many bytes the enum takes.
            Type *u = underlyingOf(type);
            if (uint8_t *at = place(image, u->size))
                CMach_InitIntMem(u, v->intval, at);
        } else {
            CInit_AddDynamic(image, type, v);
        }
        return;
    }
    case TK_MEMBERPOINTER: {
        int32_t words[3];
        Object *function = nullptr;
        value = CMemPtr_ConstantRecord(value, static_cast<MemberPointerType *>(type), words, &function);
        // A null result means the constant was delivered in `words`, and perhaps `function`.
        // Otherwise the returned value goes on to the ordinary conversion below.
        if (!value) {
            if (uint8_t *at = place(image, 12)) {
                // The record is three 4-byte words. At position 100 they land at 100, 104 and 108,
                // and a function's address is a relocation on the last, at 108.
                for (int i = 0; i < 3; ++i)
                    CMach_InitIntMem(&stsignedlong, CInt64_FromLongLong(words[i]), at + 4 * i);
                if (function) {
                    auto *reloc = static_cast<InitReloc *>(Mem_FunctionAlloc(sizeof(InitReloc)));
                    *reloc = InitReloc{image->relocs, function, uint32_t(image->position + 8), 0};
                    // Relocations are put at the head of the list, so the list runs from the
                    // newest to the oldest; each carries its own offset.
                    image->relocs = reloc;
                }
            }
            return;
        }
        ENode *v = CConv_ImplicitConvert(value, type, qual & 3, true);
        if (v->type == EINTCONST) {
            if (uint8_t *at = place(image, 4))
                CMach_InitIntMem(&stsignedlong, v->intval, at);
        } else {
            CInit_AddDynamic(image, type, v);
        }
        return;
    }
    case TK_POINTER: CInit_StorePointerValue(image, value, type, qual); return;
    case TK_BITFIELD: {
        auto *bf = static_cast<BitfieldType *>(type);
        Type *base = underlyingOf(bf->bitfieldType);
        ENode *v = CConv_ImplicitConvert(value, base, qual & 3, true);
        if (v->rtype->kind != TK_INT && v->rtype->kind != TK_ENUM) {
            CError_Error(75);
            return;
        }
        // The bit-field type itself, not its base, goes with the run-time part, since storing it
        // later needs the bit offset and width.
        if (v->type != EINTCONST) {
            CInit_AddDynamic(image, type, v);
            return;
        }
        // `p` counts bits from the image's position and `w` is the width. With p = 3 and w = 7 the
        // field ends at bit 10, so (3 + 7 + 7) / 8 = 2 bytes must be there.
        uint32_t p = bf->offset, w = bf->bitlength;
        uint8_t *at = place(image, (p + w + 7) / 8);
        if (!at)
            return;
        uint64_t bits = CInt64_GetULongLong(v->intval);
        // Only one bits are written, by OR, so fields that share a byte keep what was stored
        // before.
        for (uint32_t i = 0; i < w && i < 64; ++i) {
            if (!((bits >> i) & 1))
                continue;
            if (copts.little_endian) {
                // Little-endian fields fill each byte from its low bit: with p = 3, value bit 5 is
                // field bit 8, which is bit 0 of byte 1.
                at[(p + i) / 8] |= uint8_t(1u << ((p + i) % 8));
            } else {
                // Big-endian fields run from the high bit down, so the value's lowest bit comes
                // last: with p = 3 and w = 7, bit 0 goes to b = 9, which is mask 0x40 in byte 1.
                uint32_t b = p + w - 1 - i;
                at[b / 8] |= uint8_t(0x80u >> (b % 8));
            }
        }
        return;
    }
    default: internal(__LINE__);
    }
}

}  // namespace

// ---- the image ------------------------------------------------------------------

void CInit_InitImage(InitImage *image, Type *type, uint32_t)
{
    // Prepares an empty image. For a type of known size the room is made here; an image marked
    // abandoned refuses each later reserve(), so nothing is stored in it.
    std::memset(image, 0, sizeof *image);
    int64_t capacity = type->size;
    // Size 0 is usually an array whose bound comes from its initializer. Room for 16 elements is
    // only a first guess, and reserve() grows it when needed.
    if (capacity == 0) {
        if (type->kind == TK_ARRAY)
            capacity = int64_t(static_cast<ArrayType *>(type)->element->size) * 16;
        else if (!CDecl_CheckCompleteType(type) && type->kind == TK_FUNC) {
            // Reported: a function has no value to build, and its list is
            // passed over.
            image->abandoned = 1;
            return;
        }
    }
    if (capacity >= kImageLimit) {
        // Too large to build: the initializer is passed over.
        CError_Error(75);
        image->abandoned = 1;
        return;
    }
    // Capacity must be 0 before the call, so that reserve() allocates a fresh cleared block
    // instead of copying from an old one.
    image->capacity = 0;
    if (capacity > 0)
        reserve(image, 0, capacity);
}

namespace {

// The class subobjects the list gave no value: each that has constructors is
// constructed by default, in declaration order with those the list names
// (C++ lists name the members in that order, so the parts are ordered by
// their offsets). `covered` holds the spans of the class parts done by code.
void addDefaultConstructions(InitImage *image, Type *type, uint32_t offset,
                             const std::vector<std::pair<uint32_t, uint32_t>> &covered, bool *added)
{
    // Tells whether `at` lies in the last span that starts at or before it. With spans (0,8) and
    // (16,24), 16 is inside and 8 is not. UINT32_MAX as second part makes a span starting exactly
    // at `at` count.
    auto inside = [&](uint32_t at) {
        auto it = std::upper_bound(covered.begin(), covered.end(), std::make_pair(at, UINT32_MAX));
        return it != covered.begin() && at < std::prev(it)->second;
    };
    if (type->kind == TK_ARRAY) {
        Type *element = static_cast<ArrayType *>(type)->element;
        // Without this, an element of size 0 would divide by zero in the next step.
        if (!element->size)
            return;
        for (uint32_t i = 0, n = type->size / element->size; i < n; ++i)
            addDefaultConstructions(image, element, offset + i * element->size, covered, added);
        return;
    }
    if (type->kind != TK_CLASS)
        return;
    auto *tclass = static_cast<ClassType *>(type);
    if (!CClass_IsAggregateClass(tclass)) {
        // A class that is not an aggregate is handled as one unit: it gets a part only if it has a
        // constructor and no listed value covers it. The null value stands for default
        // construction.
        if (CClass_Constructor(tclass) && !inside(offset)) {
            image->position = int32_t(offset);
            CInit_AddDynamic(image, type, nullptr);
            *added = true;
        }
        return;
    }
    // An aggregate initialised whole from a value of its type is done; one
    // whose first members the list names is completed member by member.
    if (tclass->mode == CLASS_MODE_UNION ||
        std::binary_search(covered.begin(), covered.end(), std::make_pair(offset, offset + type->size)))
        return;
    // Offsets are added on the way down, so a class inside a member inside an array element is
    // still found by its offset from the start of the image.
    for (ClassMember *m = tclass->ivars; m; m = m->next)
        addDefaultConstructions(image, m->type, offset + m->offset, covered, added);
}

// Adds the default constructions that the list left out, then puts all run-time parts in order of
// offset. It must run after the whole initializer has been walked, when the covered spans are
// known.
void completeClassParts(InitImage *image, Type *type)
{
    std::vector<std::pair<uint32_t, uint32_t>> covered;
    for (DynamicInit *d = image->dynamics; d; d = d->next)
        if (d->type->kind == TK_CLASS)
            covered.emplace_back(d->offset, d->offset + d->type->size);
    std::sort(covered.begin(), covered.end());
    bool added = false;
    addDefaultConstructions(image, type, 0, covered, &added);
    // When nothing was added, the parts keep the order in which the list produced them.
    if (!added)
        return;
    std::vector<DynamicInit *> parts;
    for (DynamicInit *d = image->dynamics; d; d = d->next)
        parts.push_back(d);
    // The sort is stable, so parts with the same offset, such as bit-fields that share storage,
    // keep their list order.
    std::stable_sort(parts.begin(), parts.end(),
                     [](const DynamicInit *a, const DynamicInit *b) { return a->offset < b->offset; });
    DynamicInit **tail = &image->dynamics;
    for (DynamicInit *d : parts) {
        *tail = d;
        tail = &d->next;
    }
    *tail = nullptr;
    // CInit_AddDynamic appends behind lastDynamic, so it must name the new last part after the
    // relinking.
    image->lastDynamic = parts.back();
}

}  // namespace

void CInit_BuildImage(InitImage *image, InitCursor *cursor, Type *type, uint32_t qual, bool dynamicAllowed)
{
    // The pool stays locked while the image is built; both ways out of this function must unlock
    // it.
    Mem_LockFunctionPool();
    CInit_InitImage(image, type, qual);
    image->dynamicAllowed = dynamicAllowed;
    // Nothing can be stored, but the initializer must still be consumed, or the parser would meet
    // its remains.
    if (image->abandoned) {
        if (!cursor->listMode)
            skipToClose();
        else
            cursor->element = nullptr;
        Mem_UnlockFunctionPool();
        return;
    }
    // The cursor belongs to this object alone, so aggregates are walked with `elided` false and
    // report their own leftovers. A scalar takes one element, and the check after it reports the
    // rest.
    switch (type->kind) {
    case TK_STRUCT: CInit_InitStruct(image, cursor, type, qual, false); break;
    case TK_CLASS: CInit_InitClass(image, cursor, type, qual, false); break;
    case TK_ARRAY: CInit_InitArray(image, cursor, type, qual, false); break;
    default:
        if (atEnd(cursor) && !copts.cplusplus && !copts.gcc_extensions)
            CError_Warning(75);
        CInit_InitElement(image, cursor, type, qual);
        if (!atEnd(cursor))
            tooMany(cursor);
        break;
    }
    // Only C++ objects that may have run-time code get default constructions.
    if (copts.cplusplus && image->dynamicAllowed && !image->abandoned)
        completeClassParts(image, type);
    // type->size is read only now because walking an array of unknown bound sets it. A struct of 8
    // bytes whose flexible array took 12 gives 20.
    int64_t total = int64_t(type->size) + image->extraSize;
    if (total == 0 && !copts.gcc_extensions)
        CError_Error(75);
    // Trailing members without a value must exist as zero bytes too, so room is made for the full
    // size. The position is left at that size, the end of the object.
    reserve(image, 0, total);
    image->position = int32_t(total);
    Mem_UnlockFunctionPool();
}

// Records a value that cannot be written as bytes, together with the image's position at the time
// of the call, so the position must be set first. A null value means default construction.
void CInit_AddDynamic(InitImage *image, Type *type, ENode *value)
{
    // Where no run-time code is allowed, only label addresses and arithmetic on them are recorded;
    // other values are an error.
    if (!image->dynamicAllowed && !isLabelValue(value)) {
        CError_Error(25);
        return;
    }
    auto *part = static_cast<DynamicInit *>(Mem_FunctionAlloc(sizeof(DynamicInit)));
    *part = DynamicInit{nullptr, type, value, uint32_t(image->position)};
    // Parts are appended at the tail, which keeps them in the order the initializer names them.
    if (image->lastDynamic)
        image->lastDynamic->next = part;
    else
        image->dynamics = part;
    image->lastDynamic = part;
}

void CInit_InitElement(InitImage *image, InitCursor *cursor, Type *type, uint32_t qual)
{
    // Nothing left to take: the element keeps its zero bytes.
    if (atEnd(cursor))
        return;
    switch (type->kind) {
    case TK_VOID:
    case TK_TEMPLDEP:
    case TK_TEMPLDEP_EXPR:
        CError_Error(75);
        dropElement(cursor);
        return;
    case TK_FUNC:
    case TK_LABEL: internal(__LINE__);
    case TK_STRUCT:
    case TK_CLASS:
    case TK_ARRAY: {
        auto walk = [&](InitCursor *c, bool elided) {
            if (type->kind == TK_STRUCT)
                CInit_InitStruct(image, c, type, qual, elided);
            else if (type->kind == TK_CLASS)
                CInit_InitClass(image, c, type, qual, elided);
            else
                CInit_InitArray(image, c, type, qual, elided);
        };
        // With braces the aggregate gets a cursor of its own and must use up that list. Without
        // them it shares the outer cursor and takes only what it needs: in `int a[2][2] = {1, 2,
        // 3, 4}` a[0] takes 1 and 2 and leaves the rest to a[1].
        if (isBrace(cursor)) {
            InitCursor inner = enterBraces(cursor);
            walk(&inner, false);
            finishBraces(cursor, &inner);
        } else {
            walk(cursor, true);
        }
        return;
    }
    default: break;
    }
    ENode *value = nullptr;
    // A designator in a scalar's place is also sent to takeValue(), which reports it and returns
    // zero.
    if (hasValue(cursor) || (cursor->listMode && cursor->element && cursor->element->designator)) {
        value = takeValue(cursor);
    } else if (isBrace(cursor)) {
        // Braces round a single scalar are accepted, as in `{5}`. In `{5, 6}` the 5 is kept and
        // the rest is reported once, then cleared or skipped so finishBraces() does not report it
        // again.
        InitCursor inner = enterBraces(cursor);
        if (hasValue(&inner) || (inner.listMode && inner.element && inner.element->designator)) {
            value = takeValue(&inner);
            advance(&inner);
            if (!atEnd(&inner)) {
                reportTooMany(&inner);
                if (!inner.listMode)
                    skipToClose();
                else
                    inner.element = nullptr;
            }
        } else {
            CError_Error(75);
            if (!inner.listMode)
                skipToClose();
            else
                inner.element = nullptr;
        }
        int32_t at = image->position;
        if (value)
            storeScalar(image, value, type, qual);
        image->position = at;
        finishBraces(cursor, &inner);
        return;
    } else {
        CError_Error(75);
        dropElement(cursor);
        return;
    }
    // The position is handed back unchanged; the array, struct and class code moves it from one
    // element to the next.
    int32_t at = image->position;
    storeScalar(image, value, type, qual);
    image->position = at;
    advance(cursor);
}

// Fills a character array from a string literal. If the array has no bound yet, the literal gives
// it one. A literal shorter than the array leaves the remaining elements zero.
void CInit_StringToCharArray(InitImage *image, ENode *value, Type *arrayType)
{
    auto *array = static_cast<ArrayType *>(arrayType);
    ENode *s = stringNode(value);
    Type *element = array->element;
    if (!s || !isCharElement(element)) {
        CError_Error(75);
        return;
    }
    // The literal's characters, in elements of its own width.
    uint32_t charSize = 1;
    // The width of one character comes from the literal's own type, a pointer to an array or to
    // the character, and stays 1 if that type gives no size.
    if (s->rtype && s->rtype->kind == TK_POINTER) {
        Type *target = static_cast<PointerType *>(s->rtype)->target;
        if (target->kind == TK_ARRAY)
            target = static_cast<ArrayType *>(target)->element;
        if (target->size)
            charSize = target->size;
    }
    uint32_t elementSize = element->size;
    if (charSize != elementSize)
        CError_Warning(75);
    // s->length counts bytes, so it is divided by the character width: 8 bytes of 2-byte
    // characters are 4 elements.
    uint32_t n = s->length / charSize;
    if (array->size) {
        uint32_t bound = array->size / elementSize;
        if (n > bound) {
            // C lets the terminating zero fall off: "abc" counts 4 and fits char[3], as 4 - 1 is
            // not above 3. C++ reports it. Either way only `bound` elements are stored.
            if (copts.cplusplus || n - 1 > bound)
                CError_Error(48);
            n = bound;
        }
    } else {
        // This writes to the array type itself, so the caller sees the deduced bound there.
        array->size = n * elementSize;
        array->count = n;
    }
    uint8_t *at = place(image, n * elementSize);
    if (!at)
        return;
    const auto *bytes = reinterpret_cast<const uint8_t *>(s->string);
    if (charSize == elementSize) {
        std::memcpy(at, bytes, size_t(n) * elementSize);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // When the widths differ, each character is put together from its bytes, lowest first, and
        // stored again in the element's width: bytes 41 00 give 0x41.
        uint64_t c = 0;
        for (uint32_t b = 0; b < charSize && b < 8; ++b)
            c |= uint64_t(bytes[i * charSize + b]) << (8 * b);
        CMach_InitIntMem(element, CInt64_FromULongLong(c), at + size_t(i) * elementSize);
    }
}

// Copies a compound literal's finished image into this one at the current position, so a struct
// member can be set from a literal without run-time code.
void CInit_CopyLiteralBytes(InitImage *image, ENode *literal)
{
    auto *from = static_cast<InitImage *>(literal->payload);
    uint32_t size = literal->rtype->size;
    uint8_t *at = place(image, size);
    if (!at || !from)
        return;
    // The literal's buffer may be larger or smaller than its type, so the copy takes the lesser
    // size. Bytes beyond it stay zero.
    if (from->data && from->capacity > 0)
        std::memcpy(at, from->data, std::min<size_t>(size, size_t(from->capacity)));
    // The literal's addresses move with its bytes.
    for (InitReloc *r = from->relocs; r; r = r->next) {
        // New nodes are made because these offsets count from this image's start: a relocation at
        // 4 in a literal placed at 20 becomes one at 24.
        auto *reloc = static_cast<InitReloc *>(Mem_FunctionAlloc(sizeof(InitReloc)));
        *reloc = InitReloc{image->relocs, r->target, uint32_t(image->position) + r->offset, r->addend};
        image->relocs = reloc;
    }
}

void CInit_StorePointerValue(InitImage *image, ENode *value, Type *type, uint32_t qual)
{
    // An array literal stands for an object whose address is wanted, so it is made into one and
    // then decays to a pointer. A literal of another type cannot give a pointer.
    if (value->type == ECOMPOUNDLITERAL) {
        if (value->rtype->kind != TK_ARRAY) {
            CError_Error(75);
            return;
        }
        value = CExpr_ArrayOrFuncToPointer(CInit_CompoundLiteral(value));
    }
    ENode *v = CConv_ImplicitConvert(value, type, qual & 3, true);
    // An integer constant is let through, as null pointers and absolute addresses take that form.
    if (v->rtype->kind != TK_POINTER && v->type != EINTCONST) {
        CError_Error(75);
        return;
    }
    Object *object = nullptr;
    CInt64 offset{};
    // An address that is not constant, such as one read from a variable, has to be stored by code.
    if (!CInit_GetConstAddress(v, &object, &offset, false)) {
        CInit_AddDynamic(image, type, v);
        return;
    }
    if (!reserve(image, image->position, 4))
        return;
    // An address within an object becomes a relocation with the byte offset as addend, and the
    // four bytes are left alone. For `&a[3]` with 4-byte elements the addend is 12. Without an
    // object, the number itself is the pointer's value.
    if (object) {
        auto *reloc = static_cast<InitReloc *>(Mem_FunctionAlloc(sizeof(InitReloc)));
        *reloc = InitReloc{image->relocs, object, uint32_t(image->position), int32_t(offset.lo)};
        image->relocs = reloc;
    } else {
        CMach_InitIntMem(&stunsignedlong, offset, image->data + image->position);
    }
}

// Reduces an expression to an object plus a byte offset. True with a null object means a plain
// number. On false the outputs may be partly set and must not be used.
bool CInit_GetConstAddress(ENode *expr, Object **object, CInt64 *offset, bool localsAllowed)
{
    *object = nullptr;
    *offset = CInt64{};
    for (;;) {
        switch (expr->type) {
        case EINTCONST: *offset = expr->intval; return true;
        case EOBJREF: {
            Object *o = expr->object;
            if (o->datatype == DATA_KIND_ALIAS) {
                // An alias that lies at an offset within its target would need that offset added,
                // so it is ruled out here before the alias is replaced by its target.
                if (CParser_AliasOffset(o))
                    internal(__LINE__);
                o = CParser_ResolveAlias(o);
            }
            // A local has no fixed address before the function runs, so it counts only when the
            // caller allows it.
            if (o->datatype == DATA_KIND_LOCAL && !localsAllowed)
                return false;
            *object = o;
            return true;
        }
        case EADD:
        case ESUB: {
            Object *lo, *ro;
            CInt64 lv, rv;
            // Only the left side may name an object. `(&a + 8) - 4` gives a and 4, while the
            // difference of two objects is not a constant here.
            if (!CInit_GetConstAddress(expr->left, &lo, &lv, localsAllowed) ||
                !CInit_GetConstAddress(expr->right, &ro, &rv, localsAllowed) || ro)
                return false;
            *object = lo;
            *offset = CMach_CalcIntDiadic(&stunsignedlong, lv, expr->type == EADD ? '+' : '-', rv);
            return true;
        }
        case ETYPCON: {
            ENode *operand = expr->left;
            // A cast is looked through only between pointers and integers of the same size, as
            // then the value's bits do not change. The loop then goes on with the operand.
            if (!operand || !operand->rtype || operand->rtype->size != expr->rtype->size ||
                (operand->rtype->kind != TK_POINTER && operand->rtype->kind != TK_INT))
                return false;
            expr = operand;
            continue;
        }
        // The literal node is rewritten in place, and the next round looks at the same node again
        // in its new form.
        case ESTRINGCONST: CInit_RewriteStringLiteral(expr); continue;
        default: return false;
        }
    }
}

// ---- aggregates -------------------------------------------------------------------

uint32_t CInit_FillArrayRange(InitImage *image, InitCursor *cursor, Type *arrayType, uint32_t qual,
                              uint32_t elementSize, int32_t base, uint32_t first, uint32_t last, bool unknownBound)
{
    // Handles `[first ... last] = value`: the value is taken once and stored in each element of
    // the range. The result is the index at which the caller's list goes on.
    auto *array = static_cast<ArrayType *>(arrayType);
    // A brace list after a range is reported but not taken, so the caller's loop meets it next and
    // gives it to element `last`.
    if (!hasValue(cursor)) {
        CError_Error(75);
        return last;
    }
    ENode *value = takeValue(cursor);
    advance(cursor);
    if (first > last)
        return first;
    Type *element = array->element;
    // Only scalars can be repeated from one value node. The value has already been passed over, so
    // the list goes on after the error.
    switch (element->kind) {
    case TK_INT:
    case TK_FLOAT:
    case TK_ENUM:
    case TK_MEMBERPOINTER:
    case TK_POINTER: break;
    default: CError_Error(75); return last;
    }
    int32_t saved = image->position;
    for (uint32_t i = first; i <= last; ++i) {
        int64_t at = int64_t(base) + int64_t(i) * elementSize;
        if (!unknownBound && int64_t(i) * elementSize >= array->size) {
            // Past the end: reported once, the rest of the range is dropped.
            CError_Error(48);
            break;
        }
        if (!reserve(image, at, elementSize))
            break;
        image->position = int32_t(at);
        storeScalar(image, value, element, qual);
        // An unknown bound grows with each stored element: after `[2 ... 4]` on 4-byte elements
        // the size is 20 and the count 5.
        if (unknownBound && (uint64_t(i) + 1) * elementSize > array->size) {
            array->size = (i + 1) * elementSize;
            array->count = i + 1;
        }
    }
    image->position = saved;
    // This holds even when the range was cut short. The index then lies past a known bound, and
    // the caller's loop ends unless a designator follows.
    return last + 1;
}

void CInit_InitArray(InitImage *image, InitCursor *cursor, Type *type, uint32_t qual, bool elided)
{
    auto *array = static_cast<ArrayType *>(type);
    // Must be read before anything is stored: the size grows during the walk, and testing it later
    // would make the first element's end look like a fixed bound.
    bool unknown = array->size == 0;
    int32_t base = image->position;
    Type *element = array->element;
    // A string fills the whole array at once. Any other value has only been read ahead, so the
    // loop below still finds it at the cursor and gives it to element 0.
    if (hasValue(cursor) && isCharElement(element)) {
        ENode *value = takeValue(cursor);
        if (stringNode(value)) {
            CInit_StringToCharArray(image, value, type);
            image->position = base;
            advance(cursor);
            if (!atEnd(cursor) && !elided)
                CError_Error(75);
            return;
        }
    }
    uint32_t elementSize = element->size;
    // An element without a size would divide by zero in the index checks below.
    if (elementSize == 0) {
        CError_Error(46);
        return;
    }
    uint32_t i = 0;
    while (!atEnd(cursor)) {
        Designator d;
        if (takeDesignator(cursor, &d)) {
            bool valid = true;
            // After a bad designator the index stays as it was, and the value that follows goes to
            // the next element in turn.
            if (d.member) {
                CError_Error(75);
                valid = false;
            } else if (!d.firstIndex || d.firstIndex->type != EINTCONST ||
                       CInt64_GetLongLong(d.firstIndex->intval) < 0 ||
                       (d.lastIndex &&
                        (d.lastIndex->type != EINTCONST ||
                         CInt64_GetLongLong(d.lastIndex->intval) <= CInt64_GetLongLong(d.firstIndex->intval)))) {
                CError_Error(25);
                valid = false;
            }
            if (valid) {
                int64_t first = CInt64_GetLongLong(d.firstIndex->intval);
                // The bound in elements keeps index times size within the image limit: 4-byte
                // elements allow indexes below 0x10000000. It also makes the casts to uint32_t
                // exact.
                if (first >= kImageLimit / int64_t(elementSize)) {
                    CError_Error(48);
                    dropElement(cursor);
                    continue;
                }
                if (d.lastIndex) {
                    int64_t last = CInt64_GetLongLong(d.lastIndex->intval);
                    // The end of a range is clamped, not refused. As `first` passed the same
                    // limit, the clamped end is never below it.
                    if (last >= kImageLimit / int64_t(elementSize))
                        last = kImageLimit / int64_t(elementSize) - 1;
                    i = CInit_FillArrayRange(image, cursor, type, qual, elementSize, base, uint32_t(first),
                                             uint32_t(last), unknown);
                    continue;
                }
                // Later values go on from here: `{[5] = 1, 2}` puts 2 in element 6.
                i = uint32_t(first);
            }
        }
        int64_t at = int64_t(base) + int64_t(i) * elementSize;
        if (!unknown && int64_t(i) * elementSize >= array->size) {
            // Only a designator gets here: its value has no place.
            CError_Error(48);
            dropElement(cursor);
            ++i;
        } else {
            // Without room the walk ends, and the remaining elements are reported below if this
            // list has braces of its own.
            if (!reserve(image, at, elementSize)) {
                dropElement(cursor);
                break;
            }
            image->position = int32_t(at);
            // Notes where the cursor stands, to see whether the element takes anything. A parsed
            // list shows progress in `element`, the token stream in `ahead` or its offset.
            InitCursor before = *cursor;
            std::uint64_t offset = CPrep_StreamOffset();
            CInit_InitElement(image, cursor, element, qual);
            image->position = base;
            // An element whose braces were left out and that has nothing to
            // take (a class without members) leaves the value to the next
            // one, and that one to the next: the value initializes nothing.
            if (cursor->element == before.element && cursor->ahead == before.ahead && CPrep_StreamOffset() == offset &&
                !atEnd(cursor)) {
                tooMany(cursor);
                break;
            }
            // The bound becomes the highest element reached plus one. A designator that goes back
            // to a lower index does not shrink it.
            if (unknown && (uint64_t(i) + 1) * elementSize > array->size) {
                array->size = (i + 1) * elementSize;
                array->count = i + 1;
            }
            ++i;
        }
        // A full array stops taking values unless a designator comes next, since that may go back:
        // `int a[3] = {1, 2, 3, [0] = 9}` stores 9 in element 0.
        if (!unknown && int64_t(i) * elementSize >= array->size) {
            if (!(designatorsOn() && !atEnd(cursor) &&
                  ((cursor->listMode && cursor->element && cursor->element->designator) ||
                   (!cursor->listMode && !cursor->ahead && isDesignatorToken()))))
                break;
        }
    }
    image->position = base;
    // With braces left out, what remains belongs to the enclosing aggregate and is no error here.
    if (!atEnd(cursor) && !elided)
        tooMany(cursor);
}

void CInit_InitStruct(InitImage *image, InitCursor *cursor, Type *type, uint32_t qual, bool elided)
{
    (void)qual;
    auto *st = static_cast<StructType *>(type);
    if (!st->members) {
        CDecl_CheckCompleteType(type);
        return;
    }
    if (atEnd(cursor)) {
        if (!copts.gcc_extensions)
            CError_Warning(75);
        return;
    }
    int32_t base = image->position;
    // A value of the struct's own type initializes it whole (`{ s, 0 }`
    // for a struct member and a struct s), braces or none.
    if ((designatorsOn() || copts.cplusplus) && hasValue(cursor)) {
        // Read ahead: the value stays the cursor's until it advances.
        ENode *value = takeValue(cursor);
        // The type must be the very same one. Otherwise the value stays read ahead, and the loop
        // below offers it to the first member.
        if (value->rtype == type) {
            // A compound literal's image can be copied as bytes; any other struct value is copied
            // by code at run time.
            if (value->type == ECOMPOUNDLITERAL)
                CInit_CopyLiteralBytes(image, value);
            else
                CInit_AddDynamic(image, type, value);
            advance(cursor);
            return;
        }
    }
    StructField *member = st->members;
    while (member) {
        Designator d;
        if (designatorsOn()) {
            // An index designator cannot name a member. It ends this struct, so that an enclosing
            // array whose braces were shared can take it.
            bool indexNext = cursor->listMode ? (cursor->element && cursor->element->designator &&
                                                 !cursor->element->designator->member)
                                              : (!cursor->ahead && CurTokenCode == '[');
            if (indexNext)
                break;
            if (takeDesignator(cursor, &d)) {
                StructField *named = st->members;
                // Names are compared by address, not by text.
                while (named && named->name != d.member)
                    named = named->next;
                if (!named) {
                    CError_Error(51, d.member ? d.member->text : "");
                    break;
                }
                // The walk goes on from the named member, so in `{.b = 1, 2}` the 2 goes to the
                // member after b.
                member = named;
            }
        }
        image->position = base + int32_t(member->offset);
        if (member->type->size) {
            CInit_InitElement(image, cursor, member->type, member->qual);
        } else if (member->type->kind == TK_ARRAY && !elided) {
            // A flexible array member takes what is left.
            auto *copy = static_cast<ArrayType *>(Mem_FunctionAlloc(sizeof(ArrayType)));
            *copy = *static_cast<ArrayType *>(member->type);
            if (isBrace(cursor)) {
                InitCursor inner = enterBraces(cursor);
                CInit_InitArray(image, &inner, copy, member->qual, false);
                finishBraces(cursor, &inner);
            } else {
                CInit_InitArray(image, cursor, copy, member->qual, true);
            }
            // The struct's size does not include these bytes; CInit_BuildImage adds them to the
            // total.
            image->extraSize = int32_t(copy->size);
            break;
        } else {
            CError_Error(48);
            break;
        }
        // A union takes one member only, the first or the designated one.
        if (atEnd(cursor) || st->stype == STRUCT_KIND_UNION)
            break;
        member = member->next;
        // Members with this qualifier bit are passed over when values are assigned by position.
        while (member && (member->qual & 0x40000))
            member = member->next;
        // Past the last member, a member designator may still go back, as in `{1, 2, .a = 3}`. Any
        // member that is not null keeps the loop alive; the next round replaces it with the named
        // one.
        if (!member && designatorsOn() &&
            ((cursor->listMode && cursor->element && cursor->element->designator &&
              cursor->element->designator->member) ||
             (!cursor->listMode && !cursor->ahead && (CurTokenCode == '.' || isDesignatorToken()) &&
              CurTokenCode != '['))) {
            member = st->members;
        }
    }
    image->position = base;
    if (!atEnd(cursor) && !elided)
        tooMany(cursor);
}

void CInit_InitClass(InitImage *image, InitCursor *cursor, Type *type, uint32_t qual, bool elided)
{
    auto *tclass = static_cast<ClassType *>(type);
    // For a class that is not an aggregate only one value is taken, and a brace list in its place
    // is refused and dropped. At the end of the list the null value asks for default construction.
    if (!CClass_IsAggregateClass(tclass)) {
        // Constructed by code: one value, or default construction.
        ENode *value = nullptr;
        if (!atEnd(cursor)) {
            if (!hasValue(cursor)) {
                CError_Error(75);
                dropElement(cursor);
                return;
            }
            value = takeValue(cursor);
            advance(cursor);
        }
        CInit_AddDynamic(image, type, value);
        return;
    }
    if (atEnd(cursor)) {
        if (!copts.gcc_extensions)
            CError_Warning(75);
        return;
    }
    if (hasValue(cursor)) {
        // Read ahead (the value stays the cursor's until it advances): one
        // of the class's type initializes it whole, also without braces.
        ENode *value = takeValue(cursor);
        // Any value that converts to the class counts here, not only one of the same type, so
        // conversion is tried before the value is offered to the first member.
        if (value && (value->rtype == type || CConv_CanImplicitlyConvert(value, type, qual))) {
            value = takeValue(cursor);
            CInit_AddDynamic(image, type,
                             value->rtype == type ? value : CConv_ImplicitConvert(value, type, qual, true));
            advance(cursor);
            return;
        }
    }
    // One member with nonzero access rules out the list for the whole class. It is reported once
    // and the rest of the cursor is dropped, so no further errors follow from it.
    for (ClassMember *m = tclass->ivars; m; m = m->next)
        if (m->access) {
            CError_Error(75);
            while (!atEnd(cursor))
                dropElement(cursor);
            return;
        }
    int32_t base = image->position;
    for (ClassMember *m = tclass->ivars; m && !atEnd(cursor);) {
        image->position = base + m->offset;
        CInit_InitElement(image, cursor, m->type, m->qual);
        // Saved before `m` moves on, for the union test below.
        int32_t offset = m->offset;
        m = m->next;
        while (m && m->anonymous)
            m = m->next;
        // In a union, a next member at the same offset is another view of the storage just filled,
        // so the walk stops after one.
        if (tclass->mode == CLASS_MODE_UNION && m && m->offset == offset)
            break;
    }
    image->position = base;
    if (!atEnd(cursor) && !elided)
        tooMany(cursor);
}

// Constructs an array of class objects by code, element by element, instead of building bytes.
// With tokens, each value is parsed and its object constructed before the next value is read.
void CInit_InitClassArrayFromList(InitCodeContext *context, uint32_t offset, InitCursor *cursor, Type *arrayType,
                                  uint32_t qual, bool elided)
{
    auto *array = static_cast<ArrayType *>(arrayType);
    Type *element = array->element;
    if (!element->size) {
        CError_Error(46);
        return;
    }
    bool unknown = array->size == 0;
    uint32_t n = unknown ? 0 : array->size / element->size;
    uint32_t i = 0;
    // A known bound visits every element, even after the list has ended; an unknown one stops with
    // the list.
    for (; unknown ? !atEnd(cursor) : i < n; ++i) {
        uint32_t at = offset + i * element->size;
        if (element->kind == TK_ARRAY) {
            // An inner array follows the same brace rule as elsewhere: its own list if it has
            // braces, otherwise a share of the outer cursor.
            if (isBrace(cursor)) {
                InitCursor inner = enterBraces(cursor);
                CInit_InitClassArrayFromList(context, at, &inner, element, qual, false);
                finishBraces(cursor, &inner);
            } else {
                CInit_InitClassArrayFromList(context, at, cursor, element, qual, true);
            }
            continue;
        }
        if (element->kind != TK_CLASS)
            CError_Internal("FrontEnd/C/CInit", __LINE__);
        auto *tclass = static_cast<ClassType *>(element);
        // Elements the list does not reach are constructed without arguments: with `T a[4] = {x,
        // y}` that is a[2] and a[3].
        if (atEnd(cursor)) {
            CInit_ConstructClassObject(context, at, tclass, nullptr, false);
            continue;
        }
        // A brace list for a single element is refused and dropped, but its index still counts, so
        // later values keep their places.
        if (isBrace(cursor)) {
            CError_Error(75);
            dropElement(cursor);
            continue;
        }
        ENode *value;
        if (cursor->listMode && cursor->element && cursor->element->designator) {
            CError_Error(75);
            value = CExpr_NewIntConst(&stsignedint, 0);
        } else {
            value = takeValue(cursor);
        }
        CInit_ConstructClassObject(context, at, tclass, CExpr_NewENodeList(value), false);
        advance(cursor);
    }
    if (unknown) {
        // The bound can be deduced only for the declared object's own array type, and only from at
        // least one element.
        if (i == 0 || arrayType != context->object->type) {
            CError_Error(75);
            return;
        }
        // Three elements of 8 bytes give size 24 and count 3, written to the object's type.
        array->size = i * element->size;
        array->count = i;
        return;
    }
    if (!elided && !atEnd(cursor))
        tooMany(cursor);
}
