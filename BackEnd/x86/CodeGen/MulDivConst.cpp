/*
 * Generates 32-bit multiplication, division and remainder by a constant from cheaper instructions
 * where it can. GenExpr_GenByConst is the entry: it rejects what it can't handle, then passes the
 * operands to the multiply, signed or unsigned generator, which append instructions in order and
 * return the operand holding the value. Multiplication picks between shift-and-add rows, shifts
 * and IMUL; division picks between shifts, a comparison, multiplication by a scaled reciprocal and
 * a real divide. Sequences overwrite just registers obtained through workingCopy or newly made
 * temporaries, so variables keep their values.
 */
#include "BackEnd/x86/CodeGen/MulDivConst.h"

#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"

namespace {

// [base + index × 2^scale]; base kNoReg for none.
Oper addr(uint16_t base, uint16_t index, uint8_t scale)
{
    Oper o;
    return *MemClassOp(&o, OmMem, nullptr, 0, base, index, scale, 0);
}

// Appends at the end of the current code, so the order of calls is the order of execution. The
// instruction is returned so that a caller can mark it with FlagInst.
Inst *emit(uint16_t opcode, const Oper *a = nullptr, const Oper *b = nullptr, const Oper *c = nullptr,
           int8_t size = SZ_DWORD)
{
    return AppendInst(NewInst(opcode, kNoCC, a, b, c, size, SZ_NONE));
}

// A register the sequence may overwrite: a temporary, not a variable's or a
// pinned one.
bool isTemp(const Oper &x) { return RegAll_IsTempReg(x) && x.ref == nullptr; }
Oper workingCopy(const Oper &x)
{
    // A temporary is handed back as it is and will be overwritten, so its old value is lost to the
    // caller afterwards.
    if (isTemp(x))
        return x;
    Oper w = RegAll_NewTemp();
    emit(OP_MOV, &w, &x);
    return w;
}

int popcount(uint32_t v)
{
    int n = 0;
    // Clears the lowest set bit on each pass, so the loop runs once per one bit.
    for (; v; v &= v - 1)
        ++n;
    return n;
}

// The most one bits in a multiplier that still get a shift-and-add sequence.
int oneBitLimit(uint16_t processor)
{
    switch (processor) {
    case 0:
    case 7: return 6;
    case 1:
    case 4:
    case 5:
    case 8: return 4;
    default: return 2;
    }
}

// The scale is an exponent: 1, 2 and 3 multiply the index by 2, 4 and 8. LEA leaves the flags and
// its source registers unchanged.
void lea(const Oper &d, uint16_t base, uint16_t index, uint8_t scale)
{
    Oper m = addr(base, index, scale);
    emit(OP_LEA, &d, &m);
}
void op2(uint16_t opcode, const Oper &d, const Oper &s) { emit(opcode, &d, &s); }
void shl(const Oper &d, int n)
{
    Oper c = Oper_Immediate(uint32_t(n));
    emit(OP_SHL, &d, &c);
}

// Must agree with the rows of mulSequence, which has already taken a temporary by the time it
// finds that a row is missing. 34 has no row, and larger powers of two are left to the plain
// shift.
bool hasSequence(uint32_t m) { return (m >= 2 && m <= 37 && m != 34) || m == 50 || m == 99 || m == 100 || m == 101; }

// The shift-and-add row for m, or false when there is none; *out is the
// register that holds the product.
bool mulSequence(uint32_t m, const Oper &s, Oper *out)
{
    const uint16_t S = s.reg, none = kNoReg;
    auto t = [] { return RegAll_NewTemp(); };
    // These rows need the original value no more once the first instruction has run, so they work
    // in s itself. For 20, s becomes 5s and then 4 times that.
    switch (m) {
    case 2:
    case 4:
    case 8:
        lea(s, none, S, m == 2 ? 1 : m == 4 ? 2 : 3);
        *out = s;
        return true;
    case 3:
    case 5:
    case 9:
        lea(s, S, S, m == 3 ? 1 : m == 5 ? 2 : 3);
        *out = s;
        return true;
    case 6:
        lea(s, S, S, 1);
        op2(OP_ADD, s, s);
        *out = s;
        return true;
    case 10:
        lea(s, S, S, 2);
        op2(OP_ADD, s, s);
        *out = s;
        return true;
    case 18:
        lea(s, S, S, 3);
        op2(OP_ADD, s, s);
        *out = s;
        return true;
    case 16:
        shl(s, 4);
        *out = s;
        return true;
    case 32:
        shl(s, 5);
        *out = s;
        return true;
    case 20:
        lea(s, S, S, 2);
        lea(s, none, S, 2);
        *out = s;
        return true;
    case 24:
        lea(s, none, S, 3);
        lea(s, S, S, 1);
        *out = s;
        return true;
    case 27:
        lea(s, S, S, 3);
        lea(s, S, S, 1);
        *out = s;
        return true;
    default: break;
    }
    // The remaining rows combine an intermediate product with the original value and so need a
    // second register. For 22, r goes from 5s to 20s and the last LEA adds 2s.
    Oper r = t();
    const uint16_t T = r.reg;
    switch (m) {
    case 7:
        lea(r, none, S, 3);
        op2(OP_SUB, r, s);
        break;
    case 11:
        lea(r, S, S, 2);
        op2(OP_ADD, r, r);
        op2(OP_ADD, r, s);
        break;
    case 12:
        lea(r, none, S, 2);
        lea(r, T, T, 1);
        break;
    case 13:
        lea(r, none, S, 2);
        lea(r, T, T, 1);
        op2(OP_ADD, r, s);
        break;
    case 14:
        lea(r, none, S, 3);
        op2(OP_SUB, r, s);
        op2(OP_ADD, r, r);
        break;
    case 15:
        op2(OP_MOV, r, s);
        shl(r, 4);
        op2(OP_SUB, r, s);
        break;
    case 17:
        op2(OP_MOV, r, s);
        shl(r, 4);
        op2(OP_ADD, r, s);
        break;
    case 19:
        lea(r, S, S, 3);
        op2(OP_ADD, r, r);
        op2(OP_ADD, r, s);
        break;
    case 21:
        lea(r, none, S, 3);
        op2(OP_SUB, r, s);
        lea(r, T, T, 1);
        break;
    case 22:
        lea(r, S, S, 2);
        lea(r, none, T, 2);
        lea(r, T, S, 1);
        break;
    case 23:
        lea(r, none, S, 3);
        lea(r, T, T, 1);
        op2(OP_SUB, r, s);
        break;
    case 25:
        lea(r, none, S, 3);
        lea(r, T, T, 1);
        op2(OP_ADD, r, s);
        break;
    case 26:
        lea(r, S, S, 3);
        lea(r, T, T, 1);
        op2(OP_SUB, r, s);
        break;
    case 28:
        lea(r, S, S, 3);
        lea(r, T, T, 1);
        op2(OP_ADD, r, s);
        break;
    case 29:
    // Computed as 32s - 3s or 32s - 2s, with the part to subtract in a third register.
    case 30: {
        op2(OP_MOV, r, s);
        shl(r, 5);
        Oper u = RegAll_NewTemp();
        if (m == 29)
            lea(u, S, S, 1);
        else
            lea(u, none, S, 1);
        op2(OP_SUB, r, u);
        break;
    }
    case 31:
        op2(OP_MOV, r, s);
        shl(r, 5);
        op2(OP_SUB, r, s);
        break;
    case 33:
        op2(OP_MOV, r, s);
        shl(r, 5);
        op2(OP_ADD, r, s);
        break;
    case 35:
    case 36:
    case 37: {
        // 9s times 4 gives 36s; 35 and 37 then subtract or add s once.
        Oper u = RegAll_NewTemp();
        lea(u, S, S, 3);
        lea(r, none, u.reg, 2);
        if (m == 35)
            op2(OP_SUB, r, s);
        else if (m == 37)
            op2(OP_ADD, r, s);
        break;
    }
    // Unlike its neighbours this row also changes s: 18s in r plus 32s made in s gives 50s.
    case 50:
        lea(r, S, S, 3);
        lea(r, none, T, 1);
        shl(s, 5);
        lea(r, T, S, 0);
        break;
    // 3s shifted by 5 is 96s, and the LEA adds 4s to reach 100s; 99 and 101 correct that by one s.
    case 99:
    case 100:
    case 101:
        lea(r, S, S, 1);
        shl(r, 5);
        lea(r, T, S, 2);
        if (m == 99)
            op2(OP_SUB, r, s);
        else if (m == 101)
            op2(OP_ADD, r, s);
        break;
    default: return false;
    }
    *out = r;
    return true;
}

void imul3(const Oper &s, const Oper &k) { emit(OP_IMUL, &s, &s, &k); }

int log2Floor(uint64_t v)
{
    // Zero yields -1; other values yield the number of their highest set bit.
    int l = -1;
    for (; v; v >>= 1)
        ++l;
    return l;
}

// Quotient in a plain IDIV/DIV through EAX:EDX; remainder from EDX.
Oper plainDivision(const Oper &x, uint32_t c, bool isSigned, bool remainder)
{
    // Forced temporary 0 is EAX and 2 is EDX, the registers that the divide reads and writes. CDQ
    // fills EDX with the sign of EAX, as IDIV needs; the unsigned call passes divisor 0, where DIV
    // faults whatever EDX holds.
    Oper a = RegAll_NewForcedTemp(0);
    emit(OP_MOV, &a, &x);
    emit(OP_CDQ, nullptr, nullptr, nullptr, SZ_NONE);
    // The divide instructions take no immediate, so the divisor is loaded into a register.
    Oper t = RegAll_NewTemp(), k = Oper_Immediate(c);
    emit(OP_MOV, &t, &k);
    emit(isSigned ? OP_IDIV : OP_DIV, &t);
    Oper r = RegAll_NewTemp();
    if (remainder) {
        Oper e = RegAll_NewForcedTemp(2);
        emit(OP_MOV, &r, &e);
    } else {
        emit(OP_MOV, &r, &a);
    }
    return r;
}

}  // namespace

