// The inline assembler's operands: Intel notation with registers, C-like
// constant arithmetic, juxtaposed [...] terms, size and distance prefixes,
// segment overrides and C names with member chains, resolved while the
// function body is parsed.
#include "BackEnd/x86/CodeGen/AsmExpr.h"

#include <cctype>
#include <cstring>

#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

// Marks the end of an assembler line. ParsePrimary reports it without stepping past it, and
// isOperandEnd stops on it, so an operand cannot run into the next statement.
constexpr int16_t kEndOfLine = -7;
constexpr int16_t kTokThis = 335, kTokSizeof = 325;
constexpr int16_t kTokShl = 366, kTokShr = 367;

// The order is part of the logic, because an index into this table is the keyword code. The first
// 24 entries are three groups of eight registers in machine encoding order, so index % 8 is the
// register number and index / 8 the size group. ESP sits at 20, which gives register 4 in group 2.
// Inserting an entry shifts the enum below and the literal ranges in AsmExpr_ParseRegister.
const char *const kKeywords[89] = {
    "AL",    "CL",     "DL",    "BL",    "AH",    "CH",      "DH",     "BH",     "AX",    "CX",     "DX",    "BX",
    "SP",    "BP",     "SI",    "DI",    "EAX",   "ECX",     "EDX",    "EBX",    "ESP",   "EBP",    "ESI",   "EDI",
    "BYTE",  "WORD",   "DWORD", "QWORD", "TBYTE", "XMMWORD", "FWORD",  "FAR",    "PTR",   "OFFSET", "ES",    "CS",
    "SS",    "DS",     "FS",    "GS",    "ST",    "ST(0)",   "ST(1)",  "ST(2)",  "ST(3)", "ST(4)",  "ST(5)", "ST(6)",
    "ST(7)", "MM0",    "MM1",   "MM2",   "MM3",   "MM4",     "MM5",    "MM6",    "MM7",   "SIZE",   "SHORT", "NEAR",
    "FLOAT", "DOUBLE", "CR0",   "CR1",   "CR2",   "CR3",     "CR4",    "CR5",    "CR6",   "CR7",    "DR0",   "DR1",
    "DR2",   "DR3",    "DR4",   "DR5",   "DR6",   "DR7",     "SIZEOF", "LENGTH", "TYPE",  "XMM0",   "XMM1",  "XMM2",
    "XMM3",  "XMM4",   "XMM5",  "XMM6",  "XMM7",
};
// These values must equal the positions in kKeywords: OFFSET is entry 33, TYPE is entry 80. Range
// tests such as KW_BYTE to KW_FAR also rely on the entries between them staying together.
enum : int32_t {
    KW_BYTE = 24,
    KW_FWORD = 30,
    KW_FAR = 31,
    KW_PTR = 32,
    KW_OFFSET = 33,
    KW_ES = 34,
    KW_GS = 39,
    KW_ST = 40,
    KW_SIZE = 57,
    KW_SHORT = 58,
    KW_NEAR = 59,
    KW_FLOAT = 60,
    KW_DOUBLE = 61,
    KW_SIZEOF = 78,
    KW_LENGTH = 79,
    KW_TYPE = 80,
};

// Gives nullptr for a token that is not an identifier, so callers must test the result before
// comparing text.
const char *identText() { return CurTokenCode == CTOK_IDENT && CurTokenName ? CurTokenName->text : nullptr; }
// Accepts the operator words only in all upper or all lower case. "AND" and "and" match, "And"
// does not, unlike the keywords, which are matched in any case.
bool isWord(const char *upper, const char *lower)
{
    const char *w = identText();
    return w && (!std::strcmp(w, upper) || !std::strcmp(w, lower));
}

// Reports at the position kept in InlineAsm_ErrorToken, while errorHere uses the current token.
// The nested number comes first and the enclosing message second, with 4 as the default:
// errorAtErrorToken(60, 54) nests 60 in message 54.
void errorAtErrorToken(int32_t nested, int32_t message = 4)
{
    X86Error_ErrorAt(message, &InlineAsm_ErrorToken.pos, nested);
}
void errorHere(int32_t nested, int32_t message = 4) { X86Error_ErrorAt(message, &InlineAsm_CurToken.pos, nested); }

// Decides when AsmExpr_ParseOperand stops collecting juxtaposed terms. A ']' is not in the list,
// so a stray one reaches ParsePrimary, which reports it and steps over it.
bool isOperandEnd(int16_t c)
{
    return c == kEndOfLine || c == ',' || c == ')' || c == '}' || c == ';' || c == CTOK_ASM || c == '{' || c == 0;
}

int8_t sizeOfBytes(uint32_t n)
{
    switch (n) {
    case 1: return SZ_BYTE;
    case 2: return SZ_WORD;
    case 4: return SZ_DWORD;
    case 8: return SZ_QWORD;
    // Ten bytes is the bare x87 extended format and twelve the same value padded to a multiple of
    // four, so both map to one size. Sizes not listed, such as a 24-byte struct, give SZ_NONE and
    // leave the operand unsized.
    case 10:
    case 12: return SZ_TBYTE;
    case 16: return SZ_XMMWORD;
    default: return SZ_NONE;
    }
}

