/*
 * Builds and links the machine instructions of the function being generated, and answers what an
 * instruction does to registers, memory, flags and the two stacks. Inst_Setup has to run first,
 * because it fills the OpcodeTable columns that the effect and size queries read. NewInst makes an
 * unlinked instruction; InsInstAfter, InsInstBefore and AppendInst put it into the shared InstList
 * and the flow graph and then validate it. Effects are computed on demand and kept in the
 * instruction, so code that changes an instruction must mark it INST_STALE before asking again.
 */
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"

// Shared by all list functions. `current` is where AppendInst inserts; null in a list that is not
// empty means in front of the first instruction.
InstListState InstList;

namespace {

constexpr const char *kSource = "BackEnd/x86/CodeGen/Inst";

// The abort keeps the noreturn promise even if MlInternalError comes back.
[[noreturn]] void fail(const char *function, int line)
{
    MlInternalError(1, nullptr, kSource, function, line);
    std::abort();
}

const OpcodeInfo &row(const Inst *inst) { return OpcodeTable[inst->opcode]; }

bool present(const Oper &op) { return op.opclass != OcNone; }

bool isPhysReg(const Oper &op, uint16_t reg) { return op.mode == OmReg && op.reg == reg; }

bool isReg(const Oper &op) { return op.opclass == OcRegister; }

bool isLabelOperand(const Oper &op) { return op.mode == OmLabel || op.mode == OmCLabel; }

bool inList(uint16_t opcode, std::initializer_list<uint16_t> list)
{
    for (uint16_t o : list)
        if (o == opcode)
            return true;
    return false;
}

// Uses the low three bits only, so register 9 would give the same bit as register 1. Callers test
// for a physical register first.
uint8_t bit(uint16_t reg) { return uint8_t(1u << (reg & 7)); }

uint16_t localBase(const Oper &op) { return StackFrame_GetLocalOperandBase(&op); }

// The bit positions follow the x86 register numbers, so bit(4) equals kRegESP.
constexpr uint8_t kRegEAX = 0x01, kRegECX = 0x02, kRegEDX = 0x04, kRegEBX = 0x08, kRegESP = 0x10, kRegEBP = 0x20,
                  kRegESI = 0x40, kRegEDI = 0x80;

}  // namespace

// ---------------------------------------------------------------------------
// The list.

void ResetInsts()
{
    // The list is merely forgotten. The instructions came from Mem_FunctionAlloc and are not freed
    // one by one.
    BEF_Reset();
    InstList.first = InstList.last = InstList.current = nullptr;
    InstList.nextNumber = 0;
    InstList.effectCount = 0;
    InstList.renumberAllowed = true;
}

// Returns an unlinked instruction with copies of the operands, so callers may pass temporaries; a
// null pointer becomes an empty operand. Just the effect word and the operands' read and write
// bits are computed now. The register sets wait, because they depend on the x87 depth that linking
// fills in.
Inst *NewInst(uint16_t opcode, uint8_t cc, const Oper *op1, const Oper *op2, const Oper *op3, int8_t size, int8_t size2)
{
    auto *inst = static_cast<Inst *>(Mem_FunctionAlloc(sizeof(Inst)));
    std::memset(inst, 0, sizeof *inst);
    inst->opcode = opcode;
    inst->cc = cc;
    const Oper *ops[3] = {op1, op2, op3};
    for (int k = 0; k < 3; ++k) {
        if (ops[k])
            inst->op[k] = *ops[k];
        else
            NoneOp(&inst->op[k]);
    }
    inst->size = size;
    inst->size2 = size2;
    inst->flags = INST_STALE;
    Inst_ComputeEffects(inst, INST_EFFECTSSTALE);
    return inst;
}

Inst *CopyInst(const Inst *source)
{
    auto *inst = static_cast<Inst *>(Mem_FunctionAlloc(sizeof(Inst)));
    *inst = *source;
    // The copied links still point at the source's neighbours, and have to go before the copy is
    // linked somewhere itself.
    inst->next = inst->prev = nullptr;
    inst->node = nullptr;  // the copy finds its own block when it is linked
    inst->flags |= INST_STALE;
    Inst_ComputeEffects(inst, INST_EFFECTSSTALE);
    return inst;
}

// A null `after` puts the instruction at the head. Loop depth, stack depths and number are taken
// from the neighbour, so an instruction inserted in the middle shares its neighbour's number until
// Inst_Renumber runs.
Inst *InsInstAfter(Inst *after, Inst *inst)
{
    if (after) {
        inst->loopDepth = after->loopDepth;
        inst->fpDepth = after->fpDepth;
        inst->espOffset = after->espOffset;
        inst->number = uint16_t(after->number);
    }
    inst->srcPos = CodeGen_CurrentStatementPos();
    // Code made outside a statement has no position of its own and takes the neighbour's.
    if (!inst->srcPos && after && after->srcPos)
        inst->srcPos = after->srcPos;
    inst->prev = after;
    if (after) {
        inst->next = after->next;
        if (after->next)
            after->next->prev = inst;
        after->next = inst;
    } else {
        inst->next = InstList.first;
        if (InstList.first)
            InstList.first->prev = inst;
    }
    // In an empty list both sides are null, so the comparison holds and the instruction becomes
    // first and last at once.
    if (after == InstList.last) {
        InstList.last = inst;
        if (!InstList.first)
            InstList.first = inst;
    }
    if (!after)
        InstList.first = inst;
    // Only an instruction at the tail gets a fresh number; elsewhere the copied one stays.
    if (inst == InstList.last)
        inst->number = uint16_t(InstList.nextNumber++);
    // The block is found through a neighbour: the one before, or at the head the one after. In an
    // empty list both are null.
    BEF_InsertInstIntoNode(after ? after : inst->next, inst);
    Inst_Validate(inst);
    return inst;
}

// The mirror of InsInstAfter, except for null: here a null `before` appends at the tail with a
// fresh number. Otherwise the instruction takes over the depths and the number of `before`.
Inst *InsInstBefore(Inst *before, Inst *inst)
{
    if (inst->opcode == OP_LABEL && BEF_FindLabelNode(inst->op[0].value)) {
        // The flow graph keeps the label's defining instruction; it must be
        // unlinked before it can be linked again.
        fail("InsInstBefore", 404);
    }
    if (before) {
        inst->loopDepth = before->loopDepth;
        inst->fpDepth = before->fpDepth;
        inst->espOffset = before->espOffset;
        inst->number = before->number;
    }
    inst->srcPos = CodeGen_CurrentStatementPos();
    if (before) {
        inst->next = before;
        inst->prev = before->prev;
        if (before->prev)
            before->prev->next = inst;
        else
            InstList.first = inst;
        before->prev = inst;
    } else {
        inst->prev = InstList.last;
        inst->next = nullptr;
        if (InstList.last)
            InstList.last->next = inst;
        else
            InstList.first = inst;
        InstList.last = inst;
        inst->number = uint16_t(InstList.nextNumber++);
    }
    BEF_InsertInstIntoNode(inst->prev ? inst->prev : inst->next, inst);
    Inst_Validate(inst);
    return inst;
}

// Inserts at InstList.current and moves `current` onto the new instruction, so a run of calls
// comes out in program order. The loop depth is set last, because linking has just copied the
// neighbour's.
Inst *AppendInst(Inst *inst)
{
    if (!InstList.current && InstList.first)
        InsInstBefore(InstList.first, inst);
    else
        InsInstAfter(InstList.current, inst);
    InstList.current = inst;
    inst->loopDepth = CodeGen_CurrentLoopDepth;
    return inst;
}

namespace {

void unlink(Inst *inst)
{
    // The flow graph is told first, while the instruction's links to both neighbours are still in
    // place.
    BEF_DeleteInstFromNode(inst);
    // `current` must not stay on a removed instruction. It moves to the next one, or to the
    // previous one at the tail, or to null when the list becomes empty.
    if (InstList.current == inst)
        InstList.current = inst->next              ? inst->next
                           : inst->prev            ? inst->prev
                           : InstList.last == inst ? nullptr
                                                   : InstList.last;
    if (inst->prev)
        inst->prev->next = inst->next;
    else
        InstList.first = inst->next;
    if (inst->next)
        inst->next->prev = inst->prev;
    else
        InstList.last = inst->prev;
}

}  // namespace

// Returns the successor so that a loop can remove instructions while it walks. The removed
// instruction keeps its memory and its old links.
Inst *RemoveInst(Inst *inst)
{
    Inst *next = inst->next;
    unlink(inst);
    return next;
}

// Removes from `from` up to but not including `to`; a null `to` removes through the tail. `to`
// must come at or after `from`, since the walk stops nowhere else before the end.
Inst *RemoveInsts(Inst *from, Inst *to)
{
    while (from && from != to)
        from = RemoveInst(from);
    return to;
}

// Blanks an instruction in place, so its position in the list stays. An instruction that ends a
// block is refused, and BEF_UpdateInstFlags runs first so that the test sees current flags.
int NoopAwayInst(Inst *inst)
{
    BEF_UpdateInstFlags(inst);
    if (inst->flags & INST_ENDNODE)
        fail("NoopAwayInst", 571);
    // Clears from `size` to the end of the struct. Fields that have to survive, such as `node`
    // used below, must therefore be declared before `size`.
    std::memset(&inst->size, 0, sizeof(Inst) - offsetof(Inst, size));
    inst->opcode = OP_NOOP;
    for (Oper &op : inst->op)
        NoneOp(&op);
    return BEF_CheckFlow(inst->node);
}

// Prefix opcodes are numbered in a row from OP_LOCK to OP_REPNE, and each sets the bit of its
// distance from OP_LOCK. The effect code tests bits 1 to 3 as the mask 0xE, so the order of these
// opcodes matters.
Inst *PrefixInst(Inst *inst, uint16_t prefix)
{
    if (prefix < OP_LOCK || prefix > OP_REPNE)
        fail("PrefixInst", 264);
    inst->prefixes |= uint16_t(1u << (prefix - OP_LOCK));
    inst->flags |= INST_STALE;
    return inst;
}

// Bits are added and never removed. INST_ENDNODE and INST_FALLTHROUGH are refused, because they
// describe the place in a block and not the instruction itself. Any call makes the cached effects
// stale.
Inst *FlagInst(Inst *inst, uint16_t bits)
{
    if (bits & (INST_ENDNODE | INST_FALLTHROUGH))
        fail("FlagInst", 275);
    inst->flags |= uint16_t(bits | INST_STALE);
    return inst;
}

// Replaces a conditional branch by its inverse to a new label behind it. With `withJump`, `jcc L`
// becomes `jncc N; jmp L; N:` and the jump is returned; without it the new label instruction is
// returned. Other opcodes give null and change nothing.
Inst *InvertBranchAround(Inst *inst, bool withJump)
{
    if (inst->opcode != OP_JCC && inst->opcode != OP_LOOPE && inst->opcode != OP_LOOPNE)
        return nullptr;
    Oper label;
    LabelOp(&label, CodeGen_NewLabel());
    Inst *replacement;
    // Opposite conditions are neighbours that differ in bit 0, so 4 becomes 5 and 5 becomes 4.
    if (inst->opcode == OP_JCC)
        replacement = NewInst(OP_JCC, uint8_t(inst->cc ^ 1), &label, nullptr, nullptr, inst->size, SZ_NONE);
    else
        replacement =
            NewInst(inst->opcode == OP_LOOPE ? OP_LOOPNE : OP_LOOPE, kNoCC, &label, nullptr, nullptr, SZ_NONE, SZ_NONE);
    // Linked while the old branch is still in the list, so the replacement takes over its depths
    // and number.
    InsInstAfter(inst, replacement);
    Oper oldTarget = inst->op[0];
    RemoveInst(inst);
    Inst *labelInst = NewInst(OP_LABEL, kNoCC, &label, nullptr, nullptr, SZ_NONE, SZ_NONE);
    if (withJump) {
        Inst *jump = NewInst(OP_JMP, kNoCC, &oldTarget, nullptr, nullptr, SZ_NONE, SZ_NONE);
        InsInstAfter(replacement, jump);
        InsInstAfter(jump, labelInst);
        return jump;
    }
    InsInstAfter(replacement, labelInst);
    return labelInst;
}