// Up to 3 a single LEA both copies and shifts, and s stays intact if d is another register. Larger
// counts don't fit a LEA scale and need a copy followed by SHL.
void CodeGen_GenShlByConst(Oper d, Oper s, int n)
{
    if (n <= 3) {
        lea(d, kNoReg, s.reg, uint8_t(n));
        return;
    }
    if (!Oper_SameCore(&d, &s))
        emit(OP_MOV, &d, &s);
    shl(d, n);
}

// The result can be x itself, the zero constant or a register that the sequence has overwritten.
// Just the low 32 bits of the product are formed, so the same code serves signed and unsigned
// operands.
void CodeGen_GenMulByConst(Oper *result, Oper x, Oper k)
{
    uint32_t c = Oper_GetIntConst(&k);
    if (c == 0 || (x.mode == OmConst && Oper_SameCore(&x, &StdOp_Zero))) {
        *result = StdOp_Zero;
        return;
    }
    if (c == 1) {
        *result = x;
        return;
    }
    Oper s = workingCopy(x);
    // The ones are counted in the two's complement pattern, so small negative constants such as
    // -3, with 31 ones, go to IMUL.
    if (popcount(c) > oneBitLimit(copts.x86_processor)) {
        imul3(s, k);
        *result = s;
        return;
    }
    // The magnitude is multiplied and the product negated afterwards. For 0xC0000000, with two one
    // bits, m is 0x40000000, which gives a shift by 30 and a NEG.
    bool negate = int32_t(c) < 0;
    uint32_t m = negate ? 0u - c : c;
    Oper r;
    if (hasSequence(m) && mulSequence(m, s, &r)) {
        if (negate)
            emit(OP_NEG, &r);
        *result = r;
        return;
    }
    if ((m & (m - 1)) == 0) {
        CodeGen_GenShlByConst(s, s, log2Floor(m));
        if (negate)
            emit(OP_NEG, &s);
        *result = s;
        return;
    }
    imul3(s, k);
    *result = s;
}