void infoOfType(const Type *t, AsmNameInfo *info, int8_t *size)
{
    // With no type, both info and size keep what the caller put there.
    if (!t)
        return;
    // Strips every array level, so element size and count describe the innermost element. For int
    // m[3][4] the element is 4 bytes and the count 48 / 4 = 12. The zero test keeps an element of
    // size 0 from dividing by zero.
    if (t->kind == TK_ARRAY) {
        const Type *e = t;
        while (e->kind == TK_ARRAY && static_cast<const ArrayType *>(e)->element)
            e = static_cast<const ArrayType *>(e)->element;
        info->elementSize = e->size;
        info->count = e->size ? t->size / e->size : 0;
    } else {
        info->count = 1;
        info->elementSize = t->size;
    }
    *size = sizeOfBytes(info->elementSize);
}

// A register, constant or label turned into the memory it addresses.
void toMemory(Oper *op)
{
    // The new operand is built in a temporary because its fields are read from *op, which is then
    // overwritten. Modes not handled here leave *op as it was.
    Oper m;
    switch (op->opclass) {
    case OcRegister:
        if (op->mode == OmAsmLocal) {
            MemClassOp(&m, OmAsmLocalMem, op->ref, 0, -1, -1, 0, 0);
            *op = m;
        } else if (op->mode == OmReg) {
            // The register becomes the base with no index and no displacement, so EBX turns into
            // [EBX].
            MemClassOp(&m, OmMem, nullptr, 0, op->reg, -1, 0, 0);
            *op = m;
        }
        break;
    case OcConstant:
        if (op->mode == OmConst || op->mode == OmLongConst) {
            MemClassOp(&m, OmMem, nullptr, int32_t(op->value), -1, -1, 0, 0);
            *op = m;
        } else if (op->mode == OmNameRef) {
            MemClassOp(&m, OmMem, op->ref, int32_t(op->value), -1, -1, 0, 0);
            *op = m;
        }
        break;
    default: break;
    }
}

// Both constant widths count as constants, but constValue yields 32 bits and setConst stores a
// plain constant. Arithmetic on a long constant therefore gives a 32-bit result.
bool isConst(const Oper *op) { return op->mode == OmConst || op->mode == OmLongConst; }
uint32_t constValue(const Oper *op) { return op->value; }
void setConst(Oper *op, uint32_t v) { ConstOp(op, v); }

// An address in parts, so that terms combine without ever naming ESP as
// an index.
struct Parts {
    Object *ref = nullptr;
    // Unsigned, so sums wrap modulo 2^32 with defined behaviour. A negative offset is held in
    // two's complement, -8 as 0xFFFFFFF8, and turns back into -8 when cast to int32_t.
    uint32_t disp = 0;
    // Absence needs kNoReg because 0 is a real register number, EAX.
    uint16_t base = kNoReg, index = kNoReg;
    // The scale is a shift count, so 2 means times four. Segment 0 can mean no override because
    // the segment register codes start at 8.
    uint8_t scale = 0, segment = 0;
};

// Splits an operand that can take part in an address and returns false for the rest, such as x87
// registers, labels and plain locals. For OmAsmLocalMem the object is dropped on purpose; combine
// passes it on separately from the operand.
bool toParts(const Oper &o, Parts &p)
{
    p = Parts{};
    if (o.mode == OmReg && o.reg < 8) {
        p.base = o.reg;
        return true;
    }
    if (isConst(&o)) {
        p.disp = o.value;
        return true;
    }
    if (o.mode == OmNameRef) {
        p.ref = o.ref;
        p.disp = o.value;
        return true;
    }
    if (o.mode == OmMem || o.mode == OmAsmLocalMem) {
        p.ref = o.mode == OmMem ? o.ref : nullptr;
        p.disp = uint32_t(o.disp);
        p.base = o.reg;
        p.index = o.index;
        p.scale = o.scale;
        p.segment = o.segment;
        return true;
    }
    return false;
}

// Adds register r (times 1 << scale) to the address: the base first, then
// the index; ESP can only be a base.
bool placeRegister(Parts &m, uint16_t r, uint8_t scale)
{
    // A scaled register cannot be the base, so ESI*4 goes to the index even while the base is
    // free. That leaves the base open for a later term.
    if (m.base == kNoReg && scale == 0) {
        m.base = r;
        return true;
    }
    if (m.index != kNoReg)
        return false;
    // The encoding has no form with ESP as index, so ESP takes the base and the old base moves to
    // the index with scale 0. EAX + ESP becomes base ESP, index EAX. A scaled ESP, or ESP twice,
    // cannot be expressed and fails.
    if (r == 4) {
        if (scale != 0 || m.base == 4)
            return false;
        m.index = m.base;
        m.scale = 0;
        m.base = 4;
        return true;
    }
    m.index = r;
    m.scale = scale;
    return true;
}

// Folds b into a, allowing one symbol, one base, one index and a single agreed segment. [EBX] with
// [ESI*4] fits; a third register fails in placeRegister. On failure a may already be partly
// changed, so callers pass a local copy and discard it.
bool mergeParts(Parts &a, const Parts &b)
{
    if (a.ref && b.ref)
        return false;
    if (!a.ref)
        a.ref = b.ref;
    a.disp += b.disp;
    if (b.segment) {
        if (a.segment && a.segment != b.segment)
            return false;
        a.segment = b.segment;
    }
    if (b.base != kNoReg && !placeRegister(a, b.base, 0))
        return false;
    return b.index == kNoReg || placeRegister(a, b.index, b.scale);
}

// Translates the "no register" marker to the -1 that is passed to MemClassOp.
int32_t regArg(uint16_t r) { return r == kNoReg ? -1 : int32_t(r); }

