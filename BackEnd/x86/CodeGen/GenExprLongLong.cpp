/*
 * Generates 32-bit code for 64-bit integer values. CodeGen_SplitLoHi takes a value apart into
 * DWORD halves: two registers with consecutive numbers, memory whose high half lies 4 bytes up, or
 * a constant. GenExpr_GenLongLongNode routes nodes and sends arithmetic to
 * GenExpr_GenLongLongExpr, which expands it over the halves or pushes both operands and calls a
 * runtime helper. The helper records are shared state, filled by GenExpr_SetupLongLong and cleared
 * by GenExpr_CleanupLongLong. Where one half depends on flags from the other, nothing that changes
 * flags may come between the two instructions.
 */
#include "BackEnd/x86/CodeGen/GenExprLongLong.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/FunctionCall.h"
#include "BackEnd/x86/CodeGen/GenExpr.h"
#include "BackEnd/x86/CodeGen/GenExprCond.h"
#include "BackEnd/x86/CodeGen/GenExprFloat.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

constexpr const char *kModule = "BackEnd/x86/CodeGen/GenExprLongLong";

[[noreturn]] void internal(const char *function, int line, const char *module = kModule)
{
    MlInternalError(1, nullptr, module, function, line);
    throw RegAll_FunctionAbandoned{};
}

Inst *emit(uint16_t opcode, int8_t size, const Oper *a = nullptr, const Oper *b = nullptr, const Oper *c = nullptr,
           uint8_t cc = kNoCC, int8_t size2 = SZ_NONE)
{
    return AppendInst(NewInst(opcode, cc, a, b, c, size, size2));
}
Inst *emit2(uint16_t opcode, const Oper &a, const Oper &b, int8_t size = SZ_DWORD)
{
    return emit(opcode, size, &a, &b);
}
Inst *emit1(uint16_t opcode, const Oper &a, int8_t size = SZ_DWORD) { return emit(opcode, size, &a); }
// Marks an instruction that belongs to a flags chain. Sequences such as ADD/ADC, NEG/SBB and
// CMP/Jcc give wrong results if another flag-changing instruction slips in between.
Inst *carry(Inst *inst) { return FlagInst(inst, INST_FLAGSUSED); }
void jump(uint8_t cc, uint32_t label)
{
    Oper l = Oper_Label(label);
    emit(OP_JCC, SZ_NONE, &l, nullptr, nullptr, cc);
}
void jumpAlways(uint32_t label)
{
    Oper l = Oper_Label(label);
    emit(OP_JMP, SZ_NONE, &l);
}
void placeLabel(uint32_t label)
{
    Oper l = Oper_Label(label);
    emit(OP_LABEL, SZ_NONE, &l);
}

enum : uint8_t {
    CC_B = 0,
    CC_AE = 1,
    CC_BE = 2,
    CC_A = 3,
    CC_E = 4,
    CC_NE = 5,
    CC_L = 6,
    CC_G = 9,
    CC_S = 10,
    CC_NS = 11
};

bool isUnsigned(const Type *t) { return t && CParser_IsUnsignedType(t); }
bool isIntegral(const Type *t) { return t && (t->kind == TK_INT || t->kind == TK_ENUM); }
bool isConst(const Oper &op) { return op.opclass == OcConstant; }
bool isConstOrLabel(const Oper &op) { return op.opclass == OcConstant || op.opclass == OcLabel; }

uint64_t constValue(const Oper &op)
{
    // A plain constant is zero-extended: 0xFFFFFFFF reads as 4294967295, not as -1. A long
    // constant keeps its high half in `disp`.
    uint32_t hi = op.mode == OmLongConst ? uint32_t(op.disp) : 0;
    return uint64_t(hi) << 32 | op.value;
}

bool isTempReg(const Oper &op) { return RegAll_IsTempReg(op); }

// One DWORD half copied; memory to memory goes through a register.
void moveHalf(const Oper &d, const Oper &s)
{
    // A half that is already in place costs no instruction, so callers can copy without checking
    // whether source and destination are the same.
    if (Oper_SameCore(&d, &s) && d.opclass == s.opclass && d.disp == s.disp)
        return;
    if (d.opclass == OcMemory && s.opclass == OcMemory) {
        Oper t = RegAll_NewTemp();
        emit2(OP_MOV, t, s);
        emit2(OP_MOV, d, t);
        return;
    }
    emit2(OP_MOV, d, s);
}

// Splitting emits no code. The halves of a register pair or memory operand are views of the
// original, so writing to one changes the original.
Oper pairLo(const Oper &op)
{
    Oper lo, hi;
    CodeGen_SplitLoHi(op, &lo, &hi);
    return lo;
}
Oper pairHi(const Oper &op)
{
    Oper lo, hi;
    CodeGen_SplitLoHi(op, &lo, &hi);
    return hi;
}

struct Helper {
    const char *name;
    Object *object;
};
// In the order the set-up declares them.
Helper helpers[10] = {{"_rt_mul64@16", nullptr},  {"_rt_divs64@16", nullptr}, {"_rt_divu64@16", nullptr},
                      {"_rt_mods64@16", nullptr}, {"_rt_modu64@16", nullptr}, {"_rt_shl64@16", nullptr},
                      {"_rt_shrs64@16", nullptr}, {"_rt_shru64@16", nullptr}, {"_rt_rotl64@16", nullptr},
                      {"_rt_rotr64@16", nullptr}};

Object *runtimeFunction(const char *name)
{
    auto *o = static_cast<Object *>(Mem_GlobalAlloc(sizeof(Object)));
    std::memset(static_cast<void *>(o), 0, sizeof *o);
    o->otype = ENTRY_KIND_OBJECT;
    o->datatype = DATA_KIND_FUNCTION;
    o->name = NameTable_GetName(name);
    o->sclass = SCLASS_EXTERN;
    return o;
}

// Whether a division or remainder is done on unsigned values: a compound
// assignment works in the common type of its target and value, which is
// unsigned when either of them is an unsigned 64-bit type.
bool unsignedOperation(ENode *e)
{
    if (e->type == EDIVASS || e->type == EMODASS) {
        // A 32-bit unsigned operand does not count, because its values fit a signed 64-bit type
        // unchanged. With a signed 64-bit s and an unsigned 64-bit u, s /= u is an unsigned
        // division, in which s = -1 stands for 18446744073709551615.
        for (const Type *t : {e->left->rtype, e->right->rtype})
            if (CodeGen_IsLongLongType(t) && isUnsigned(t))
                return true;
        return false;
    }
    return isUnsigned(e->rtype);
}

// The helper of an operator.
int helperIndex(uint8_t kind, bool u)
{
    // The results are positions in `helpers`, so the table and this switch must change together.
    // Products and left shifts need one helper for both signednesses, as their low 64 bits come
    // out the same; quotients, remainders and right shifts differ.
    switch (kind) {
    case EMUL:
    case EMULASS: return 0;
    case EDIV:
    case EDIVASS: return u ? 2 : 1;
    case EMODULO:
    case EMODASS: return u ? 4 : 3;
    case ESHL:
    case ESHLASS: return 5;
    case ESHR:
    case ESHRASS: return u ? 7 : 6;
    case EROTL: return 8;
    case EROTR: return 9;
    default: internal("GenMultiWordRtlCall", 259);
    }
}

void genMultiWordRtlCall(uint8_t kind, bool unsignedOp)
{
    Helper &h = helpers[helperIndex(kind, unsignedOp)];
    // outside a set-up object file the record is made for this call alone
    Object *helper = h.object ? h.object : runtimeFunction(h.name);
    Oper target, bytes = Oper_Immediate(16);
    CodeGen_GetRuntimeObjectOp(helper, &target);
    emit(OP_CALLI, SZ_NEAR, &target, &bytes);
}

// EDX:EAX after a helper call, copied into a fresh pair.
Oper fetchHelperResult()
{
    // Forced registers 0 and 2 are EAX and EDX. Copying them out directly after the call frees
    // both for what follows, such as another helper call or a multiply.
    Oper p = GenLong_NewPair();
    Oper a = RegAll_NewForcedTemp(0), d = RegAll_NewForcedTemp(2);
    emit2(OP_MOV, pairLo(p), a);
    emit2(OP_MOV, pairHi(p), d);
    return p;
}

