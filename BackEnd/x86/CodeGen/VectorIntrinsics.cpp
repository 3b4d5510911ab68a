// The intrinsics that build MMX and SSE vector values from scalars or take
// them apart, and the forcing of an operand into one of a set of register
// or memory forms they share.
#include "BackEnd/x86/CodeGen/Vector.h"

#include <cstring>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/ConstPool.h"
#include "BackEnd/x86/CodeGen/GenExpr.h"
#include "BackEnd/x86/CodeGen/GenExprFloat.h"
#include "BackEnd/x86/CodeGen/GenExprLongLong.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"

namespace {

constexpr const char *kSource = "BackEnd/x86/CodeGen/Vector";

// Ends generation of the current function. The throw keeps the noreturn promise even where
// MlInternalError comes back to its caller.
[[noreturn]] void fail(const char *function, int line)
{
    MlInternalError(1, nullptr, kSource, function, line);
    throw RegAll_FunctionAbandoned{};
}

Inst *emit(uint16_t opcode, int8_t size, const Oper *a, const Oper *b = nullptr, const Oper *c = nullptr,
           int8_t size2 = SZ_NONE)
{
    return AppendInst(NewInst(opcode, kNoCC, a, b, c, size, size2));
}

Oper reg(uint8_t mode, uint16_t r)
{
    Oper o;
    return *RegClassOp(&o, mode, nullptr, r, kNoReg);
}
Oper newFP() { return reg(OmFPReg, RegAll_NewVirtReg(1)); }

// Numbers below 8 are the machine registers of a class; those from 8 up are still to be allocated.
// ForceTo copies only the former when a fresh register is asked for, and hands a virtual one back
// for the caller to overwrite.
bool isVirtual(const Oper &o) { return o.reg >= 8; }

// Every size other than byte, word and doubleword counts as 8, so a 16-byte slot must be asked of
// StackFrame_NewSpillLocation directly, as Vector_StoreValue does.
uint32_t sizeBytes(int8_t size) { return size == SZ_BYTE ? 1 : size == SZ_WORD ? 2 : size == SZ_DWORD ? 4 : 8; }

Oper stackTemp(int8_t size) { return StackFrame_NewSpillLocation(sizeBytes(size)); }

bool memoryTo(uint32_t mask, Oper *op, int8_t size);

// An integer register operand to an allowed form.
bool intRegisterTo(uint32_t mask, bool fresh, Oper *op, int8_t size)
{
    // The forms are tried in a fixed order: integer, MMX, XMM. A mask with several bits set
    // therefore gets the first that fits, and an integer register already satisfies OtIntReg
    // without a move.
    if (mask & OtIntReg) {
        if (fresh && !(op->mode == OmReg && isVirtual(*op))) {
            Oper r = RegAll_NewTemp();
            emit(OP_MOV, SZ_DWORD, &r, op);
            *op = r;
        }
        return true;
    }
    // Both vector paths below move exactly 32 bits, so a narrower operand is refused rather than
    // carried over with undefined upper bits.
    if (size != SZ_DWORD)
        return false;
    if (mask & OtMMReg) {
        Oper m = Vector_NewMMReg();
        // MOVD clears the upper half of the MMX register, which leaves the value zero-extended to
        // 64 bits.
        emit(OP_MOVD, SZ_DWORD, &m, op);
        *op = m;
        return true;
    }
    if (mask & OtXMMReg) {
        // A direct move from an integer to an XMM register needs SSE2. Storing to the stack and
        // loading with the scalar single move works with SSE alone.
        Oper t = stackTemp(SZ_DWORD);
        emit(OP_MOV, SZ_DWORD, &t, op);
        Oper x = Vector_NewXMMReg();
        emit(OP_MOVS, SZ_DWORD, &x, &t);
        *op = x;
        return true;
    }
    return false;
}

// A memory operand to the forms after memory itself.
bool memoryTo(uint32_t mask, Oper *op, int8_t size)
{
    // The order of the tests is the order of preference here too: integer, x87, MMX, XMM. ForceTo
    // comes here when memory is not an allowed form or is not known to be aligned enough.
    if (mask & OtIntReg) {
        Oper r = RegAll_NewTemp();
        emit(OP_MOV, SZ_DWORD, &r, op);
        *op = r;
        return true;
    }
    if (mask & OtFPReg) {
        Oper f = newFP();
        emit(OP_PS_FLOAD, size, &f, op);
        *op = f;
        return true;
    }
    if (mask & OtMMReg) {
        if (size != SZ_DWORD && size != SZ_QWORD)
            fail("ForceTo", 1);
        Oper m = Vector_NewMMReg();
        emit(size == SZ_DWORD ? OP_MOVD : OP_MOVQ, size, &m, op);
        *op = m;
        return true;
    }
    if (mask & OtXMMReg) {
        Oper x = Vector_NewXMMReg();
        // The scalar load fills lane 0 and clears the other three. The quadword load replaces only
        // the low half of the register, so callers must not count on the upper half.
        if (size == SZ_DWORD)
            emit(OP_MOVS, SZ_DWORD, &x, op);
        else if (size == SZ_QWORD)
            // without SSE2 the single-precision form moves the same bits
            emit(OP_MOVLP, copts.sse2 ? SZ_QWORD : SZ_DWORD, &x, op);
        else if (size == SZ_XMMWORD)
            emit(OP_MOVUP, SZ_DWORD, &x, op);
        else
            fail("ForceTo", 2);
        *op = x;
        return true;
    }
    return false;
}

}  // namespace

