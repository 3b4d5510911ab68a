/*
 * Turns floating expression trees into pseudo-instructions appended to the instruction list, with
 * values in virtual x87 registers or memory operands. GenExprFloat_Dispatch is the way in from the
 * general expression code: it sorts a node by kind and type, passes arithmetic and assignments to
 * GenExpr_GenFloatExpr, and generates conversions, conditionals and mixed integer targets itself.
 * An operand coming back from GenExpr is either a temporary, which may be overwritten, or a
 * variable's register, a constant or memory, which must be copied first; GenExprFloat_IsTemp draws
 * that line. Comparisons, call results, arguments and returns have entry points of their own.
 */
#include "BackEnd/x86/CodeGen/GenExprFloat.h"

#include <bit>
#include <cstdint>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/ConstPool.h"
#include "BackEnd/x86/CodeGen/GenExpr.h"
#include "BackEnd/x86/CodeGen/GenExprBitfield.h"
#include "BackEnd/x86/CodeGen/GenExprCond.h"
#include "BackEnd/x86/CodeGen/GenExprLongLong.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFloat.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"

// These patterns have a zero fraction and a biased exponent: in 0x5F000000 the exponent field is
// 190, and 190 - 127 = 63. The other two hold 191 and 159, which give 64 and 32.
const uint32_t GenExprFloat_TwoTo63 = 0x5F000000;
const uint32_t GenExprFloat_TwoTo64 = 0x5F800000;
const uint32_t GenExprFloat_TwoTo32 = 0x4F800000;

namespace {

constexpr const char *kModule = "BackEnd/x86/CodeGen/GenExprFloat";

[[noreturn]] void internal(const char *function, int line)
{
    MlInternalError(1, nullptr, kModule, function, line);
    throw RegAll_FunctionAbandoned{};
}

// In conversions `size` is the source's size and `size2` the destination's, for integer and
// floating operands alike; swapping them would describe the opposite conversion. A null operand
// pointer leaves that position unused.
Inst *emit(uint16_t opcode, int8_t size, const Oper *a = nullptr, const Oper *b = nullptr, const Oper *c = nullptr,
           uint8_t cc = kNoCC, int8_t size2 = SZ_NONE)
{
    return AppendInst(NewInst(opcode, cc, a, b, c, size, size2));
}

bool isFloat(const Type *t) { return t && t->kind == TK_FLOAT; }
bool isIntegral(const Type *t) { return t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER); }
bool isBool(const Type *t)
{
    return t && t->kind == TK_INT && static_cast<const IntegralType *>(t)->integral == IT_BOOL;
}

bool isFPTemp(const Oper &op) { return GenExprFloat_IsTemp(op); }

// A register copy of `x`, which becomes the copy.
void copyToReg(Oper *x, int8_t size)
{
    Oper r = GenExprFloat_NewReg();
    emit(OP_PS_FLOAD, size, &r, x);
    *x = r;
}

uint16_t floatOpcode(uint8_t kind)
{
    switch (kind) {
    case EPOSTINC:
    case EPREINC:
    case EADD:
    case EADDASS: return OP_PS_FADD;
    case EPOSTDEC:
    case EPREDEC:
    case ESUB:
    case ESUBASS: return OP_PS_FSUB;
    case EMUL:
    case EMULASS: return OP_PS_FMUL;
    case EDIV:
    case EDIVASS: return OP_PS_FDIV;
    case EMULV: return OP_FMULP;
    case EADDV: return OP_FADDP;
    case ESUBV: return OP_FSUBP;
    default: internal("GenExpr_GenFloatExpr", 871);
    }
}

// The below/above conditions are used, not less/greater, because an x87 comparison reports its
// outcome through the carry and zero flags, as an unsigned integer comparison does. A kind not
// listed is taken as not-equal.
uint8_t compareCondition(uint8_t kind)
{
    switch (kind) {
    case ELESS: return CC_B;
    case EGREATER: return CC_A;
    case ELESSEQU: return CC_BE;
    case EGREATEREQU: return CC_AE;
    case EEQU: return CC_E;
    default: return CC_NE;
    }
}