// ---------------------------------------------------------------------------
// Set-up of the run-time columns.

namespace {

// One row of kFlagsTable: the flag effects in a short text form, shared by a list of opcodes. Null
// means that no flag is written or read.
struct FlagsEntry {
    const char *written;
    const char *read;
    std::initializer_list<uint16_t> opcodes;
};

// Each letter fills a whole three-bit field: O at bit 0, S at 3, Z at 6, P at 9, C at 12, D at 15.
// "ZC" gives 0x1C0 | 0x7000 = 0x71C0. An unknown letter is an internal error.
uint32_t parseRead(const char *text)
{
    uint32_t mask = 0;
    for (; *text; ++text) {
        switch (*text) {
        case 'O': mask |= 7u << 0; break;
        case 'S': mask |= 7u << 3; break;
        case 'Z': mask |= 7u << 6; break;
        case 'P': mask |= 7u << 9; break;
        case 'C': mask |= 7u << 12; break;
        case 'D': mask |= 7u << 15; break;
        default: fail("Inst_Setup", 5618);
        }
    }
    return mask;
}

// Takes pairs of a flag letter and a mark: 1 means set, 0 cleared, * set from the result and ?
// undefined, stored as 1, 2, 3 and 7. "O0C*" gives 2 | 3 << 12 = 0x3002. A letter without its mark
// is an internal error.
uint32_t parseWritten(const char *text)
{
    uint32_t mask = 0;
    for (; *text; text += 2) {
        int shift, line;
        switch (*text) {
        case 'O': shift = 0, line = 5637; break;
        case 'S': shift = 3, line = 5638; break;
        case 'Z': shift = 6, line = 5639; break;
        case 'P': shift = 9, line = 5640; break;
        case 'C': shift = 12, line = 5641; break;
        case 'D': shift = 15, line = 5642; break;
        default: fail("Inst_Setup", 5643);
        }
        uint32_t value;
        switch (text[1]) {
        case '1': value = 1; break;
        case '0': value = 2; break;
        case '*': value = 3; break;
        case '?': value = 7; break;
        default: fail("Inst_Setup", line);
        }
        mask |= value << shift;
    }
    return mask;
}

// Opcodes not listed keep empty masks. Inst_Setup overwrites both masks for each opcode of a row,
// so an opcode belongs in one row only; in a second row it would lose what the first one said.
const FlagsEntry kFlagsTable[] = {
    {"O?S?Z?P?C*", nullptr, {OP_AAA, OP_AAS}},
    {"O?S*Z*P*C?", nullptr, {OP_AAD, OP_AAM, OP_SAL, OP_SAR, OP_SHL, OP_SHR}},
    {"O*S*Z*P*C*", "C", {OP_ADC, OP_SBB}},
    {"O*S*Z*P*C*",
     nullptr,
     {OP_ADD, OP_CMP, OP_CMPSB, OP_CMPSW, OP_CMPSD, OP_CMPXCHG, OP_NEG, OP_RSM, OP_SCASB, OP_SCASW, OP_SCASD, OP_SUB,
      OP_XADD}},
    {"O0S*Z*P*C0", nullptr, {OP_AND, OP_OR, OP_TEST, OP_XOR}},
    {"Z*",
     nullptr,
     {OP_ARPL, OP_BSF, OP_BSR, OP_CMPXCHG8B, OP_LAR, OP_LSL, OP_REP, OP_REPE, OP_REPNE, OP_VERR, OP_VERW}},
    {"C*", nullptr, {OP_BT, OP_BTC, OP_BTR, OP_BTS}},
    {"O?D?S?Z?P?C?", nullptr, {OP_CALL, OP_IRET, OP_POPF, OP_POPFD}},
    {"O?D?S?Z?P?C?", "ODSZPC", {OP_CALLI}},
    {"C0", nullptr, {OP_CLC}},
    {"D0", nullptr, {OP_CLD}},
    {"C*", "C", {OP_CMC}},
    {nullptr, "OSZPC", {OP_CMOVCC, OP_JCC, OP_LAHF, OP_SETCC}},
    {"O?S*Z*P*C*", nullptr, {OP_DAA, OP_DAS, OP_SHLD, OP_SHRD}},
    {"O*S*Z*P*", nullptr, {OP_DEC, OP_INC}},
    {"O?S?Z?P?C?", nullptr, {OP_DIV, OP_IDIV}},
    {"O*S?Z?P?C*", nullptr, {OP_IMUL, OP_MUL}},
    {nullptr, "ODSZPC", {OP_PUSHF, OP_PUSHFD}},
    {"S*Z*P*C*", nullptr, {OP_SAHF}},
    {"O?C?", "C", {OP_RCL, OP_RCR}},
    {"O?C?", nullptr, {OP_ROL, OP_ROR}},
    {"C1", nullptr, {OP_STC}},
    {"D1", nullptr, {OP_STD}},
    {"", nullptr, {OP_SYSENTER}},
    {"Z*C*P*", nullptr, {OP_FCOMI, OP_FCOMIP, OP_FUCOMI, OP_FUCOMIP, OP_COMIS, OP_UCOMIS}},
    {nullptr, "ZCP", {OP_FCMOVCC}},
};

// These opcodes get uopClass 5. The list is applied after kUopClasses and so wins if an opcode is
// in both.
const uint16_t kMicrocoded[] = {
    OP_ARPL,    OP_BOUND,     OP_CALL,   OP_CALLI,   OP_CLI,     OP_CLTS,   OP_CMPSB,  OP_CMPSW,    OP_CMPSD,
    OP_CMPXCHG, OP_CMPXCHG8B, OP_ENTER,  OP_FBLD,    OP_FBSTP,   OP_F2XM1,  OP_FIADD,  OP_FIMUL,    OP_FICOM,
    OP_FICOMP,  OP_FISUB,     OP_FISUBR, OP_FIDIV,   OP_FIDIVR,  OP_FCOS,   OP_FLDENV, OP_FINIT,    OP_FNINIT,
    OP_FNSAVE,  OP_FNSTENV,   OP_FSAVE,  OP_FSTENV,  OP_FPATAN,  OP_FPREM,  OP_FPREM1, OP_FPREM1_2, OP_FPTAN,
    OP_FRNDINT, OP_FRSTOR,    OP_FSIN,   OP_FSINCOS, OP_FXTRACT, OP_IN,     OP_INSB,   OP_INSW,     OP_INSD,
    OP_FYL2X,   OP_FYL2XP1,   OP_HLT,    OP_INT,     OP_INT3,    OP_INTO,   OP_INVD,   OP_INVLPG,   OP_IRET,
    OP_LAR,     OP_LDS,       OP_LOCK,   OP_LES,     OP_LFS,     OP_LGS,    OP_LGDT,   OP_LIDT,     OP_LLDT,
    OP_LMSW,    OP_LSL,       OP_LSS,    OP_LTR,     OP_MOVSB,   OP_MOVSW,  OP_MOVSD,  OP_PUSHA,    OP_PUSHAD,
    OP_POPA,    OP_POPAD,     OP_PUSHF,  OP_PUSHFD,  OP_POPF,    OP_POPFD,  OP_OUT,    OP_OUTSB,    OP_OUTSW,
    OP_OUTSD,   OP_RDMSR,     OP_RDPMC,  OP_RDTSC,   OP_REP,     OP_REPE,   OP_REPNE,  OP_RSM,      OP_SIDT,
    OP_SLDT,    OP_SMSW,      OP_STI,    OP_VERR,    OP_VERW,    OP_WBINVD, OP_WRMSR,  OP_EMMS,     OP_FEMMS,
};

struct Pair {
    uint16_t opcode;
    uint8_t value;
};

// Class 5 does not occur here because kMicrocoded assigns it. Opcodes in neither list keep 0, or
// get 1 when their row has domain 2.
const Pair kUopClasses[] = {
    {OP_FXCH, 0},  {OP_ADD, 1},  {OP_ADC, 2},    {OP_STOSB, 3}, {OP_STOSW, 3}, {OP_STOSD, 3}, {OP_BT, 4},
    {OP_LOOP, 6},  {OP_CMP, 7},  {OP_IMUL, 8},   {OP_DIV, 9},   {OP_FLD, 10},  {OP_MOV, 11},  {OP_POP, 12},
    {OP_PUSH, 13}, {OP_RCL, 14}, {OP_SETCC, 15}, {OP_XADD, 16}, {OP_XCHG, 17}, {OP_RET, 18},  {OP_LEA, 19},
};

// Holds just the figures that differ from the table's generic latency, which Inst_Setup fills in
// for the rest. Rows of domain 2 take the generic latency even if they are listed.
const Pair kLatencyP6[] = {
    {OP_MOV, 1},   {OP_IMUL, 4},  {OP_MUL, 4},    {OP_DIV, 39},   {OP_IDIV, 39},   {OP_AAM, 15},     {OP_FADD, 3},
    {OP_FMUL, 5},  {OP_FDIV, 36}, {OP_FSQRT, 69}, {OP_FSIN, 45},  {OP_FYL2X, 103}, {OP_IN, 255},     {OP_OUT, 255},
    {OP_DIVP, 48}, {OP_DIVS, 24}, {OP_SQRTP, 48}, {OP_SQRTS, 30}, {OP_FXSAVE, 62}, {OP_FXRSTOR, 68},
};

// An opcode that is not listed keeps 255, so here 0 is a real figure and not a gap. The exception
// is a row with domain 2 or feature bit 0x0008, where 0 is replaced by the Pentium Pro figure.
const Pair kLatencyP4[] = {
    {OP_ADD, 0},   {OP_SUB, 0},    {OP_AND, 0},     {OP_OR, 0},     {OP_XOR, 0},      {OP_CMP, 0},
    {OP_TEST, 0},  {OP_MOV, 0},    {OP_NOT, 0},     {OP_NEG, 0},    {OP_ADC, 7},      {OP_SBB, 7},
    {OP_ROL, 4},   {OP_ROR, 4},    {OP_RCL, 4},     {OP_RCR, 4},    {OP_SHL, 4},      {OP_SHR, 4},
    {OP_SAL, 4},   {OP_SAR, 4},    {OP_IMUL, 15},   {OP_MUL, 16},   {OP_IDIV, 65},    {OP_DIV, 63},
    {OP_FDIV, 38}, {OP_FCOS, 220}, {OP_FPTAN, 240}, {OP_MOVDQA, 6}, {OP_CVTF2FS, 15},
};

}  // namespace

// Completes OpcodeTable. The order matters: defaults, then the lists, then fallbacks for figures
// still missing, then the flag masks and a final check. All these columns are reset at the start,
// so a second run gives the same result.
void Inst_Setup()
{
    ResetInsts();
    // The name in the sentinel row shows that the table and the opcode numbering have the same
    // length. A row added to just one of them stops here.
    if (std::strcmp(OpcodeTable[OP_END].name, "........") != 0)
        fail("Inst_Setup", 5518);
    for (int i = 0; i < OP_END; ++i) {
        OpcodeInfo &r = OpcodeTable[i];
        r.hasCC = r.hasSize2 = 0;
        r.uopClass = 0;
        r.latencyP6 = 0;
        r.latencyP4 = 255;
        r.flagsRead = r.flagsWritten = 0;
    }
    for (uint16_t o : {OP_JCC, OP_SETCC, OP_CMOVCC, OP_CMPP, OP_CMPS, OP_FCMOVCC, OP_PS_FCMPCCT, OP_PS_FCMPCCF,
                       OP_PS_FCMPCC, OP_PS_FCMOVCC})
        OpcodeTable[o].hasCC = 1;
    for (uint16_t o : {OP_PS_FILOAD, OP_PS_FULOAD, OP_PS_FISTORE, OP_PS_FUSTORE, OP_PS_FCONVERT, OP_CVTI2FP, OP_CVTF2IP,
                       OP_CVTI2FS, OP_CVTF2IS, OP_CVTTF2IP, OP_CVTTF2IS, OP_CVTF2FP, OP_CVTF2FS, OP_MOVSX, OP_MOVZX})
        OpcodeTable[o].hasSize2 = 1;
    for (const Pair &p : kUopClasses)
        OpcodeTable[p.opcode].uopClass = p.value;
    for (uint16_t o : kMicrocoded)
        OpcodeTable[o].uopClass = 5;
    for (const Pair &p : kLatencyP6)
        OpcodeTable[p.opcode].latencyP6 = p.value;
    for (const Pair &p : kLatencyP4)
        OpcodeTable[p.opcode].latencyP4 = p.value;
    for (int i = 0; i < OP_END; ++i) {
        OpcodeInfo &r = OpcodeTable[i];
        if (r.domain == 2) {
            if (r.uopClass == 0)
                r.uopClass = 1;
            r.latencyP6 = r.latency;
        } else if (r.latencyP6 == 0) {
            // Rows without a Pentium Pro figure take the generic latency.
            r.latencyP6 = r.latency;
        }
        if ((r.domain == 2 || (r.features & 0x0008)) && r.latencyP4 == 0)
            r.latencyP4 = r.latencyP6;
    }
    for (const FlagsEntry &e : kFlagsTable) {
        uint32_t read = e.read ? parseRead(e.read) : 0;
        uint32_t written = e.written ? parseWritten(e.written) : 0;
        for (uint16_t o : e.opcodes) {
            OpcodeTable[o].flagsRead = read;
            OpcodeTable[o].flagsWritten = written;
        }
    }
    // Catches an opcode whose row says it sets flags while kFlagsTable gives it no written mask.
    // Without this check such an opcode would look as if it kept the flags alive. SYSENTER has an
    // empty entry and is exempt.
    for (int i = 0; i < OP_END; ++i)
        if (i != OP_SYSENTER && OpcodeTable[i].setsFlags && OpcodeTable[i].flagsWritten == 0)
            fail("Inst_Setup", 5662);
}