// Finds a multiplier and shift so that the high half of the product, shifted right, gives the
// quotient before the correction for negative dividends. Here d is at least 3 and no power of two.
// For 7 the result is 0x92492493 with shift 2 and addBack set.
SignedMagic CodeGen_SignedMagic(uint32_t d)
{
    int l = log2Floor(d);
    uint64_t r = (uint64_t(1) << 31) % d;
    uint64_t p = uint64_t(1) << (32 + l);
    uint64_t mlow = p / d;
    uint64_t mhigh = (p + p / ((uint64_t(1) << 31) - r)) / d;
    // While both bounds still differ after halving, a shorter multiplier lies between them, so one
    // bit is dropped from it and from the shift. For 3 this goes from 2863311532 with shift 1 to
    // 0x55555556 with shift 0.
    while (mlow / 2 < mhigh / 2 && l > 0) {
        mlow /= 2;
        mhigh /= 2;
        --l;
    }
    return {uint32_t(mhigh), l, mhigh >= (uint64_t(1) << 31)};
}

// The divisor must not be zero, or the loop that strips factors of two would not end. For 10 the
// odd part is 5, and the result is 0xCCCCCCCD with shift 3.
UnsignedMagic CodeGen_UnsignedMagic(uint32_t c)
{
    int e = 0;
    uint32_t d = c;
    while (!(d & 1)) {
        d >>= 1;
        ++e;
    }
    int l = log2Floor(d);
    uint64_t r = 0xFFFFFFFFull % d;
    uint64_t p = uint64_t(1) << (33 + l);
    uint64_t mlow = p / d;
    uint64_t mhigh = (p + p / (0xFFFFFFFFull - r)) / d;
    int shift = l + 1;
    while (mlow / 2 < mhigh / 2 && shift > 0) {
        mlow /= 2;
        mhigh /= 2;
        --shift;
    }
    UnsignedMagic out{};
    // If the rounded-up multiplier needs 33 bits, a smaller one is used and the dividend counts as
    // one larger. For 7 that is 2454267026 with shift 2, halved below to 0x49249249 with shift 1.
    if (mhigh < (uint64_t(1) << 32)) {
        out = {uint32_t(mhigh), shift, false};
    } else {
        uint64_t q = uint64_t(1) << (32 + l);
        uint64_t m = q / d + ((q % d) > d / 2 ? 1 : 0);
        out = {uint32_t(m), l, true};
    }
    // Halving an even multiplier and shifting one less gives the same quotient.
    while (out.multiplier && !(out.multiplier & 1)) {
        out.multiplier >>= 1;
        --out.shift;
    }
    // The factors of two removed at the start are divided out by the same final shift.
    out.shift += e;
    return out;
}