// Two terms combined: constants add, a local takes registers and offsets
// as the address of its storage, registers, constants and memory make an
// address.
bool combine(const Oper *a, const Oper *b, Oper *out)
{
    // An empty operand is the neutral element: the other term is taken over whole, with its mode
    // intact, instead of being turned into an address.
    if (a->opclass == OcNone) {
        *out = *b;
        return true;
    }
    if (b->opclass == OcNone) {
        *out = *a;
        return true;
    }
    if (isConst(a) && isConst(b)) {
        Oper r;
        setConst(&r, a->value + b->value);
        *out = r;
        return true;
    }
    // A label has no address parts here, so a constant moves its own offset instead. The mirrored
    // case below swaps the arguments and comes back to this branch.
    if (a->mode == OmCLabel && isConst(b)) {
        *out = *a;
        out->labelOffset = int16_t(uint32_t(int32_t(out->labelOffset)) + b->value);
        return true;
    }
    if (b->mode == OmCLabel && isConst(a))
        return combine(b, a, out);
    bool localA = a->mode == OmAsmLocal || a->mode == OmAsmLocalMem;
    bool localB = b->mode == OmAsmLocal || b->mode == OmAsmLocalMem;
    if (localA && localB)
        return false;
    Parts pa, pb;
    // The result keeps the local as its object and merges only registers and displacement, so the
    // other term must not bring a symbol. For a local x, x[ESI*4+8] gives OmAsmLocalMem on x with
    // index ESI, scale 2 and disp 8.
    if (localA || localB) {
        const Oper *local = localA ? a : b, *other = localA ? b : a;
        if (local->mode == OmAsmLocal)
            pa = Parts{};
        else
            toParts(*local, pa);
        if (!toParts(*other, pb) || pb.ref || !mergeParts(pa, pb))
            return false;
        MemClassOp(out, OmAsmLocalMem, local->ref, int32_t(pa.disp), regArg(pa.base), regArg(pa.index), pa.scale,
                   pa.segment);
        return true;
    }
    // What is left becomes ordinary memory, even where neither term was memory before: the symbol
    // table plus 8 yields OmMem with ref table and disp 8. toParts rejects operands with no
    // address form.
    if (!toParts(*a, pa) || !toParts(*b, pb) || !mergeParts(pa, pb))
        return false;
    MemClassOp(out, OmMem, pa.ref, int32_t(pa.disp), regArg(pa.base), regArg(pa.index), pa.scale, pa.segment);
    return true;
}

void requireConst(Oper *op)
{
    // After the error the operand is replaced by 0, so the caller can go on reading constValue
    // from it.
    if (!isConst(op)) {
        errorAtErrorToken(23);
        setConst(op, 0);
    }
}

}  // namespace

// Returns the kKeywords index in any letter case, so "Eax" gives 16, or -1 if there is no match.
// Words are cut at 63 characters, which cannot cause a false match because the keywords are much
// shorter.
int32_t InlineAsm_LookupKeyword(const char *word)
{
    char upper[64];
    size_t n = 0;
    for (; word[n] && n < 63; ++n)
        upper[n] = char(std::toupper(static_cast<unsigned char>(word[n])));
    upper[n] = 0;
    for (int32_t i = 0; i < 89; ++i)
        if (!std::strcmp(kKeywords[i], upper))
            return i;
    return -1;
}

// Returns false and leaves op and sizeCode alone when the word is no register. With insideAddress
// set, a general register comes back as memory with that register as base, ready to be added to or
// scaled.
bool AsmExpr_ParseRegister(const char *word, int insideAddress, Oper *op, int16_t *sizeCode)
{
    int32_t k = InlineAsm_LookupKeyword(word);
    if (k >= 0 && k <= 23) {
        // Entries below 16 are the 8 and 16-bit registers, which cannot form a 32-bit address.
        // After the error parsing goes on with the 32-bit register of the same number: BX is entry
        // 11, and 11 % 8 = 3 gives EBX.
        if (insideAddress && k < 16) {
            errorHere(15);
        }
        RegClassOp(op, OmReg, nullptr, uint16_t(k % 8), kNoReg);
        *sizeCode = int16_t(k / 8);
        if (insideAddress)
            MemClassOp(op, OmMem, nullptr, 0, int32_t(k % 8), -1, 0, 0);
        return true;
    }
    if (k >= KW_ES && k <= KW_GS) {
        // Maps ES to GS onto 8 to 13, clear of the general registers 0 to 7. AsmExpr_ParseOperand
        // stores the same code as the segment override.
        RegClassOp(op, OmSeg, nullptr, uint16_t(k - 26), kNoReg);
        *sizeCode = SZ_WORD;
        return true;
    }
    if (k >= 41 && k <= 48) {
        RegClassOp(op, OmFPReg, nullptr, uint16_t(k - 41), kNoReg);
        *sizeCode = SZ_QWORD;
        return true;
    }
    if (k >= 49 && k <= 56) {
        RegClassOp(op, OmMMReg, nullptr, uint16_t(k - 49), kNoReg);
        *sizeCode = SZ_QWORD;
        return true;
    }
    if ((k >= 62 && k <= 69) || (k >= 70 && k <= 77)) {
        // Both groups start at register 0: CR2 is entry 64 and gives 64 - 62 = 2, DR7 is entry 77
        // and gives 77 - 70 = 7.
        uint16_t r = uint16_t(k <= 69 ? k - 62 : k - 70);
        RegClassOp(op, k <= 69 ? OmControlReg : OmDebugReg, nullptr, r, kNoReg);
        *sizeCode = SZ_DWORD;
        return true;
    }
    if (k >= 81 && k <= 88) {
        RegClassOp(op, OmXMMReg, nullptr, uint16_t(k - 81), kNoReg);
        *sizeCode = SZ_XMMWORD;
        return true;
    }
    // The register-list pragmas also name the x87 registers st0 .. st7.
    if (!insideAddress && (word[0] == 's' || word[0] == 'S') && (word[1] == 't' || word[1] == 'T') && word[2] >= '0' &&
        word[2] <= '7' && !word[3]) {
        RegClassOp(op, OmFPReg, nullptr, uint16_t(word[2] - '0'), kNoReg);
        *sizeCode = SZ_QWORD;
        return true;
    }
    return false;
}