// ---------------------------------------------------------------------------
// Effects.

namespace {

// True just for a direct call to a named function whose type is known and for which
// CodeGen_CallMayReturn says no. In every other case the call is taken to return, which keeps the
// code after it.
bool callCannotReturn(const Inst *inst)
{
    const Oper &target = inst->op[0];
    Object *object = target.ref;
    if (target.mode != OmNameRef || !object || object->datatype != DATA_KIND_FUNCTION)
        return false;
    // A routine without a function type (the runtime's helpers) returns;
    // taking it as the end of the path would drop what is live after it.
    if (!object->type || object->type->kind != TK_FUNC)
        return false;
    return !CodeGen_CallMayReturn(object);
}

// Builds the effect word from the opcode's special cases and then from the OpcodeTable row. The
// memory bits stand for accesses that no operand shows, as in MOVSD or XLAT. Plain memory operands
// do not set them; Inst_GetMemoryUses looks at those one by one.
uint32_t computeEffectWord(Inst *inst)
{
    const Oper &o1 = inst->op[0], &o2 = inst->op[1];
    uint32_t e = (inst->prefixes & 0xE) ? uint32_t(efReadsFlags) : 0u;
    switch (inst->opcode) {
    case OP_PROLOG:
    case OP_EPILOG:
        if (copts.disableopts)
            e |= efTransfer | efMayContinue;
        break;
    case OP_DB:
    case OP_DW:
    case OP_DD:
    case OP_EMIT: e |= efRawData; break;
    case OP_MOV:
        // Writing a segment register changes what later accesses through it reach, so it counts as
        // a write to memory.
        if (o1.mode == OmSeg) {
            e |= efWritesMemory;
            if (o1.reg == 11)
                e |= efWritesData;
            if (o1.reg == 10)
                e |= efWritesStack;
        }
        if (o2.mode == OmSeg) {
            e |= efReadsMemory;
            if (o2.reg == 11)
                e |= efReadsData;
            if (o2.reg == 10)
                e |= efReadsStack;
        }
        if (o1.mode == OmControlReg)
            e |= efSerialize;
        break;
    case OP_LES:
    case OP_LFS:
    case OP_LGS: e |= efWritesMemory; break;
    case OP_LDS: e |= efWritesMemory | efWritesData; break;
    case OP_LSS: e |= efWritesMemory | efWritesStack; break;
    case OP_XCHG:
    case OP_XADD: e |= efExchange; break;
    case OP_PUSH:
    case OP_PUSHF:
    case OP_PUSHA:
    case OP_PUSHFD:
    case OP_PUSHAD: e |= efWritesStack; break;
    case OP_POP:
    case OP_POPF:
    case OP_POPA:
    case OP_POPFD:
    case OP_POPAD: e |= efReadsStack; break;
    // efTransfer with efMayContinue means control may go elsewhere or on to the next instruction.
    // JMP has efTransfer alone, so nothing follows it directly.
    case OP_JCC:
    case OP_LOOP:
    case OP_LOOPE:
    case OP_LOOPNE: e |= efTransfer | efReadsFlags | efMayContinue; break;
    case OP_JCXZ:
    case OP_JECXZ: e |= efTransfer | efMayContinue; break;
    case OP_JMP: e |= efTransfer; break;
    case OP_CALL:
    case OP_CALLI:
        // Control leaves for the callee, and efMayContinue is added only when it can come back.
        // Without that bit the call ends its path like a return.
        e |= efTransfer | efLeaves;
        if (!callCannotReturn(inst))
            e |= efMayContinue;
        break;
    case OP_RET:
    case OP_RETN:
    case OP_RETF: e |= efTransfer | efLeaves; break;
    case OP_INT:
    case OP_INT3: e |= efTransfer | efLeaves | efMayContinue; break;
    case OP_INTO: e |= efTransfer | efReadsFlags | efLeaves | efMayContinue; break;
    case OP_IRET:
    case OP_IRETD: e |= efTransfer | efWritesFlags | efLeaves; break;
    case OP_RSM: e |= efTransfer | efWritesFlags | efLeaves | efSerialize; break;
    case OP_MOVSB:
    case OP_MOVSW:
    case OP_MOVSD:
        e |= efReadsMemory | efWritesMemory | efReadsFlags | efReadsStack | efWritesStack | efReadsData | efWritesData;
        break;
    case OP_LODSB:
    case OP_LODSW:
    case OP_LODSD:
    case OP_SCASB:
    case OP_SCASW:
    case OP_SCASD: e |= efReadsMemory | efReadsFlags | efReadsStack | efReadsData; break;
    case OP_STOSB:
    case OP_STOSW:
    case OP_STOSD: e |= efWritesMemory | efReadsFlags | efWritesStack | efWritesData; break;
    case OP_CMPSB:
    case OP_CMPSW:
    case OP_CMPSD: e |= efReadsMemory | efReadsFlags | efWritesFlags | efReadsStack | efReadsData; break;
    case OP_INSB:
    case OP_INSW:
    case OP_INSD: e |= efWritesMemory | efWritesStack | efWritesData | efReadsPort; break;
    case OP_OUTSB:
    case OP_OUTSW:
    case OP_OUTSD: e |= efSerialize | efReadsMemory | efReadsStack | efReadsData | efWritesPort; break;
    case OP_CLD:
    case OP_STD:
    case OP_FCOMI:
    case OP_FCOMIP:
    case OP_FUCOMI:
    case OP_FUCOMIP:
    case OP_PS_FCMPCC: e |= efWritesFlags; break;
    case OP_XLAT:
    case OP_XLATB: e |= efReadsMemory; break;
    case OP_HLT:
    case OP_CPUID:
    case OP_WBINVD:
    case OP_PREFETCH:
    case OP_PREFETCHW:
    case OP_PREFETCHNTA:
    case OP_PREFETCHT0:
    case OP_PREFETCHT1:
    case OP_PREFETCHT2:
    case OP_SFENCE:
    case OP_CLFLUSH:
    case OP_LFENCE:
    case OP_MFENCE: e |= efSerialize; break;
    case OP_LEAVE:
    case OP_ENTER: e |= efReadsStack | efWritesStack; break;
    case OP_IN: e = efReadsPort; break;
    case OP_OUT:
    case OP_LMSW:
    case OP_WRMSR:
    case OP_LDMXCSR: e |= efWritesPort | efSerialize; break;
    case OP_SMSW:
    case OP_STMXCSR: e |= efReadsPort | efSerialize; break;
    case OP_RDMSR:
    case OP_RDTSC:
    case OP_RDPMC: e |= efReadsPort; break;
    case OP_FCOM:
    case OP_FCOMP:
    case OP_FCOMPP:
    case OP_FICOM:
    case OP_FICOMP:
    case OP_FTST:
    case OP_FXAM:
    case OP_FUCOM:
    case OP_FUCOMP:
    case OP_FUCOMPP: e |= efWritesFPStatus; break;
    case OP_FFREE:
    case OP_FSETPM:
    case OP_FENI:
    case OP_FDISI:
    case OP_FINIT:
    case OP_FNENI:
    case OP_FNDISI:
    case OP_FNINIT: e |= efFPReset | efWritesFPControl | efX87 | efFPState; break;
    case OP_FLDCW: e |= efWritesFPControl | efFPState; break;
    case OP_FRSTOR:
    case OP_EMMS:
    case OP_FEMMS: e |= efFPReset | efWritesFPControl | efFPState; break;
    case OP_FSTENV:
    case OP_FSAVE:
    case OP_FNSTENV:
    case OP_FNSAVE: e |= efReadsFPControl | efReadsFPStatus; break;
    case OP_FSTCW:
    case OP_FNSTCW: e |= efReadsFPControl; break;
    case OP_FSTSW:
    case OP_FNSTSW: e |= efReadsFPStatus; break;
    case OP_FNOP:
    case OP_FCLEX:
    case OP_FNCLEX:
    case OP_FWAIT: e |= efReadsFPControl | efWritesFPControl; break;
    case OP_MASKMOVQ: e |= efWritesMemory | efWritesStack | efWritesData; break;
    case OP_FXSAVE: e |= efReadsFPControl | efReadsFPStatus | efReadsPort; break;
    case OP_FXRSTOR: e |= efFPReset | efWritesFPControl | efFPState | efWritesPort; break;
    case OP_PS_FCMPCCT:
    case OP_PS_FCMPCCF: e |= o1.mode == OmLabel ? efTransfer | efReadsFlags | efMayContinue : efReadsFlags; break;
    case OP_PS_FCMOVCC: e |= efReadsFlags; break;
    case OP_PS_FPUSH: e |= efX87 | efWritesStack; break;
    case OP_PS_RET: e |= efLeaves | efMayContinue; break;
    default: break;
    }
    // A jump through a register or memory, with no second operand, has no label to follow, so it
    // is treated as leaving the function.
    if (inList(inst->opcode, {OP_JCC, OP_JMP, OP_LOOP, OP_LOOPE, OP_LOOPNE, OP_JCXZ, OP_JECXZ}) &&
        !isLabelOperand(o1) && !present(o2))
        e |= efLeaves;
    // What Inst_Setup put into the row is added to the cases above, so an opcode needs no case of
    // its own just for its flags.
    const OpcodeInfo &r = row(inst);
    if (r.flagsRead)
        e |= efReadsFlags;
    if (r.flagsWritten)
        e |= efWritesFlags;
    if (r.isX87)
        e |= efX87;
    if (r.domain == 2)
        e |= efFPState;
    if (inst->flags & INST_STACKALLOC)
        e |= efReadsStack | efWritesStack;
    return e;
}

// Replaces the low three flag bits of each operand (read, written, partial) and leaves the others
// alone. The third operand is only ever read. The second is written by XCHG and XADD alone, and
// LEA does not read it because it uses just the address.
void computeUseBits(Inst *inst)
{
    const OpcodeInfo &r = row(inst);
    Oper &o1 = inst->op[0];
    bool mulLike = inst->opcode == OP_MUL || inst->opcode == OP_IMUL || inst->opcode == OP_DIV;
    if (present(o1)) {
        // With one operand, MUL, IMUL and DIV read it as a source, while the result goes to EAX
        // and EDX. The operand counts as written only when it is one of those: `mul ecx` leaves
        // ECX alone, `mul edx` overwrites EDX.
        bool read = r.readsOp1 || (mulLike && !present(inst->op[1]));
        bool written;
        if (!mulLike)
            written = r.writesOp1;
        else if (present(inst->op[1]))
            written = true;
        else
            written = isPhysReg(o1, 0) || (inst->size >= SZ_WORD && isPhysReg(o1, 2)) || r.writesOp1;
        bool partial = false;
        // A byte or word write leaves the rest of the register as it was, so the old value still
        // matters: `mov al, 1` keeps the upper 24 bits of EAX. An operand that is also read needs
        // no extra mark.
        if (written && !read && o1.mode == OmReg) {
            int8_t size = Inst_OperandSize(inst, 0);
            // a virtual register is as wide as its widest recorded use
            partial = size < SZ_DWORD && size >= SZ_BYTE && (o1.reg < 8 || RegAll_WidestSize(o1.reg) > size);
        }
        o1.flags = uint16_t((o1.flags & ~7) | (read ? OPER_READ : 0) | (written ? OPER_WRITTEN : 0) |
                            (partial ? OPER_PARTIAL : 0));
    }
    Oper &o2 = inst->op[1];
    if (present(o2)) {
        bool read = inst->opcode != OP_LEA;
        bool written = inst->opcode == OP_XCHG || inst->opcode == OP_XADD;
        o2.flags = uint16_t((o2.flags & ~7) | (read ? OPER_READ : 0) | (written ? OPER_WRITTEN : 0));
    }
    Oper &o3 = inst->op[2];
    if (present(o3))
        o3.flags = uint16_t((o3.flags & ~7) | OPER_READ);
}

// Fills regUses and regDefs for the classes 0 integer, 1 x87, 2 MMX and 3 XMM, one bit per
// physical register, and the two stack deltas. It relies on the operand bits from computeUseBits,
// so those come first. Registers from 8 up have no bit here.
void computeRegisterSets(Inst *inst)
{
    uint8_t uses, defs;
    int32_t delta;
    Inst_GetImplicitIntEffects(inst, &uses, &defs, &delta);
    const Oper &o1 = inst->op[0], &o2 = inst->op[1];
    for (int k = 0; k < 3; ++k) {
        const Oper &op = inst->op[k];
        if (op.mode == OmReg && op.reg < 8) {
            // Registers 4 to 7 of a byte operand are AH to BH; the
            // destination of a widening load (MOVZX, MOVSX) is as wide as
            // the second size, so there they are ESP to EDI.
            int8_t size = Inst_OperandSize(inst, k);
            uint16_t r = size == SZ_BYTE && op.reg >= 4 ? uint16_t(op.reg - 4) : op.reg;
            // Each written register counts, not only operand 1's: XCHG and
            // XADD write their second operand too.
            if (op.flags & OPER_WRITTEN) {
                defs |= bit(r);
                if (op.flags & OPER_PARTIAL)
                    uses |= bit(r);
            }
            if (op.flags & (OPER_READ | OPER_PARTIAL))
                uses |= bit(r);
        } else if (op.opclass == OcMemory) {
            // Registers in an address are read even when the memory itself is written. A frame
            // operand gets its base from the stack frame, not from its reg field.
            uint16_t base = op.mode == OmLocal ? localBase(op) : op.reg;
            if (base < 8)
                uses |= bit(base);
            if (op.index < 8)
                uses |= bit(op.index);
        }
    }
    // Both operands are the same register. MOV then does nothing, and OR and AND leave the value
    // as it was. XOR and SUB give zero whatever was there, so the register is not read; this needs
    // the full 32 bits, because a narrower form keeps the upper part.
    if (present(o1) && o1.mode == o2.mode && o1.mode == OmReg && Oper_SameCore(&o1, &o2)) {
        if (inst->opcode == OP_MOV)
            uses = defs = 0;
        else if (inst->opcode == OP_OR || inst->opcode == OP_AND)
            defs = 0;
        else if ((inst->opcode == OP_XOR || inst->opcode == OP_SUB) && inst->size == SZ_DWORD)
            uses = 0;
    }
    inst->regUses[0] = uses;
    inst->regDefs[0] = defs;
    inst->espDelta = delta;

    int32_t fpDelta;
    Inst_GetImplicitFPEffects(inst, &inst->regUses[1], &inst->regDefs[1], &fpDelta);
    // The field has 8 bits and no mark for an unknown change, which is stored as 0.
    // Inst_GetImplicitFPEffects still returns kUnknownDelta for those opcodes.
    inst->fpDelta = int8_t(fpDelta == kUnknownDelta ? 0 : fpDelta);

    // Calls and the opcodes that save, restore or reset the whole state act on many MMX or XMM
    // registers without naming them, so they are listed here by opcode before the operands are
    // added.
    for (int cls = 2; cls <= 3; ++cls) {
        uint8_t mode = cls == 2 ? OmMMReg : OmXMMReg;
        uint8_t u = 0, d = 0;
        uint16_t op = inst->opcode;
        if (cls == 2) {
            if (op == OP_CALL || op == OP_CALLI) {
                u = d = (inst->op[2].reg & 0x1000) ? 0x0F : 0xFF;
            } else if (op == OP_FXSAVE) {
                u = 0xFF;
            } else if (inList(op, {OP_FXRSTOR, OP_EMMS, OP_FEMMS, OP_FLDENV, OP_FRSTOR})) {
                d = 0xFF;
            } else if (inList(op, {OP_FSTENV, OP_FSAVE, OP_FNSTENV, OP_FNSAVE})) {
                u = d = 0xFF;
            }
        } else {
            if (op == OP_CALL)
                u = d = 0x0F;
            else if (op == OP_FXSAVE)
                u = 0xFF;
            else if (op == OP_FXRSTOR)
                d = 0xFF;
        }
        for (int k = 0; k < 3; ++k) {
            const Oper &o = inst->op[k];
            if (o.mode != mode || o.reg >= 8)
                continue;
            if (o.flags & OPER_WRITTEN) {
                d |= bit(o1.reg);
                if (o.flags & OPER_PARTIAL)
                    u |= bit(o1.reg);
            }
            if (o.flags & OPER_READ)
                u |= bit(o.reg);
        }
        // The same rule as for integer registers: a move, OR or AND of a register with itself
        // changes nothing, and XOR or a subtraction does not depend on what it held.
        if (o1.mode == mode && o2.mode == mode && o1.reg == o2.reg) {
            bool clearBoth, clearUses;
            if (cls == 2) {
                clearBoth = inList(op, {OP_MOVD, OP_MOVQ, OP_POR, OP_PAND});
                clearUses = inList(op, {OP_PXOR, OP_PSUBB, OP_PSUBW, OP_PSUBD});
            } else {
                clearBoth = inList(
                    op, {OP_MOVAP, OP_MOVNTP, OP_MOVS, OP_MOVUP, OP_ORP, OP_ANDP, OP_MOVD, OP_MOVQ, OP_POR, OP_PAND});
                clearUses = inList(op, {OP_XORP, OP_SUBP, OP_SUBS, OP_PXOR, OP_PSUBB, OP_PSUBW, OP_PSUBD});
            }
            if (clearBoth)
                u = d = 0;
            else if (clearUses)
                u = 0;
        }
        inst->regUses[cls] = u;
        inst->regDefs[cls] = d;
    }
    inst->flags &= uint16_t(~INST_REGSSTALE);
}

}  // namespace