// Pushes a 64-bit operand, high half first; a 32-bit value of `type` is
// widened by its signedness, a count (no type) by zeros.
void pushLong(const Oper &v, const Type *type)
{
    // The stack grows downwards, so pushing the high half first leaves the low half at the lower
    // address, which is the layout of a 64-bit value in memory.
    if (type && type->size == 8) {
        emit1(OP_PUSH, pairHi(v));
        emit1(OP_PUSH, pairLo(v));
    } else if (type && !isUnsigned(type) && !isConst(v)) {
        Oper lo = RegAll_NewTemp(), hi = RegAll_NewTemp(), k = Oper_Immediate(31);
        emit2(OP_MOV, lo, v);
        emit2(OP_MOV, hi, lo);
        // Shifting right by 31 spreads the sign bit over the whole word: -5 gives 0xFFFFFFFF and 5
        // gives 0.
        emit2(OP_SAR, hi, k);
        emit1(OP_PUSH, hi);
        emit1(OP_PUSH, lo);
    } else {
        Oper high = Oper_Immediate(type && !isUnsigned(type) && int32_t(v.value) < 0 ? 0xFFFFFFFFu : 0);
        emit1(OP_PUSH, high);
        emit1(OP_PUSH, v);
    }
}

Oper genLongRtlBinaryOp(ENode *e)
{
    // Both operands are generated before the first push, so a call inside one of them cannot land
    // between the argument pushes. The right operand is pushed first, which leaves the left one on
    // top.
    Oper a = GenExpr(e->left, true);
    Oper b = GenExpr(e->right, true);
    // a 32-bit right operand is a rotate's count
    pushLong(b, CodeGen_IsLongLongType(e->right->rtype) ? e->right->rtype : nullptr);
    pushLong(a, e->left->rtype);
    genMultiWordRtlCall(e->type, unsignedOperation(e));
    return fetchHelperResult();
}

Oper genLongRtlAssignOp(ENode *e)
{
    // The target operand is used twice, read for the push and written after the call, but its
    // address is generated once, so side effects in it happen once.
    Oper t = GenExpr_GenAddress(e->left);
    Oper b = GenExpr(e->right, true);
    pushLong(b, e->right->rtype);
    pushLong(t, e->left->rtype);
    genMultiWordRtlCall(e->type, unsignedOperation(e));
    Oper a = RegAll_NewForcedTemp(0), d = RegAll_NewForcedTemp(2);
    // The call instruction does not name its result registers; this marker mentions EAX and EDX
    // right behind it, before the halves are stored one after the other.
    emit(OP_NOOP, SZ_NONE, &a, &d);
    GenLongStoreHalves(t, a, d);
    return t;
}

uint8_t binaryOfAssign(uint8_t kind)
{
    switch (kind) {
    case EADDASS: return EADD;
    case ESUBASS: return ESUB;
    case EANDASS: return EAND;
    case EXORASS: return EXOR;
    case EORASS: return EOR;
    default: return kind;
    }
}

void pairOpcodes(uint8_t kind, uint16_t *lo, uint16_t *hi)
{
    // Equal opcodes for both halves mean that no carry passes between them; GenLong_GenPairOp uses
    // that to decide whether the two instructions are tied by flags.
    switch (binaryOfAssign(kind)) {
    case EADD:
    case EADDV:
    case EPOSTINC:
    case EPREINC:
        *lo = OP_ADD;
        *hi = OP_ADC;
        return;
    case ESUB:
    case ESUBV:
    case EPOSTDEC:
    case EPREDEC:
        *lo = OP_SUB;
        *hi = OP_SBB;
        return;
    case EAND: *lo = *hi = OP_AND; return;
    case EXOR: *lo = *hi = OP_XOR; return;
    case EOR: *lo = *hi = OP_OR; return;
    default: internal("GenExpr_GenLongLongExpr", 1817);
    }
}

Oper genBinaryPair(ENode *e)
{
    Oper a = GenExpr(e->left, true);
    Oper b = GenExpr(e->right, true);
    bool commutative = e->type == EADD || e->type == EAND || e->type == EXOR || e->type == EOR;
    // The first operand is overwritten with the result. If just the right one is a temporary,
    // swapping saves a copy; subtraction and the forms followed by INTO keep their order.
    if (commutative && isTempReg(b) && !isTempReg(a))
        std::swap(a, b);
    a = GenLong_ToTempPair(a);
    GenLong_GenPairOp(e->type, a, b);
    // INTO traps on the overflow flag, which after the ADC or SBB of the high halves describes the
    // whole 64-bit result. It has to follow that instruction directly.
    if (e->type == EADDV || e->type == ESUBV)
        emit(OP_INTO, SZ_NONE);
    return a;
}

Oper genCompoundPair(ENode *e)
{
    Oper t = GenExpr_GenAddress(e->left);
    Oper b = GenExpr(e->right, true);
    // x86 arithmetic cannot take two memory operands, so a target in memory needs its value in
    // registers or as a constant.
    if (t.mode != OmReg && !Oper_IsRegOrImm(&b))
        b = GenLong_ToTempPair(b);
    // Adding, subtracting, ORing or XORing zero changes nothing and needs no code, while an AND
    // with zero clears the target. The whole constant is checked: 0x100000000 has a zero low half
    // but must still be applied.
    if (e->type != EANDASS && isConst(b) && constValue(b) == 0)
        return t;
    GenLong_GenPairOp(e->type, t, b);
    return t;
}

Oper genIncDec(ENode *e, bool want)
{
    Oper a = GenExpr_GenAddress(e->left);
    if (e->rtype && e->rtype->kind == TK_POINTER)
        internal("GenExpr_GenLongLongExpr", 1613);
    Oper result = a;
    // The old value is saved in a new pair before the target changes. For a prefix form, or when
    // the value is not wanted, the result is the target operand itself.
    if ((e->type == EPOSTINC || e->type == EPOSTDEC) && want) {
        result = GenLong_NewPair();
        GenLongMove(result, a);
    }
    Oper one;
    LongConstOp(&one, 1, 0);
    GenLong_GenPairOp(e->type, a, one);
    return result;
}

Oper genNegNot(ENode *e)
{
    Oper a = GenLong_ToTempPair(GenExpr(e->left, true));
    Oper lo = pairLo(a), hi = pairHi(a);
    if (e->type == EBINNOT) {
        emit1(OP_NOT, lo);
        emit1(OP_NOT, hi);
        return a;
    }
    // NOT hi, NEG lo, SBB hi, -1: the borrow of the NEG reaches the SBB
    Inst *neg = carry(emit1(OP_NEG, lo));
    // With the value 1 (hi 0, lo 1), NOT makes hi 0xFFFFFFFF, NEG makes lo 0xFFFFFFFF and sets the
    // carry, and the SBB leaves hi at 0xFFFFFFFF, which is -1. With 0 there is no borrow and hi
    // ends as 0.
    InsInstBefore(neg, NewInst(OP_NOT, kNoCC, &hi, nullptr, nullptr, SZ_DWORD, SZ_NONE));
    Oper m1 = Oper_Immediate(0xFFFFFFFFu);
    carry(emit2(OP_SBB, hi, m1));
    return a;
}

Oper genAssign(ENode *e)
{
    Oper t = GenExpr_GenAddress(e->left);
    if (e->right->type == EINTCONST) {
        Oper lo = Oper_Immediate(e->right->intval.lo), hi = Oper_Immediate(uint32_t(e->right->intval.hi));
        emit2(OP_MOV, pairLo(t), lo);
        emit2(OP_MOV, pairHi(t), hi);
        return t;
    }
    Oper v = GenExpr(e->right, true);
    GenLongMove(t, v);
    return t;
}

// ---------------------------------------------------------------- products