// Gives the relation that holds after the operands trade places, not its negation: a < b becomes b
// > a. Equality and inequality read the same both ways.
uint8_t exchangedKind(uint8_t kind)
{
    switch (kind) {
    case ELESS: return EGREATER;
    case EGREATER: return ELESS;
    case ELESSEQU: return EGREATEREQU;
    case EGREATEREQU: return ELESSEQU;
    default: return kind;
    }
}

// Evaluates both operands of `e`, the right one first under flag 0x20.
void genOperands(ENode *left, ENode *right, bool rightFirst, Oper *a, Oper *b)
{
    if (rightFirst) {
        *b = GenExpr(right, true);
        *a = GenExpr(left, true);
    } else {
        *a = GenExpr(left, true);
        *b = GenExpr(right, true);
    }
}

int8_t intSizeCode(const Type *t)
{
    switch (t ? t->size : 4) {
    case 1: return SZ_BYTE;
    case 2: return SZ_WORD;
    case 8: return SZ_QWORD;
    default: return SZ_DWORD;
    }
}

Type *floatTypeOfSize(int8_t size)
{
    if (size <= 2)
        return &stfloat;
    if (size == 3)
        return stdouble.size == 8 ? static_cast<Type *>(&stdouble) : static_cast<Type *>(&stlongdouble);
    return &stlongdouble;
}

// An exact power of two: its reciprocal is exact too.
// Read from the bits, so the compiler needs no math library.
bool isPowerOfTwo(double c)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(c);
    std::uint64_t biased = (bits >> 52) & 0x7ff;
    std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    if (biased == 0x7ff)
        return false;
    // A subnormal has no implied leading one, so it is a power of two when a single fraction bit
    // is set. Zero has no bit set and is refused.
    if (biased == 0)
        return fraction != 0 && (fraction & (fraction - 1)) == 0;
    // For normal numbers the leading one is implied: 4.0 has a zero fraction and passes, while 3.0
    // = 1.5 * 2 has a fraction bit set and fails. The sign is not looked at, so -4.0 passes too.
    return fraction == 0;
}

}  // namespace

int8_t CodeGen_FloatSizeCode(const Type *type)
{
    if (!type)
        return 3;
    return type->size <= 4 ? 2 : type->size == 8 ? 3 : 4;
}

Oper GenExprFloat_NewReg()
{
    Oper r;
    return *RegClassOp(&r, OmFPReg, nullptr, RegAll_NewVirtReg(1), kNoReg);
}

bool GenExprFloat_IsTemp(const Oper &op)
{
    // Register numbers below 8 are not virtual, and a variable's register must keep its value.
    // Code that wants to overwrite an operand tests this first and works on a copy if the answer
    // is false.
    return op.mode == OmFPReg && op.reg >= 8 && !RegAll_IsFloatVariableRegister(op.reg);
}

bool GenExprFloat_InitConstants() { return true; }

void GenExpr_GenFloatExpr(ENode *e, Oper *result, bool valueWanted, int8_t sizeCode)
{
    switch (e->type) {
    case EPOSTINC:
    case EPOSTDEC:
    case EPREINC:
    case EPREDEC: {
        Oper v = GenExpr_GenAddress(e->left);
        Oper t = v;
        copyToReg(&t, sizeCode);
        Oper c;
        ConstPool_FloatConstOp(&c, 1.0L, e->rtype);
        // x87 arithmetic takes memory operands of 4 or 8 bytes but not extended ones, so an
        // extended 1.0 has to be in a register.
        if (sizeCode == 4)
            copyToReg(&c, sizeCode);
        uint16_t op = floatOpcode(e->type);
        // A wanted postfix result is the old value, so the sum goes into a second copy `u`. With x
        // = 2.5, x++ leaves t = 2.5 as the result and stores u = 3.5. If the value is not wanted,
        // the postfix form takes the shorter prefix path.
        if ((e->type == EPOSTINC || e->type == EPOSTDEC) && valueWanted) {
            Oper u = t;
            copyToReg(&u, sizeCode);
            emit(op, sizeCode, &u, &c);
            emit(OP_PS_FSTORE, sizeCode, &v, &u);
            *result = t;
        } else {
            emit(op, sizeCode, &t, &c);
            emit(OP_PS_FSTORE, sizeCode, &v, &t);
            *result = v;
        }
        return;
    }
    case EMONMIN:
        *result = GenExpr(e->left, true);
        // The negation works in place; without the copy a variable held in a register would change
        // sign itself.
        if (!isFPTemp(*result))
            copyToReg(result, sizeCode);
        emit(OP_PS_FNEG, sizeCode, result);
        return;
    case EMUL:
    case EMULV:
    case EDIV:
    case EADDV:
    case ESUBV:
    case EADD:
    case ESUB: GenExpr_GenFloatArith(e, result); return;
    case EASS: GenExpr_GenFloatAssign(e, result); return;
    case EMULASS:
    case EDIVASS:
    case EADDASS:
    case ESUBASS: GenExpr_GenFloatAssignOp(e, result); return;
    case EBINNOT: internal("GenExpr_GenFloatExpr", 779);
    case EMODULO:
    case ESHL:
    case ESHR:
    case EAND:
    case EXOR:
    case EOR:
    case EPMODULO:
    case EROTL:
    case EROTR: internal("GenExpr_GenFloatExpr", 850);
    default: internal("GenExpr_GenFloatExpr", 871);
    }
}