// Brings the requested caches up to date. Work is done only where the matching stale bit is set,
// so an operand changed without marking the instruction leaves the old answers in place. Asking
// for the register sets computes the effect word first if that is stale too.
void Inst_ComputeEffects(Inst *inst, uint16_t which)
{
    if ((which & INST_EFFECTSSTALE) && (inst->flags & INST_EFFECTSSTALE)) {
        inst->flags &= uint16_t(~INST_EFFECTSSTALE);
        inst->effects = computeEffectWord(inst);
        computeUseBits(inst);
    }
    if ((which & INST_REGSSTALE) && (inst->flags & INST_REGSSTALE)) {
        if (inst->flags & INST_EFFECTSSTALE) {
            inst->flags &= uint16_t(~INST_EFFECTSSTALE);
            inst->effects = computeEffectWord(inst);
            computeUseBits(inst);
        }
        computeRegisterSets(inst);
    }
    // Taking a volatile local's address touches none of its bytes.
    for (const Oper &op : inst->op)
        if (((op.ref && (op.ref->qual & Q_VOLATILE)) || (op.flags & OPER_VOLATILE)) &&
            !(inst->opcode == OP_LEA && op.mode == OmLocal))
            inst->flags |= INST_VOLATILE;
    ++InstList.effectCount;
}

uint32_t Inst_GetEffects(Inst *inst)
{
    Inst_ComputeEffects(inst, INST_EFFECTSSTALE);
    return inst->effects;
}