void CodeGen_GenSignedDivByConst(Oper *result, Oper x, Oper k, bool remainder)
{
    int32_t c = int32_t(Oper_GetIntConst(&k));
    if (c == 1) {
        *result = remainder ? StdOp_Zero : x;
        return;
    }
    // These divisors use a real divide; this also keeps zero and 0x80000000 away from the
    // magnitude and reciprocal steps below.
    if (c == 0 || c == 0x7FFFFFFF || c == INT32_MIN || c == -0x7FFFFFFF) {
        *result = plainDivision(x, uint32_t(c), true, remainder);
        return;
    }
    bool negative = c < 0;
    uint32_t d = negative ? 0u - uint32_t(c) : uint32_t(c);
    if (d == 2) {
        if (!remainder) {
            Oper w = workingCopy(x);
            Oper top = Oper_Immediate(0x80000000u), minusOne = Oper_Immediate(0xFFFFFFFFu), one = Oper_Immediate(1);
            // The carry is set when w is not negative, so the SBB adds 1 to negative values alone
            // and SAR then rounds toward zero: -3 becomes -2 and then -1. INST_FLAGSUSED records
            // that the SBB depends on this comparison.
            FlagInst(emit(OP_CMP, &w, &top), INST_FLAGSUSED);
            emit(OP_SBB, &w, &minusOne);
            emit(OP_SAR, &w, &one);
            if (negative)
                emit(OP_NEG, &w);
            *result = w;
            return;
        }
        Oper a = RegAll_NewForcedTemp(0), one = Oper_Immediate(1);
        emit(OP_MOV, &a, &x);
        emit(OP_CDQ, nullptr, nullptr, nullptr, SZ_NONE);
        // EDX is 0 or -1 after CDQ, and XOR followed by SUB negates the low bit when it is -1. For
        // -3 the bit 1 becomes -2 and then -1, the sign that a remainder takes from its dividend.
        emit(OP_AND, &a, &one);
        emit(OP_XOR, &a, &StdOp_EDX);
        emit(OP_SUB, &a, &StdOp_EDX);
        Oper r = RegAll_NewTemp();
        emit(OP_MOV, &r, &a);
        *result = r;
        return;
    }
    // Also matches a magnitude of 1, so -1 comes out as a shift by 0 and a NEG.
    int n = -1;
    for (int i = 0, p = 1; i <= 30; ++i, p <<= 1)
        if (uint32_t(p) == d) {
            n = i;
            break;
        }
    if (n >= 0) {
        Oper mask = Oper_Immediate(d - 1), count = Oper_Immediate(uint32_t(n));
        Oper e, a;
        if (!remainder) {
            e = RegAll_NewForcedTemp(2);
            a = RegAll_NewForcedTemp(0);
        } else {
            a = RegAll_NewForcedTemp(0);
            e = RegAll_NewForcedTemp(2);
        }
        emit(OP_MOV, &a, &x);
        emit(OP_CDQ, nullptr, nullptr, nullptr, SZ_NONE);
        // Leaves d - 1 in EDX for a negative dividend and 0 otherwise; adding it makes SAR round
        // toward zero. For -13 / 8 the sum is -6, and shifting by 3 gives -1.
        emit(OP_AND, &e, &mask);
        emit(OP_ADD, &a, &e);
        if (!remainder) {
            emit(OP_SAR, &a, &count);
            if (negative)
                emit(OP_NEG, &a);
        } else {
            // Masking the biased value and taking the bias off again gives the signed remainder:
            // for -13 and 8, -6 masked with 7 is 2, and 2 - 7 is -5.
            emit(OP_AND, &a, &mask);
            emit(OP_SUB, &a, &e);
        }
        Oper r = RegAll_NewTemp();
        emit(OP_MOV, &r, &a);
        *result = r;
        return;
    }
    SignedMagic magic = CodeGen_SignedMagic(d);
    Oper a = RegAll_NewForcedTemp(0), e = RegAll_NewForcedTemp(2), q = RegAll_NewTemp();
    Oper m = Oper_Immediate(magic.multiplier), s = Oper_Immediate(uint32_t(magic.shift)), sign = Oper_Immediate(31);
    emit(OP_MOV, &e, &x);
    emit(OP_MOV, &a, &m);
    // Keeps the dividend, because the IMUL overwrites both EAX and EDX with the product.
    emit(OP_MOV, &q, &e);
    emit(OP_IMUL, &e);
    emit(OP_NOOP, &a);
    // IMUL reads a multiplier with bit 31 set as 2^32 less, so the high half is short by exactly
    // the dividend.
    if (magic.addBack)
        emit(OP_ADD, &e, &q);
    // The sign bit adds 1 for negative dividends, turning rounding down into rounding toward zero:
    // -20 / 7 gives -3 and then -2.
    emit(OP_SHR, &q, &sign);
    emit(OP_SAR, &e, &s);
    emit(OP_ADD, &q, &e);
    if (negative)
        emit(OP_NEG, &q);
    if (!remainder) {
        *result = q;
        return;
    }
    // The remainder is x - q * k. The signed constant goes with the quotient already negated, so
    // the product has the right sign. x is copied this late because nothing before it has changed
    // x.
    emit(OP_IMUL, &q, &k);
    Oper w = workingCopy(x);
    emit(OP_SUB, &w, &q);
    *result = w;
}