// Dispatches on where the operand is now: memory, x87, MMX, XMM or integer register, or constant.
// On success *op names the new place and the moves have been emitted. Some failures come after a
// move was emitted and *op rewritten, so after a 0 the caller should give up on the operand rather
// than use it.
int ForceTo(uint32_t mask, bool fresh, Oper *op, int8_t size)
{
    if (op->opclass == OcMemory) {
        if (mask & OtMemory) {
            // Both alignment bits are met only by proof of 16-byte alignment, so an operand known
            // to be a multiple of 8 but not of 16 is loaded into a register instead.
            bool aligned8 = !(mask & 0x800) || Vector_IsAligned16(*op);
            bool aligned16 = !(mask & 0x1000) || Vector_IsAligned16(*op);
            if (aligned8 && aligned16)
                return 1;
        }
        return memoryTo(mask, op, size);
    }
    switch (op->mode) {
    case OmReg: return intRegisterTo(mask, fresh, op, size);
    case OmFPReg:
        if (mask & OtFPReg) {
            // `fresh` matters only for a machine register, whose value may be needed elsewhere; a
            // virtual one is returned as it is.
            if (fresh && !isVirtual(*op)) {
                Oper f = newFP();
                emit(OP_PS_FLOAD, size, &f, op);
                *op = f;
            }
            return 1;
        }
        if (!(mask & (OtIntReg | OtMMReg | OtXMMReg)))
            return 0;
        {
            // through a stack temporary, then as memory (not kept as such:
            // the temporary is not known to be aligned)
            Oper t = stackTemp(size);
            emit(OP_PS_FSTORE, size, &t, op);
            *op = t;
            // The memory bit is masked out, so one of the register forms must be reached. For a
            // float wanted in MMX, this gives a store of 4 bytes and then a MOVD load.
            return memoryTo(mask & (OtIntReg | OtMMReg | OtXMMReg), op, size);
        }
    case OmMMReg:
        if (mask & OtMMReg) {
            if (fresh && !isVirtual(*op)) {
                Oper m = Vector_NewMMReg();
                emit(OP_MOVQ, SZ_QWORD, &m, op);
                *op = m;
            }
            return 1;
        }
        if (mask & OtFPReg) {
            // the x87 reads the value through memory: the units share registers
            Oper t = stackTemp(SZ_QWORD);
            // All 8 bytes are stored, but the x87 load below reads only `size` of them: with
            // SZ_DWORD the low doubleword is taken as a float.
            emit(OP_MOVQ, SZ_QWORD, &t, op);
            Oper f = newFP();
            emit(OP_PS_FLOAD, size, &f, &t);
            *op = f;
            return 1;
        }
        return 0;
    case OmXMMReg:
        if (mask & OtXMMReg) {
            if (fresh && !isVirtual(*op)) {
                Oper x = Vector_NewXMMReg();
                emit(OP_MOVUP, SZ_DWORD, &x, op);
                *op = x;
            }
            return 1;
        }
        return 0;
    default:
        if (op->opclass == OcConstant || op->opclass == OcRegister) {
            // Neither a 64-bit nor a floating constant can pass through the single 32-bit MOV
            // below, so they are refused.
            if (op->mode == OmLongConst || op->mode == OmFloatConst)
                return 0;
            Oper r = RegAll_NewTemp();
            emit(OP_MOV, SZ_DWORD, &r, op);
            *op = r;
            // The constant now sits in a new integer register and takes the same way as any other
            // integer operand. With OtXMMReg, an immediate 5 goes to a register, to a stack slot,
            // then to lane 0.
            return intRegisterTo(mask, fresh, op, size);
        }
        return 0;
    }
}