bool isNarrowConversion(ENode *e)
{
    return e->type == ETYPCON && e->rtype && e->rtype->size <= 8 && e->left && e->left->rtype &&
           e->left->rtype->size <= 4 && isIntegral(e->rtype) && isIntegral(e->left->rtype);
}

// A factor's signedness for the widening multiply: +1 an unsigned 32-bit
// value, -1 a signed one, 0 a narrower unsigned value, which reads the same
// either way.
int factorSign(ENode *conversion)
{
    const Type *t = conversion->left->rtype;
    // A signed char or short counts as a signed 32-bit value. An unsigned short is at most 65535,
    // so its bit 31 is clear and MUL and IMUL read it alike.
    if (!isUnsigned(t))
        return -1;
    return t->size == 4 ? 1 : 0;
}

bool isWideningPattern(ENode *e)
{
    return (e->type == EMUL || e->type == EMULV) && CodeGen_IsLongLongType(e->rtype) && isNarrowConversion(e->left) &&
           isNarrowConversion(e->right);
}

// Both factors 32-bit values of one signedness: one MUL or IMUL. Mixed
// signedness has no single widening multiply.
bool takesWideningMultiply(ENode *e)
{
    if (!isWideningPattern(e))
        return false;
    int l = factorSign(e->left), r = factorSign(e->right);
    // The product is negative just for +1 against -1, a full unsigned 32-bit factor with a signed
    // one. A 0 goes with either.
    return !(l * r < 0);
}

Oper genWideningProduct(ENode *e)
{
    // Generates the operands beneath the two conversions, so nothing is widened beforehand. For
    // (long long)-2 * (long long)3, IMUL leaves 0xFFFFFFFA in EAX and 0xFFFFFFFF in EDX, which is
    // -6.
    Oper a = GenExpr(e->left->left, true);
    Oper b = GenExpr(e->right->left, true);
    bool useMul = factorSign(e->left) >= 0 && factorSign(e->right) >= 0;
    // The one-operand multiply accepts a register or memory but no immediate.
    if (isConst(b) || b.opclass == OcLabel) {
        Oper t = RegAll_NewTemp();
        emit2(OP_MOV, t, b);
        b = t;
    }
    Oper lo = RegAll_NewForcedTemp(0), hi = RegAll_NewForcedTemp(2);
    emit2(OP_MOV, lo, a);
    emit1(useMul ? OP_MUL : OP_IMUL, b);
    emit(OP_NOOP, SZ_NONE, &lo, &hi);
    Oper p = GenLong_NewPair();
    emit2(OP_MOV, pairLo(p), lo);
    emit2(OP_MOV, pairHi(p), hi);
    return p;
}

bool fitsSigned32(ENode *e)
{
    if (e->type != EINTCONST)
        return false;
    int64_t v = int64_t(uint64_t(uint32_t(e->intval.hi)) << 32 | e->intval.lo);
    return v >= INT32_MIN && v <= INT32_MAX;
}

Oper genLongMultOp(ENode *e, int8_t size)
{
    if (size < SZ_QWORD)
        internal("GenLongMultOp", 1033);
    bool assign = e->type == EMULASS;
    Oper target;
    Oper a, b;
    bool wide, bothWide;
    // In a compound assignment the left side is the target, so it is not considered as a constant
    // factor.
    bool leftConst = !assign && fitsSigned32(e->left);
    uint32_t ls = e->left->rtype ? e->left->rtype->size : 4, rs = e->right->rtype ? e->right->rtype->size : 4;
    if (leftConst) {
        a = Oper_Immediate(e->left->intval.lo);
        b = GenExpr(e->right, true);
        wide = rs > 4;
        bothWide = false;
    } else if (fitsSigned32(e->right)) {
        a = assign ? (target = GenExpr_GenAddress(e->left)) : GenExpr(e->left, true);
        b = Oper_Immediate(e->right->intval.lo);
        wide = ls > 4;
        bothWide = false;
    } else {
        a = assign ? (target = GenExpr_GenAddress(e->left)) : GenExpr(e->left, true);
        b = GenExpr(e->right, true);
        wide = (ls > rs ? ls : rs) > 4;
        bothWide = (ls < rs ? ls : rs) > 4;
    }
    if (!wide)
        internal("GenLongMultOp", 1128);
    Oper x = a, y = b;
    if (leftConst)
        std::swap(x, y);
    // The halves of `x` are read more than once, so a constant or a value in memory goes into a
    // register pair first.
    if (x.opclass == OcMemory || isConst(x))
        x = GenLong_ToTempPair(x);
    Oper xlo = pairLo(x), xhi = pairHi(x);
    Oper lo, hi;
    if (!bothWide && (y.mode == OmConst || isUnsigned(e->right->rtype))) {
        // 64-bit × 32-bit: one MUL and one IMUL
        bool negative = false;
        Oper t = RegAll_NewTemp();
        if (y.mode == OmConst) {
            uint32_t c = y.value;
            // MUL is unsigned, so the code multiplies by the magnitude and negates afterwards.
            // INT32_MIN works as well: 0u - 0x80000000 is 0x80000000, which is 2^31 as an unsigned
            // number.
            if (int32_t(c) < 0) {
                negative = true;
                c = 0u - c;
            }
            Oper k = Oper_Immediate(c);
            emit2(OP_MOV, t, k);
        } else {
            emit2(OP_MOV, t, pairLo(y));
        }
        // EDX:EAX receives xlo * t, and the low word of xhi * t is added to EDX. For 0x100000002 *
        // 3 that gives lo = 6 and hi = 0 + 3. The IMUL overwrites `t`, so the MUL has to come
        // first.
        lo = RegAll_NewForcedTemp(0);
        hi = RegAll_NewForcedTemp(2);
        emit2(OP_MOV, lo, xlo);
        emit1(OP_MUL, t);
        emit2(OP_IMUL, t, xhi);
        emit2(OP_ADD, hi, t);
        if (negative) {
            Oper z = Oper_Immediate(0);
            // Negates EDX:EAX. For 5 * -3 the product so far is 15: NEG makes lo 0xFFFFFFF1 and
            // sets the carry, the ADC makes hi 1, and the last NEG turns that into 0xFFFFFFFF.
            carry(emit1(OP_NEG, lo));
            emit2(OP_ADC, hi, z);
            emit1(OP_NEG, hi);
        }
    } else {
        // three partial products; the cross terms come first so that no
        // other value lives while EAX and EDX are taken
        if (isConst(y))
            y = GenLong_ToTempPair(y);
        Oper ylo = pairLo(y), yhi = pairHi(y);
        Oper t1 = RegAll_NewTemp(), t2 = RegAll_NewTemp();
        // Modulo 2^64 the product is xlo * ylo + ((xhi * ylo + xlo * yhi) << 32). The term xhi *
        // yhi would start at bit 64 and is dropped, and signedness makes no difference to the bits
        // that are kept.
        emit2(OP_MOV, t1, xhi);
        emit2(OP_IMUL, t1, ylo);
        emit2(OP_MOV, t2, xlo);
        emit2(OP_IMUL, t2, yhi);
        emit2(OP_ADD, t1, t2);
        lo = RegAll_NewForcedTemp(0);
        hi = RegAll_NewForcedTemp(2);
        emit2(OP_MOV, lo, xlo);
        emit1(OP_MUL, ylo);
        emit2(OP_ADD, hi, t1);
    }
    emit(OP_NOOP, SZ_NONE, &lo, &hi);
    if (assign) {
        GenLongStoreHalves(target, lo, hi);
        return target;
    }
    Oper p = GenLong_NewPair();
    emit2(OP_MOV, pairLo(p), lo);
    emit2(OP_MOV, pairHi(p), hi);
    return p;
}

// ---------------------------------------------------------- shifts, rotates

bool sarStyle()
{
    // True makes the sign word with SAR by 31. False uses CDQ, which reads EAX and writes EDX, so
    // an arithmetic shift that is not an assignment then has to work in these two registers.
    switch (copts.x86_processor) {
    case 1:
    case 4:
    case 5:
    case 8: return true;  // pentium, k6, athlon, athlonXP
    default: return false;
    }
}