void GenExpr_GenFloatArith(ENode *e, Oper *result)
{
    uint8_t kind = e->type;
    ENode *left = e->left, *right = e->right;
    bool rightFirst = e->flags & 0x20;
    int8_t size = CodeGen_FloatSizeCode(e->rtype);
    // Division by a power of two is multiplication by its exact reciprocal;
    // any other reciprocal rounds, so 5.0 / 3.0 stays a division. The tree
    // itself is left as it is. The reciprocal of a power below the type's
    // least normal exponent overflows, so such a division stays one too.
    ENode reciprocal;
    // For example, x / 8.0 becomes x * 0.125. Zero is not a power of two, so a division by 0.0
    // remains a division.
    if (kind == EDIV && right->type == EFLOATCONST && isPowerOfTwo(right->floatval)) {
        double one = CMach_CalcFloatConvertFromInt(e->rtype, CInt64_FromLongLong(1));
        double r = CMach_CalcFloatDiadic(e->rtype, one, '/', right->floatval);
        if (isPowerOfTwo(r)) {
            // `reciprocal` is declared outside this block because `right` points to it until the
            // operands have been generated.
            reciprocal = *right;
            reciprocal.floatval = r;
            right = &reciprocal;
            kind = EMUL;
        }
    }
    // A constant has no side effects, so once the two trade places the computed operand still goes
    // first without the flag. It also becomes `a`, whose register can then take the result.
    // Subtraction and division do not commute and are left out.
    if (rightFirst && left->type == EFLOATCONST && (kind == EMUL || kind == EMULV || kind == EADD || kind == EADDV)) {
        std::swap(left, right);
        rightFirst = false;
    }
    Oper a, b;
    genOperands(left, right, rightFirst, &a, &b);
    // When both operands name the same place, as in x * x, one load is enough: the copy in
    // `result` later serves as both.
    bool same = a.mode == b.mode && Oper_SameCore(&a, &b);
    // The operation overwrites its first operand, which therefore has to be a temporary: `a` if it
    // is one, else `b` for a plain addition or multiplication, else a fresh copy of `a`.
    if (isFPTemp(a)) {
        *result = a;
    } else if ((kind == EADD || kind == EMUL) && isFPTemp(b)) {
        std::swap(a, b);
        *result = a;
    } else {
        Oper r = GenExprFloat_NewReg();
        emit(OP_PS_FLOAD, size, &r, &a);
        *result = r;
    }
    if (size == 4 && !isFPTemp(b) && !same)
        copyToReg(&b, size);
    uint16_t op = floatOpcode(kind);
    if (op == OP_FMULP || op == OP_FADDP || op == OP_FSUBP)
        CodeGen_NotImplemented("the x87 forms of vector floating operations");
    emit(op, size, result, same ? result : &b);
}