void CodeGen_GenUnsignedDivByConst(Oper *result, Oper x, Oper k, bool remainder)
{
    uint32_t c = Oper_GetIntConst(&k);
    if (c == 1) {
        *result = remainder ? StdOp_Zero : x;
        return;
    }
    if (c == 0) {
        *result = plainDivision(x, 0, false, remainder);
        return;
    }
    Oper q;
    // The quotient can be just 0 or 1. With x below c the comparison sets the carry and 0 + 1 - 1
    // is 0; otherwise the SBB leaves 1. q is cleared first so that nothing comes between the CMP
    // and the SBB that reads its carry.
    if (c >= 0x80000000u) {
        q = RegAll_NewTemp();
        Oper minusOne = Oper_Immediate(0xFFFFFFFFu);
        emit(OP_MOV, &q, &StdOp_Zero);
        FlagInst(emit(OP_CMP, &x, &k), INST_FLAGSUSED);
        emit(OP_SBB, &q, &minusOne);
    } else if ((c & (c - 1)) == 0) {
        Oper w = workingCopy(x);
        if (remainder) {
            Oper mask = Oper_Immediate(c - 1);
            emit(OP_AND, &w, &mask);
        } else {
            Oper count = Oper_Immediate(uint32_t(log2Floor(c)));
            emit(OP_SHR, &w, &count);
        }
        *result = w;
        return;
    } else {
        UnsignedMagic magic = CodeGen_UnsignedMagic(c);
        Oper h = RegAll_NewForcedTemp(2), m = Oper_Immediate(magic.multiplier),
             s = Oper_Immediate(uint32_t(magic.shift));
        // MUL multiplies EAX by x and leaves the high half in EDX, the register behind h, which is
        // then shifted.
        emit(OP_MOV, &StdOp_EAX, &m);
        emit(OP_MUL, &x);
        // Adding the multiplier to the 64-bit product equals multiplying by x + 1, without the
        // overflow that x + 1 itself would have for 0xFFFFFFFF. The ADC needs the carry of the ADD
        // directly before it.
        if (magic.increment) {
            FlagInst(emit(OP_ADD, &StdOp_EAX, &m), INST_FLAGSUSED);
            emit(OP_ADC, &StdOp_EDX, &StdOp_Zero);
        }
        emit(OP_SHR, &h, &s);
        q = RegAll_NewTemp();
        emit(OP_MOV, &q, &h);
    }
    if (!remainder) {
        *result = q;
        return;
    }
    // Shared by the comparison and reciprocal paths; a power of two has already returned with its
    // masked value.
    emit(OP_IMUL, &q, &k);
    Oper w = workingCopy(x);
    emit(OP_SUB, &w, &q);
    *result = w;
}