// The count in a register bound to ECX.
Oper loadCount(ENode *countExpr, const Oper &b)
{
    // Variable shifts take their count from CL, so the low half of a 64-bit count is enough, and
    // some processors below get by with a byte load.
    Oper count = b;
    if (CodeGen_IsLongLongType(countExpr->rtype))
        count = pairLo(b);
    Oper c = RegAll_NewForcedTemp(1);
    switch (copts.x86_processor) {
    case 2:
    case 3:
    case 6:
    case 7:
    case 8: {
        uint32_t size = countExpr->rtype ? countExpr->rtype->size : 4;
        if (size > 2 || count.opclass != OcMemory)
            emit2(OP_MOV, c, count);
        else
            emit(OP_MOVZX, size == 1 ? SZ_BYTE : SZ_WORD, &c, &count, nullptr, kNoCC, SZ_DWORD);
        break;
    }
    default: emit2(OP_MOV, c, count, count.opclass == OcMemory || count.mode == OmReg ? SZ_BYTE : SZ_DWORD); break;
    }
    return c;
}

// The MMX forms work in MM0 (and MM1 for a rotate's second half), with the
// count taken modulo 64 as the integer forms take it: a constant as an
// immediate, a variable one in a further MMX register.
Oper mm(uint16_t n)
{
    Oper o;
    return *RegClassOp(&o, OmMMReg, nullptr, n, kNoReg);
}

// An MMX register holding `count` mod 64 (`complement`: 64 less that).
Oper mmxCount(ENode *countExpr, const Oper &b, bool complement, uint16_t reg)
{
    Oper count = CodeGen_IsLongLongType(countExpr->rtype) ? pairLo(b) : b;
    if (isConst(count)) {
        uint32_t n = count.value & 63;
        return Oper_Immediate(complement ? 64 - n : n);
    }
    Oper t = RegAll_NewTemp(), k63 = Oper_Immediate(63);
    uint32_t size = countExpr->rtype ? countExpr->rtype->size : 4;
    if (size >= 4 || count.opclass != OcMemory)
        emit2(OP_MOV, t, count);
    else
        emit(OP_MOVZX, size == 1 ? SZ_BYTE : SZ_WORD, &t, &count, nullptr, kNoCC, SZ_DWORD);
    emit2(OP_AND, t, k63);
    // A variable count of 0 gives a complement of 64. MMX shifts clear the register for counts
    // above 63, so the second part of the rotate contributes nothing and the value stays as it
    // was.
    if (complement) {
        Oper k64 = Oper_Immediate(64);
        emit1(OP_NEG, t);
        emit2(OP_ADD, t, k64);
    }
    Oper r = mm(reg);
    emit2(OP_MOVD, r, t);
    return r;
}

// x <<= n, x >>= n (unsigned) on a 64-bit object in memory.
Oper mmxShiftAssign(const Oper &a, bool left, ENode *countExpr, const Oper &b)
{
    // MMX has no arithmetic right shift of a quadword, which is why the caller keeps signed right
    // shifts away from here.
    Oper m0 = mm(0), n = mmxCount(countExpr, b, false, 1);
    emit2(OP_MOVQ, m0, a, SZ_QWORD);
    emit2(left ? OP_PSLLQ : OP_PSRLQ, m0, n, SZ_QWORD);
    emit2(OP_MOVQ, a, m0, SZ_QWORD);
    return a;
}

// A rotate of a 64-bit value in memory: the two shifted copies ORed, the
// result into a register pair.
Oper mmxRotate(const Oper &a, bool left, ENode *countExpr, const Oper &b)
{
    Oper m0 = mm(0), m1 = mm(1);
    Oper n = mmxCount(countExpr, b, false, 2), rest = mmxCount(countExpr, b, true, 3);
    emit2(OP_MOVQ, m0, a, SZ_QWORD);
    emit2(OP_MOVQ, m1, m0, SZ_QWORD);
    emit2(left ? OP_PSLLQ : OP_PSRLQ, m0, n, SZ_QWORD);
    emit2(left ? OP_PSRLQ : OP_PSLLQ, m1, rest, SZ_QWORD);
    emit2(OP_POR, m0, m1, SZ_QWORD);
    // MOVD transfers 32 bits, so the low half is taken first and the high half is then shifted
    // down to be read the same way.
    Oper r = GenLong_NewPair(), k32 = Oper_Immediate(32);
    emit2(OP_MOVD, pairLo(r), m0);
    emit2(OP_PSRLQ, m0, k32, SZ_QWORD);
    emit2(OP_MOVD, pairHi(r), m0);
    return r;
}

Oper genLongShiftOp(ENode *e)
{
    bool left = e->type == ESHL || e->type == ESHLASS;
    bool assign = e->type == ESHLASS || e->type == ESHRASS;
    bool arithmetic = !left && !isUnsigned(e->rtype);
    bool sar = sarStyle();
    Oper a = assign ? GenExpr_GenAddress(e->left) : GenExpr(e->left, true);
    Oper b = GenExpr(e->right, true);
    // Tells whether the operand must be brought into working registers: a target in memory for an
    // assignment, and an operand that is not a temporary otherwise.
    bool copy = assign ? a.opclass == OcMemory : !isTempReg(a);
    bool constant = isConst(b);
    int count = constant ? int(b.value & 63) : -1;
    if (constant && count == 0) {
        if (assign)
            return a;
        Oper r = GenLong_NewPair();
        GenLongMove(r, a);
        return r;
    }
    if (copts.mmx && assign && a.opclass == OcMemory && (left || !arithmetic))
        return mmxShiftAssign(a, left, e->right, b);
    Oper alo = pairLo(a), ahi = pairHi(a);
    Oper zero = Oper_Immediate(0), k31 = Oper_Immediate(31);
    // A shift by 32 moves one half across and fills the other. In an assignment `r` is the target
    // itself, so the surviving half has to be copied before it is cleared or turned into the sign.
    if (constant && count == 32) {
        Oper r = assign ? a : GenLong_NewPair();
        Oper rlo = pairLo(r), rhi = pairHi(r);
        if (left) {
            moveHalf(rhi, alo);
            emit2(OP_MOV, rlo, zero);
        } else if (!arithmetic) {
            moveHalf(rlo, ahi);
            emit2(OP_MOV, rhi, zero);
        } else if (sar || assign) {
            moveHalf(rhi, ahi);
            moveHalf(rlo, ahi);
            emit2(OP_SAR, rhi, k31);
        } else {
            Oper l = RegAll_NewForcedTemp(0);
            moveHalf(l, ahi);
            Oper h = RegAll_NewForcedTemp(2);
            emit(OP_CDQ, SZ_NONE);
            GenLongStoreHalves(r, l, h);
        }
        return r;
    }
    bool above = constant && count > 32;
    Oper c = constant ? Oper_Immediate(uint32_t(count)) : loadCount(e->right, b);
    Oper result, r;
    bool eaxEdx = false;
    if (assign) {
        result = a;
        r = a;
        sar = true;
    } else if (arithmetic && !sar) {
        // A pair is named by its low register, and the high one is that number plus 1. EDX must
        // therefore be requested directly after EAX, with no other register allocated in between.
        Oper lo = RegAll_NewForcedTemp(0);
        RegAll_NewForcedTemp(2);
        r = lo;
        eaxEdx = true;
        result = r;
    } else {
        r = GenLong_NewPair();
        result = r;
    }
    bool reloaded = false;
    // A target in memory is shifted in a register pair and written back at the end. Constant
    // counts above 32 are left out, as moves and plain shifts can act on the memory halves.
    if (!above && assign && copy) {
        r = GenLong_NewPair();
        GenLongMove(r, a);
        alo = pairLo(r);
        ahi = pairHi(r);
        reloaded = true;
    }
    Oper rlo = pairLo(r), rhi = pairHi(r);
    // SHLD and SHRD take the incoming bits from a register, so an operand that had to be copied
    // supplies them from the copy.
    Oper x = left ? (copy ? rlo : alo) : (copy ? rhi : ahi);
    uint16_t rightOp = arithmetic ? OP_SAR : OP_SHR;
    auto fillHigh = [&] {
        // the high half of an arithmetic shift by 32 or more: the sign
        if (!arithmetic) {
            emit2(OP_MOV, rhi, zero);
        } else {
            moveHalf(rhi, ahi);
            if (eaxEdx)
                emit(OP_CDQ, SZ_NONE);
            else
                emit2(OP_SAR, rhi, k31);
        }
    };
    // The near half takes the double shift, the far half the plain one: a
    // left shift moves bits from the low word into the high, a right shift
    // the other way.
    Oper &nearHalf = left ? rhi : rlo, &farHalf = left ? rlo : rhi;
    const Oper &aNear = left ? ahi : alo, &aFar = left ? alo : ahi;
    uint16_t doubleOp = left ? OP_SHLD : OP_SHRD, plainOp = left ? uint16_t(OP_SHL) : rightOp;
    auto withinPair = [&] {
        moveHalf(nearHalf, aNear);
        moveHalf(farHalf, aFar);
        // The double shift comes first because it needs the far half's original bits. For
        // 0x180000000 << 1, SHLD makes the high half (1 << 1) | 1 = 3, and the SHL after it leaves
        // the low half 0.
        emit(doubleOp, SZ_DWORD, &nearHalf, &x, &c);
        emit2(plainOp, farHalf, c);
    };
    // By 32 or more: the far word crosses into the near half and the far
    // half is left with zeros or the sign.
    auto acrossPair = [&](const Oper &n) {
        moveHalf(nearHalf, aFar);
        emit2(plainOp, nearHalf, n);
        if (left)
            emit2(OP_MOV, farHalf, zero);
        else
            fillHigh();
    };
    if (constant && !above) {
        withinPair();
    } else if (above) {
        Oper n = Oper_Immediate(uint32_t(count - 32));
        if (arithmetic && !eaxEdx && !assign) {
            moveHalf(rhi, ahi);
            moveHalf(rlo, ahi);
            emit2(OP_SAR, rlo, n);
            emit2(OP_SAR, rhi, k31);
        } else {
            acrossPair(n);
        }
    } else {
        uint32_t l1 = CodeGen_NewLabel(), l2 = CodeGen_NewLabel();
        Oper k32 = Oper_Immediate(32);
        // The processor takes a DWORD shift count modulo 32, so bit 5 picks the path: 6 shifts
        // within the pair, while 40 moves across it and then shifts by 8. Higher bits have no
        // effect, so 70 acts like 6.
        carry(emit2(OP_TEST, c, k32, SZ_BYTE));
        jump(CC_NE, l1);
        withinPair();
        jumpAlways(l2);
        placeLabel(l1);
        acrossPair(c);
        placeLabel(l2);
    }
    if (reloaded)
        GenLongStoreHalves(a, rlo, rhi);
    // Moves the result into an ordinary pair, so that EAX and EDX are not tied up for as long as
    // the value lives.
    if (eaxEdx) {
        Oper p = GenLong_NewPair();
        GenLongStoreHalves(p, rlo, rhi);
        result = p;
    }
    // Naming the count here holds ECX past both branches, which each shift by it.
    if (!constant)
        emit(OP_NOOP, SZ_NONE, &c);
    return result;
}

