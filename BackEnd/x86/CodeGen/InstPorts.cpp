// Micro-operations per execution port of a P6-class core, for the
// scheduler's processor models.
#include <cstdlib>
#include <initializer_list>

#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"

namespace {

constexpr const char *kSource = "BackEnd/x86/CodeGen/InstPorts";

// P01 is a bucket of its own, for micro-operations that either P0 or P1 can take, so nothing is
// counted twice when the six entries are added up. The enumerators index the ports array, whose
// length of 6 must grow with them.
enum { P0, P1, LD, STA, STD, P01 };

// Linear search, used for the opcode families that the big switch in Inst_GetUopsByPort leaves
// over.
bool inList(uint16_t opcode, std::initializer_list<uint16_t> list)
{
    for (uint16_t o : list)
        if (o == opcode)
            return true;
    return false;
}

// These tests look at the operand class alone. An absent operand is neither memory nor register,
// so both !isMem and !isReg hold for it, and the cases below rely on that when they treat
// immediates and missing operands alike.
bool isMem(const Oper &op) { return op.opclass == OcMemory; }
bool isReg(const Oper &op) { return op.opclass == OcRegister; }
bool present(const Oper &op) { return op.opclass != OcNone; }

}  // namespace

// Fills ports with the count for one instruction, chosen by opcode, operand kinds and, for some
// opcodes, size. ADD of a register to memory gives LD 1, STA 1, STD 1 and P01 1, four in all.
// Prefixes are not looked at, so a repeated string instruction counts like a single step.
void Inst_GetUopsByPort(const Inst *inst, uint32_t ports[6])
{
    // Clearing comes before the early return below, so free instructions report six zeros, and add
    // can simply accumulate.
    for (int k = 0; k < 6; ++k)
        ports[k] = 0;
    // memDst only says that the first operand is in memory. For PUSH, CMP, DIV or an indirect JMP
    // that operand is read, not written.
    const Oper &a = inst->op[0], &b = inst->op[1];
    bool memDst = isMem(a), memSrc = isMem(b);
    auto add = [&](int port, uint32_t n) { ports[port] += n; };
    // A store takes one address and one data micro-operation, so store(2) adds 2 to STA and 2 to
    // STD.
    auto store = [&](uint32_t n) {
        add(STA, n);
        add(STD, n);
    };
    uint16_t op = inst->opcode;
    // These take no execution port. The range test depends on the order of the opcode enumeration.
    // Inst_GetUopCount repeats the tests except the one for OP_PS_FPOP, so an opcode added here
    // has to be considered there too.
    if (op <= OP_NOOPTIMIZE || op == OP_FXCH || op == OP_NOOP || op == OP_PS_FPOP)
        return;
    // Each case group ends in a return. Only opcodes without a case reach the family lists after
    // the switch.
    switch (op) {
    case OP_MOV:
        // The segment forms come before the general ones. Otherwise a segment register stored to
        // memory would match the plain store further down and lose its extra P01 micro-operation.
        if (memDst && b.mode == OmSeg) {
            store(1);
            add(P01, 1);
        } else if (a.mode == OmSeg) {
            // The count goes to both ports, so loading a segment register costs 16
            // micro-operations from a register and 14 from elsewhere.
            uint32_t n = isReg(b) ? 8 : 7;
            add(P0, n);
            add(P1, n);
        } else if (isReg(a)) {
            add(memSrc ? LD : P01, 1);
        } else if (memDst) {
            store(1);
        } else if (!memSrc) {
            // Reached when the destination is neither register, segment nor memory and the source
            // is not memory either. No port count exists for such a MOV, so compilation stops
            // here.
            MlInternalError(1, nullptr, kSource, "Inst_GetUopsByPort", 1284);
            std::abort();
        } else {
            add(LD, 1);
        }
        return;
    case OP_LEA:
    case OP_CDQ:
    case OP_CWD:
    case OP_FFREE:
    case OP_FNOP:
    case OP_FDECSTP:
    case OP_FINCSTP:
    case OP_FABS:
    case OP_FSQRT:
    case OP_FTST:
    case OP_FXAM:
    case OP_FLDZ:
    case OP_MOVMSKP: add(P0, 1); return;
    case OP_LES:
    case OP_LDS:
    case OP_LSS:
    case OP_LFS:
    case OP_LGS:
        add(P01, 8);
        add(LD, 3);
        return;
    case OP_XCHG:
        if (isReg(b)) {
            add(P01, 3);
        } else {
            add(P01, 4);
            add(LD, 1);
            store(1);
        }
        return;
    case OP_ADD:
    case OP_SUB:
    case OP_OR:
    case OP_XOR:
    case OP_AND:
        // A memory destination with a register or immediate source is read, changed and written
        // back: load, store pair and operation, 4 in all. Without memory the cost is 1. What
        // remains has a memory source and costs 2.
        if (memDst && !memSrc) {
            add(LD, 1);
            store(1);
            add(P01, 1);
        } else if (!memDst && !memSrc) {
            add(P01, 1);
        } else {
            add(LD, 1);
            add(P01, 1);
        }
        return;
    case OP_ADC:
    case OP_SBB:
        // The carry input makes these dearer than ADD: 2 between registers, 3 with a loaded
        // operand, and 6 when memory is updated (3 on P01, one load, two for the store).
        if (memDst && !memSrc) {
            add(P01, 3);
            add(LD, 1);
            store(1);
        } else {
            add(P01, 2);
            if (memDst || memSrc)
                add(LD, 1);
        }
        return;
    case OP_CMP:
    case OP_TEST:
        // Only the flags are written, so a memory operand on either side costs a load and no
        // store.
        add(P01, 1);
        if (memDst || memSrc)
            add(LD, 1);
        return;
    case OP_FADD:
    case OP_FMUL:
    case OP_FSUB:
    case OP_FSUBR:
    case OP_FDIV:
    case OP_FDIVR:
    case OP_FADDP:
    case OP_FMULP:
    case OP_FSUBP:
    case OP_FSUBRP:
    case OP_FDIVP:
    case OP_FDIVRP:
    case OP_FCOM:
    case OP_FCOMP:
    case OP_FUCOM:
    case OP_FUCOMP:
    case OP_FCOMI:
    case OP_FCOMIP:
    case OP_FUCOMI:
    case OP_FUCOMIP:
        add(P0, 1);
        if (memDst || memSrc)
            add(LD, 1);
        return;
    case OP_ROL:
    case OP_ROR:
    case OP_SHL:
    case OP_SHR:
    case OP_SAL:
    case OP_SAR:
        add(P0, 1);
        if (memDst) {
            add(LD, 1);
            store(1);
        }
        return;
    case OP_RCL:
    case OP_RCR:
        // A constant count of 1 has its own, cheaper form. Other counts cost more, and byte
        // operands more still: in a register 4 + 4 = 8 for a byte against 3 + 3 = 6 for the wider
        // sizes.
        if (b.mode == OmConst && b.value == 1) {
            add(P0, memDst ? 3 : 1);
            add(P01, memDst ? 3 : 1);
        } else if (memDst) {
            add(P0, 4);
            add(P01, inst->size == SZ_BYTE ? 3 : 2);
            add(LD, 1);
            store(1);
        } else {
            uint32_t n = inst->size == SZ_BYTE ? 4 : 3;
            add(P0, n);
            add(P01, n);
        }
        return;
    case OP_PUSH:
        // Pushing a segment register takes one more P01 micro-operation than pushing a general
        // register, 4 against 3 in all.
        if (a.mode == OmSeg) {
            add(P01, 2);
            store(1);
        } else {
            if (memDst)
                add(LD, 1);
            store(1);
            add(P01, 1);
        }
        return;
    case OP_POP:
        if (a.mode == OmSeg)
            add(P01, 8);
        else
            add(P01, a.mode == OmReg && a.reg == 4 ? 2 : 1);
        add(LD, 1);
        return;
    case OP_INC:
    case OP_DEC:
    case OP_NOT:
    case OP_NEG:
        // The operand is both read and written, so anything but a register adds a load and a
        // store: 4 micro-operations instead of 1.
        if (!isReg(a)) {
            add(LD, 1);
            store(1);
        }
        add(P01, 1);
        return;
    case OP_MUL:
    case OP_IMUL:
        add(P0, 3);
        if (memSrc)
            add(LD, 1);
        return;
    case OP_DIV:
    case OP_IDIV:
        // The divisor is the first operand, because the dividend sits in implied registers. A
        // register divisor costs 3 for a byte and 4 for the wider sizes; a memory divisor costs 4
        // including its load.
        if (memDst) {
            add(P0, 2);
            add(LD, 1);
            add(P01, 1);
        } else {
            add(P0, inst->size == SZ_BYTE ? 2 : 3);
            add(P01, 1);
        }
        return;
    case OP_JCC:
    case OP_AAS:
    case OP_DAA:
    case OP_DAS:
    case OP_PMOVMSKB: add(P1, 1); return;
    case OP_LOOP:
    case OP_LOOPE:
    case OP_LOOPNE:
        add(P0, 2);
        add(P1, 1);
        add(P01, 8);
        return;
    case OP_JCXZ:
    case OP_JECXZ:
        add(P01, 1);
        add(P1, 1);
        return;
    case OP_SETCC:
        if (memDst)
            store(1);
        add(P01, 1);
        return;
    case OP_JMP:
        add(P1, 1);
        if (memDst)
            add(LD, 1);
        return;
    case OP_CALL:
    case OP_CALLI:
        add(P1, 1);
        store(1);
        add(P01, memDst ? 4 : 1);
        return;
    case OP_RET:
    case OP_RETN:
    case OP_PS_RET:
    case OP_PS_FRET:
    case OP_PS_QRET:
        add(P1, 1);
        add(LD, 1);
        // The optional operand is the number of argument bytes to release. Adjusting the stack
        // pointer for it takes one more micro-operation, 5 in all instead of 4.
        add(P01, present(a) ? 3 : 2);
        return;
    case OP_RETF:
        add(P0, 23);
        add(P1, 23);
        add(LD, 3);
        return;
    case OP_MOVSB:
    case OP_MOVSW:
    case OP_MOVSD:
        add(P01, 1);
        add(LD, 3);
        store(1);
        return;
    case OP_LODSB:
    case OP_LODSW:
    case OP_LODSD: add(LD, 2); return;
    case OP_STOSB:
    case OP_STOSW:
    case OP_STOSD:
        store(1);
        add(LD, 1);
        return;
    case OP_CMPSB:
    case OP_CMPSW:
    case OP_CMPSD:
        add(P01, 4);
        add(LD, 2);
        return;
    case OP_SCASB:
    case OP_SCASW:
    case OP_SCASD:
        add(P01, 1);
        add(LD, 2);
        return;
    case OP_CLC:
    case OP_CMC:
    case OP_STC:
    case OP_SAHF:
    case OP_LAHF:
    case OP_NOP:
    case OP_CBW:
    case OP_CWDE:
    case OP_MOVHLPS:
    case OP_MOVLHPS: add(P01, 1); return;
    case OP_CLD:
    case OP_STD: add(P01, 4); return;
    case OP_CLI:
        add(P0, 9);
        add(P1, 9);
        return;
    case OP_STI:
        add(P0, 17);
        add(P1, 17);
        return;
    case OP_AAD:
        add(P0, 1);
        add(P01, 2);
        return;
    case OP_AAM:
        add(P0, 1);
        add(P1, 1);
        add(P01, 2);
        return;
    case OP_XLAT:
    case OP_XLATB:
        add(LD, 1);
        add(P01, 1);
        return;
    case OP_INTO: add(P01, 5); return;
    case OP_LEAVE:
        add(P01, 2);
        add(LD, 1);
        return;
    case OP_IN:
    case OP_OUT:
        add(P0, 18);
        add(P1, 18);
        return;
    case OP_PUSHF:
    case OP_PUSHFD:
        add(P0, 3);
        add(P01, 11);
        store(1);
        return;
    case OP_POPF:
    case OP_POPFD:
        add(P0, 10);
        add(P01, 6);
        add(LD, 1);
        return;
    case OP_PUSHA:
    case OP_PUSHAD:
        add(P01, 2);
        // Eight registers are stored, so this adds 8 to STA and 8 to STD, 18 in all with the two
        // on P01.
        store(8);
        return;
    case OP_POPA:
    case OP_POPAD:
        add(P01, 2);
        add(LD, 8);
        return;
    case OP_FCOMPP:
    case OP_FUCOMPP:
    case OP_BSWAP:
        add(P0, 1);
        add(P01, 1);
        return;
    case OP_FIADD:
    case OP_FIMUL:
    case OP_FISUB:
    case OP_FISUBR:
    case OP_FIDIV:
    case OP_FIDIVR:
        add(P0, 6);
        add(LD, 1);
        return;
    case OP_FLD:
        // The size test relies on the float and double codes being lower than SZ_TBYTE. Those load
        // in one micro-operation; the 80-bit format needs two loads and two on P0.
        if (!memDst)
            add(P0, 1);
        else if (inst->size < SZ_TBYTE)
            add(LD, 1);
        else {
            add(LD, 2);
            add(P0, 2);
        }
        return;
    case OP_FST:
    case OP_FSTP:
        // The counterpart of OP_FLD: an 80-bit store counts two store pairs plus two on P0, 6 in
        // all, while a float or double store counts 2.
        if (!memDst)
            add(P0, 1);
        else if (inst->size < SZ_TBYTE)
            store(1);
        else {
            store(2);
            add(P0, 2);
        }
        return;
    case OP_FILD:
        // x87 integer loads exist only with a memory operand, so there is no register form to tell
        // apart. The same goes for the integer stores below.
        add(P0, 3);
        add(LD, 1);
        return;
    case OP_FIST:
    case OP_FISTP:
        add(P0, 2);
        store(1);
        return;
    case OP_FBLD:
        add(P0, 38);
        add(LD, 2);
        return;
    case OP_FBSTP:
        add(P0, 165);
        store(2);
        return;
    case OP_FFREEP:
    case OP_FCMOVCC:
    case OP_FLD1:
    case OP_FLDL2T:
    case OP_FLDL2E:
    case OP_FLDPI:
    case OP_FLDLG2:
    case OP_FLDLN2: add(P0, 2); return;
    case OP_FLDCW:
        add(LD, 1);
        add(P01, 1);
        add(P0, 1);
        return;
    case OP_FSTCW:
    case OP_FNSTCW:
        store(1);
        add(P0, 1);
        return;
    case OP_FSTSW:
    case OP_FNSTSW: add(P0, isReg(a) ? 3 : 1); return;
    case OP_FCHS: add(P0, 3); return;
    case OP_FRSTOR: add(P01, 72); return;
    case OP_FNSAVE: add(P01, 141); return;
    case OP_F2XM1:
    case OP_FYL2X:
    case OP_FYL2XP1: add(P01, 50); return;
    // One flat figure, whatever the operand or its size. It goes to P01 because either port may
    // take the work.
    case OP_FPTAN:
    case OP_FPATAN:
    case OP_FSINCOS:
    case OP_FSIN:
    case OP_FCOS: add(P01, 90); return;
    case OP_FPREM: add(P0, 23); return;
    case OP_FXTRACT: add(P0, 15); return;
    case OP_FRNDINT: add(P0, 30); return;
    case OP_FPREM1:
    case OP_FPREM1_2: add(P0, 33); return;
    case OP_FSCALE: add(P0, 56); return;
    case OP_FCLEX:
    case OP_FNCLEX: add(P01, 3); return;
    case OP_FINIT:
    case OP_FNINIT: add(P01, 13); return;
    case OP_FWAIT: add(P01, 2); return;
    case OP_ENTER: add(P01, 12); return;
    case OP_BOUND:
        add(P0, 7);
        add(P01, 6);
        add(LD, 2);
        return;
    case OP_MOVSX:
    // The load port extends the value as it reads it, so a memory source needs no P01
    // micro-operation.
    case OP_MOVZX: add(isReg(b) ? P01 : LD, 1); return;
    case OP_SHLD:
    case OP_SHRD:
        add(P0, 2);
        if (memDst) {
            add(LD, 1);
            store(1);
            add(P01, 1);
        }
        return;
    case OP_EMMS:
    case OP_LDMXCSR: add(P01, 11); return;
    case OP_STMXCSR: add(P01, 6); return;
    case OP_FXSAVE:
    case OP_FXRSTOR: add(P01, 100); return;
    case OP_MOVD:
    case OP_MOVQ:
        if (isReg(a)) {
            if (memSrc)
                add(LD, 1);
            else
                store(1);
        } else if (!isReg(b)) {
            add(P01, 1);
        } else {
            store(1);
        }
        return;
    default: break;
    }
    // The lists are tried in turn and the first match wins, so an opcode belongs in one of them
    // only. Packs, unpacks, shuffles and shifts run on P1 alone.
    if (inList(op, {OP_PACKSSDW,   OP_PACKSSWB,  OP_PACKUSWB,  OP_PSLLD,     OP_PSLLQ,     OP_PSLLW,
                    OP_PSRAD,      OP_PSRAW,     OP_PSRLD,     OP_PSRLQ,     OP_PSRLW,     OP_PUNPCKHBW,
                    OP_PUNPCKHDQ,  OP_PUNPCKHWD, OP_PUNPCKLBW, OP_PUNPCKLDQ, OP_PUNPCKLWD, OP_PUNPCKHQDQ,
                    OP_PUNPCKLQDQ, OP_PSHUFW,    OP_PSHUFHW,   OP_PSHUFLW})) {
        add(P1, 1);
        if (memDst)
            add(LD, 1);
    } else if (inList(op,
                      {OP_PADDB, OP_PADDD, OP_PADDW, OP_PAND, OP_PANDN, OP_PCMPEQB, OP_PCMPEQD, OP_PCMPEQW, OP_PCMPGTB,
                       OP_PCMPGTD, OP_PCMPGTW, OP_POR, OP_PSUBB, OP_PSUBD, OP_PSUBW, OP_PXOR, OP_PADDQ, OP_PSUBQ})) {
        add(P01, 1);
        if (memDst)
            add(LD, 1);
    } else if (inList(op, {OP_PMADDWD, OP_PMULHW, OP_PMULLW, OP_PMULHUW, OP_PMULUDQ, OP_PMULHRW})) {
        add(P0, 1);
        if (memDst)
            add(LD, 1);
    } else if (inList(op, {OP_PAVGB, OP_PAVGW, OP_PMAXSW, OP_PMAXUB, OP_PMINSW, OP_PMINUB})) {
        add(P01, 1);
        if (memSrc)
            add(LD, 1);
    } else if (op == OP_PSADBW) {
        add(P0, 2);
        add(P01, 1);
        if (memSrc)
            add(LD, 1);
    } else if (op == OP_MASKMOVQ) {
        store(1);
        add(P01, 1);
    } else if (op == OP_MOVNTQ || op == OP_SFENCE) {
        store(1);
    } else if (inList(op, {OP_BSF, OP_BSR, OP_PEXTRW})) {
        add(P01, 1);
        add(P1, 1);
        if (memSrc)
            add(LD, 1);
    } else if (op == OP_PINSRW) {
        add(P1, 1);
        if (memSrc)
            add(LD, 1);
    } else if (op == OP_BT) {
        if (memDst) {
            add(P0, 1);
            add(P01, 6);
            add(LD, 1);
        } else {
            add(P01, 1);
        }
    } else if (inList(op, {OP_BTC, OP_BTR, OP_BTS})) {
        // Like OP_BT, but the changed bit is written back: a memory operand costs 10, the 8 of
        // OP_BT and a store pair. A register operand costs 1.
        if (memDst) {
            add(P0, 1);
            add(P01, 6);
            add(LD, 1);
            store(1);
        } else {
            add(P01, 1);
        }
    } else if (op == OP_CPUID) {
        add(P0, 50);
        add(P1, 50);
    } else if (op == OP_RDTSC) {
        add(P0, 13);
        add(P1, 13);
    } else if (op == OP_CMOVCC) {
        add(P01, 1);
        add(P0, 1);
        // Anything but a register source counts as a load, so the cost is 2 from a register and 3
        // from memory.
        if (!isReg(b))
            add(LD, 1);
    } else if (inList(op, {OP_PREFETCH, OP_PREFETCHNTA, OP_PREFETCHT0, OP_PREFETCHT1, OP_PREFETCHT2})) {
        add(LD, 1);
    } else if (inList(op, {OP_ADDS, OP_CMPS, OP_MAXS, OP_MINS, OP_RCPS, OP_RSQRTS, OP_SQRTS, OP_SUBS, OP_COMIS,
                           OP_UCOMIS, OP_DIVS, OP_MULS})) {
        add(P1, 1);
        if (memSrc)
            add(LD, 1);
    } else if (inList(op, {OP_ADDP, OP_CMPP, OP_MAXP, OP_MINP, OP_RCPP, OP_RSQRTP, OP_SQRTP, OP_SUBP, OP_ANDNP, OP_ANDP,
                           OP_ORP, OP_XORP, OP_DIVP, OP_MULP})) {
        // A packed operand is worked in two halves, so the counts are twice those of the scalar
        // list above: with a memory source 2 + 2 = 4 instead of 1 + 1 = 2.
        add(P1, 2);
        if (memSrc)
            add(LD, 2);
    } else if (op == OP_SHUFP) {
        add(P1, 2);
        // One test picks both the port and the count: two loads for a memory source, one P01
        // micro-operation otherwise.
        add(memSrc ? LD : P01, memSrc ? 2 : 1);
    } else if (op == OP_UNPCKHP || op == OP_UNPCKLP) {
        add(P1, 2);
        add(memSrc ? LD : P01, 2);
    } else if (op == OP_CVTI2FP || op == OP_CVTF2FP) {
        add(P1, 2);
        if (memSrc)
            add(LD, 1);
    } else if (op == OP_CVTF2IP || op == OP_CVTTF2IP) {
        if (memSrc) {
            add(P1, 1);
            add(LD, 1);
        } else {
            add(P1, 2);
        }
    } else if (op == OP_CVTI2FS || op == OP_CVTF2FS) {
        add(P1, 2);
        add(LD, 1);
    } else if (op == OP_CVTF2IS || op == OP_CVTTF2IS) {
        add(P1, 1);
        add(LD, memSrc ? 2 : 1);
    } else if (op == OP_MOVAP || op == OP_MOVUP || op == OP_MOVS) {
        // The aligned packed move takes 2 steps, the unaligned one 4, the scalar one 1. A store
        // doubles that through STA and STD, so an unaligned store counts 8. Between registers,
        // alignment plays no part and both packed moves count 2.
        uint32_t n = op == OP_MOVAP ? 2 : op == OP_MOVUP ? 4 : 1;
        if (memDst)
            store(n);
        else if (memSrc)
            add(LD, n);
        else
            add(P01, op == OP_MOVS ? 1 : 2);
    } else if (op == OP_MOVHP || op == OP_MOVLP) {
        if (memSrc)
            add(P01, 1);
        else
            store(1);
    } else if (op == OP_MOVNTP) {
        store(2);
    } else if (op == OP_PSRLDQ || op == OP_PSLLDQ) {
        add(P1, 2);
        if (memDst)
            add(LD, 1);
    } else if (op == OP_MOVQ2DQ || op == OP_MOVDQ2Q) {
        if (memSrc) {
            add(STA, 2);
            add(STD, 1);
        } else {
            add(P01, 1);
        }
    } else {
        // An opcode in none of the lists still gets a nonzero count, so it is not mistaken for a
        // free one: 100 when its table row has uopClass 5, otherwise 2.
        add(P01, OpcodeTable[op].uopClass == 5 ? 100 : 2);
    }
}

// Total over the six buckets, which do not overlap.
uint32_t Inst_GetUopCount(Inst *inst)
{
    uint32_t ports[6];
    Inst_GetUopsByPort(inst, ports);
    uint32_t sum = 0;
    for (uint32_t n : ports)
        sum += n;
    // A total of 0 is expected for the opcodes excluded here by name or range, and for those whose
    // table row has feature bit 0x8000. Others are printed, and the count returned is still 0.
    if (sum == 0 && inst->opcode > OP_NOOPTIMIZE && inst->opcode != OP_FXCH && inst->opcode != OP_NOOP &&
        !(OpcodeTable[inst->opcode].features & 0x8000)) {
        // Missing port data shows in the listing rather than silently
        // scheduling the instruction as free.
        MlInstruction(inst, ML_FLAGS | ML_QUOTE);
        MlNewLine();
    }
    return sum;
}