// Reads prefixes first, then one term, then further terms written directly after it, as in
// name[EBX][ESI*4], each folded in by combine. Prefix and segment are applied at the end because
// they hold for the whole operand.
void AsmExpr_ParseOperand(AsmParseContext *ctx, Oper *op, int8_t *size)
{
    int8_t prefix = SZ_NONE;
    bool havePrefix = false;
    uint8_t segment = 0;
    // Each prefix restarts the loop, so size and segment may come in either order, as in DWORD PTR
    // FS:[0].
    for (;;) {
        const char *w = identText();
        int32_t k = w ? InlineAsm_LookupKeyword(w) : -1;
        bool cFloat = w && !std::strcmp(w, "float"), cDouble = w && !std::strcmp(w, "double");
        if ((k >= KW_BYTE && k <= KW_FAR) || k == KW_FLOAT || k == KW_DOUBLE || cFloat || cDouble) {
            // A second size prefix is reported, and the later one then takes effect.
            if (havePrefix)
                errorAtErrorToken(60, 54);
            havePrefix = true;
            if (k == KW_FLOAT || cFloat)
                prefix = SZ_DWORD;
            else if (k == KW_DOUBLE || cDouble || k == KW_FWORD || k == KW_FAR)
                prefix = SZ_QWORD;
            else
                prefix = int8_t(k - KW_BYTE);
            InlineAsm_NextToken();
            // PTR is expected after these size words. If it is missing the error is reported but
            // the size is kept.
            const char *p = identText();
            if (p && InlineAsm_LookupKeyword(p) == KW_PTR)
                InlineAsm_NextToken();
            else
                errorAtErrorToken(17, 54);
            continue;
        }
        if (k >= KW_ES && k <= KW_GS) {
            Oper seg;
            int16_t segSize;
            AsmExpr_ParseRegister(w, 0, &seg, &segSize);
            InlineAsm_NextToken();
            // Without a colon the segment register is the operand itself, as in MOV DS, AX, and
            // not an override.
            if (CurTokenCode != ':') {
                *op = seg;
                *size = SZ_WORD;
                return;
            }
            if (segment)
                errorAtErrorToken(59, 54);
            segment = uint8_t(seg.reg);
            InlineAsm_NextToken();
            continue;
        }
        if (k == KW_SHORT || (w && !std::strcmp(w, "short"))) {
            prefix = SZ_SHORT;
            havePrefix = true;
            InlineAsm_NextToken();
            continue;
        }
        if (k == KW_NEAR) {
            prefix = SZ_NEAR;
            havePrefix = true;
            InlineAsm_NextToken();
            continue;
        }
        break;
    }
    AsmExpr_ParseBracket(ctx, op, size);
    // This ends because ParsePrimary consumes a token it cannot use, apart from the end markers
    // that isOperandEnd also recognises.
    while (!isOperandEnd(CurTokenCode)) {
        Oper term;
        NoneOp(&term);
        int8_t termSize = SZ_NONE;
        int16_t before = CurTokenCode;
        AsmExpr_ParseBracket(ctx, &term, &termSize);
        // The first term with a size decides, so name[EBX] keeps the declared size of name.
        if (*size == SZ_NONE)
            *size = termSize;
        Oper r;
        if (!combine(op, &term, &r))
            errorAtErrorToken(22);
        else
            *op = r;
        if (before == 0)
            break;
    }
    // Applied last so that an explicit prefix overrides the size found from the names: BYTE PTR on
    // an int variable gives a byte access.
    if (havePrefix)
        *size = prefix;
    // An override makes sense only for memory, so a bare constant is first turned into an address.
    // FS:0 becomes memory at displacement 0 with segment code 12.
    if (segment) {
        if (op->opclass == OcRegister || op->opclass == OcConstant)
            toMemory(op);
        op->segment = segment;
    }
}

// Sets inBrackets for the term it parses and restores the old value afterwards. ParsePrimary reads
// the flag to choose between a register as a value and a register as an address.
void AsmExpr_ParseBracket(AsmParseContext *ctx, Oper *op, int8_t *size)
{
    uint8_t saved = ctx->inBrackets;
    if (CurTokenCode == '[') {
        InlineAsm_NextToken();
        ctx->inBrackets = 1;
        int8_t inner = SZ_NONE;
        AsmExpr_ParseOr(ctx, op, &inner);
        // A constant in brackets is an address, so [16] means the memory at 16 and not the number.
        // An operand that is already memory is left alone.
        if (isConst(op) || op->mode == OmCLabel || (op->mode == OmReg && op->reg < 8) || op->mode == OmAsmLocal)
            toMemory(op);
        // A missing bracket is reported without consuming the token, which leaves it to the
        // caller.
        if (CurTokenCode != ']') {
            CError_SetErrorToken(&InlineAsm_CurToken.pos);
            CError_Error(26);
        } else {
            InlineAsm_NextToken();
        }
        // Only byte, word and dword sizes found inside the brackets are passed out; otherwise the
        // caller's size stays unchanged.
        if (inner >= SZ_BYTE && inner <= SZ_DWORD)
            *size = inner;
    } else {
        ctx->inBrackets = 0;
        AsmExpr_ParseOr(ctx, op, size);
    }
    ctx->inBrackets = saved;
}