Oper genLongRotOp(ENode *e, int8_t size)
{
    if (size < SZ_QWORD)
        internal("GenLongRotOp", 1262);
    bool left = e->type == EROTL;
    Oper a = GenExpr(e->left, true);
    Oper b = GenExpr(e->right, true);
    if (isConst(b)) {
        int32_t n = int32_t(b.value);
        // A negative signed count turns the other way: a left rotate by -3 is a right rotate by 3.
        if (!isUnsigned(e->right->rtype) && !CodeGen_IsLongLongType(e->right->rtype) && n < 0) {
            left = !left;
            n = -n;
        }
        b = Oper_Immediate(uint32_t(n) & 63);
        if (b.value == 0)
            return a;
    }
    if (copts.mmx && a.opclass == OcMemory)
        return mmxRotate(a, left, e->right, b);
    Oper r = GenLong_NewPair();
    GenLongMove(r, a);
    Oper rlo = pairLo(r), rhi = pairHi(r);
    Oper alo = pairLo(a), ahi = pairHi(a);
    if (isConst(b)) {
        uint32_t c = b.value;
        if (c == 32) {
            emit2(OP_XCHG, rlo, rhi);
            return r;
        }
        // More than 32 one way equals the rest the other way: left by 40 is right by 24. This
        // brings `c` into 1 to 31, the range a double shift can handle.
        if (c > 32) {
            left = !left;
            c = 64 - c;
        }
        Oper k = Oper_Immediate(c), kc = Oper_Immediate(64 - c);
        if (left) {
            // SHLD brings the top bits of the high half into the low one. The bits the low half
            // lost come from `alo`, the untouched operand, which is why `r` is a separate copy.
            // The count 64 - c acts as 32 - c, being taken modulo 32.
            emit(OP_SHLD, SZ_DWORD, &rlo, &rhi, &k);
            emit2(OP_SAL, rhi, k);
            Oper t = RegAll_NewTemp();
            emit2(OP_MOV, t, alo);
            emit2(OP_SHR, t, kc);
            emit2(OP_OR, rhi, t);
        } else {
            emit(OP_SHRD, SZ_DWORD, &rhi, &rlo, &k);
            emit2(OP_SHR, rlo, k);
            Oper t = RegAll_NewTemp();
            emit2(OP_MOV, t, ahi);
            emit2(OP_SAL, t, kc);
            emit2(OP_OR, rlo, t);
        }
        return r;
    }
    uint32_t l1 = CodeGen_NewLabel(), l2 = CodeGen_NewLabel(), l3 = CodeGen_NewLabel(), l4 = CodeGen_NewLabel(),
             l5 = CodeGen_NewLabel();
    Oper count = CodeGen_IsLongLongType(e->right->rtype) ? pairLo(b) : b;
    Oper c = RegAll_NewForcedTemp(1);
    Oper k63 = Oper_Immediate(63), k31 = Oper_Immediate(31), k32 = Oper_Immediate(32);
    emit2(OP_MOV, c, count, SZ_BYTE);
    // The count is now 0 to 63. Zero leaves the copy as it is; if a nonzero count has its low five
    // bits clear it must be 32, which is an exchange of the halves.
    carry(emit2(OP_AND, c, k63, SZ_BYTE));
    jump(CC_NE, l1);
    jumpAlways(l3);
    placeLabel(l1);
    carry(emit2(OP_TEST, c, k31, SZ_BYTE));
    jump(CC_NE, l2);
    emit2(OP_XCHG, rlo, rhi);
    jumpAlways(l3);
    placeLabel(l2);
    Oper c2 = RegAll_NewTemp();
    emit2(OP_MOV, c2, c, SZ_BYTE);
    // For a count below 64, (c ^ 63) + 1 equals 64 - c: 40 gives 23 + 1 = 24.
    emit2(OP_XOR, c2, k63, SZ_BYTE);
    emit1(OP_INC, c2, SZ_BYTE);
    // A count above 32 is swapped with its complement and the direction is reversed, so left by 40
    // runs the right-rotate code with 24. Which sequence runs is known at run time, so both are
    // emitted.
    carry(emit2(OP_TEST, c, k32, SZ_BYTE));
    jump(CC_E, left ? l4 : l5);
    emit2(OP_XCHG, c, c2, SZ_BYTE);
    jumpAlways(left ? l5 : l4);
    placeLabel(l4);
    emit(OP_SHLD, SZ_DWORD, &rlo, &rhi, &c);
    emit2(OP_SAL, rhi, c);
    Oper t = RegAll_NewTemp();
    emit2(OP_MOV, t, alo);
    // This shift takes its count from CL as well, so the complement replaces the count once the
    // double shift and the SAL are done with it.
    emit2(OP_MOV, c, c2);
    emit2(OP_SHR, t, c);
    emit2(OP_OR, rhi, t);
    jumpAlways(l3);
    placeLabel(l5);
    emit(OP_SHRD, SZ_DWORD, &rhi, &rlo, &c);
    emit2(OP_SHR, rlo, c);
    Oper t2 = RegAll_NewTemp();
    emit2(OP_MOV, t2, ahi);
    emit2(OP_MOV, c, c2, SZ_BYTE);
    emit2(OP_SAL, t2, c);
    emit2(OP_OR, rlo, t2);
    emit(OP_NOOP, SZ_NONE, &c);
    placeLabel(l3);
    return r;
}