void GenExpr_GenFloatAssignOp(ENode *e, Oper *result)
{
    // The arithmetic runs at the right operand's size and the store at the target's. For a float f
    // and a double d, f += d has sa = 2 and sb = 3: f is loaded, converted to double, added to,
    // converted back and stored.
    int8_t sa = CodeGen_FloatSizeCode(e->left->rtype), sb = CodeGen_FloatSizeCode(e->right->rtype);
    Oper a, b;
    if (e->flags & 0x20) {
        b = GenExpr(e->right, true);
        a = GenExpr_GenAddress(e->left);
    } else {
        a = GenExpr_GenAddress(e->left);
        b = GenExpr(e->right, true);
    }
    if (sa == 4 && !isFPTemp(b))
        copyToReg(&b, sb);
    uint16_t op = floatOpcode(e->type);
    // With equal sizes a variable living in a register is updated in place, with no load or store
    // around the operation.
    if (a.mode == OmFPReg && sa != 4 && sa == sb) {
        emit(op, sa, &a, &b);
        *result = a;
        return;
    }
    // Remembers the end of the list so that, for a node with flag 0x2, the load, arithmetic and
    // store emitted from here on can be marked volatile. A null `before` means the list was empty,
    // and marking then starts at its first instruction.
    Inst *before = InstList.last;
    bool same = a.mode == b.mode && Oper_SameCore(&a, &b);
    Oper t = a;
    copyToReg(&t, sa);
    if (sa != sb) {
        Oper t2 = GenExprFloat_NewReg();
        emit(OP_PS_FCONVERT, sa, &t2, &t, nullptr, kNoCC, sb);
        t = t2;
    }
    emit(op, sb, &t, same ? &t : &b);
    if (sa != sb) {
        Oper t3 = GenExprFloat_NewReg();
        emit(OP_PS_FCONVERT, sb, &t3, &t, nullptr, kNoCC, sa);
        t = t3;
    }
    emit(OP_PS_FSTORE, sa, &a, &t);
    if (e->flags & 0x2)
        for (Inst *i = before ? before->next : InstList.first; i; i = i->next)
            FlagInst(i, INST_VOLATILE);
    *result = a;
}

void GenExpr_GenFloatAssign(ENode *e, Oper *result)
{
    // The target's size governs the load and the store alike, so the right side must already have
    // the target's type when it gets here.
    int8_t size = CodeGen_FloatSizeCode(e->left->rtype);
    ENode *b = e->right;
    if (b->type == EFLOATCONST) {
        Oper a = GenExpr_GenAddress(e->left);
        if (a.opclass == OcMemory) {
            // The constant's bytes go straight to memory, upper part first.
            uint8_t image[16] = {};
            CMach_InitFloatMem(e->left->rtype, b->floatval, image);
            auto word = [&](int at) {
                return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 |
                       uint32_t(image[at + 3]) << 24;
            };
            auto store = [&](int32_t offset, uint32_t value, int8_t sz) {
                Oper m = a;
                m.disp += offset;
                Oper v = Oper_Immediate(value);
                emit(OP_MOV, sz, &m, &v);
            };
            switch (size) {
            case 2: store(0, word(0), SZ_DWORD); break;
            case 3:
                // For the double 1.0 this stores 0x3FF00000 at offset 4 and 0 at offset 0, without
                // touching the x87.
                store(4, word(4), SZ_DWORD);
                store(0, word(0), SZ_DWORD);
                break;
            case 4:
                // An extended value has 10 significant bytes: a WORD at offset 8 and two DWORDs
                // below it. Padding beyond them in a larger object is not written.
                store(8, uint32_t(image[8]) | uint32_t(image[9]) << 8, SZ_WORD);
                store(4, word(4), SZ_DWORD);
                store(0, word(0), SZ_DWORD);
                break;
            default: internal("GenExpr_GenFloatAssign", 707);
            }
            *result = a;
            return;
        }
    }
    Oper a, v;
    if (e->flags & 0x20) {
        v = GenExpr(b, true);
        a = GenExpr_GenAddress(e->left);
    } else {
        a = GenExpr_GenAddress(e->left);
        v = GenExpr(b, true);
    }
    Inst *before = InstList.last;
    // One store cannot have memory on both sides, so a value in memory passes through a register.
    if (v.opclass == OcMemory)
        copyToReg(&v, size);
    emit(OP_PS_FSTORE, size, &a, &v);
    if (e->flags & 0x2)
        for (Inst *i = before ? before->next : InstList.first; i; i = i->next)
            FlagInst(i, INST_VOLATILE);
    *result = a;
}