namespace {

// Keeps source order, so element 0 is the first argument, which the _mm_set_ family places in the
// highest lane.
std::vector<ENode *> args(ENode *call)
{
    std::vector<ENode *> out;
    for (ENodeList *l = call->args; l; l = l->next)
        out.push_back(l->node);
    return out;
}

// Looks through casts to the node below and accepts it only if it has the wanted kind. A float
// constant cast to int does not match EINTCONST, so it yields null and the call falls back to
// run-time code.
ENode *constant(ENode *e, uint8_t kind)
{
    while (e->type == ETYPCON && e->left)
        e = e->left;
    return e->type == kind ? e : nullptr;
}

// The units the options allow: every processor with SSE has MMX too.
bool xmmAllowed() { return copts.sse || copts.sse2; }
bool mmxAllowed() { return copts.mmx || copts.k63d || xmmAllowed(); }

bool isStruct(const Type *t) { return t && (t->kind == TK_STRUCT || t->kind == TK_CLASS); }

// Vector types are structs to the front end and take the struct path, where `want` has no
// influence; scalars go through GenExpr.
Oper value(ENode *e, bool want) { return isStruct(e->rtype) ? GenExpr_GenStructValue(e) : GenExpr(e, want); }

// The constant as a 16- or 8-byte object of the call's vector type.
void constantObject(Oper *result, ENode *call, const uint8_t *image, uint32_t bytes)
{
    // The words are assembled little-endian whatever the host's byte order: image byte 5 holding
    // 0x80 becomes 0x8000 in w[1].
    uint32_t w[4] = {};
    for (uint32_t i = 0; i < bytes; ++i)
        w[i / 4] |= uint32_t(image[i]) << (8 * (i % 4));
    if (bytes == 8)
        ConstPool_MMIntConstOp(result, w[0], w[1], &stsignedlonglong, 8);
    else
        ConstPool_XMMIntConstOp(result, w[2], w[3], w[0], w[1], call->rtype, 16);
}

// Fills the image from the top down: with four floats, argument 0 goes to offset 12 and argument 3
// to offset 0. A false result may leave the image partly written, so it must then be discarded.
bool floatConstants(const std::vector<ENode *> &a, Type *lane, uint8_t *image)
{
    for (size_t i = 0; i < a.size(); ++i) {
        ENode *c = constant(a[i], EFLOATCONST);
        if (!c)
            return false;
        // the last argument is lane 0
        CMach_InitFloatMem(lane, c->floatval, image + (a.size() - 1 - i) * lane->size);
    }
    return true;
}

bool intConstants(const std::vector<ENode *> &a, uint8_t *image)
{
    for (size_t i = 0; i < a.size(); ++i) {
        ENode *c = constant(a[i], EINTCONST);
        if (!c)
            return false;
        // Same reversal as for floats: of two ints, argument 0 lands at offset 4 and argument 1 at
        // offset 0.
        CMach_InitIntMem(&stsignedint, c->intval, image + (a.size() - 1 - i) * 4);
    }
    return true;
}

// All arguments constants (float lanes of type `lane`, or int lanes with
// none): the vector as one constant of `bytes` bytes.
bool constantVector(ENode *call, const std::vector<ENode *> &a, Type *lane, uint32_t bytes, Oper *result)
{
    // Emits no instruction, so callers can try it before evaluating any argument and still
    // generate ordinary code when it fails.
    uint8_t image[16] = {};
    if (!(lane ? floatConstants(a, lane, image) : intConstants(a, image)))
        return false;
    constantObject(result, call, image, bytes);
    return true;
}

// Generates the arguments in source order, so v[0] belongs to the highest lane. With `want` false
// this still runs for the side effects of the arguments.
std::vector<Oper> values(const std::vector<ENode *> &a, bool want)
{
    std::vector<Oper> v;
    for (ENode *e : a)
        v.push_back(value(e, want));
    return v;
}

// e3 … e0 into one XMM register by the single-precision unpacks.
bool fourBySingles(std::vector<Oper> &v, Oper *result)
{
    // References into `v`, so that ForceTo rewrites the operands in place. e0 and e2 are
    // destinations and must be fresh; e1 and e3 are only read, and 0x1021 lets them stay in memory
    // known to be 16-byte aligned, which the packed instructions require.
    Oper &e3 = v[0], &e2 = v[1], &e1 = v[2], &e0 = v[3];
    if (!ForceTo(OtXMMReg, true, &e0, SZ_DWORD) || !ForceTo(0x1021, false, &e1, SZ_DWORD) ||
        !ForceTo(OtXMMReg, true, &e2, SZ_DWORD) || !ForceTo(0x1021, false, &e3, SZ_DWORD))
        return false;
    Oper k = Oper_Immediate(0x44);
    // Traced from lane 0 up: the first unpack makes e0, e1 in the low half, the second makes e2,
    // e3. Shuffle control 0x44 picks lanes 0 and 1 of each operand, giving e0, e1, e2, e3.
    emit(OP_UNPCKLP, SZ_DWORD, &e0, &e1);
    emit(OP_UNPCKLP, SZ_DWORD, &e2, &e3);
    emit(OP_SHUFP, SZ_DWORD, &e0, &e2, &k);
    *result = e0;
    return true;
}

}  // namespace