Oper widenToLong(ENode *e)
{
    const Type *from = e->left->rtype;
    if (from && from->kind == TK_FLOAT) {
        // the x87 stores all 64 bits to memory: the value is that slot
        Oper f = GenExpr(e->left, true);
        Oper slot = StackFrame_NewSpillLocation(8);
        GenExpr_GenFloatToInt(slot, SZ_QWORD, !isUnsigned(e->rtype), f, CodeGen_FloatSizeCode(from));
        return slot;
    }
    Oper v = GenExpr(e->left, true);
    // Signed and unsigned 64-bit integers have the same bits, so a conversion between them needs
    // no code.
    if (CodeGen_IsLongLongType(from))
        return v;
    // Pointers and unsigned types get a zero high half; for signed types it repeats the sign, so
    // the int -1 becomes 0xFFFFFFFF in both halves.
    bool sign = !isUnsigned(from) && from && from->kind != TK_POINTER;
    if (isConst(v)) {
        Oper c;
        uint32_t lo = v.value;
        return *LongConstOp(&c, lo, sign && int32_t(lo) < 0 ? 0xFFFFFFFFu : 0);
    }
    Oper p = GenLong_NewPair();
    Oper lo = pairLo(p), hi = pairHi(p);
    emit2(OP_MOV, lo, v);
    if (sign) {
        emit2(OP_MOV, hi, lo);
        Oper k = Oper_Immediate(31);
        emit2(OP_SAR, hi, k);
    } else {
        Oper z = Oper_Immediate(0);
        emit2(OP_MOV, hi, z);
    }
    return p;
}

}  // namespace

bool CodeGen_IsLongLongType(const Type *t) { return t && (t->kind == TK_INT || t->kind == TK_ENUM) && t->size == 8; }

void CodeGen_SplitLoHi(const Oper &op, Oper *lo, Oper *hi)
{
    switch (op.mode) {
    case OmReg:
        *lo = Oper_Register(op.reg);
        *hi = Oper_Register(uint16_t(op.reg + 1));
        return;
    case OmConst:
        *lo = Oper_Immediate(op.value);
        *hi = Oper_Immediate(0);
        return;
    case OmLongConst:
        *lo = Oper_Immediate(op.value);
        *hi = Oper_Immediate(uint32_t(op.disp));
        return;
    case OmNameRef:
        *lo = op;
        *hi = Oper_Immediate(0);
        return;
    case OmMMReg: CodeGen_NotImplemented("64-bit values in MMX registers");
    default:
        if (op.opclass == OcMemory) {
            *lo = op;
            *hi = op;
            hi->disp += 4;
            return;
        }
        internal("CodeGen_SplitLoHi", 1);
    }
}

Oper GenLong_NewPair()
{
    // Two requests in a row give neighbouring numbers, on which CodeGen_SplitLoHi depends. Just
    // the first number is kept; the second register is reached as reg + 1.
    uint16_t lo = RegAll_NewVirtReg(0);
    RegAll_NewVirtReg(0);
    return Oper_Register(lo);
}

Oper GenLong_ToTempPair(const Oper &op)
{
    // A temporary is returned itself, not a copy, so a caller that overwrites the result loses the
    // old value.
    if (isTempReg(op))
        return op;
    Oper p = GenLong_NewPair();
    GenLongMove(p, op);
    return p;
}

void GenLongMove(Oper dest, Oper src)
{
    Oper dl, dh, sl, sh;
    CodeGen_SplitLoHi(dest, &dl, &dh);
    CodeGen_SplitLoHi(src, &sl, &sh);
    moveHalf(dl, sl);
    moveHalf(dh, sh);
}

void GenLongStoreHalves(Oper dest, Oper lo, Oper hi)
{
    // Unlike GenLongMove, this accepts halves that are not neighbours, such as EAX and EDX after a
    // multiply.
    Oper dl, dh;
    CodeGen_SplitLoHi(dest, &dl, &dh);
    moveHalf(dl, lo);
    moveHalf(dh, hi);
}

void GenLong_GenPairOp(uint8_t kind, const Oper &a, const Oper &b)
{
    uint16_t lo, hi;
    pairOpcodes(kind, &lo, &hi);
    Oper al, ah, bl, bh;
    CodeGen_SplitLoHi(a, &al, &ah);
    Oper src = b;
    // A source in memory is loaded before the first instruction, so that the load does not stand
    // between the two linked ones.
    if (a.opclass == OcMemory && b.opclass == OcMemory)
        src = GenLong_ToTempPair(b);
    CodeGen_SplitLoHi(src, &bl, &bh);
    // The low half goes first because the ADC or SBB consumes its carry: 0xFFFFFFFF + 1 gives lo 0
    // with a carry, then hi 0 + 0 + 1 = 1.
    Inst *first = emit2(lo, al, bl);
    Inst *second = emit2(hi, ah, bh);
    if (lo != hi) {
        carry(first);
        carry(second);
    }
}

void GenLong_ShiftPair(const Oper &pair, bool left, bool arithmetic, const Oper &count)
{
    if (isConst(count)) {
        GenLong_ShiftPairByConst(pair, left, arithmetic, int(count.value & 63));
        return;
    }
    // Shifts in place, and the half feeding SHLD or SHRD has to be a register. The correction for
    // large counts comes afterwards: a left shift by 40 first shifts by 8, then the shifted low
    // half moves up and zero takes its place.
    Oper lo = pairLo(pair), hi = pairHi(pair);
    Oper c = RegAll_NewForcedTemp(1);
    emit2(OP_MOV, c, count);
    if (left) {
        emit(OP_SHLD, SZ_DWORD, &hi, &lo, &c);
        emit2(OP_SHL, lo, c);
    } else {
        emit(OP_SHRD, SZ_DWORD, &lo, &hi, &c);
        emit2(arithmetic ? OP_SAR : OP_SHR, hi, c);
    }
    // The shift instructions take the count modulo 32: by 32 or more the
    // near word moves across and the far one fills with zeros or the sign.
    uint32_t done = CodeGen_NewLabel();
    Oper k32 = Oper_Immediate(32), zero = Oper_Immediate(0), k31 = Oper_Immediate(31);
    carry(emit2(OP_TEST, c, k32, SZ_BYTE));
    jump(CC_E, done);
    if (left) {
        emit2(OP_MOV, hi, lo);
        emit2(OP_MOV, lo, zero);
    } else {
        emit2(OP_MOV, lo, hi);
        if (arithmetic)
            emit2(OP_SAR, hi, k31);
        else
            emit2(OP_MOV, hi, zero);
    }
    placeLabel(done);
}

void GenLong_ShiftPairByConst(const Oper &pair, bool left, bool arithmetic, int count)
{
    Oper lo = pairLo(pair), hi = pairHi(pair);
    count &= 63;
    if (count == 0)
        return;
    Oper zero = Oper_Immediate(0);
    if (count >= 32) {
        Oper n = Oper_Immediate(uint32_t(count - 32)), k31 = Oper_Immediate(31);
        if (left) {
            emit2(OP_MOV, hi, lo);
            emit2(OP_MOV, lo, zero);
            if (count > 32)
                emit2(OP_SHL, hi, n);
        } else {
            emit2(OP_MOV, lo, hi);
            // At exactly 32 the move alone is the result, and no shift by 0 is emitted.
            if (count > 32)
                emit2(arithmetic ? OP_SAR : OP_SHR, lo, n);
            if (arithmetic)
                emit2(OP_SAR, hi, k31);
            else
                emit2(OP_MOV, hi, zero);
        }
        return;
    }
    Oper n = Oper_Immediate(uint32_t(count));
    if (left) {
        emit(OP_SHLD, SZ_DWORD, &hi, &lo, &n);
        emit2(OP_SHL, lo, n);
    } else {
        emit(OP_SHRD, SZ_DWORD, &lo, &hi, &n);
        emit2(arithmetic ? OP_SAR : OP_SHR, hi, n);
    }
}