// Lowest precedence level; OR and XOR share it and group from the left, so 1 ^ 3 | 4 is (1 ^ 3) |
// 4 = 6. Below it come AND, then add and subtract, then multiply, divide and shifts, then the
// signs.
void AsmExpr_ParseOr(AsmParseContext *ctx, Oper *op, int8_t *size)
{
    AsmExpr_ParseAnd(ctx, op, size);
    for (;;) {
        bool isOr = CurTokenCode == '|' || isWord("OR", "or");
        bool isXor = CurTokenCode == '^' || isWord("XOR", "xor");
        if (!isOr && !isXor)
            return;
        InlineAsm_NextToken();
        Oper right;
        NoneOp(&right);
        AsmExpr_ParseAnd(ctx, &right, size);
        requireConst(op);
        requireConst(&right);
        setConst(op, isOr ? constValue(op) | constValue(&right) : constValue(op) ^ constValue(&right));
    }
}

void AsmExpr_ParseAnd(AsmParseContext *ctx, Oper *op, int8_t *size)
{
    AsmExpr_ParseAdd(ctx, op, size);
    while (CurTokenCode == '&' || isWord("AND", "and")) {
        InlineAsm_NextToken();
        Oper right;
        NoneOp(&right);
        AsmExpr_ParseAdd(ctx, &right, size);
        requireConst(op);
        requireConst(&right);
        setConst(op, constValue(op) & constValue(&right));
    }
}

void AsmExpr_ParseAdd(AsmParseContext *ctx, Oper *op, int8_t *size)
{
    AsmExpr_ParseMul(ctx, op, size);
    while (CurTokenCode == '+' || CurTokenCode == '-') {
        bool minus = CurTokenCode == '-';
        InlineAsm_NextToken();
        // name+[EBX] reads like name[EBX]: the bracket is the next term.
        if (!minus && CurTokenCode == '[')
            return;
        Oper right;
        NoneOp(&right);
        int8_t rightSize = SZ_NONE;
        AsmExpr_ParseMul(ctx, &right, &rightSize);
        if (minus) {
            // Only constants can be subtracted, since an address has no negated register or
            // symbol. After the error the left operand stays as it was.
            if (!isConst(&right)) {
                errorAtErrorToken(23);
                continue;
            }
            // Subtraction is done by adding the negated value, so [EBP-8] goes through combine
            // with 0xFFFFFFF8 and ends with displacement -8.
            setConst(&right, 0u - constValue(&right));
        }
        Oper r;
        if (!combine(op, &right, &r))
            errorAtErrorToken(22);
        else
            *op = r;
        if (*size == SZ_NONE)
            *size = rightSize;
    }
}

void AsmExpr_ParseMul(AsmParseContext *ctx, Oper *op, int8_t *size)
{
    AsmExpr_ParseUnary(ctx, op, size);
    for (;;) {
        // Shifts bind as tightly as multiplication here: 1 + 2 SHL 3 is 1 + 16 = 17, where C would
        // give 24.
        int kind = CurTokenCode == '*'                                 ? '*'
                   : CurTokenCode == '/'                               ? '/'
                   : (CurTokenCode == kTokShl || isWord("SHL", "shl")) ? 'l'
                   : (CurTokenCode == kTokShr || isWord("SHR", "shr")) ? 'r'
                                                                       : 0;
        if (!kind)
            return;
        InlineAsm_NextToken();
        Oper right;
        NoneOp(&right);
        int8_t rightSize = SZ_NONE;
        AsmExpr_ParseUnary(ctx, &right, &rightSize);
        if (kind == '*') {
            Oper *factor = &right, *scaled = op;
            // Either side may be the factor, so ESI*4 and 4*ESI give the same operand. If both are
            // constants, the right one serves as the factor and the product is folded below.
            if (isConst(op) && !isConst(&right)) {
                factor = op;
                scaled = &right;
            }
            if (!isConst(factor)) {
                errorAtErrorToken(24);
                continue;
            }
            int32_t f = int32_t(constValue(factor));
            if (isConst(scaled)) {
                setConst(op, constValue(scaled) * uint32_t(f));
                continue;
            }
            // Scaling works on a copy, and on failure that copy becomes the result, so parsing
            // continues with the register term even when it stood on the right.
            Oper r, base = *scaled;
            bool changed;
            if (!Oper_ScaleOperand(&base, f, &r, &changed)) {
                // With a factor of 1, 2, 4 or 8 the operand is at fault, which is message 24. Any
                // other factor cannot be encoded as a scale and gives 25.
                errorAtErrorToken((f == 1 || f == 2 || f == 4 || f == 8) ? 24 : 25);
                *op = base;
                continue;
            }
            *op = r;
            continue;
        }
        requireConst(op);
        requireConst(&right);
        uint32_t a = constValue(op), b = constValue(&right);
        uint32_t v;
        if (kind == '/') {
            if (b == 0) {
                CError_SetErrorToken(&InlineAsm_ErrorToken.pos);
                CError_Error(40);
                v = 0xFFFFFFFFu;
            } else if (a == 0x80000000u && b == 0xFFFFFFFFu) {
                // The one quotient that overflows wraps, as the machine's
                // 32-bit division would give it.
                v = 0x80000000u;
            } else {
                // The division is signed and truncates toward zero, so -7 / 2 is -3. Zero and the
                // overflowing quotient had to be handled first, because both are undefined in C++.
                v = uint32_t(int32_t(a) / int32_t(b));
            }
        } else if (kind == 'l') {
            // The count is taken modulo 32, which keeps the C++ shift defined: 1 SHL 33 gives 2.
            v = a << (b & 31);
        } else {
            // The cast to a signed type makes the sign bit fill in from the left: 0x80000000 SHR 4
            // gives 0xF8000000.
            v = uint32_t(int32_t(a) >> (b & 31));
        }
        setConst(op, v);
    }
}