void GenExpr_GenFloatCompare(ENode *e, bool whenTrue, bool toRegister, Oper target, int8_t)
{
    int8_t s = CodeGen_FloatSizeCode(e->left->rtype);
    // The relation is a local copy: exchanging the operands must not change
    // the tree, which may be generated again.
    uint8_t kind = e->type;
    Oper a, b;
    genOperands(e->left, e->right, e->flags & 0x20, &a, &b);
    if (s == 4) {
        if (!isFPTemp(b))
            copyToReg(&b, s);
        if (!isFPTemp(a))
            copyToReg(&a, s);
    } else if (!isFPTemp(a)) {
        // The first operand has to be in a register, while the second may stay in memory. If just
        // the second is a temporary, exchanging them avoids a load: m < r is emitted as r > m.
        if (isFPTemp(b)) {
            std::swap(a, b);
            kind = exchangedKind(kind);
        } else {
            copyToReg(&a, s);
        }
    }
    if (toRegister && !(target.mode == OmReg && target.reg >= 8))
        internal("GenExpr_GenFloatCompare", 552);
    // A test for false has its own opcode instead of an inverted condition. With a NaN, !(a < b)
    // is true but a >= b is false, so inverting the relation would take the wrong branch.
    emit(whenTrue ? OP_PS_FCMPCCT : OP_PS_FCMPCCF, s, &target, &a, &b, compareCondition(kind));
}

void GenExpr_GenIntToFloat(Oper *result, int8_t floatSize, Oper src, int8_t intSize, bool isSigned)
{
    // Constants are converted at compile time into a pool entry. The DWORD 0xFFFFFFFF gives -1.0
    // when signed, through sign extension to 64 bits, and 4294967295.0 when unsigned.
    if (src.mode == OmConst || src.mode == OmLongConst) {
        uint64_t bits;
        if (src.mode == OmLongConst)
            bits = uint64_t(Oper_GetIntConstHi(&src)) << 32 | Oper_GetIntConst(&src);
        else
            bits = isSigned ? uint64_t(int64_t(int32_t(Oper_GetIntConst(&src)))) : uint64_t(Oper_GetIntConst(&src));
        long double v = isSigned ? (long double)int64_t(bits) : (long double)bits;
        ConstPool_FloatConstOp(result, v, floatTypeOfSize(floatSize));
        return;
    }
    *result = GenExprFloat_NewReg();
    emit(isSigned ? OP_PS_FILOAD : OP_PS_FULOAD, intSize, result, &src, nullptr, kNoCC, floatSize);
}

void GenExpr_GenFloatToInt(Oper dst, int8_t intSize, bool isSigned, Oper src, int8_t floatSize)
{
    // C drops the fraction (2.7 becomes 2, -2.7 becomes -2), while the x87 integer store follows
    // the current rounding mode. The store is therefore bracketed by a switch to truncation and a
    // switch back. Both use the same slot `w`, so the three instructions belong together in this
    // order.
    Oper w = StackFrame_NewSpillLocation(4);
    emit(OP_PS_TRUNC, SZ_WORD, &w);
    emit(isSigned ? OP_PS_FISTORE : OP_PS_FUSTORE, floatSize, &dst, &src, nullptr, kNoCC, intSize);
    emit(OP_PS_ROUND, SZ_WORD, &w);
}

void GenExpr_GenFloatToFloat(Oper *op, int8_t toSize, int8_t fromSize)
{
    // Equal sizes leave the operand as it is, possibly still in memory or in a variable's
    // register, so a caller that overwrites it has to test for a temporary.
    if (toSize == fromSize)
        return;
    if (!isFPTemp(*op))
        copyToReg(op, fromSize);
    Oper r = GenExprFloat_NewReg();
    emit(OP_PS_FCONVERT, fromSize, &r, op, nullptr, kNoCC, toSize);
    *op = r;
}

void GenExpr_GenIntAssignOpFloat(ENode *e, Oper dst, int8_t intSize, Oper src, int8_t floatSize, bool isSigned)
{
    // Reads the integer target, computes in floating point and stores the truncated result back:
    // with int x = 7, x *= 1.5 computes 10.5 and stores 10.
    Oper t;
    GenExpr_GenIntToFloat(&t, floatSize, dst, intSize, isSigned);
    if (floatSize == 4 && !isFPTemp(src))
        copyToReg(&src, 4);
    emit(floatOpcode(e->type), floatSize, &t, &src);
    GenExpr_GenFloatToInt(dst, intSize, isSigned, t, floatSize);
}