bool GenExpr_IsLongLongOpInline(ENode *e)
{
    if (copts.longlong_expand_all)
        return true;
    if (e->type < EMUL || (e->type > EBSET && e->type != EPOINTERSTAR && e->type != EDOTSTAR))
        return false;
    auto constantFits = [](ENode *x) {
        if (x->type != EINTCONST)
            return false;
        int64_t v = int64_t(uint64_t(uint32_t(x->intval.hi)) << 32 | x->intval.lo);
        // The range is wider than that of fitsSigned32: a factor of 3000000000 passes here, but
        // genLongMultOp then generates it as an ordinary operand.
        return v >= INT32_MIN && v <= int64_t(UINT32_MAX);
    };
    switch (e->type) {
    case EMUL:
    case EMULASS:
        if (constantFits(e->left) || constantFits(e->right))
            return true;
        if (e->type == EMUL && isWideningPattern(e))
            return true;
        return !copts.optimize_for_size;
    case ESHL:
    case ESHLASS:
    case ESHR:
    case ESHRASS: return e->right->type == EINTCONST || !copts.optimize_for_size;
    case EROTL:
    case EROTR:
        if (copts.mmx)
            return e->right->type == EINTCONST || !copts.optimize_for_size;
        return copts.optimization_level == 4;
    default: return false;
    }
}

void GenExpr_GenLongLongExpr(ENode *e, Oper *result, bool want, int8_t size)
{
    switch (e->type) {
    case EPOSTINC:
    case EPOSTDEC:
    case EPREINC:
    case EPREDEC: *result = genIncDec(e, want); return;
    case EMONMIN:
    case EBINNOT: *result = genNegNot(e); return;
    case EADD:
    case EADDV:
    case ESUB:
    case ESUBV:
    case EAND:
    case EXOR:
    case EOR: *result = genBinaryPair(e); return;
    case EASS: *result = genAssign(e); return;
    case EADDASS:
    case ESUBASS:
    case EANDASS:
    case EXORASS:
    case EORASS: *result = genCompoundPair(e); return;
    case EMUL:
    case EMULV:
        // Tested ahead of the inline question, because one MUL or IMUL does the work here whether
        // or not the code is optimised for size.
        if (takesWideningMultiply(e)) {
            *result = genWideningProduct(e);
            return;
        }
        *result = GenExpr_IsLongLongOpInline(e) ? genLongMultOp(e, size) : genLongRtlBinaryOp(e);
        return;
    case EMULASS: *result = GenExpr_IsLongLongOpInline(e) ? genLongMultOp(e, size) : genLongRtlAssignOp(e); return;
    case EDIV:
    case EMODULO:
    case EPMODULO: *result = genLongRtlBinaryOp(e); return;
    case EDIVASS:
    case EMODASS: *result = genLongRtlAssignOp(e); return;
    case ESHL:
    case ESHR:
    case ESHLASS:
    case ESHRASS: *result = genLongShiftOp(e); return;
    case EROTL:
    case EROTR: *result = GenExpr_IsLongLongOpInline(e) ? genLongRotOp(e, size) : genLongRtlBinaryOp(e); return;
    default: internal("GenExpr_GenLongLongExpr", 1817);
    }
}

Oper GenLong_GenRtlOp(uint8_t kind, bool unsignedOp, const Oper &a, const Type *aType, const Oper &b, const Type *bType)
{
    // Serves callers that have generated the operands already. The push order matches
    // genLongRtlBinaryOp, so a helper finds its arguments in the same places.
    pushLong(b, bType);
    pushLong(a, aType);
    genMultiWordRtlCall(kind, unsignedOp);
    return fetchHelperResult();
}

bool GenLong_IsUnsignedOperation(ENode *e) { return unsignedOperation(e); }

Oper GenExpr_GenLongLongNode(ENode *e, bool want)
{
    Oper r;
    NoneOp(&r);
    switch (e->type) {
    case EINTCONST: return *LongConstOp(&r, e->intval.lo, uint32_t(e->intval.hi));
    case EINDIRECT: return GenExpr_GenAddress(e);
    case ETYPCON: return widenToLong(e);
    case EFUNCCALL:
    case EFUNCCALLP: FunctionCall_GenCall(e, &r, want); return r;
    case ECOMMA: GenExpr(e->left, false); return GenExpr(e->right, want);
    case ECOND:
        r = GenLong_NewPair();
        GenExpr_GenCondAssign(&r, want, SZ_QWORD, e);
        return r;
    default:
        // Kinds this path does not generate, comparisons and logical operators among them, stop
        // with an internal error. The range tests depend on the numeric order of the node kinds.
        if (e->type > EROTR || e->type == EINDIRECT || e->type == ELOGNOT || e->type == EFORCELOAD ||
            (e->type >= ELESS && e->type <= ENOTEQU) || e->type == ELAND || e->type == ELOR || e->type == ECOMMA ||
            e->type == EMIN || e->type == EMAX)
            internal("GenExpr_GenLongLongExpr", 1817);
        GenExpr_GenLongLongExpr(e, &r, want, SZ_QWORD);
        return r;
    }
}

Oper GenExpr_GenLongLongNarrow(ENode *e, bool want)
{
    Oper v = GenExpr(e->left, true);
    Oper lo = pairLo(v), hi = pairHi(v);
    const Type *to = e->rtype;
    Oper r = RegAll_NewTemp();
    if (to && to->kind == TK_INT && static_cast<const IntegralType *>(to)->integral == IT_BOOL) {
        // Both halves have to count: 0x100000000 has a zero low half but must give 1. SETCC writes
        // a single byte, so the AND clears the rest of the register.
        emit2(OP_MOV, r, lo);
        carry(emit2(OP_OR, r, hi));
        emit(OP_SETCC, SZ_BYTE, &r, nullptr, nullptr, CC_NE);
        Oper mask = Oper_Immediate(1);
        emit2(OP_AND, r, mask);
        return r;
    }
    (void)want;
    uint32_t size = to ? to->size : 4;
    if (size >= 4) {
        emit2(OP_MOV, r, lo);
        return r;
    }
    // The low-order bytes come first in memory, so a narrow load at the low half's address reads
    // the right part directly.
    if (lo.opclass == OcMemory) {
        emit(isUnsigned(to) ? OP_MOVZX : OP_MOVSX, size == 1 ? SZ_BYTE : SZ_WORD, &r, &lo, nullptr, kNoCC, SZ_DWORD);
        return r;
    }
    emit2(OP_MOV, r, lo);
    uint32_t bits = size * 8;
    if (isUnsigned(to)) {
        Oper mask = Oper_Immediate((1u << bits) - 1);
        emit2(OP_AND, r, mask);
    } else {
        // For a signed char the shift is 24: 0x1FF becomes 0xFF000000 and then 0xFFFFFFFF, which
        // is -1.
        Oper k = Oper_Immediate(32 - bits);
        emit2(OP_SHL, r, k);
        emit2(OP_SAR, r, k);
    }
    return r;
}

void GenExpr_GenLongLongMemOperand(ENode *e, Oper *out, bool want)
{
    Oper v = GenExpr(e, want);
    // A value in memory is returned as its own operand, not as a copy, so writing through the
    // result changes the object.
    if (v.opclass == OcMemory) {
        *out = v;
        return;
    }
    // a register pair or a constant goes to a frame temporary
    Oper slot = StackFrame_NewSpillLocation(8);
    GenLongMove(slot, v);
    *out = slot;
}