void AsmExpr_ParseUnary(AsmParseContext *ctx, Oper *op, int8_t *size)
{
    if (CurTokenCode == '$') {
        // Records the one-based number of the operand holding '$'. The operand itself is the
        // constant 0, so any terms added to it are folded as plain constants.
        InlineAsm_Line.dollar = ctx->index + 1;
        InlineAsm_NextToken();
        setConst(op, 0);
        if (CurTokenCode == kEndOfLine)
            return;
        return;
    }
    // One sign at most is accepted, because ParsePrimary follows directly; a second sign is
    // reported there as an unexpected token. NOT, '!' and '~' all complement the bits, so NOT 0 is
    // 0xFFFFFFFF.
    int16_t sign = 0;
    if (CurTokenCode == '-' || CurTokenCode == '+' || CurTokenCode == '~')
        sign = CurTokenCode;
    else if (isWord("NOT", "not") || CurTokenCode == '!')
        sign = '~';
    if (!sign) {
        AsmExpr_ParsePrimary(ctx, op, size);
        return;
    }
    InlineAsm_NextToken();
    AsmExpr_ParsePrimary(ctx, op, size);
    if (!isConst(op)) {
        errorAtErrorToken(23);
        return;
    }
    if (sign == '-')
        setConst(op, 0u - constValue(op));
    else if (sign == '~')
        setConst(op, ~constValue(op));
}

void AsmExpr_ParsePrimary(AsmParseContext *ctx, Oper *op, int8_t *size)
{
    // Set first so that every error return below leaves a valid operand, the constant 0.
    setConst(op, 0);
    for (;;) {
        switch (CurTokenCode) {
        case kEndOfLine:
            // An operand never continues on the next line.
            errorHere(19);
            return;
        case 0: errorHere(19); return;
        case -1: {
            uint32_t lo = CurTokenInt.lo, hi = uint32_t(CurTokenInt.hi);
            // A value that fits in 32 bits stays a plain constant; only a non-zero high word needs
            // the long form.
            if (hi == 0)
                ConstOp(op, lo);
            else
                LongConstOp(op, lo, hi);
            InlineAsm_NextToken();
            return;
        }
        case -2: {
            double d = CurTokenFloat;
            uint64_t bits;
            // Copies the bit pattern without converting the value, then splits it into low and
            // high words. 1.0 is 0x3FF0000000000000, giving low 0 and high 0x3FF00000.
            std::memcpy(&bits, &d, sizeof bits);
            FloatConstOp(op, uint32_t(bits), uint32_t(bits >> 32));
            InlineAsm_NextToken();
            return;
        }
        case '(':
            InlineAsm_NextToken();
            // Parentheses start again at the lowest precedence and leave inBrackets alone, so
            // registers in [(EBX+4)] are still read as addresses.
            AsmExpr_ParseOr(ctx, op, size);
            if (CurTokenCode != ')') {
                errorHere(18);
                return;
            }
            InlineAsm_NextToken();
            return;
        case kTokThis: {
            AsmNameInfo info{};
            AsmExpr_FindName(ctx, op, size, true, &info);
            return;
        }
        case kTokSizeof: break;
        case CTOK_IDENT: break;
        default:
            errorHere(19);
            InlineAsm_NextToken();
            return;
        }
        const char *w = CurTokenCode == kTokSizeof ? "SIZEOF" : identText();
        int16_t regSize;
        // Registers are tried before labels and C names, so a variable called eax cannot be
        // reached as a plain operand.
        if (CurTokenCode == CTOK_IDENT && AsmExpr_ParseRegister(w, ctx->inBrackets, op, &regSize)) {
            *size = int8_t(regSize);
            InlineAsm_NextToken();
            return;
        }
        int32_t k = InlineAsm_LookupKeyword(w);
        if (!std::strcmp(w, "sizeof"))
            k = KW_SIZEOF;
        if (k == KW_OFFSET) {
            InlineAsm_NextToken();
            AsmExpr_ParsePrimary(ctx, op, size);
            // OFFSET wants an address known without running the code, so only a symbol plus
            // displacement is accepted. A base or index register, or a local, fails with error 16.
            if (op->opclass == OcMemory && op->mode == OmMem && op->ref && op->reg == kNoReg && op->index == kNoReg) {
                Oper r;
                NameRefOp(&r, op->ref, uint32_t(op->disp));
                *op = r;
            } else if (op->mode != OmNameRef && op->mode != OmCLabel) {
                errorAtErrorToken(16);
            }
            *size = SZ_DWORD;
            return;
        }
        if (k == KW_ST) {
            // ST alone means ST(0). The form with parentheses arrives as separate tokens, so its
            // number is read here and must be below 8.
            RegClassOp(op, OmFPReg, nullptr, 0, kNoReg);
            *size = SZ_QWORD;
            InlineAsm_NextToken();
            if (CurTokenCode != '(')
                return;
            InlineAsm_NextToken();
            if (CurTokenCode == -1 && CurTokenInt.hi == 0 && CurTokenInt.lo < 8) {
                RegClassOp(op, OmFPReg, nullptr, uint16_t(CurTokenInt.lo), kNoReg);
                InlineAsm_NextToken();
                if (CurTokenCode == ')')
                    InlineAsm_NextToken();
                return;
            }
            errorHere(17);
            // Skips the bad register number up to the closing parenthesis or the end of the
            // operand, so that it is not parsed again as another term.
            while (!isOperandEnd(CurTokenCode) && CurTokenCode != ')')
                InlineAsm_NextToken();
            if (CurTokenCode == ')')
                InlineAsm_NextToken();
            return;
        }
        if (k == KW_SIZE || k == KW_SIZEOF || k == KW_LENGTH || k == KW_TYPE) {
            InlineAsm_NextToken();
            // Starts zeroed, so a name that provides no type information, such as a function or an
            // unknown name, yields 0.
            AsmNameInfo info{};
            Oper name;
            NoneOp(&name);
            int8_t nameSize = SZ_NONE;
            if (CurTokenCode == '(') {
                InlineAsm_NextToken();
                if (CurTokenCode == CTOK_IDENT || CurTokenCode == kTokThis)
                    AsmExpr_FindName(ctx, &name, &nameSize, CurTokenCode == kTokThis, &info);
                if (CurTokenCode == ')')
                    InlineAsm_NextToken();
                else
                    errorHere(18);
            } else if (CurTokenCode == CTOK_IDENT || CurTokenCode == kTokThis) {
                AsmExpr_FindName(ctx, &name, &nameSize, CurTokenCode == kTokThis, &info);
            } else {
                errorHere(19);
            }
            // For int a[10], LENGTH gives 10, TYPE gives 4 and SIZE gives 10 * 4 = 40.
            uint32_t v = k == KW_LENGTH ? info.count : k == KW_TYPE ? info.elementSize : info.count * info.elementSize;
            setConst(op, v);
            return;
        }
        // A keyword that cannot stand here is reported and then treated as a name, which also
        // consumes the token.
        if (k >= 0) {
            errorHere(17);
        }
        // Labels are searched before C scopes, so a label hides a variable of the same name. Names
        // are compared by pointer, which relies on each spelling having a single name node.
        for (CodeLabel *l = CFunc_UserLabels; l; l = l->next) {
            if (l->name == CurTokenName && l->name) {
                CLabelOp(op, l);
                if (ctx->inBrackets || !(OpcodeTable[ctx->opcode].opClasses[ctx->index] & OtLabel))
                    toMemory(op);
                InlineAsm_NextToken();
                return;
            }
        }
        AsmNameInfo info{};
        AsmExpr_FindName(ctx, op, size, false, &info);
        return;
    }
}