void GenExpr_GenFloatSinCos(Oper *out1, Oper *out2, Oper src, int8_t sizeCode)
{
    if (!isFPTemp(src))
        copyToReg(&src, sizeCode);
    emit(OP_PS_FSINCOS, sizeCode, out1, out2, &src);
}

namespace {

// An integer value widened to 32 bits in a register, as the integer code
// leaves it; `signedLoad` tells how to read it as a whole DWORD.
Oper intToFloat(ENode *operand, int8_t floatSize)
{
    const Type *from = operand->rtype;
    Oper v = GenExpr(operand, true);
    bool isSigned = !CParser_IsUnsignedType(from);
    int8_t intSize = intSizeCode(from);
    if (intSize < SZ_DWORD) {
        // char and short arrive widened to 32 bits; every value fits a
        // signed DWORD.
        intSize = SZ_DWORD;
        isSigned = true;
    }
    // Addresses are read as unsigned: 0x80000000 becomes 2147483648.0 and not a negative number.
    if (from && from->kind == TK_POINTER)
        isSigned = false;
    Oper r;
    GenExpr_GenIntToFloat(&r, floatSize, v, intSize, isSigned);
    return r;
}

Oper floatToInt(Oper v, const Type *to, int8_t floatSize)
{
    Oper dst = RegAll_NewTemp();
    GenExpr_GenFloatToInt(dst, intSizeCode(to), !CParser_IsUnsignedType(to), v, floatSize);
    return dst;
}

// c ? a : b of a floating type, in branch form: both arms define the same
// register.
Oper genFloatCond(ENode *e, bool want)
{
    int8_t size = CodeGen_FloatSizeCode(e->rtype);
    Oper r = GenExprFloat_NewReg();
    if (e->flags & GENEXPR_FLAG_BRANCHFREE) {
        GenExpr_GenCondAssign(&r, want, size, e);
        if (!want) {
            Oper none;
            return *NoneOp(&none);
        }
        return r;
    }
    uint32_t otherArm = CodeGen_NewLabel(), done = CodeGen_NewLabel();
    // The jump is taken when the condition is false, so the code falls through into the first arm.
    // An unwanted conditional still generates both arms for their side effects but moves nothing
    // into `r`.
    GenExpr_GenCondBranch(e->left, otherArm, false);
    auto arm = [&](ENode *value) {
        Oper v = GenExpr(value, want);
        if (want)
            emit(OP_PS_FLOAD, size, &r, &v);
    };
    arm(e->right);
    Oper l2 = Oper_Label(done), l1 = Oper_Label(otherArm);
    emit(OP_JMP, SZ_NONE, &l2);
    emit(OP_LABEL, SZ_NONE, &l1);
    arm(e->third);
    emit(OP_LABEL, SZ_NONE, &l2);
    if (!want) {
        Oper none;
        return *NoneOp(&none);
    }
    return r;
}

}  // namespace