// Returns false with no code emitted when the case is not covered, so the caller must generate it
// in another way. The assigning kinds get just the computed value; storing it is left to the
// caller.
bool GenExpr_GenByConst(uint8_t kind, Oper a, Oper b, const Type *type, Oper *result)
{
    // A null type passes and is treated as a signed 32-bit one.
    if (type && type->size != 4)
        return false;
    bool isMul = kind == EMUL || kind == EMULASS;
    if (isMul && (a.mode == OmConst || b.mode == OmConst)) {
        // Multiplication commutes, so a constant on either side will do; a division needs its
        // constant on the right.
        if (a.mode == OmConst)
            CodeGen_GenMulByConst(result, b, a);
        else
            CodeGen_GenMulByConst(result, a, b);
        return true;
    }
    bool isDiv = kind == EDIV || kind == EDIVASS, isRem = kind == EMODULO || kind == EMODASS;
    if (!(isDiv || isRem) || b.mode != OmConst)
        return false;
    if (a.opclass == OcConstant) {
        // MUL and CMP take no immediate dividend
        Oper r = RegAll_NewTemp();
        emit(OP_MOV, &r, &a);
        a = r;
    }
    if (type && CParser_IsUnsignedType(type))
        CodeGen_GenUnsignedDivByConst(result, a, b, isRem);
    else
        CodeGen_GenSignedDivByConst(result, a, b, isRem);
    return true;
}