int Intrinsic__mm_set_ss(ENode *call, Oper *result, bool want, int)
{
    if (!xmmAllowed())
        return 0;
    Oper x = value(args(call)[0], want);
    // The argument has been evaluated for its side effects at this point. Returning 1 reports the
    // call as handled with *result unwritten; the other intrinsics follow the same rule.
    if (!want)
        return 1;
    if (!ForceTo(OtXMMReg, true, &x, SZ_DWORD))
        return 0;
    *result = x;
    return 1;
}

int Intrinsic__mm_set_ps(ENode *call, Oper *result, bool want, int)
{
    if (!xmmAllowed())
        return 0;
    std::vector<ENode *> a = args(call);
    if (constantVector(call, a, &stfloat, 16, result))
        return 1;
    std::vector<Oper> v = values(a, want);
    if (!want)
        return 1;
    return fourBySingles(v, result);
}

int Intrinsic__mm_set_pd(ENode *call, Oper *result, bool want, int)
{
    if (!xmmAllowed())
        return 0;
    std::vector<ENode *> a = args(call);
    if (constantVector(call, a, &stdouble, 16, result))
        return 1;
    Oper e1 = value(a[0], want), e0 = value(a[1], want);
    if (!want)
        return 1;
    // The low quadword is the destination and needs its own register; the high one is only read
    // and may stay in aligned memory.
    if (!ForceTo(OtXMMReg, true, &e0, SZ_QWORD) || !ForceTo(0x1021, false, &e1, SZ_QWORD))
        return 0;
    // without SSE2 the single-precision shuffle moves the same quadwords
    Oper k = Oper_Immediate(copts.sse2 ? 0 : 0x44);
    // Control 0 of the double shuffle takes the low quadword of each operand; control 0x44 of the
    // single one takes lanes 0 and 1 of each. Either way e0 ends up low and e1 high.
    emit(OP_SHUFP, copts.sse2 ? SZ_QWORD : SZ_DWORD, &e0, &e1, &k);
    *result = e0;
    return 1;
}

int Intrinsic__mm_set_pi32(ENode *call, Oper *result, bool want, int)
{
    if (!mmxAllowed())
        return 0;
    std::vector<ENode *> a = args(call);
    if (constantVector(call, a, nullptr, 8, result))
        return 1;
    Oper e1 = value(a[0], want), e0 = value(a[1], want);
    if (!want)
        return 1;
    if (!ForceTo(OtMMReg, true, &e0, SZ_DWORD) || !ForceTo(OtMMReg | OtMemory, false, &e1, SZ_DWORD))
        return 0;
    // Interleaves the low doublewords: e0 stays in the lower half and e1 moves into the upper.
    emit(OP_PUNPCKLDQ, SZ_QWORD, &e0, &e1);
    *result = e0;
    return 1;
}