bool GenExprFloat_Dispatch(ENode *e, bool want, Oper *result)
{
    // A false return comes before any instruction is emitted, so the caller can still generate the
    // node from scratch. A new case must keep its type tests ahead of its first GenExpr call.
    switch (e->type) {
    case EFLOATCONST: ConstPool_FloatConstOp(result, e->floatval, e->rtype); return true;
    case EINDIRECT:
        if (!isFloat(e->rtype))
            return false;
        *result = GenExpr_GenAddress(e);
        return true;
    case ETYPCON: {
        const Type *to = e->rtype, *from = e->left->rtype;
        if (!to || to->kind == TK_VOID || (!isFloat(to) && !isFloat(from)))
            return false;
        if (isFloat(to) && isFloat(from)) {
            *result = GenExpr(e->left, true);
            GenExpr_GenFloatToFloat(result, CodeGen_FloatSizeCode(to), CodeGen_FloatSizeCode(from));
            return true;
        }
        if (isFloat(to)) {
            if (!isIntegral(from))
                return false;
            if (from->size > 4) {
                // a 64-bit integer loads onto the x87 from memory: an
                // object's own, or the frame temporary a computed value,
                // a register variable or a constant is put in
                Oper m;
                GenExpr_GenLongLongMemOperand(e->left, &m, true);
                GenExpr_GenIntToFloat(result, CodeGen_FloatSizeCode(to), m, SZ_QWORD, !CParser_IsUnsignedType(from));
                return true;
            }
            *result = intToFloat(e->left, CodeGen_FloatSizeCode(to));
            return true;
        }
        // Conversion to bool asks whether the value differs from zero and does not pass through an
        // integer: 0.5 gives 1, where truncation would give 0.
        if (isBool(to)) {
            Oper r = RegAll_NewTemp();
            GenExprFloat_GenTruthCondition(e->left, true, true, &r, SZ_DWORD);
            *result = r;
            return true;
        }
        if (!isIntegral(to))
            return false;
        if (to->size > 4) {
            // the x87 stores a 64-bit integer to memory only: the value is
            // the frame temporary it is stored in
            Oper v = GenExpr(e->left, true);
            Oper slot = StackFrame_NewSpillLocation(8);
            GenExpr_GenFloatToInt(slot, SZ_QWORD, !CParser_IsUnsignedType(to), v, CodeGen_FloatSizeCode(from));
            *result = slot;
            return true;
        }
        *result = floatToInt(GenExpr(e->left, true), to, CodeGen_FloatSizeCode(from));
        return true;
    }
    case ECOND:
        if (!isFloat(e->rtype))
            return false;
        *result = genFloatCond(e, want);
        return true;
    case EMULASS:
    case EDIVASS:
    case EADDASS:
    case ESUBASS:
        if (!isFloat(e->left->rtype) && isFloat(e->right->rtype)) {
            const Type *t = e->left->rtype;
            // a bit-field's unit is read and written by the bit-field code
            if (!isIntegral(t) || GenExpr_IsBitfieldRef(e->left))
                return false;
            if (t->size == 8) {
                // FILD and FISTP take all 64 bits, in memory or through the
                // scratch slot for a register pair
                Oper dst = GenExpr_GenAddress(e->left);
                Oper src = GenExpr(e->right, true);
                GenExpr_GenIntAssignOpFloat(e, dst, SZ_QWORD, src, CodeGen_FloatSizeCode(e->right->rtype),
                                            !CParser_IsUnsignedType(t));
                *result = dst;
                return true;
            }
            if (t->size > 4)
                return false;
            // a register variable is read and written like memory: FILD and
            // FISTP go through the scratch slot
            Oper dst = GenExpr_GenAddress(e->left);
            Oper src = GenExpr(e->right, true);
            int8_t floatSize = CodeGen_FloatSizeCode(e->right->rtype);
            int8_t intSize = intSizeCode(t);
            bool isSigned = !CParser_IsUnsignedType(t);
            Oper value = dst;
            if (intSize == SZ_BYTE || (intSize == SZ_DWORD && !isSigned) || intSize == SZ_WORD) {
                // FILD reads no bytes and no unsigned DWORD: widen first
                value = RegAll_NewTemp();
                if (intSize == SZ_DWORD)
                    emit(OP_MOV, SZ_DWORD, &value, &dst);
                else
                    emit(isSigned ? OP_MOVSX : OP_MOVZX, intSize, &value, &dst, nullptr, kNoCC, SZ_DWORD);
            }
            Oper t2;
            // After widening, an unsigned char of 200 is the DWORD 200 and reads correctly as
            // signed, so just the full unsigned DWORD still needs the unsigned load.
            GenExpr_GenIntToFloat(&t2, floatSize, value, SZ_DWORD, isSigned || intSize < SZ_DWORD);
            if (floatSize == 4 && !isFPTemp(src))
                copyToReg(&src, 4);
            emit(floatOpcode(e->type), floatSize, &t2, &src);
            GenExpr_GenFloatToInt(dst, intSize, isSigned, t2, floatSize);
            // The assignment's value is what the target holds afterwards, so it is read back from
            // `dst` and extended. With unsigned char c = 10, c *= 2.55 computes 25.5, stores 25
            // and yields 25.
            Oper r = RegAll_NewTemp();
            if (intSize == SZ_DWORD)
                emit(OP_MOV, SZ_DWORD, &r, &dst);
            else
                emit(isSigned ? OP_MOVSX : OP_MOVZX, intSize, &r, &dst, nullptr, kNoCC, SZ_DWORD);
            *result = r;
            return true;
        }
        // What arrives here has a floating target or no floating side at all; the test below turns
        // the latter away with false.
        [[fallthrough]];
    case EASS:
        if (!isFloat(e->left->rtype)) {
            // a 64-bit integer target of a floating value is stored from the
            // x87; a compound assignment of such a value (`x += (long
            // long)d`) reads the target, which the 64-bit code does, and a
            // bit-field's unit is the bit-field code's
            const Type *t = e->left->rtype;
            ENode *r = e->right;
            if (e->type != EASS || !isIntegral(t) || t->size != 8 || r->type != ETYPCON || !isFloat(r->left->rtype) ||
                GenExpr_IsBitfieldRef(e->left))
                return false;
            Oper v = GenExpr(r->left, true);
            // a register pair takes the halves from the store's scratch slot
            Oper dst = GenExpr_GenAddress(e->left);
            GenExpr_GenFloatToInt(dst, SZ_QWORD, !CParser_IsUnsignedType(t), v, CodeGen_FloatSizeCode(r->left->rtype));
            *result = dst;
            return true;
        }
        GenExpr_GenFloatExpr(e, result, want, CodeGen_FloatSizeCode(e->left->rtype));
        return true;
    case EMUL:
    case EDIV:
    case EADD:
    case ESUB:
    case EMONMIN:
    case EPOSTINC:
    case EPOSTDEC:
    case EPREINC:
    case EPREDEC:
    case EBINNOT:
    case EMODULO:
    case ESHL:
    case ESHR:
    case EAND:
    case EXOR:
    case EOR:
        if (!isFloat(e->rtype))
            return false;
        GenExpr_GenFloatExpr(e, result, want, CodeGen_FloatSizeCode(e->rtype));
        return true;
    default: return false;
    }
}