// Reports the integer registers an opcode touches without naming them, and the change in stack
// depth. The delta is positive when the stack grows: pushing a dword gives 4 and `add esp, 8`
// gives -8. kUnknownDelta means the instruction alone does not tell.
void Inst_GetImplicitIntEffects(Inst *inst, uint8_t *usesOut, uint8_t *defsOut, int32_t *deltaOut)
{
    uint8_t uses = 0, defs = 0;
    int32_t delta = 0;
    const Oper &o1 = inst->op[0], &o2 = inst->op[1];
    uint16_t op = inst->opcode;
    // A byte immediate is pushed as a full 4 bytes, and so is an operand of near size, which has
    // no byte count of its own.
    auto pushSize = [&](int sign) {
        int8_t s = inst->size;
        return sign * ((s == SZ_BYTE || s == SZ_NEAR) ? 4 : Inst_SizeCodeBytes(s));
    };
    // A repeat prefix counts ECX down, so it is both read and written.
    if (inst->prefixes & 0xE) {
        uses |= kRegECX;
        defs |= kRegECX;
    }
    switch (op) {
    case OP_MOV:
    case OP_LEA:
    case OP_ADD:
    case OP_SUB:
    case OP_AND:
        // Register 4 is ESP only from word size up; as a byte it is AH. `sub esp, 20` gives 20,
        // while `mov esp, ebp` cannot be known. An instruction flagged INST_STACKALLOC reports 0
        // in place of the unknown.
        if (isPhysReg(o1, 4) && inst->size >= SZ_WORD) {
            if (op == OP_SUB && o2.mode == OmConst)
                delta = int32_t(o2.value);
            else if (op == OP_ADD && o2.mode == OmConst)
                delta = -int32_t(o2.value);
            else
                delta = (inst->flags & INST_STACKALLOC) ? 0 : kUnknownDelta;
        }
        break;
    case OP_ROL:
    case OP_ROR:
    case OP_RCL:
    case OP_RCR:
    case OP_SHL:
    case OP_SHR:
    case OP_SAL:
    case OP_SAR:
        // A variable shift count sits in CL, a constant one needs no register.
        if (o2.opclass == OcRegister)
            uses |= kRegECX;
        break;
    case OP_PUSH:
        uses |= kRegESP;
        defs |= kRegESP;
        delta = pushSize(1);
        break;
    case OP_POP:
        uses |= kRegESP;
        defs |= kRegESP;
        delta = pushSize(-1);
        break;
    case OP_MUL:
        uses |= kRegEAX;
        // EDX is otherwise just a result here; it is read only when it is the factor itself.
        if (!present(o2) && isPhysReg(o1, 2))
            uses |= kRegEDX;
        defs |= kRegEAX | kRegEDX;
        break;
    case OP_IMUL:
        // Only the one-operand form works on EDX and EAX. The forms with more operands name their
        // destination.
        if (!present(o2)) {
            uses |= kRegEAX;
            if (isPhysReg(o1, 2))
                uses |= kRegEDX;
            defs |= kRegEAX | kRegEDX;
        }
        break;
    case OP_DIV:
    case OP_IDIV:
        uses |= kRegEAX | kRegEDX;
        defs |= kRegEAX | kRegEDX;
        break;
    case OP_LOOP:
    case OP_LOOPE:
    case OP_LOOPNE:
        uses |= kRegECX;
        defs |= kRegECX;
        break;
    case OP_JCXZ:
    case OP_JECXZ: uses |= kRegECX; break;
    case OP_CALL:
    case OP_CALLI:
        // EAX, ECX and EDX may carry arguments in and are not preserved by the callee, so they
        // count both ways.
        uses |= kRegEAX | kRegECX | kRegEDX | kRegESP;
        defs |= kRegEAX | kRegECX | kRegEDX | kRegESP;
        // A constant second operand tells how many bytes the call takes off the stack: 8 gives -8.
        // Without it an ordinary call is taken as balanced, but one written in inline assembler is
        // unknown.
        if (o2.mode == OmConst)
            delta = -int32_t(o2.value);
        else
            delta = (inst->flags & INST_INLINEASM) ? kUnknownDelta : 0;
        break;
    case OP_RET:
    case OP_RETN:
    case OP_PS_RET:
        uses |= kRegESP;
        defs |= kRegESP;
        // The 4-byte return address comes off the stack. RETF below takes the code segment as
        // well, hence 8.
        delta = -4;
        break;
    case OP_RETF:
        uses |= kRegESP;
        defs |= kRegESP;
        delta = -8;
        break;
    case OP_MOVSB:
    case OP_MOVSW:
    case OP_MOVSD:
    case OP_CMPSB:
    case OP_CMPSW:
    case OP_CMPSD:
        uses |= kRegESI | kRegEDI;
        defs |= kRegESI | kRegEDI;
        break;
    case OP_LODSB:
    case OP_LODSW:
        // Loading a byte or word keeps the upper part of EAX, so EAX also counts as read. LODSD
        // replaces it completely and does not read it.
        uses |= kRegEAX | kRegESI;
        defs |= kRegEAX | kRegESI;
        break;
    case OP_LODSD:
        uses |= kRegESI;
        defs |= kRegEAX | kRegESI;
        break;
    case OP_STOSB:
    case OP_STOSW:
    case OP_STOSD:
    case OP_SCASB:
    case OP_SCASW:
    case OP_SCASD:
        uses |= kRegEAX | kRegEDI;
        defs |= kRegEDI;
        break;
    case OP_INSB:
    case OP_INSW:
    case OP_INSD:
        uses |= kRegEDX | kRegEDI;
        defs |= kRegEDI;
        break;
    case OP_OUTSB:
    case OP_OUTSW:
    case OP_OUTSD:
        uses |= kRegEDX | kRegESI;
        defs |= kRegESI;
        break;
    case OP_AAA:
    case OP_AAD:
    case OP_AAM:
    case OP_AAS:
    case OP_DAA:
    case OP_DAS:
    case OP_LAHF:
    case OP_CBW:
    case OP_CWDE:
    case OP_CMPXCHG:
        uses |= kRegEAX;
        defs |= kRegEAX;
        break;
    case OP_CDQ:
    case OP_CWD:
        uses |= kRegEAX;
        defs |= kRegEAX | kRegEDX;
        break;
    case OP_XLAT:
    case OP_XLATB:
        uses |= kRegEAX | kRegEBX;
        defs |= kRegEAX;
        break;
    case OP_PUSHF:
        uses |= kRegESP;
        defs |= kRegESP;
        delta = 2;
        break;
    case OP_PUSHFD:
        uses |= kRegESP;
        defs |= kRegESP;
        delta = 4;
        break;
    case OP_POPF:
        uses |= kRegESP;
        defs |= kRegESP;
        delta = -2;
        break;
    case OP_POPFD:
        uses |= kRegESP;
        defs |= kRegESP;
        delta = -4;
        break;
    case OP_PUSHA:
        uses = 0xFF;
        defs |= kRegESP;
        // Eight registers of two bytes each; the dword forms move 32.
        delta = 16;
        break;
    case OP_PUSHAD:
        uses = 0xFF;
        defs |= kRegESP;
        delta = 32;
        break;
    case OP_POPA:
        uses |= kRegESP;
        defs = 0xFF;
        delta = -16;
        break;
    case OP_POPAD:
        uses |= kRegESP;
        defs = 0xFF;
        delta = -32;
        break;
    case OP_SAHF: uses |= kRegEAX; break;
    case OP_IRET:
    case OP_IRETD:
        uses |= kRegESP;
        defs |= kRegESP;
        delta = 0;
        break;
    case OP_LEAVE:
    case OP_ENTER:
        uses |= kRegESP | kRegEBP;
        defs |= kRegESP | kRegEBP;
        // LEAVE takes ESP from EBP, so the change depends on the frame and not on the instruction.
        delta = (inst->flags & INST_STACKALLOC) ? 0 : kUnknownDelta;
        break;
    case OP_IN:
        uses |= kRegEAX | kRegEDX;
        defs |= kRegEAX;
        break;
    case OP_OUT: uses |= kRegEAX | kRegEDX; break;
    case OP_MASKMOVQ: uses |= kRegEDI; break;
    case OP_CMPXCHG8B:
        uses |= kRegEAX | kRegEDX;
        defs |= kRegEAX | kRegEDX;
        break;
    case OP_RDMSR:
    case OP_RDPMC:
        uses |= kRegECX;
        defs |= kRegEAX | kRegEDX;
        break;
    case OP_WRMSR: uses |= kRegEAX | kRegECX | kRegEDX; break;
    case OP_RDTSC: defs |= kRegEAX | kRegEDX; break;
    // The leaf in EAX, a sub-leaf in ECX; all four come back.
    case OP_CPUID:
        uses |= kRegEAX | kRegECX;
        defs |= kRegEAX | kRegEBX | kRegECX | kRegEDX;
        break;
    case OP_PS_FPUSH:
        uses |= kRegESP;
        defs |= kRegESP;
        delta = Inst_SizeCodeBytes(inst->size);
        break;
    default:
        // Any other opcode that writes ESP as its first operand makes the depth unknown. At byte
        // size register 4 is AH, so that case is left out.
        if (row(inst).writesOp1 && isPhysReg(o1, 4) && inst->size >= SZ_WORD)
            delta = kUnknownDelta;
        break;
    }
    *usesOut = uses;
    *defsOut = defs;
    *deltaOut = delta;
}

// Works out which x87 registers are read and written and how the depth changes: +1 for a push, -1
// for a pop. All positions are relative to fpDepth, so that field has to be right before the
// question is asked.
void Inst_GetImplicitFPEffects(Inst *inst, uint8_t *usesOut, uint8_t *defsOut, int32_t *deltaOut)
{
    int T = inst->fpDepth;
    // Maps ST(k) to bit fpDepth + k. With a depth of 3, ST(1) is bit 4, and a push writes ST(-1),
    // which is bit 2. Positions outside 0 to 7 give no bit.
    auto s = [T](int k) { return uint8_t((T + k) >= 0 && (T + k) < 8 ? 1u << (T + k) : 0); };
    const Oper &o1 = inst->op[0], &o2 = inst->op[1];
    bool r1 = o1.mode == OmFPReg && o1.reg < 8, r2 = o2.mode == OmFPReg && o2.reg < 8;
    int i = o1.reg, j = o2.reg;
    uint8_t u = 0, d = 0;
    int32_t delta = 0;
    switch (inst->opcode) {
    case OP_CALL:
    case OP_CALLI:
        // The call generator's call-information word says whether the callee
        // returns its value on the register stack.
        if (present(inst->op[2]) && (uint32_t(inst->op[2].disp) & 4))
            delta = 1;
        break;
    case OP_FADD:
    case OP_FMUL:
    case OP_FSUB:
    case OP_FSUBR:
    case OP_FDIV:
    case OP_FDIVR:
        // Without operands this is the form that works on the two top registers and pops. Two
        // registers are taken as named, and a memory operand involves ST(0) alone.
        if (!present(o1)) {
            u = uint8_t(s(0) | s(1));
            d = s(0);
            delta = -1;
        } else if (present(o2)) {
            if (r1 && r2) {
                u = uint8_t(s(i) | s(j));
                d = s(i);
            }
        } else if (r1) {
            // One register operand: ST(0) = ST(0) op ST(i), so both are read.
            u = uint8_t(s(0) | s(i));
            d = s(0);
        } else {
            u = d = s(0);
        }
        break;
    case OP_FADDP:
    case OP_FMULP:
    case OP_FSUBP:
    case OP_FDIVP:
        u = s(0);
        if (!present(o1)) {
            u |= s(1);
            d |= s(1);
        } else if (r1) {
            u |= s(i);
            d |= s(i);
        } else {
            d |= s(0);
        }
        delta = -1;
        break;
    case OP_FSUBRP:
    case OP_FDIVRP:
        u = s(0);
        if (!present(o1)) {
            u |= s(1);
            d |= s(1);
        } else if (present(o2)) {
            u |= s(i);
            d |= s(i);
        } else if (r1) {
            u |= s(i);
            d |= s(0);
        } else {
            d |= s(0);
        }
        delta = -1;
        break;
    case OP_FCOM:
    case OP_FICOM:
    case OP_FUCOM:
        u = s(0);
        if (r1)
            u |= s(i);
        break;
    case OP_FCOMP:
    case OP_FICOMP:
    case OP_FUCOMP:
        if (r1)
            u |= s(i);
        delta = -1;
        break;
    case OP_FCOMPP:
    case OP_FUCOMPP:
        u = uint8_t(s(0) | s(1));
        delta = -2;
        break;
    case OP_FIADD:
    case OP_FIMUL:
    case OP_FISUB:
    case OP_FISUBR:
    case OP_FIDIV:
    case OP_FIDIVR:
    case OP_FCHS:
    case OP_F2XM1:
    case OP_FABS:
    case OP_FSQRT:
    case OP_FRNDINT:
    case OP_FSIN:
    case OP_FCOS: u = d = s(0); break;
    case OP_FLD:
        // The source is numbered as it stands before the push, while the result lands one place
        // above the old top.
        if (r1)
            u = s(i);
        d = s(-1);
        delta = 1;
        break;
    case OP_FILD:
    case OP_FBLD:
    case OP_FLD1:
    case OP_FLDL2T:
    case OP_FLDL2E:
    case OP_FLDPI:
    case OP_FLDLG2:
    case OP_FLDLN2:
    case OP_FLDZ:
        d = s(-1);
        delta = 1;
        break;
    case OP_FST:
    case OP_FIST:
        u = s(0);
        if (r1)
            d = s(i);
        break;
    case OP_FSTP:
    case OP_FISTP:
    case OP_FBSTP:
        u = s(0);
        if (r1)
            d = s(i);
        // `fstp st(0)` stores the top onto itself and pops it. That merely discards the value, so
        // it counts as neither read nor written.
        if (r1 && s(i) == s(0))
            u = d = 0;
        delta = -1;
        break;
    case OP_FXCH: {
        // Without an operand FXCH exchanges ST(0) with ST(1).
        int k = present(o1) ? i : 1;
        u = d = uint8_t(s(0) | s(k));
        break;
    }
    case OP_FFREE: d = s(i); break;
    case OP_FFREEP:
        d = uint8_t(s(0) | s(i));
        delta = -1;
        break;
    case OP_FRSTOR:
    case OP_FXRSTOR:
        // All registers are replaced and the new top of stack comes from memory, so the depth
        // afterwards cannot be known.
        d = 0xFF;
        delta = kUnknownDelta;
        break;
    case OP_FSTENV:
    case OP_FSAVE:
    case OP_FNSTENV:
    case OP_FNSAVE:
    case OP_FXSAVE: u = 0xFF; break;
    case OP_FPREM:
    case OP_FPREM1:
    case OP_FSCALE:
        u = uint8_t(s(0) | s(1));
        d = s(0);
        break;
    case OP_FYL2X:
    case OP_FYL2XP1:
    case OP_FPATAN:
        u = uint8_t(s(0) | s(1));
        d = s(1);
        delta = -1;
        break;
    case OP_FPTAN:
    case OP_FSINCOS:
    case OP_FXTRACT:
        u = s(0);
        // One result replaces the old top and the other is pushed above it.
        d = uint8_t(s(-1) | s(0));
        delta = 1;
        break;
    case OP_FTST:
    case OP_FXAM: u = s(0); break;
    // This and FINCSTP only move the top-of-stack pointer: the depth changes but no register is
    // read or written.
    case OP_FDECSTP: delta = 1; break;
    case OP_FINCSTP: delta = -1; break;
    case OP_FINIT:
    // Takes the recorded depth back to zero, whatever it was.
    case OP_FNINIT: delta = -T; break;
    case OP_FCMOVCC:
        d = s(0);
        // ST(0) is read too, because it keeps its value when the condition fails.
        u = uint8_t(s(0) | s(j));
        break;
    case OP_FCOMI:
    case OP_FUCOMI: u = uint8_t(s(0) | s(j)); break;
    case OP_FCOMIP:
    case OP_FUCOMIP:
        u = uint8_t(s(0) | s(j));
        delta = -1;
        break;
    case OP_PS_FPOP: delta = -1; break;
    case OP_PS_FFIX:
        if (o1.mode != OmConst)
            fail("Inst_GetImplicitFPEffects", 2520);
        delta = -int32_t(o1.value);
        break;
    default: break;
    }
    // MMX registers share storage with the x87 registers, so an instruction of this domain counts
    // as overwriting all eight.
    if (row(inst).domain == 2)
        d = 0xFF;
    *usesOut = u;
    *defsOut = d;
    *deltaOut = delta;
}