// Resolves the current token, or the this parameter, into an operand and consumes it with any
// member chain. Returns false when there is no this parameter, or when the name is unknown and
// becomes a new label; in that second case op is still set.
bool AsmExpr_FindName(AsmParseContext *ctx, Oper *op, int8_t *size, bool thisFlag, AsmNameInfo *info)
{
    Object *object = nullptr;
    Type *type = nullptr;
    if (thisFlag) {
        object = CClass_FindThisParameter();
        if (!object) {
            errorHere(19);
            InlineAsm_NextToken();
            return false;
        }
    } else {
        LookupResult r{};
        ScopeObjectList *list = CurTokenName ? CScope_LookupUnqualified(&r, CurTokenName) : nullptr;
        void *entry = list ? list->object : nullptr;
        uint8_t kind = entry ? CScope_EntryKind(entry) : 0xFF;
        if (kind == ENTRY_ENUMCONST) {
            // An enumerator is folded to its low 32 bits and never becomes an address.
            setConst(op, static_cast<EnumConstEntry *>(entry)->value.lo);
            InlineAsm_NextToken();
            return true;
        }
        if (kind == ENTRY_TYPEDEF)
            type = static_cast<TypedefEntry *>(entry)->type;
        else if (kind == ENTRY_TYPENAME)
            type = static_cast<TypeNameEntry *>(entry)->type;
        else if (kind == ENTRY_OBJECT)
            object = static_cast<Object *>(entry);
        // A struct, union or enum tag names its type too.
        if (!type && !object && CurTokenName)
            type = CScope_FindTypeName(CScope_Current, CurTokenName);
        if (!type && !object) {
            // Unknown: a label of the function that a later line defines.
            CodeLabel *label = CFunc_NewLabel();
            label->name = CurTokenName;
            // Linking the new label into the function's list lets later uses of the name, and its
            // definition, find the same label instead of creating another.
            label->next = CFunc_UserLabels;
            CFunc_UserLabels = label;
            CLabelOp(op, label);
            if (ctx->inBrackets || !(OpcodeTable[ctx->opcode].opClasses[ctx->index] & OtLabel))
                toMemory(op);
            InlineAsm_NextToken();
            return false;
        }
    }
    if (type) {
        int8_t ignored = SZ_NONE;
        infoOfType(type, info, &ignored);
        // A type name alone stands for its size. Followed by '.', it starts again at 0 and
        // GetField adds offsets, so with struct P { int x, y; } the operand P is 8 and P.y is 4.
        setConst(op, type->size);
        InlineAsm_NextToken();
        if (CurTokenCode == '.') {
            setConst(op, 0);
            GetField(type, op, size, info);
        }
        return true;
    }
    uint32_t aliasOffset = 0;
    // Aliases may be chained; the offsets add up until the real object is reached. The usage marks
    // below therefore go to that object and not to the alias.
    while (object->datatype == DATA_KIND_ALIAS && object->alias) {
        aliasOffset += CParser_AliasOffset(object);
        object = static_cast<Object *>(object->alias);
    }
    object->flags |= OBJECT_FLAGS_REFERENCED;
    CInline_MarkObjectUsed(object);
    if (object->datatype == DATA_KIND_FUNCTION || object->datatype == DATA_KIND_VFUNCTION) {
        *size = SZ_NEAR;
    } else {
        infoOfType(object->type, info, size);
    }
    if (object->datatype == DATA_KIND_LOCAL) {
        const Type *t = object->type;
        // A local of one of these types becomes a register-class operand. Adding a term, selecting
        // a member or applying brackets later turns it into OmAsmLocalMem. Other locals, such as
        // arrays, are memory from the start.
        bool scalar = t && (t->kind == TK_INT || t->kind == TK_FLOAT || t->kind == TK_ENUM || t->kind == TK_POINTER ||
                            (t->kind == TK_STRUCT && static_cast<const StructType *>(t)->stype >= 4 &&
                             static_cast<const StructType *>(t)->stype <= 7));
        if (scalar && !(t->kind == TK_POINTER && object->sclass == SCLASS_REGISTER && ctx->inBrackets))
            RegClassOp(op, OmAsmLocal, object, kNoReg, kNoReg);
        else
            MemClassOp(op, OmAsmLocalMem, object, int32_t(aliasOffset), -1, -1, 0, 0);
    } else {
        bool call = ctx->opcode == OP_CALL || ctx->opcode == OP_CALLI;
        bool function = object->datatype == DATA_KIND_FUNCTION || object->datatype == DATA_KIND_VFUNCTION;
        bool imported = (object->qual & Q_DLLIMPORT) != 0;
        // Outside a call, a function name stands for its address as a 32-bit value, so MOV EAX, f
        // loads the address. In a call the same reference keeps the near size set above.
        if (function && !imported && !call) {
            NameRefOp(op, object, aliasOffset);
            *size = SZ_DWORD;
        } else if (function && !imported) {
            NameRefOp(op, object, aliasOffset);
        } else {
            // Variables and imported functions are memory operands. A call to an imported function
            // goes through a 32-bit pointer, hence the dword size.
            MemClassOp(op, OmMem, object, int32_t(aliasOffset), -1, -1, 0, 0);
            if (imported && call)
                *size = SZ_DWORD;
            else if (imported && !copts.asm_fixup_dllimports && copts.warn_possunwant)
                X86Error_WarningAt(52, &InlineAsm_CurToken.pos);
        }
    }
    InlineAsm_NextToken();
    if (CurTokenCode == '.')
        GetField(object->type, op, size, info);
    return true;
}