int Intrinsic__mm_set_epi32(ENode *call, Oper *result, bool want, int)
{
    if (!xmmAllowed())
        return 0;
    std::vector<ENode *> a = args(call);
    if (constantVector(call, a, nullptr, 16, result))
        return 1;
    std::vector<Oper> v = values(a, want);
    if (!want)
        return 1;
    // The integer unpacks on XMM registers need SSE2. The single-precision ones only move bits, so
    // they serve integers equally well.
    if (!copts.sse2)
        return fourBySingles(v, result);
    Oper &e3 = v[0], &e2 = v[1], &e1 = v[2], &e0 = v[3];
    if (!ForceTo(OtXMMReg, true, &e2, SZ_DWORD) || !ForceTo(OtXMMReg, true, &e0, SZ_DWORD) ||
        !ForceTo(0x1021, false, &e3, SZ_DWORD) || !ForceTo(0x1021, false, &e1, SZ_DWORD))
        return 0;
    // The doubleword unpacks give the pairs e0, e1 and e2, e3 in the low halves; the quadword
    // unpack then joins them as e0, e1, e2, e3 from lane 0 up.
    emit(OP_PUNPCKLDQ, SZ_QWORD, &e0, &e1);
    emit(OP_PUNPCKLDQ, SZ_QWORD, &e2, &e3);
    emit(OP_PUNPCKLQDQ, SZ_QWORD, &e0, &e2);
    *result = e0;
    return 1;
}

namespace {

// A broadcast through the single-precision unit alone: a doubleword in
// every lane, or a quadword in both halves.
bool broadcastBySingles(Oper *result, Oper x, int8_t size)
{
    if (!ForceTo(OtXMMReg, true, &x, size))
        return false;
    // Control 0 repeats lane 0 four times. Control 0x44 selects lanes 0, 1, 0, 1, which repeats
    // the low quadword.
    Oper k = Oper_Immediate(size == SZ_DWORD ? 0 : 0x44);
    emit(OP_SHUFP, SZ_DWORD, &x, &x, &k);
    *result = x;
    return true;
}

int broadcast(ENode *call, Oper *result, bool want, bool xmm, int8_t size, Type *elem)
{
    if (!(xmm ? xmmAllowed() : mmxAllowed()))
        return 0;
    Oper x = value(args(call)[0], true);
    if (!want)
        return 1;
    // Without SSE2 only 4-byte floats go on to VectorizeXMMRuntimeConst; integer and 8-byte
    // elements are copied as plain bits with the single-precision shuffle.
    if (xmm && !copts.sse2 && (elem->kind != TK_FLOAT || elem->size == 8))
        return broadcastBySingles(result, x, elem->size == 8 ? SZ_QWORD : SZ_DWORD);
    if (xmm)
        VectorizeXMMRuntimeConst(result, x, size, elem);
    else
        VectorizeMMRuntimeConst(result, x, size, elem);
    return 1;
}

}  // namespace

int Intrinsic__mm_set1_ps(ENode *call, Oper *result, bool want, int)
{
    return broadcast(call, result, want, true, SZ_DWORD, &stfloat);
}
int Intrinsic__mm_set1_pd(ENode *call, Oper *result, bool want, int)
{
    return broadcast(call, result, want, true, SZ_QWORD, &stdouble);
}
int Intrinsic__mm_set1_epi32(ENode *call, Oper *result, bool want, int)
{
    return broadcast(call, result, want, true, SZ_DWORD, &stsignedint);
}
int Intrinsic__mm_set1_pi32(ENode *call, Oper *result, bool want, int)
{
    return broadcast(call, result, want, false, SZ_QWORD, &stsignedint);
}

namespace {

// The argument moved whole into the wanted register kind.
int movedTo(ENode *call, Oper *result, bool want, uint32_t kind)
{
    if (!mmxAllowed())
        return 0;
    Oper x = value(args(call)[0], want);
    if (!want)
        return 1;
    // With SZ_DWORD the low 32 bits are what counts. A float in an x87 register reaches MMX
    // through a 4-byte stack slot; in the other direction the MMX register is stored whole and its
    // low doubleword loaded as a float.
    if (!ForceTo(kind, true, &x, SZ_DWORD))
        return 0;
    *result = x;
    return 1;
}

}  // namespace

int Intrinsic__m_from_float(ENode *call, Oper *result, bool want, int) { return movedTo(call, result, want, OtMMReg); }
int Intrinsic__m_to_float(ENode *call, Oper *result, bool want, int) { return movedTo(call, result, want, OtFPReg); }