// Hands out the cached sets for the register class that goes with an operand mode. MMX and XMM
// have no stack and report a delta of 0; a mode that is no register class gives zeros throughout.
void Inst_GetRegEffects(Inst *inst, uint8_t mode, uint8_t *uses, uint8_t *defs, int32_t *delta)
{
    Inst_ComputeEffects(inst, INST_REGSSTALE);
    int cls = mode == OmReg ? 0 : mode == OmFPReg ? 1 : mode == OmMMReg ? 2 : mode == OmXMMReg ? 3 : -1;
    if (cls < 0) {
        *uses = *defs = 0;
        *delta = 0;
        return;
    }
    *uses = inst->regUses[cls];
    *defs = inst->regDefs[cls];
    *delta = cls == 0 ? inst->espDelta : cls == 1 ? inst->fpDelta : 0;
}

// The result is a bit mask: 1 for an implicit read, 2, 4 and 8 for a read by the first, second and
// third operand, 16 for an implicit write, and 32, 64 and 128 for a write by those operands. A
// register inside an address counts as read by that operand: for ECX, `add eax, [ecx]` gives 4.
uint8_t Inst_RegisterUsage(Inst *inst, uint16_t reg, uint8_t mode)
{
    Inst_ComputeEffects(inst, INST_EFFECTSSTALE | INST_REGSSTALE);
    uint8_t usage = 0;
    for (int k = 0; k < 3; ++k) {
        const Oper &op = inst->op[k];
        if (op.mode == mode && op.reg == reg && op.opclass == OcRegister) {
            if (op.flags & (OPER_READ | OPER_PARTIAL))
                usage |= uint8_t(2 << k);
            if (op.flags & OPER_WRITTEN)
                usage |= uint8_t(32 << k);
        } else if (mode == OmReg && op.opclass == OcMemory) {
            uint16_t base = op.mode == OmLocal ? localBase(op) : op.reg;
            if (base == reg || op.index == reg)
                usage |= uint8_t(2 << k);
        }
    }
    // Opcodes have only physical registers as implicit operands, so a virtual register skips this
    // part.
    if (reg < 8) {
        uint8_t u, d;
        int32_t delta;
        if (mode == OmReg) {
            Inst_GetImplicitIntEffects(inst, &u, &d, &delta);
        } else if (mode == OmFPReg) {
            Inst_GetImplicitFPEffects(inst, &u, &d, &delta);
        } else {
            u = d = 0;
        }
        if (u & bit(reg))
            usage |= 1;
        if (d & bit(reg))
            usage |= 16;
    }
    return usage;
}

// The answer has the bit layout of Inst_RegisterUsage, whatever kind of operand is asked about.
// Constants and labels always give 1, and an empty operand gives 0.
uint8_t Inst_UsesOperand(Inst *inst, const Oper *op, int8_t size)
{
    switch (op->opclass) {
    case OcMemory: return Inst_GetMemoryUses(inst, op, size);
    case OcRegister: {
        uint16_t reg = op->reg;
        if (op->mode == OmReg && size == SZ_BYTE && reg >= 4 && reg <= 7)
            reg = uint16_t(reg - 4);
        return Inst_RegisterUsage(inst, reg, op->mode);
    }
    case OcConstant:
    case OcLabel: return 1;
    default: return 0;
    }
}

// Tells how an instruction touches the memory that `mem` names, in the bit layout of
// Inst_RegisterUsage. Raw data and accesses not shown by an operand could reach any place, so they
// answer 17 (read and write) or 1 (read) without comparing. LEA gives 0, since it computes an
// address and leaves the memory alone.
uint8_t Inst_GetMemoryUses(Inst *inst, const Oper *mem, int8_t size)
{
    if (mem->opclass != OcMemory)
        fail("Inst_GetMemoryUses", 3422);
    if (inst->opcode == OP_LEA)
        return 0;
    uint32_t e = Inst_GetEffects(inst);
    if (e & efRawData)
        return 17;
    if (e & efWritesMemory)
        return 17;
    if (e & efReadsMemory)
        return 1;
    // The operands of one instruction can differ in size, as in `movsx eax, byte ptr [x]`, so
    // overlap is tested with each operand's own size.
    int8_t sizes[3];
    Inst_GetOperandSizes(inst, sizes);
    uint8_t usage = 0;
    for (int k = 0; k < 3; ++k) {
        const Oper &op = inst->op[k];
        if (op.opclass != OcMemory)
            continue;
        if (!Oper_CanOverlapCore(mem, &op, Inst_GetInstSizeBytes(inst, size), Inst_GetInstSizeBytes(inst, sizes[k]), 1))
            continue;
        if (op.flags & OPER_READ)
            usage |= uint8_t(2 << k);
        if (op.flags & OPER_WRITTEN)
            usage |= uint8_t(32 << k);
    }
    return usage;
}

// True when the result does not depend on what the register held. Not all of these give zero:
// PCMPEQ of a register with itself sets every bit. The integer forms must be 32 bits wide, because
// a narrower one keeps the upper part.
bool Inst_IsZeroIdiom(Inst *inst)
{
    const Oper &a = inst->op[0], &b = inst->op[1];
    if (!present(a) || !present(b) || a.mode != b.mode)
        return false;
    if ((inst->opcode == OP_XOR || inst->opcode == OP_SUB) && inst->size == SZ_DWORD && a.mode == OmReg)
        return a.reg == b.reg;
    if (inList(inst->opcode,
               {OP_PXOR, OP_PSUBB, OP_PSUBW, OP_PSUBD, OP_PCMPEQB, OP_PCMPEQW, OP_PCMPEQD, OP_XORP, OP_SUBP}))
        return Oper_SameCore(&a, &b);
    return false;
}

// These two are asked of every instruction by the flow graph and the allocator, so they switch on the
// opcode rather than scan a list.
bool Inst_IsBranch(const Inst *inst)
{
    switch (inst->opcode) {
    case OP_JMP:
    case OP_JCC:
    case OP_LOOP:
    case OP_LOOPE:
    case OP_LOOPNE:
    case OP_JCXZ:
    case OP_JECXZ:
    case OP_CALL:
    case OP_CALLI:
    case OP_RET:
    case OP_RETN:
    case OP_RETF:
    case OP_PS_RET:
    case OP_INT:
    case OP_INTO:
    case OP_INT3:
    case OP_IRET:
    case OP_IRETD: return true;
    case OP_PS_FCMPCCT:
    // These jump only when the first operand is a label; with a register there they stay in line.
    case OP_PS_FCMPCCF: return isLabelOperand(inst->op[0]);
    default: return false;
    }
}

// Calls are included although control normally returns behind them, so true does not mean that the
// next instruction is unreachable. For that question the efMayContinue bit in the effects is the
// one to ask.
bool Inst_IsUncondTransfer(const Inst *inst)
{
    switch (inst->opcode) {
    case OP_JMP:
    case OP_CALL:
    case OP_CALLI:
    case OP_RET:
    case OP_RETN:
    case OP_RETF:
    case OP_PS_RET:
    case OP_INT:
    case OP_IRET:
    case OP_IRETD: return true;
    default: return false;
    }
}

bool Inst_IsReturn(const Inst *inst) { return inList(inst->opcode, {OP_RET, OP_RETN, OP_RETF}); }

bool Inst_IsFunctionExit(const Inst *inst)
{
    if (Inst_IsReturn(inst))
        return true;
    // Label number 0 stands for the function's exit, so a jump to it and the label itself both
    // count.
    if ((inst->opcode == OP_JMP || inst->opcode == OP_LABEL) && inst->op[0].mode == OmLabel && inst->op[0].value == 0)
        return true;
    // The last instruction of the list with a fall-through runs off the end of the function.
    return inst == InstList.last && (inst->flags & INST_FALLTHROUGH);
}

bool Inst_IsCallLike(const Inst *inst)
{
    if (inst->opcode == OP_CALL || inst->opcode == OP_INT || inst->opcode == OP_INTO || inst->opcode == OP_INT3)
        return true;
    // A CALLI whose operand is a label does not count here, whereas Inst_IsCall accepts it.
    return inst->opcode == OP_CALLI && !isLabelOperand(inst->op[0]);
}

bool Inst_IsCall(const Inst *inst) { return inst->opcode == OP_CALL || inst->opcode == OP_CALLI; }

// Compares what two instructions do and not where they stand: links, number, source position and
// depths are ignored, as are all flag bits except the two in `kept`.
bool Inst_Equal(const Inst *a, const Inst *b)
{
    const uint16_t kept = INST_VOLATILE | INST_KEEPJUMPSIZE;
    if (a->opcode != b->opcode || a->cc != b->cc || a->size != b->size || a->size2 != b->size2 ||
        (a->flags & kept) != (b->flags & kept) || a->excState != b->excState || a->prefixes != b->prefixes)
        return false;
    for (int k = 0; k < 3; ++k)
        if (a->op[k].mode != b->op[k].mode || !Oper_SameCore(&a->op[k], &b->op[k]))
            return false;
    return true;
}

// Skips no-ops and alignment. Null means the end of the list or a volatile instruction, so a
// caller that looks ahead cannot see past one that has to stay in place.
Inst *Inst_NextNonNoop(Inst *inst)
{
    Inst *next = inst->next;
    while (next && (next->opcode == OP_NOOP || next->opcode == OP_ALIGN))
        next = next->next;
    if (!next || (next->flags & INST_VOLATILE))
        return nullptr;
    return next;
}

// As above, but null as well when the instruction found belongs to another block.
Inst *Inst_NextSkipNoops(Inst *inst)
{
    Inst *next = Inst_NextNonNoop(inst);
    return next && next->node == inst->node ? next : nullptr;
}

bool Inst_RegReadAndWritten(Inst *inst, const Oper *op)
{
    if (op->opclass != OcRegister)
        return false;
    uint8_t usage = Inst_UsesOperand(inst, op, inst->size);
    // 16 or more means that some write bit is set. A read by the first operand (bit 2) is left out
    // on purpose of the mask: `add eax, ecx` is not reported for EAX, but `add eax, eax` is,
    // through its second operand.
    return usage >= 16 && (usage & (1 | 4 | 8));
}

// Also true when the opcode reads the register implicitly, as MOVSD does with ESI.
bool Inst_RegUsedInAddress(Inst *inst, const Oper *op)
{
    if (op->mode != OmReg)
        return false;
    uint8_t usage = Inst_RegisterUsage(inst, op->reg, OmReg);
    if (usage & 1)
        return true;
    for (const Oper &o : inst->op)
        if (o.opclass == OcMemory && (o.reg == op->reg || o.index == op->reg))
            return true;
    return false;
}

// A local without a final stack location is passed over, so the answer is complete only once the
// frame has been laid out.
bool Inst_RefsNegativeLocal(const Inst *inst)
{
    for (const Oper &o : inst->op)
        if (o.opclass == OcMemory && o.mode == OmLocal)
            if (const StackLocation *l = StackFrame_GetFinalStackLocation(o.ref); l && l->offset < 0)
                return true;
    return false;
}

// The state is kept as a pointer, and Inst_Equal compares the pointers and not what they point to.
// The flow graph is told at once, since the instruction's flags may depend on it.
void Inst_SetExcState(Inst *inst, const void *state)
{
    inst->excState = state;
    inst->flags |= INST_STALE;
    BEF_UpdateInstFlags(inst);
}