// Follows a chain of members, adding each offset to op and replacing size and info with those of
// the last member. Offsets 8 and then 4 move the operand by 12 in total.
void GetField(Type *type, Oper *op, int8_t *size, AsmNameInfo *info)
{
    while (CurTokenCode == '.') {
        InlineAsm_NextToken();
        if (CurTokenCode != CTOK_IDENT) {
            CError_SetErrorToken(&InlineAsm_CurToken.pos);
            CError_Error(8);
            return;
        }
        // The member name is taken straight from the token with no keyword lookup, so a field
        // called ecx can be selected.
        NameNode *name = CurTokenName;
        Type *memberType = nullptr;
        int32_t offset = -1;
        if (type && type->kind == TK_STRUCT) {
            StructField *f = CParser_FindStructMember(static_cast<StructType *>(type), name);
            if (!f) {
                CError_SetErrorToken(&InlineAsm_CurToken.pos);
                CError_Error(51, name->text);
                InlineAsm_NextToken();
                return;
            }
            offset = int32_t(f->offset);
            memberType = f->type;
        } else if (type && type->kind == TK_CLASS) {
            ClassMember *m = nullptr;
            offset = CClass_FindDataMemberOffset(static_cast<ClassType *>(type), name, &m);
            // The value -1 means that no such member exists and names it in the message; other
            // negative results are reported as error 89.
            if (offset < 0) {
                CError_SetErrorToken(&InlineAsm_CurToken.pos);
                if (offset == -1)
                    CError_Error(51, name->text);
                else
                    CError_Error(89);
                InlineAsm_NextToken();
                return;
            }
            memberType = m ? m->type : nullptr;
        } else {
            // Reached when the type before the '.' has no members, for example an int or a
            // pointer. Pointers are not followed.
            CError_SetErrorToken(&InlineAsm_CurToken.pos);
            CError_Error(50);
            InlineAsm_NextToken();
            return;
        }
        if (op->opclass == OcMemory)
            op->disp = int32_t(uint32_t(op->disp) + uint32_t(offset));
        else if (isConst(op))
            setConst(op, constValue(op) + uint32_t(offset));
        else if (op->mode == OmAsmLocal) {
            // Part of a value cannot be named while the local is a register operand, so it becomes
            // memory of its storage, starting at the member's offset.
            Oper m;
            MemClassOp(&m, OmAsmLocalMem, op->ref, offset, -1, -1, 0, 0);
            *op = m;
        } else {
            errorHere(19);
        }
        // The next '.' is looked up in this member's type.
        type = memberType;
        *info = AsmNameInfo{};
        infoOfType(memberType, info, size);
        InlineAsm_NextToken();
    }
}