int Intrinsic__mm_cvti64_si64(ENode *call, Oper *result, bool want, int)
{
    if (!mmxAllowed())
        return 0;
    Oper v = GenExpr(args(call)[0], true);
    if (!want)
        return 1;
    *result = Vector_NewMMReg();
    // A 64-bit constant is loaded in one move from the constant pool, which avoids building it
    // from halves.
    if (v.mode == OmLongConst) {
        Oper c;
        ConstPool_LongConstOp(&c, Oper_GetIntConst(&v), Oper_GetIntConstHi(&v), &stsignedlonglong);
        emit(OP_MOVQ, SZ_QWORD, result, &c);
        return 1;
    }
    Oper lo, hi, t = Vector_NewMMReg(), k = Oper_Immediate(32);
    CodeGen_SplitLoHi(v, &lo, &hi);
    // MOVD takes no immediate, so a half that is constant must first go into an integer register.
    for (Oper *half : {&lo, &hi})
        if (half->opclass == OcConstant) {
            Oper r = RegAll_NewTemp();
            emit(OP_MOV, SZ_DWORD, &r, half);
            *half = r;
        }
    // Joins the halves: for 0x0000000200000001 the result gets 1, `t` gets 2 and becomes
    // 0x200000000 after the shift, and the OR gives the full value. It relies on MOVD clearing the
    // upper 32 bits.
    emit(OP_MOVD, SZ_DWORD, result, &lo);
    emit(OP_MOVD, SZ_DWORD, &t, &hi);
    emit(OP_PSLLQ, SZ_QWORD, &t, &k);
    emit(OP_POR, SZ_QWORD, result, &t);
    return 1;
}

int Intrinsic__mm_cvtsi64_i64(ENode *call, Oper *result, bool want, int)
{
    if (!mmxAllowed())
        return 0;
    Oper m = value(args(call)[0], true);
    if (!want)
        return 1;
    // a copy of the quadword in memory is the 64-bit value
    Oper t = stackTemp(SZ_QWORD);
    if (m.mode == OmMMReg) {
        emit(OP_MOVQ, SZ_QWORD, &t, &m);
    } else if (m.opclass == OcMemory) {
        // There is no memory-to-memory move, so the two doublewords at offsets 0 and 4 each pass
        // through an integer register.
        for (int32_t k = 0; k < 8; k += 4) {
            Oper src = m, dst = t, r = RegAll_NewTemp();
            src.disp += k;
            dst.disp += k;
            emit(OP_MOV, SZ_DWORD, &r, &src);
            emit(OP_MOV, SZ_DWORD, &dst, &r);
        }
    } else {
        return 0;
    }
    *result = t;
    return 1;
}

bool Vector_GenReturn(ENode *expr, const Oper *returnOp)
{
    const Type *t = expr->rtype;
    if (!t || t->kind != TK_STRUCT)
        return false;
    uint8_t k = static_cast<const StructType *>(t)->stype;
    // The kind test relies on the M64 to M128I struct kinds being contiguous. A false result comes
    // before any code is emitted, so the caller can still return the value another way.
    if (k < STRUCT_KIND_M64 || k > STRUCT_KIND_M128I || (returnOp->mode != OmMMReg && returnOp->mode != OmXMMReg))
        return false;
    Oper v = GenExpr_GenStructValue(expr);
    if (returnOp->mode == OmMMReg)
        emit(OP_MOVQ, SZ_QWORD, returnOp, &v);
    else
        emit(OP_MOVUP, SZ_DWORD, returnOp, &v);
    return true;
}

// A memory operand is returned as it is, not copied, so the result can name the original object.
// `bytes` sets only the size of a new slot; the register's class decides how much is stored.
Oper Vector_StoreValue(const Oper &value, uint32_t bytes)
{
    if (value.opclass == OcMemory)
        return value;
    Oper t = StackFrame_NewSpillLocation(bytes);
    if (value.mode == OmMMReg)
        emit(OP_MOVQ, SZ_QWORD, &t, &value);
    else if (value.mode == OmXMMReg)
        emit(OP_MOVUP, SZ_DWORD, &t, &value);
    else
        fail("Vector_StoreValue", 1);
    return t;
}

Oper Vector_FetchResult(const Type *type)
{
    bool mmx = type->size == 8;
    uint16_t r = mmx ? RegAll_NewVirtReg(2) : RegAll_NewVirtReg(3);
    // Must be marked before allocation, or a spill of this register would not keep all 16 bytes.
    if (!mmx)
        RegAll_MarkWideXMM(r);
    Oper v = reg(mmx ? OmMMReg : OmXMMReg, r);
    const Oper &from = mmx ? StdOp_MM0 : StdOp_XMM0;
    // Copies out of the fixed result register into a virtual one first; this belongs directly
    // after the call, before other code can use MM0 or XMM0.
    FlagInst(emit(mmx ? OP_MOVQ : OP_MOVUP, mmx ? SZ_QWORD : SZ_DWORD, &v, &from), 1);
    return Vector_StoreValue(v, type->size);
}