// Sums up the kinds of resource an instruction involves: memory, and 2 for integer, 4 for x87, 8
// for MMX and 32 for XMM registers. Raw data bytes are not analysed, so they answer -1, which
// overlaps every mask.
int32_t Inst_GetResourceMask(Inst *inst)
{
    Inst_ComputeEffects(inst, INST_EFFECTSSTALE | INST_REGSSTALE);
    if (inst->effects & efRawData)
        return -1;
    int32_t mask = 0;
    int slots = row(inst).hasCC ? 2 : 3;
    for (int k = 0; k < slots; ++k) {
        const Oper &o = inst->op[k];
        if (!present(o))
            break;
        uint8_t type = Oper_OperandToOperandType(&o);
        mask |= type & ~OtMemory & ~OtNone;
        if (type == OtMemory)
            mask |= OtMemory;
        // An address register counts as integer use. EBP as the base does not while it addresses
        // the frame, since every access to a local would count otherwise.
        if (o.opclass == OcMemory &&
            ((o.reg != kNoReg && (o.reg != 5 || !StackFrame_EBPAddressesFrame())) || o.index != kNoReg))
            mask |= 2;
    }
    if (inst->regUses[0] || inst->regDefs[0] || inst->espDelta)
        mask |= 2;
    if (inst->regUses[1] || inst->regDefs[1] || inst->fpDelta)
        mask |= 4;
    if (inst->regUses[2] || inst->regDefs[2])
        mask |= 8;
    if (inst->regUses[3] || inst->regDefs[3])
        mask |= 32;
    return mask;
}

// Finds the next instruction in the block that involves a kind in `mask`. The mask is tested
// first, so an instruction that also shares a kind with `inst` is still returned. One that shares
// a kind with `inst` but not with the mask ends the search with null, as does a volatile
// instruction.
Inst *Inst_FindNextUsing(Inst *inst, int32_t mask)
{
    int32_t m0 = Inst_GetResourceMask(inst);
    Inst *next = inst;
    while ((next = Inst_NextNonNoop(next)) != nullptr) {
        int32_t m = Inst_GetResourceMask(next);
        if (m & mask)
            break;
        if (m & m0)
            return nullptr;
    }
    return next && next->node == inst->node ? next : nullptr;
}

// Picks one size for an inline instruction from the sizes `d` of its operands. The magnitude of a
// nonzero status is the operand concerned, 1 or 2. It is positive for a plain conflict between two
// operands' sizes and negative for the other cases, such as a size that had to be assumed.
int8_t Inst_GetAsmOperandSize(const Inst *inst, int8_t d[3], int *status)
{
    const Oper &o1 = inst->op[0], &o2 = inst->op[1];
    uint16_t op = inst->opcode;
    *status = 0;
    // Hides the function of the same name and leaves out asm locals, whose final place is not
    // known at this point.
    auto isReg = [](const Oper &o) { return o.opclass == OcRegister && o.mode != OmAsmLocal; };
    bool x87 = row(inst).isX87;
    switch (op) {
    case OP_MOVSX:
    case OP_MOVZX:
        // These two opcodes have separate source and destination sizes, so missing ones are
        // written back into `d`: a dword destination and a byte source. The value returned is the
        // source's size.
        if (d[0] == SZ_NONE) {
            d[0] = SZ_DWORD;
            *status = -1;
        }
        if (d[1] == SZ_NONE) {
            d[1] = SZ_BYTE;
            *status = -2;
            return SZ_BYTE;
        }
        return d[1];
    case OP_LEA:
    case OP_PUSH:
    case OP_POP:
        if (d[0] == SZ_NONE)
            return SZ_DWORD;
        if (d[0] < SZ_WORD) {
            *status = -1;
            return SZ_DWORD;
        }
        return d[0];
    case OP_ROL:
    case OP_ROR:
    case OP_RCL:
    case OP_RCR:
    case OP_SHL:
    case OP_SHR:
    case OP_SAL:
    case OP_SAR:
    case OP_IN:
    // The shift count, the port or the element number has a size of its own that says nothing
    // about the operation, so the first operand decides.
    case OP_PINSRW: return d[0];
    case OP_OUT:
    case OP_PEXTRW:
    case OP_PMOVMSKB:
    case OP_MOVMSKP: return d[1];
    case OP_SETCC:
        if (d[0] != SZ_NONE && !isReg(o1) && d[0] != SZ_BYTE)
            *status = -1;
        return SZ_BYTE;
    case OP_RET: return SZ_NEAR;
    case OP_FBLD:
    case OP_FBSTP: return SZ_TBYTE;
    case OP_MOVD: return SZ_DWORD;
    case OP_MOVQ2DQ:
    case OP_MOVDQ2Q: return SZ_XMMWORD;
    case OP_FLDENV:
    case OP_FRSTOR:
    case OP_FSTENV:
    case OP_FSAVE:
    case OP_FNSTENV:
    case OP_FNSAVE:
    case OP_FXSAVE:
    case OP_FXRSTOR: return SZ_NONE;
    case OP_FLDCW:
    case OP_FSTCW:
    case OP_FNSTCW:
    case OP_FSTSW:
    case OP_FNSTSW:
        if (d[0] != SZ_NONE && d[0] != SZ_WORD)
            *status = -1;
        return SZ_WORD;
    default: break;
    }
    if ((op == OP_JCC || op == OP_LOOP || op == OP_LOOPE || op == OP_JCXZ || op == OP_JECXZ || op == OP_JMP) &&
        o1.opclass == OcMemory)
        return d[0] == SZ_NONE ? int8_t(SZ_DWORD) : d[0];
    if ((op == OP_CALL || op == OP_CALLI) && (o1.mode == OmLabel || o1.mode == OmCLabel))
        return d[0] == SZ_NONE ? int8_t(SZ_NEAR) : d[0];
    if ((op == OP_CALL || op == OP_CALLI) && o1.opclass == OcMemory)
        return d[0] == SZ_NONE ? int8_t(SZ_DWORD) : d[0];
    if ((op == OP_BSF || op == OP_BSR || op == OP_BT || op == OP_BTC || op == OP_BTR || op == OP_BTS) &&
        d[0] == SZ_NONE && d[1] == SZ_NONE)
        *status = -1;
    if (op == OP_CMOVCC) {
        if (d[0] == SZ_BYTE) {
            *status = -1;
            return SZ_BYTE;
        }
        if (d[1] == SZ_BYTE)
            *status = -2;
        if (d[0] != SZ_NONE)
            return d[0];
    }
    // The general rule.
    if (isReg(o1)) {
        // A register settles the size and the other operand has to agree, unless it is memory.
        // `mov eax, cx` gives status 2. For a C local of another size the status is set only with
        // warn_possunwant, and then as -2.
        if (d[1] != SZ_NONE && o2.opclass != OcMemory && d[0] != d[1]) {
            if (o2.mode == OmAsmLocal) {
                if (copts.warn_possunwant)
                    *status = -2;
            } else {
                *status = 2;
            }
        }
        return d[0];
    }
    if (isReg(o2)) {
        if (d[0] != SZ_NONE && o1.opclass != OcMemory && d[0] != d[1]) {
            if (o1.mode == OmAsmLocal) {
                if (copts.warn_possunwant)
                    *status = -1;
            } else {
                *status = 1;
            }
        }
        return d[1];
    }
    if (o1.opclass == OcLabel)
        return d[0];
    if (o2.opclass == OcLabel || o2.mode == OmNameRef)
        return d[1] == SZ_NONE ? int8_t(SZ_DWORD) : d[1];
    if (o1.opclass == OcMemory) {
        // Memory written without a size says nothing, so a byte is assumed. For x87 it is a dword
        // with status -1, except for opcodes that save or load state or control words, where the
        // opcode itself fixes the length.
        if (d[0] != SZ_NONE)
            return d[0];
        bool whole = inList(op, {OP_FSAVE, OP_FNSAVE, OP_FRSTOR, OP_FXSAVE, OP_FXRSTOR, OP_FLDENV, OP_FSTENV, OP_FLDCW,
                                 OP_FSTCW, OP_FSTSW, OP_FNSTSW});
        if (x87 && !whole) {
            *status = -1;
            return SZ_DWORD;
        }
        return SZ_BYTE;
    }
    if (o2.opclass != OcMemory) {
        // With neither a register nor memory, the first operand of known size decides.
        for (int k = 0; k < 3; ++k)
            if (d[k] != SZ_NONE)
                return d[k];
        return SZ_NONE;
    }
    if (d[1] != SZ_NONE)
        return d[1];
    if (x87) {
        *status = -2;
        return SZ_DWORD;
    }
    return SZ_BYTE;
}

// Checks the form of an instruction without changing it or reporting anything. 0 means no fault
// was found, -1 - k means operand k is malformed, and a positive number identifies the rule that
// failed. Inst_Validate turns the result into an error, while InlineAsm_ReadPackedAsm just refuses
// the block.
int Inst_Fault(const Inst *inst)
{
    const OpcodeInfo &r = row(inst);
    for (int k = 0; k < 3; ++k) {
        const Oper &op = inst->op[k];
        if (Oper_Fault(&op))
            return -1 - k;
        // A no-op may still carry operands: GenExpr_GenAsmInstr turns a useless move into one
        // without clearing them. They must be well formed but need not fit a mask.
        if (inst->opcode == OP_NOOP)
            continue;
        uint16_t mask = r.opClasses[k];
        if (op.mode == OmReg && !(mask & 0x0002))
            return 70;
        if (op.mode == OmMMReg && !(mask & 0x0008))
            return 75;
        if (op.mode == OmXMMReg && !(mask & 0x0020))
            return 80;
        // INST_INLINEASM excuses an instruction from the memory test alone; its register operands
        // still have to fit their masks.
        if (op.opclass == OcMemory && !(mask & 0x0001) && inst->opcode >= 12 && !(r.features & 0x8000) &&
            !(inst->flags & INST_INLINEASM))
            return 92;
    }
    if (inst->opcode == OP_PS_FCMPCCT || inst->opcode == OP_PS_FCMPCCF) {
        if (!isLabelOperand(inst->op[0]) && inst->op[0].mode != OmReg)
            return 100;
        if (isLabelOperand(inst->op[1]))
            return 102;
        if (isLabelOperand(inst->op[2]) || inst->op[2].mode == OmReg)
            return 104;
    }
    // The second size and the opcode's hasSize2 column must agree both ways. Inst_Setup fills that
    // column, so this test has no meaning before it has run.
    if (r.hasSize2 && inst->size2 == SZ_NONE)
        return 115;
    if (!r.hasSize2 && inst->size2 != SZ_NONE && inst->opcode != OP_NOOP)
        return 117;
    if (r.hasCC && inst->cc > 17)
        return 120;
    if (inst->size < -5 || inst->size > 5)
        return 123;
    if (inst->size2 < -5 || inst->size2 > 5)
        return 126;
    // Falling through is a property of the last instruction in a block, so the flag may not appear
    // without INST_ENDNODE.
    if ((inst->flags & INST_FALLTHROUGH) && !(inst->flags & INST_ENDNODE))
        return 129;
    return 0;
}

void Inst_Validate(Inst *inst)
{
    // `current` points at the checked instruction meanwhile, so it identifies the culprit when an
    // error is raised, and is put back afterwards.
    Inst *saved = InstList.current;
    InstList.current = inst;
    int line = Inst_Fault(inst);
    // An operand's fault is reported where the operand check finds it.
    if (line < 0)
        Oper_Validate(&inst->op[-1 - line]);
    else if (line)
        fail("Inst_Validate", line);
    InstList.current = saved;
}

// Checks the list as a whole: links agree in both directions, the walk ends at `last`, and
// `current`, if set, is a member. Returns the number of instructions, 0 for an empty list.
int Insts_Validate()
{
    if (!InstList.first != !InstList.last)
        fail("Insts_Validate", 144);
    if (InstList.first && InstList.first->prev)
        fail("Insts_Validate", 147);
    if (InstList.last && InstList.last->next)
        fail("Insts_Validate", 150);
    int count = 0;
    bool sawLast = false, sawCurrent = false;
    Inst *prev = nullptr;
    for (Inst *inst = InstList.first; inst; inst = inst->next) {
        // This also ends the walk on a circular list, because the `prev` of an instruction met
        // again names its first predecessor and not the one just visited.
        if (inst->prev != prev)
            fail("Insts_Validate", 165);
        if (count > 0 && inst == InstList.first)
            fail("Insts_Validate", 175);
        if (inst == InstList.last)
            sawLast = true;
        if (inst == InstList.current)
            sawCurrent = true;
        prev = inst;
        ++count;
    }
    if (prev != InstList.last)
        fail("Insts_Validate", 179);
    if (InstList.last && !sawLast)
        fail("Insts_Validate", 182);
    if (InstList.current && !sawCurrent)
        fail("Insts_Validate", 185);
    return count;
}