void GenExprFloat_GenTruthCondition(ENode *e, bool sense, bool valueMode, const Oper *target, int8_t size)
{
    // Builds the relation `e != 0.0` from two nodes on the stack, leaving the caller's tree alone.
    // The zero takes the type of `e`, and a false `sense` asks for the jump or value when the
    // relation fails.
    ENode zero{};
    zero.type = EFLOATCONST;
    zero.rtype = e->rtype;
    zero.floatval = 0.0;
    ENode relation{};
    relation.type = ENOTEQU;
    relation.rtype = &stsignedint;
    relation.left = e;
    relation.right = &zero;
    GenExpr_GenFloatCompare(&relation, sense, valueMode, *target, size);
}

void GenExprFloat_FetchResult(Type *type, Oper *result, bool wanted, const Oper &from)
{
    int8_t size = CodeGen_FloatSizeCode(type);
    // A value in an XMM or MMX register leaves nothing on the x87 stack, so an unwanted one can be
    // ignored.
    if ((from.mode == OmXMMReg || from.mode == OmMMReg) && !wanted) {
        NoneOp(result);
        return;
    }
    Oper r = GenExprFloat_NewReg();
    emit(OP_PS_FLOAD, size, &r, &from);
    if (!wanted) {
        // A result in ST(0) occupies one of the eight x87 stack slots; left there, the results of
        // repeated calls would fill the stack.
        emit(OP_PS_FPOP, size, &r);
        NoneOp(result);
        return;
    }
    *result = r;
}

uint32_t GenExprFloat_PushArgument(ENode *expr)
{
    int8_t size = CodeGen_FloatSizeCode(expr->rtype);
    Oper v = GenExpr(expr, true);
    emit(OP_PS_FPUSH, size, &v);
    // Stack space is counted in whole DWORDs: an extended type of 10 bytes takes (10 + 3) & ~3 =
    // 12.
    return size == 2 ? 4 : size == 3 ? 8 : (expr->rtype->size + 3) & ~3u;
}

void GenExprFloat_GenReturn(ENode *expr)
{
    int8_t size = CodeGen_FloatSizeCode(expr->rtype);
    Oper v = GenExpr(expr, true);
    if (v.mode != OmFPReg)
        copyToReg(&v, size);
    emit(OP_PS_FRET, size, &v);
}