void GenLong_ReturnHalves(const Oper &lo, const Oper &hi)
{
    // The halves go into registers forced to EAX and EDX, both held to the
    // marker after them: EAX holds the low half while the high half is read,
    // and the allocator knows of that hold only through a forced register. A
    // register named in the high half's address and spilled is loaded again
    // just before that read, and a plain write of EAX would leave that load
    // free to take EAX.
    Oper a = RegAll_NewForcedTemp(0), d = RegAll_NewForcedTemp(2);
    emit2(OP_MOV, a, lo);
    emit2(OP_MOV, d, hi);
    emit(OP_NOOP, SZ_NONE, &a, &d);
}

void GenExpr_GenLongLongReturn(ENode *e)
{
    Oper v = GenExpr(e, true);
    GenLong_ReturnHalves(pairLo(v), pairHi(v));
}

void GenExpr_GenLongLongTruthTest(ENode *e)
{
    // Both paths leave the outcome in the zero flag for the caller. If one half of the mask is
    // zero, a single TEST of the other half decides: x & 0xFF00000000 looks at the high half
    // alone. A mask of 0 tests the low half against 0 and comes out false.
    if (e->type == EAND && (e->right->type == EINTCONST || e->left->type == EINTCONST)) {
        ENode *k = e->right->type == EINTCONST ? e->right : e->left;
        if (k->intval.lo == 0 || k->intval.hi == 0) {
            Oper a = GenExpr(e->left, true);
            Oper b = GenExpr(e->right, true);
            if (isConstOrLabel(a))
                std::swap(a, b);
            // both constant when the other is a constant the front end did
            // not fold, as (x, 3LL) & 4: TEST needs a register or memory
            if (isConstOrLabel(a) || (!Oper_IsRegOrImm(&a) && !Oper_IsRegOrImm(&b)))
                a = GenLong_ToTempPair(a);
            bool high = k->intval.hi != 0;
            Oper x = high ? pairHi(a) : pairLo(a), y = high ? pairHi(b) : pairLo(b);
            carry(emit2(OP_TEST, x, y));
            return;
        }
    }
    Oper v = GenExpr(e, true);
    Oper lo = pairLo(v), hi = pairHi(v);
    // The OR overwrites its first operand, so a half that is not a temporary is copied first. The
    // OR is zero exactly when both halves are.
    if (!isTempReg(lo)) {
        Oper t = RegAll_NewTemp();
        emit2(OP_MOV, t, lo);
        lo = t;
    }
    carry(emit2(OP_OR, lo, hi));
}

void GenLLCompare(ENode *e, bool sense, bool valueMode, const Oper *target, int8_t size)
{
    static auto negate = [](uint8_t r) -> uint8_t {
        switch (r) {
        case ELESS: return EGREATEREQU;
        case EGREATEREQU: return ELESS;
        case EGREATER: return ELESSEQU;
        case ELESSEQU: return EGREATER;
        case EEQU: return ENOTEQU;
        default: return EEQU;
        }
    };
    static auto swapped = [](uint8_t r) -> uint8_t {
        switch (r) {
        case ELESS: return EGREATER;
        case EGREATER: return ELESS;
        case ELESSEQU: return EGREATEREQU;
        case EGREATEREQU: return ELESSEQU;
        default: return r;
        }
    };
    // Integers have no unordered case, so a test for false can become the opposite relation, which
    // GenExpr_GenFloatCompare must not do.
    uint8_t rel = sense ? e->type : negate(e->type);
    int signedness = isUnsigned(e->left->rtype) ? 0 : 1;
    Oper a = GenExpr(e->left, true);
    Oper b = GenExpr(e->right, true);
    // CMP takes a constant as its second operand but not as its first, so the operands trade
    // places and the relation is mirrored: 5 < x becomes x > 5.
    if (isConstOrLabel(a)) {
        std::swap(a, b);
        rel = swapped(rel);
    }
    if (isConstOrLabel(a) || (!Oper_IsRegOrImm(&a) && !Oper_IsRegOrImm(&b)))
        a = GenLong_ToTempPair(a);
    Oper alo = pairLo(a), ahi = pairHi(a), blo = pairLo(b), bhi = pairHi(b);
    // Remembers the point ahead of the comparison. If the target is cleared in advance,
    // finishValue inserts the clearing here, where it cannot disturb the flags that SETCC reads.
    Inst *anchor = emit(OP_NOOP, SZ_NONE);
    auto finishValue = [&](Inst *at) {
        if (size == SZ_BYTE)
            return;
        if (copts.preclear_with_setcc) {
            Oper zero = Oper_Immediate(0);
            InsInstAfter(at, NewInst(OP_MOV, kNoCC, target, &zero, nullptr, size, SZ_NONE));
        } else if (copts.use_movsx_movzx) {
            emit(OP_MOVZX, SZ_BYTE, target, target, nullptr, kNoCC, size);
        } else {
            Oper one = Oper_Immediate(1);
            emit(OP_AND, size, target, &one);
        }
    };
    // The sign bit of the high half alone tells whether a signed value is below zero, so the low
    // half is not compared.
    if (signedness == 1 && (rel == ELESS || rel == EGREATEREQU) && isConst(b) && constValue(b) == 0) {
        Oper zero = Oper_Immediate(0);
        carry(emit2(OP_CMP, ahi, zero));
        uint8_t cc = rel == ELESS ? CC_S : CC_NS;
        if (!valueMode) {
            emit(OP_JCC, SZ_NONE, target, nullptr, nullptr, cc);
        } else {
            emit(OP_SETCC, SZ_BYTE, target, nullptr, nullptr, cc);
            finishValue(anchor);
        }
        return;
    }
    uint8_t high = kNoCC;
    // High halves that differ settle the order, under the signed or unsigned condition. The low
    // halves carry no sign, so the condition for them, `low`, is the unsigned one in either case.
    switch (rel) {
    case ELESS:
    case ELESSEQU: high = signedness ? CC_L : CC_B; break;
    case EGREATER:
    case EGREATEREQU: high = signedness ? CC_G : CC_A; break;
    case ENOTEQU: high = CC_NE; break;
    default: break;
    }
    uint8_t low = GenExpr_ConditionCode(rel, 0);
    uint32_t skip = CodeGen_NewLabel();
    if (!valueMode) {
        if (target->opclass != OcLabel)
            internal("GenLLCompare", 597, "BackEnd/x86/CodeGen/GenExprCond");
        carry(emit2(OP_CMP, ahi, bhi));
        if (high != kNoCC)
            emit(OP_JCC, SZ_NONE, target, nullptr, nullptr, high);
        // High halves that differ without having caused the jump mean that the relation fails: for
        // 0x100000000 < 0xFFFFFFFF, 1 is not less than 0, so the low halves are skipped. For
        // inequality a difference has already jumped.
        if (rel != ENOTEQU)
            jump(CC_NE, skip);
        carry(emit2(OP_CMP, alo, blo));
        emit(OP_JCC, SZ_NONE, target, nullptr, nullptr, low);
        placeLabel(skip);
        return;
    }
    carry(emit2(OP_CMP, ahi, bhi));
    if (high != kNoCC) {
        emit(OP_SETCC, SZ_BYTE, target, nullptr, nullptr, high);
    } else {
        Oper zero = Oper_Immediate(0);
        // Equality is false unless the low halves say otherwise. The jump below still needs the
        // flags of the CMP, so this has to stay a MOV, which leaves them alone, and not become an
        // XOR.
        carry(emit(OP_MOV, SZ_BYTE, target, &zero));
    }
    // SETCC does not change flags, so this jump still sees the comparison of the high halves.
    jump(CC_NE, skip);
    carry(emit2(OP_CMP, alo, blo));
    emit(OP_SETCC, SZ_BYTE, target, nullptr, nullptr, low);
    placeLabel(skip);
    finishValue(anchor);
}

bool GenExpr_SetupLongLong()
{
    // Before this has run, and again after the clean-up, genMultiWordRtlCall makes a new record
    // for each helper call.
    for (Helper &h : helpers)
        h.object = runtimeFunction(h.name);
    return true;
}

void GenExpr_CleanupLongLong()
{
    // A pointer left standing here would be picked up by the next helper call.
    for (Helper &h : helpers)
        h.object = nullptr;
}