// Numbers the list from 0 and continues later appends from there. Insertions in the middle share a
// neighbour's number, so comparing numbers as an order is reliable just after this has run. It may
// not run while renumberAllowed is off.
void Inst_Renumber()
{
    if (!InstList.renumberAllowed)
        fail("Inst_Renumber", 586);
    uint32_t n = 0;
    for (Inst *inst = InstList.first; inst; inst = inst->next)
        inst->number = uint16_t(n++);
    InstList.nextNumber = n;
}

// ---------------------------------------------------------------------------
// Processor, size and EFLAGS queries.

bool Inst_IsAvailable(const Inst *inst)
{
    // Each feature bit of the row is a requirement of its own, met by the target processor or by
    // an option that enables it. All bits that are set must be met, so a row without any is
    // available everywhere.
    uint16_t f = row(inst).features;
    uint16_t cpu = copts.x86_processor;
    auto cmovCpu = [cpu] { return cpu >= 2 && cpu != 4; };
    if ((f & 0x0001) && cpu == 0)
        return false;
    // EMMS here and FEMMS below pass their own feature test whatever the target is.
    if ((f & 0x0002) && !(cpu >= 2 || copts.mmx || copts.k63d || inst->opcode == OP_EMMS))
        return false;
    if ((f & 0x0004) && !(cpu == 4 || cpu == 5 || cpu == 8 || copts.k63d || inst->opcode == OP_FEMMS))
        return false;
    if ((f & 0x0008) && !(cpu == 6 || cpu == 7 || cpu == 8 || copts.sse || copts.sse2))
        return false;
    if ((f & 0x0010) && !(cpu == 7 || copts.sse2))
        return false;
    if ((f & 0x0020) && !(cmovCpu() || copts.use_cmov))
        return false;
    if ((f & 0x0040) && !(cmovCpu() || copts.use_fcmov || copts.use_fcomi))
        return false;
    if ((f & 0x0080) && !cmovCpu())
        return false;
    if ((f & 0x0100) && !(cpu == 3 || cpu == 6 || cpu == 7))
        return false;
    if ((f & 0x0200) && !(cpu == 5 || cpu == 8))
        return false;
    if ((f & 0x0400) && !(cpu == 5 || cpu == 6 || cpu == 7 || cpu == 8))
        return false;
    if ((f & 0x0800) && !(cpu == 6 || cpu == 7 || cpu == 8))
        return false;
    if ((f & 0x1000) && cpu != 7)
        return false;
    return true;
}

// Codes 0 to 5 run from byte to 16 bytes, with the 10-byte x87 format as 4. Codes outside that
// range give 0, which is why pushSize deals with SZ_NEAR itself.
int32_t Inst_SizeCodeBytes(int8_t size)
{
    static const int32_t kBytes[6] = {1, 2, 4, 8, 10, 16};
    return size >= SZ_BYTE && size <= SZ_XMMWORD ? kBytes[size] : 0;
}

// With size code -1 the opcode alone fixes how much memory is touched: FSAVE covers 108 bytes and
// FXSAVE 512. Overlap tests depend on these lengths. Codes below -1 count as one byte.
int32_t Inst_GetInstSizeBytes(const Inst *inst, int8_t size)
{
    if (size > 5)
        fail("Inst_GetInstSizeBytes", 3076);
    if (size >= 0)
        return Inst_SizeCodeBytes(size);
    if (size < -1)
        return 1;
    switch (inst->opcode) {
    case OP_FSTENV:
    case OP_FNSTENV:
    case OP_FLDENV: return 28;
    case OP_FSAVE:
    case OP_FNSAVE:
    case OP_FRSTOR: return 108;
    case OP_FXSAVE:
    case OP_FXRSTOR: return 512;
    case OP_FBLD:
    case OP_FBSTP: return 10;
    default: return 0;
    }
}

// Starts from the instruction's size for each operand present and corrects it in stages:
// exceptions by opcode, the second size, then the widths of the register files. A later stage
// overrides an earlier one, so their order matters.
void Inst_GetOperandSizes(const Inst *inst, int8_t sizes[3])
{
    for (int k = 0; k < 3; ++k)
        sizes[k] = present(inst->op[k]) ? inst->size : int8_t(SZ_NONE);
    const OpcodeInfo &r = row(inst);
    uint16_t op = inst->opcode;
    switch (op) {
    // A port in DX is a word, a constant port number a byte. OUT has the port as its first
    // operand.
    case OP_IN: sizes[1] = isReg(inst->op[1]) ? SZ_WORD : SZ_BYTE; break;
    case OP_OUT: sizes[0] = isReg(inst->op[0]) ? SZ_WORD : SZ_BYTE; break;
    case OP_ROL:
    case OP_ROR:
    case OP_RCL:
    case OP_RCR:
    case OP_SHL:
    case OP_SHR:
    case OP_SAL:
    case OP_SAR: sizes[1] = SZ_BYTE; break;
    case OP_FSTSW:
    case OP_FNSTSW: sizes[0] = SZ_WORD; break;
    case OP_PEXTRW:
        sizes[0] = SZ_DWORD;
        sizes[2] = SZ_BYTE;
        break;
    case OP_PINSRW:
        sizes[1] = SZ_DWORD;
        sizes[2] = SZ_BYTE;
        break;
    case OP_PMOVMSKB: sizes[0] = SZ_DWORD; break;
    case OP_SHLD:
    case OP_SHRD: sizes[2] = SZ_BYTE; break;
    default: break;
    }
    // With two sizes, `size` describes the source and `size2` the destination: `movzx eax, cl` has
    // a byte and a dword.
    if (r.hasSize2)
        sizes[0] = inst->size2;
    for (int k = 0; k < 3; ++k) {
        const Oper &o = inst->op[k];
        if (r.isX87 && o.mode == OmFPReg)
            sizes[k] = SZ_TBYTE;
        if (r.domain == 2) {
            // MOVD uses only the low half of an MMX source, so its second operand keeps the
            // instruction's size.
            if (o.mode == OmMMReg && !(op == OP_MOVD && k == 1))
                sizes[k] = SZ_QWORD;
            if (k >= 1 && Oper_IsIntConst(&o))
                sizes[k] = SZ_BYTE;
        }
    }
    // The ranges rely on the numeric order of the opcodes. An opcode added between these ends
    // would get 16 bytes for both operands.
    bool xmmPair = (op >= OP_ADDP && op <= OP_SUBP) || (op >= OP_ANDNP && op <= OP_CVTF2IP) || op == OP_CVTTF2IP ||
                   op == OP_CVTF2FP || op == OP_MOVAP || op == OP_MOVLP || op == OP_MOVMSKP || op == OP_MOVNTP ||
                   op == OP_MOVUP;
    if (xmmPair) {
        sizes[0] = sizes[1] = SZ_XMMWORD;
    } else if (r.features & 0x0008) {
        for (int k = 0; k < 3; ++k)
            if (inst->op[k].mode == OmXMMReg)
                sizes[k] = SZ_XMMWORD;
    }
}

// Entries come in pairs, a condition and its opposite, which read the same flags;
// InvertBranchAround depends on that pairing. Conditions 2 and 3 read Z and C. A code of 18 or
// more reads nothing.
uint32_t Inst_ConditionFlags(uint8_t cc)
{
    constexpr uint32_t O = 7u << 0, S = 7u << 3, Z = 7u << 6, P = 7u << 9, C = 7u << 12;
    static const uint32_t kReads[18] = {C,         C, Z | C, Z | C, Z, Z, O | S, O | S, O | S | Z,
                                        O | S | Z, S, S,     O,     O, P, P,     P,     P};
    return cc < 18 ? kReads[cc] : 0;
}

uint32_t Inst_GetFlagsRead(const Inst *inst)
{
    // For these opcodes the table row covers all conditions at once, and the condition code
    // narrows it. A JCC row reads O, S, Z, P and C, but with condition 4 just Z is read.
    if (inList(inst->opcode, {OP_JCC, OP_SETCC, OP_CMOVCC, OP_FCMOVCC}))
        return Inst_ConditionFlags(inst->cc);
    return row(inst).flagsRead;
}

// Lays the effects of one instruction over a known flag state, field by field. 0 leaves a field
// alone and 7 (undefined) empties it, so that nothing is claimed about the flag. Other values
// replace the field: Z known as set (1), then written from a result, becomes 3.
uint32_t Inst_MergeFlags(uint32_t state, uint32_t effects)
{
    for (int f = 0; f < 6; ++f) {
        uint32_t v = (effects >> (3 * f)) & 7;
        if (v == 0)
            continue;
        state &= ~(7u << (3 * f));
        if (v != 7)
            state |= v << (3 * f);
    }
    return state;
}

uint32_t Inst_GetFlagsEffects(const Inst *inst)
{
    uint32_t state = 0;
    // Prefix effects go in first, so that the instruction's own effects, merged at the end,
    // override them.
    if (inst->prefixes & (1u << (OP_REP - OP_LOCK)))
        state = Inst_MergeFlags(state, OpcodeTable[OP_REP].flagsWritten);
    if (inst->prefixes & (1u << (OP_REPE - OP_LOCK)))
        state = Inst_MergeFlags(state, OpcodeTable[OP_REPE].flagsWritten);
    if (inst->prefixes & (1u << (OP_REPNE - OP_LOCK)))
        state = Inst_MergeFlags(state, OpcodeTable[OP_REPNE].flagsWritten);
    uint32_t written = row(inst).flagsWritten;
    const Oper &count = inst->op[1];
    uint16_t op = inst->opcode;
    bool shift = op == OP_SHL || op == OP_SHR || op == OP_SAL || op == OP_SAR;
    bool rotate = op == OP_ROL || op == OP_ROR || op == OP_RCL || op == OP_RCR;
    if ((shift || rotate) && count.mode == OmConst) {
        // The processor uses only the low five bits of the count, and a count of zero changes no
        // flags: after `shl eax, 32` the earlier state still holds.
        uint32_t n = count.value & 31;
        if (n == 0)
            return state;
        if (shift) {
            if (count.value == 1)
                written = (written & ~(7u << 0 | 7u << 12)) | 3u << 0 | 3u << 12;
            else
                written = (written & ~(7u << 0 | 7u << 12)) | 7u << 12;
        } else if (count.value == 1) {
            // Only a rotate by one gives O a defined result.
            written = (written & ~(7u << 0)) | 3u << 0;
        }
    }
    return Inst_MergeFlags(state, written);
}

// Fills each field that is not empty with 7, the form the read masks use, so that the two can be
// combined with a bitwise AND. 1 << 6 | 3 << 12 becomes 0x71C0.
uint32_t Inst_WidenFlags(uint32_t mask)
{
    uint32_t out = 0;
    for (int f = 0; f < 6; ++f)
        if ((mask >> (3 * f)) & 7)
            out |= 7u << (3 * f);
    return out;
}

// The row's mask must be exactly the class's bit, so a first operand that may also be memory does
// not qualify. IMUL with a second operand is the exception: its row also serves the one-operand
// form, which accepts memory.
bool Inst_Op1MustBeRegister(const Inst *inst, int regClass)
{
    static const uint16_t kBits[4] = {0x02, 0x04, 0x08, 0x20};
    if (regClass < 0 || regClass > 3)
        return false;
    if (row(inst).opClasses[0] == kBits[regClass])
        return true;
    return inst->opcode == OP_IMUL && present(inst->op[1]);
}

uint16_t Inst_GetOperandRegClasses(const Inst *inst, int slot)
{
    const OpcodeInfo &r = row(inst);
    uint16_t mask = r.opClasses[slot];
    // Such a row accepts both MMX and XMM registers, and the instruction's size tells which are
    // meant: a quadword is MMX, anything else XMM.
    if (r.features == 0x0002 && (mask & 0x08) && (mask & 0x20))
        return inst->size == SZ_QWORD ? 0x08 : 0x20;
    // Keeps the four register bits and drops memory, immediates and the rest, so 0 means that no
    // register fits this slot.
    return uint16_t(mask & 0x2e);
}
