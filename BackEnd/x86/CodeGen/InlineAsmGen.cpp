// What happens to an inline-assembler instruction after parsing: the locals
// it forces into memory, the check against the opcode table, generation
// with its locals at their real locations, packing for kept bodies, and the
// walks other passes make over asm statements.
#include "BackEnd/x86/CodeGen/InlineAsm.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/ConstPool.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

// InlineAsm_MarkMemoryLocals clears both flags and sets them again from the statements it walks,
// so they describe the list it walked last.
bool InlineAsm_UsesEBX = false, InlineAsm_UsesEBP = false;
// GenExpr_GenAsmInstr attaches this operand to RET, RETN and RETF as their second operand, where
// it counts as read. Null or an empty operand means nothing is attached.
const Oper *InlineAsm_ReturnOp = nullptr;

namespace {

// Locals that an asm statement needs in memory, keyed by object address. The set owns nothing, so
// it is emptied before each scan and by InlineAsm_Reset; an entry left behind could match another
// object later placed at the same address.
std::set<const Object *> gMemoryLocals;

// Includes the null test, so a caller may use o.ref without a test of its own once this returns
// true.
bool isLocalOperand(const Oper &o) { return (o.mode == OmAsmLocal || o.mode == OmAsmLocalMem) && o.ref; }

void internal(const char *function, int line)
{
    MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/InlineAsm", function, line);
}

// Where a local lives now: its variable register or its frame slot.
Oper localLocation(Object *local)
{
    // The variable register is asked for first; the frame operand is built only when the allocator
    // answers kNoReg.
    uint16_t r = RegAll_GetVariableRegister(local);
    if (r != kNoReg) {
        Oper o;
        return *RegClassOp(&o, OmReg, local, r, kNoReg);
    }
    return StackFrame_LocalOperand(local);
}

// Gives a pooled integer constant its type from the instruction's size code. Codes without a case
// of their own, SZ_NONE among them, fall to signed long.
Type *intTypeOfSize(int8_t size)
{
    switch (size) {
    case SZ_BYTE: return &stsignedchar;
    case SZ_WORD: return &stsignedshort;
    case SZ_QWORD: return &stsignedlonglong;
    default: return &stsignedlong;
    }
}

// The counterpart for floating constants. Double is the default, so an instruction size that is
// neither SZ_DWORD nor SZ_TBYTE pools a double.
Type *floatTypeOfSize(int8_t size)
{
    switch (size) {
    case SZ_DWORD: return &stfloat;
    case SZ_TBYTE: return &stlongdouble;
    default: return &stdouble;
    }
}

// Adds register `r` (scaled by code `scale`) to the address `m`; ESP can
// only be a base.
bool addRegister(Oper *m, uint16_t r, uint8_t scale)
{
    // An absent register succeeds at once, so callers pass a base or index along without testing
    // it.
    if (r == kNoReg)
        return true;
    // An unscaled register takes the free base first. A scaled one goes to the index even when the
    // base is empty, because a base has no scale.
    if (m->reg == kNoReg && scale == 0) {
        m->reg = r;
        return true;
    }
    // An x86 address has one base and one index. With a pointer local held in a register and
    // [esi+edi*4] added to it, the local is the base, ESI becomes the index, and EDI fails here.
    if (m->index != kNoReg)
        return false;
    // ESP cannot be encoded as an index, so it takes the base and the old base moves to the index.
    // Base EBX with ESP added becomes base ESP, index EBX, scale 0. A scaled ESP or a second ESP
    // has no encoding.
    if (r == 4) {
        if (scale != 0 || m->reg == 4)
            return false;
        m->index = m->reg;
        m->scale = 0;
        m->reg = 4;
        return true;
    }
    m->index = r;
    m->scale = scale;
    return true;
}

// x86 immediates and data items are integers: a floating constant where
// one belongs has no encoding (where only memory fits, it is pooled
// instead). The message names what does fit operand `i` of mask `m`.
void refuseFloatImmediate(const Inst *inst, uint16_t m, int i)
{
    // Keeps just the non-immediate kinds, so the message does not suggest an immediate again. When
    // none are left, the byte or word range message is used, and as a last resort the whole mask
    // is listed.
    uint16_t others = m & (OtMemory | OtIntReg | OtFPReg | OtMMReg | OtXMMReg | OtLabel);
    if (others) {
        char kinds[256];
        X86Error_InstError(inst, 4, 6, X86Error_OperandKinds(others, kinds), i + 1);
    } else if (m & 0x0100) {
        X86Error_InstError(inst, 4, 49);
    } else if (m & 0x0200) {
        X86Error_InstError(inst, 4, 50);
    } else {
        char kinds[256];
        X86Error_InstError(inst, 4, 6, X86Error_OperandKinds(m, kinds), i + 1);
    }
}

}  // namespace

// Answers from the last InlineAsm_MarkMemoryLocals run. Before such a run, and after
// InlineAsm_Reset, the answer is false for every local.
bool InlineAsm_IsMemoryLocal(const Object *local) { return gMemoryLocals.count(local) != 0; }

// Unlike InlineAsm_MarkMemoryLocals, this also drops the return operand, so a RET generated
// afterwards gets nothing attached until it is set again.
void InlineAsm_Reset()
{
    gMemoryLocals.clear();
    InlineAsm_UsesEBX = InlineAsm_UsesEBP = false;
    InlineAsm_ReturnOp = nullptr;
}

// Looks at the three operand slots of each asm instruction in the list. Operands that name a local
// decide whether it joins gMemoryLocals; the other operands are searched for EBP and EBX named
// directly. Old results are dropped first, so the outcome belongs to this list alone.
void InlineAsm_MarkMemoryLocals(Statement *first)
{
    gMemoryLocals.clear();
    InlineAsm_UsesEBX = InlineAsm_UsesEBP = false;
    for (Statement *s = first; s; s = s->next) {
        Inst *inst = InlineAsm_StatementInst(s);
        if (!inst)
            continue;
        for (int i = 0; i < 3; ++i) {
            const Oper &o = inst->op[i];
            if (isLocalOperand(o)) {
                if (o.ref->datatype != DATA_KIND_LOCAL)
                    continue;
                // A displacement or an added register addresses bytes relative to the local's own
                // storage, which a register does not have. A bare memory-style use is not forced
                // into memory by this test.
                bool memory = o.mode == OmAsmLocalMem && (o.disp || o.reg != kNoReg || o.index != kNoReg);
                uint32_t cls = o.ref->type ? RegAll_GetTypeRegType(o.ref->type, false, false) : 0;
                bool registerPointer =
                    o.ref->type && o.ref->type->kind == TK_POINTER && o.ref->sclass == SCLASS_REGISTER;
                // The local's register class must be one that the opcode takes in this slot. An
                // integer local where the slot takes just XMM registers or memory goes to memory,
                // and so does a local without a type, since its class is 0. A pointer declared
                // register is exempt from this test.
                if (!(cls & OpcodeTable[inst->opcode].opClasses[i]) && !registerPointer)
                    memory = true;
                if (memory)
                    gMemoryLocals.insert(o.ref);
                continue;
            }
            // True when the operand is register r or addresses memory through it. For OmLocal the
            // reg field is left out, because the base of a frame operand is chosen by the stack
            // frame and not written by the programmer.
            auto names = [&](uint16_t r) {
                if (o.mode == OmReg)
                    return o.reg == r;
                if (o.opclass == OcMemory)
                    return (o.mode != OmLocal && o.reg == r) || o.index == r;
                return false;
            };
            if (names(5))
                InlineAsm_UsesEBP = true;
            else if (names(3))
                InlineAsm_UsesEBX = true;
        }
    }
}

// Compares an instruction with its OpcodeTable row and returns false after reporting the first
// error. On the way it edits the operands: constants get marked for the pool, word immediates are
// cut to 16 bits and long constants may lose their high half. The caller therefore hands in a copy
// when the parsed form must stay as it was.
bool InlineAsm_CheckOperands(Inst *inst)
{
    uint16_t opcode = inst->opcode;
    // Data directives are not compared with the table's operand masks; the one thing refused is a
    // floating constant.
    if (opcode == OP_DB || opcode == OP_DW || opcode == OP_DD) {
        if (inst->op[0].mode == OmFloatConst) {
            refuseFloatImmediate(inst, opcode == OP_DB ? 0x0110 : opcode == OP_DW ? 0x0210 : OtImmediate, 0);
            return false;
        }
        return true;
    }
    if (opcode == OP_NOOP)
        return true;
    // This is only a warning, so an instruction the target processor lacks is still generated.
    if (copts.warn_illegal_instructions && !Inst_IsAvailable(inst))
        X86Error_InstWarning(inst, 54, 69);
    const OpcodeInfo &row = OpcodeTable[opcode];
    for (int i = 0; i < 3; ++i) {
        Oper &o = inst->op[i];
        uint16_t m = row.opClasses[i];
        bool present = o.opclass != OcNone;
        // A mask of 0 means the opcode has no operand in this slot, so anything written there is
        // an error.
        if (m == 0) {
            if (present) {
                X86Error_InstError(inst, 54, 56);
                return false;
            }
            continue;
        }
        // t says what the operand is and m what the slot accepts; one common bit is enough. An
        // absent operand counts as OtNone, so a slot is optional exactly when its mask holds that
        // bit.
        uint16_t t = present ? uint16_t(Oper_OperandToOperandType(&o)) : uint16_t(OtNone);
        // Whether the local ends up in a register or in the frame is settled later by
        // localLocation, so here it is accepted wherever the slot takes some register class.
        if (isLocalOperand(o))
            t |= m & (OtIntReg | OtFPReg | OtMMReg | OtXMMReg);
        if (!(t & m)) {
            // A constant in a slot that accepts memory, as in `fld 1.5`, is flagged here and
            // replaced by a pooled constant in GenExpr_GenAsmInstr. A first operand that the
            // opcode writes is excluded, since the result would land in the pooled value.
            if ((m & OtMemory) && o.opclass == OcConstant && o.mode != OmNameRef && !(i == 0 && row.writesOp1)) {
                o.flags |= ASM_POOL_CONST;
                continue;
            }
            char kinds[256];
            X86Error_InstError(inst, 4, 6, X86Error_OperandKinds(m, kinds), i + 1);
            return false;
        }
        if (o.mode == OmFloatConst) {
            refuseFloatImmediate(inst, m, i);
            return false;
        }
        bool intConst = o.mode == OmConst || o.mode == OmLongConst;
        // v is the signed reading and u the unsigned one. A long constant keeps its high half in
        // disp and its low half in value. A plain 0xFFFFFFFF gives v = -1 and u = 4294967295.
        int64_t v =
            o.mode == OmLongConst ? int64_t(uint64_t(uint32_t(o.disp)) << 32 | o.value) : int64_t(int32_t(o.value));
        uint64_t u = o.mode == OmLongConst ? uint64_t(v) : uint64_t(o.value);
        if ((m & 0x0100) && intConst) {
            // Both readings are allowed: -1 passes as v, 200 passes as u, and 300 fails both
            // tests.
            if (!((v >= -128 && v <= 127) || u <= 255)) {
                X86Error_InstError(inst, 4, 49);
                return false;
            }
        } else if ((m & 0x0200) && intConst) {
            if (!((v >= -32768 && v <= 32767) || u <= 65535)) {
                X86Error_InstError(inst, 4, 50);
                return false;
            }
            // The field holds 16 bits: -1 is 0xFFFF there.
            ConstOp(&o, uint32_t(u) & 0xFFFFu);
        } else if (inst->size < SZ_QWORD && o.mode == OmLongConst) {
            // Without an eight-byte size there is no room for the high half in disp, so it is
            // dropped: 0x100000002 becomes 2.
            ConstOp(&o, o.value);
        }
    }
    // The table checks one slot at a time and cannot express that two MMX registers are wrong
    // together, so the pair needs its own test.
    if (opcode == OP_MOVD && inst->op[0].mode == OmMMReg && inst->op[1].mode == OmMMReg) {
        X86Error_InstError(inst, 54, 57);
        return false;
    }
    const Oper &a = inst->op[0], &b = inst->op[1];
    auto memoryType = [](const Oper &o) {
        uint8_t t = Oper_OperandToOperandType(&o);
        return (t & OtMemory) && !(t & (OtIntReg | OtFPReg | OtMMReg | OtXMMReg));
    };
    if (a.opclass != OcNone && b.opclass != OcNone && (a.opclass == OcMemory || a.mode == OmAsmLocal) &&
        (b.opclass == OcMemory || b.mode == OmAsmLocal) && memoryType(a) && memoryType(b) && a.mode != OmAsmLocal &&
        b.mode != OmAsmLocalMem) {
        X86Error_InstError(inst, 54, 58);
        return false;
    }
    return true;
}

// Generates one asm statement in four steps: copy the parsed instruction, check the copy, replace
// each operand by its final form, and append a new instruction at the current place. The parsed
// Inst itself is not modified. When the check fails, an error has been reported and nothing is
// emitted.
void GenExpr_GenAsmInstr(ENode *node)
{
    const Inst *parsed = node && node->type == EINSTRUCTION ? static_cast<const Inst *>(node->payload) : nullptr;
    if (!parsed)
        internal("GenExpr_GenAsmInstr", 1);
    Inst work = *parsed;
    work.next = work.prev = nullptr;
    work.srcPos = CodeGen_CurrentStatementPos();
    work.loopDepth = CodeGen_CurrentLoopDepth;
    if (!InlineAsm_CheckOperands(&work))
        return;
    bool rebuilt = false;
    for (int i = 0; i < 3; ++i) {
        Oper &o = work.op[i];
        // Read before the branches below, because they overwrite the operand together with its
        // flags.
        bool high = o.flags & REGISTER_HIGHWORD;
        if (o.mode == OmAsmLocal) {
            Oper loc = localLocation(o.ref);
            if (high && loc.opclass == OcMemory)
                loc.disp += 4;
            // localLocation builds a fresh operand and knows nothing of a segment written in the
            // source, so the parsed one is carried over.
            loc.segment = o.segment;
            o = loc;
            rebuilt = true;
        } else if (o.mode == OmAsmLocalMem) {
            Oper loc = localLocation(o.ref);
            Oper m;
            // A local held in a register serves as a pointer here, so the register becomes the
            // base: local in ESI with offset 8 gives [esi+8]. Otherwise the frame slot is itself
            // the memory meant, and the offset is added to the slot's address.
            if (loc.opclass == OcRegister)
                MemClassOp(&m, OmMem, nullptr, 0, loc.reg, -1, 0, 0);
            else
                m = loc;
            // The sum is formed in unsigned arithmetic so that an overflow wraps instead of being
            // undefined.
            m.disp = int32_t(uint32_t(m.disp) + uint32_t(o.disp) + (high ? 4u : 0u));
            bool ok = addRegister(&m, o.reg, 0) && addRegister(&m, o.index, o.scale);
            if (!ok) {
                // The base and index are used up. The error is reported and the bare location
                // stands in, so the rest of the statement can still be generated.
                X86Error_InstError(&work, 4, 22);
                m = loc;
            }
            m.segment = o.segment;
            o = m;
            rebuilt = true;
        } else if (o.mode == OmCLabel) {
            CodeLabel *l = o.clabel;
            // The number is allotted at the first reference and kept in the CodeLabel, so later
            // references to the same label agree on it.
            if (l->number == kNoLabel)
                l->number = CodeGen_NewLabel();
            // Saved across LabelOp, which builds the operand anew from the number alone.
            int16_t addend = o.labelOffset;
            LabelOp(&o, l->number);
            o.labelOffset = addend;
        } else if (o.flags & ASM_POOL_CONST) {
            if (o.mode == OmConst || o.mode == OmLongConst) {
                // A plain constant is sign-extended to the 64 bits that the pool call takes: -1
                // gets the high half 0xFFFFFFFF, 1 gets 0.
                uint32_t hi = o.mode == OmLongConst ? uint32_t(o.disp) : (int32_t(o.value) < 0 ? ~0u : 0u);
                ConstPool_LongConstOp(&o, o.value, hi, intTypeOfSize(work.size));
            } else if (o.mode == OmFloatConst) {
                // The literal's 64 bits are split, high half in disp and low half in value. They
                // are joined and then copied with memcpy, which reads them as a double without
                // breaking the aliasing rules.
                uint64_t bits = uint64_t(uint32_t(o.disp)) << 32 | o.value;
                double d;
                std::memcpy(&d, &bits, sizeof d);
                // Nothing else gave the size (`fld 1.5`): the literal is a
                // double, and so is the memory read.
                if (work.size == SZ_NONE)
                    work.size = SZ_QWORD;
                ConstPool_FloatConstOp(&o, d, floatTypeOfSize(work.size));
            } else {
                internal("GenExpr_GenAsmInstr", 2);
            }
        } else if (copts.asm_fixup_dllimports && o.opclass == OcMemory && o.mode == OmMem && o.ref &&
                   o.ref->datatype == DATA_KIND_DATA && (o.ref->qual & Q_DLLIMPORT)) {
            // The data lives where the import slot points: load the slot,
            // then address through it.
            if (o.reg != kNoReg && o.index != kNoReg) {
                // The loaded pointer needs the base for itself, which leaves one place for a
                // register of the original address. With two there is no encoding, and the
                // instruction is given up.
                X86Error_InstError(&work, 4, 53);
                return;
            }
            Oper slot, pointer = RegAll_NewTemp(), m;
            // The load reads the slot with no displacement; displacement and register belong to
            // the second address. [obj+eax+8] becomes a load of [obj] into a temporary, then
            // [temporary+eax+8].
            MemClassOp(&slot, OmMem, o.ref, 0, -1, -1, 0, 0);
            Inst *load = NewInst(OP_MOV, kNoCC, &pointer, &slot, nullptr, SZ_DWORD, SZ_NONE);
            load->flags |= INST_INLINEASM | INST_VOLATILE;
            AppendInst(load);
            // A lone base register moves to the index with scale 0, because the pointer takes over
            // the base.
            uint16_t index = o.index != kNoReg ? o.index : o.reg;
            uint8_t scale = o.index != kNoReg ? o.scale : 0;
            MemClassOp(&m, OmMem, nullptr, o.disp, pointer.reg, index, scale, o.segment);
            o = m;
        }
    }
    if ((work.opcode == OP_RET || work.opcode == OP_RETN || work.opcode == OP_RETF) && InlineAsm_ReturnOp &&
        InlineAsm_ReturnOp->opclass != OcNone) {
        // These extra operands make the return value's register count as used by the return. EDX
        // (register 2) comes as a pair with EAX, so EAX is added as the third operand.
        work.op[1] = *InlineAsm_ReturnOp;
        if (InlineAsm_ReturnOp->mode == OmReg && InlineAsm_ReturnOp->reg == 2)
            work.op[2] = StdOp_EAX;
    }
    // After the locals are replaced, both operands may name the same place, and such a move does
    // nothing. It is dropped only when a local was replaced, so a self-move written with plain
    // registers is kept.
    if (copts.peephole && rebuilt &&
        (work.opcode == OP_MOV || work.opcode == OP_MOVD || work.opcode == OP_MOVQ || work.opcode == OP_MOVS ||
         work.opcode == OP_MOVUP || work.opcode == OP_MOVAP) &&
        work.op[0].mode == work.op[1].mode && Oper_SameCore(&work.op[0], &work.op[1]))
        work.opcode = OP_NOOP;
    // NewInst sets its own flags and no prefixes, so both are brought over from the copy
    // afterwards. Its effects were computed without them, which is why the instruction is marked
    // stale and computed again once linked.
    Inst *inst = NewInst(work.opcode, work.cc, &work.op[0], &work.op[1], &work.op[2], work.size, work.size2);
    inst->flags |= work.flags;
    inst->prefixes = work.prefixes;
    inst->srcPos = work.srcPos;
    FlagInst(inst, INST_STALE);
    AppendInst(inst);
    Inst_ComputeEffects(inst, INST_STALE);
}

// The fields take 10 + 3 * 28 = 94 bytes and the rest of the block stays zero. Readers compare the
// size with this value exactly, so a layout change has to keep the two sides in step.
uint32_t InlineAsm_PackedSize() { return 132; }

namespace {

// The packed layout, little-endian, field by field: opcode u16, cc u8,
// size i8, size2 i8, flags u16, prefixes u16, then three operands of 28
// bytes each, padded to the fixed block size. Pointers become indexes: a
// label by its defining statement's index, a local by its number; other
// objects keep their place for the writer that stores them with fix-ups.
constexpr uint32_t kOperBytes = 28;
// Nine bytes of fields and one zero byte, so the operands start at 10, 38 and 66.
constexpr uint32_t kHeaderBytes = 10;

// The cursor is not compared with a size, so the caller guarantees room for what it writes. `at`
// may also be set by hand to skip ahead.
struct Writer {
    uint8_t *p;
    uint32_t at = 0;
    void u8(uint32_t v) { p[at++] = uint8_t(v); }
    void u16(uint32_t v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v);
        u16(v >> 16);
    }
};
// Reading past the end yields zeros and leaves the cursor where it is.
struct Reader {
    const uint8_t *p;
    uint32_t size;
    uint32_t at = 0;
    uint32_t u8() { return at < size ? p[at++] : 0; }
    uint32_t u16()
    {
        // The low byte is read in a statement of its own, because C++ does not fix which side of
        // `|` is evaluated first.
        uint32_t lo = u8();
        return lo | u8() << 8;
    }
    uint32_t u32()
    {
        uint32_t lo = u16();
        return lo | u16() << 16;
    }
};

}  // namespace

// Allocates the block from global memory and hands it out through `block` and `size`. The two
// callbacks turn pointers into numbers, and InlineAsm_UnpackAsmStatement needs a label table and a
// local lookup with the same numbering to turn them back.
void InlineAsm_PackAsmStatement(Statement *stmt, InlineAsmStatementIndex index, InlineAsmLocalNumber number,
                                uint8_t **block, uint32_t *size)
{
    const Inst *inst = InlineAsm_StatementInst(stmt);
    if (!inst)
        internal("InlineAsm_PackAsmStatement", 1);
    uint8_t *out = static_cast<uint8_t *>(Mem_GlobalAlloc(InlineAsm_PackedSize()));
    std::memset(out, 0, InlineAsm_PackedSize());
    Writer w{out};
    w.u16(inst->opcode);
    w.u8(inst->cc);
    w.u8(uint8_t(inst->size));
    w.u8(uint8_t(inst->size2));
    w.u16(inst->flags);
    w.u16(inst->prefixes);
    w.u8(0);
    for (const Oper &o : inst->op) {
        uint32_t start = w.at;
        w.u8(o.opclass);
        w.u8(o.mode);
        w.u16(o.flags);
        if (o.mode == OmCLabel) {
            // A label without a defining statement is stored as -1, which unpacking refuses. The
            // index is kept in 16 signed bits, so it has to stay at or below 32767.
            int32_t i = o.clabel && o.clabel->stmt ? index(o.clabel->stmt) : -1;
            w.u32(uint32_t(int32_t(int16_t(i))));
        } else {
            w.u32(o.value);
        }
        w.u32(uint32_t(o.disp));
        if (isLocalOperand(o)) {
            if (o.ref->datatype != DATA_KIND_LOCAL)
                internal("InlineAsm_PackAsmStatement", 2);
            w.u32(uint32_t(number(o.ref)));
            w.u32(0);
        } else {
            // The object's place; the writer of a kept body fixes it up.
            uintptr_t ref = reinterpret_cast<uintptr_t>(o.ref);
            w.u32(uint32_t(ref));
            w.u32(uint32_t(uint64_t(ref) >> 32));
        }
        w.u16(uint16_t(o.labelOffset));
        w.u8(o.scale);
        w.u8(o.segment);
        // Moves to the next operand regardless of how much was written: 24 of the 28 bytes are in
        // use.
        w.at = start + kOperBytes;
    }
    *block = out;
    *size = InlineAsm_PackedSize();
}

namespace {

// A packed block read back into `inst`, its labels, locals and objects left
// as their stored words in `lo`/`hi`.
void decode(const uint8_t *block, uint32_t size, Inst *inst, uint32_t lo[3], uint32_t hi[3])
{
    Reader r{block, size};
    // Clearing first leaves the list links and all fields that are not packed at zero. The reads
    // below follow the order of the writes in InlineAsm_PackAsmStatement and must change together
    // with them.
    std::memset(static_cast<void *>(inst), 0, sizeof *inst);
    inst->opcode = uint16_t(r.u16());
    inst->cc = uint8_t(r.u8());
    inst->size = int8_t(r.u8());
    inst->size2 = int8_t(r.u8());
    inst->flags = uint16_t(r.u16());
    inst->prefixes = uint16_t(r.u16());
    r.u8();
    for (int i = 0; i < 3; ++i) {
        Oper &o = inst->op[i];
        r.at = kHeaderBytes + uint32_t(i) * kOperBytes;
        o.opclass = uint8_t(r.u8());
        o.mode = uint8_t(r.u8());
        o.flags = uint16_t(r.u16());
        o.value = r.u32();
        o.disp = int32_t(r.u32());
        lo[i] = r.u32();
        hi[i] = r.u32();
        o.labelOffset = int16_t(r.u16());
        o.scale = uint8_t(r.u8());
        o.segment = uint8_t(r.u8());
    }
}

// kNoReg passes because an address may lack a base or an index.
bool isPhysical(uint16_t reg) { return reg < 8 || reg == kNoReg; }

}  // namespace

// Gives the statement a new EINSTRUCTION node with a new Inst, both from global memory. A wrong
// size, or a label or local number that leads to no object, is an internal error and not a user
// error.
void InlineAsm_UnpackAsmStatement(Statement *stmt, CodeLabel *const *labelTable, uint32_t labelCount,
                                  InlineAsmLocalByNumber local, const uint8_t *block, uint32_t size)
{
    if (size != InlineAsm_PackedSize() || !block)
        internal("InlineAsm_UnpackAsmStatement", 1);
    Inst *inst = static_cast<Inst *>(Mem_GlobalAlloc(sizeof(Inst)));
    uint32_t lo[3], hi[3];
    decode(block, size, inst, lo, hi);
    for (int i = 0; i < 3; ++i) {
        Oper &o = inst->op[i];
        if (o.mode == OmCLabel) {
            int32_t n = int32_t(o.value);
            CodeLabel *target = n >= 0 && uint32_t(n) < labelCount ? labelTable[n] : nullptr;
            if (!target)
                internal("InlineAsm_UnpackAsmStatement", 2);
            o.clabel = target;
            o.value = 0;
        } else if (o.mode == OmAsmLocal || o.mode == OmAsmLocalMem) {
            o.ref = local(int32_t(lo[i]));
            if (!o.ref)
                internal("InlineAsm_UnpackAsmStatement", 3);
        } else {
            // The stored words are taken as a pointer as they are, so a replacement made with
            // InlineAsm_SetPackedObject has to happen before unpacking.
            o.ref = reinterpret_cast<Object *>(uintptr_t(uint64_t(hi[i]) << 32 | lo[i]));
        }
    }
    ENode *e = static_cast<ENode *>(Mem_GlobalAlloc(sizeof(ENode)));
    std::memset(static_cast<void *>(e), 0, sizeof *e);
    e->type = EINSTRUCTION;
    e->rtype = &stsignedlong;
    e->payload = inst;
    stmt->expr = e;
}

// Returns the first label in operand order, named directly or inside an address, and null when
// there is none. The opcode is not looked at, so an instruction that merely mentions a label also
// yields one.
CodeLabel *InlineAsm_GetJumpTarget(const Statement *stmt)
{
    const Inst *inst = InlineAsm_StatementInst(stmt);
    if (!inst)
        return nullptr;
    for (const Oper &o : inst->op) {
        if (o.mode == OmCLabel)
            return o.clabel;
        if (o.opclass == OcMemory && o.clabel)
            return o.clabel;
    }
    return nullptr;
}

// Reading and writing are not told apart: being named in the asm is enough to count as referenced.
void InlineAsm_MarkLocalsUsed(const Statement *stmt)
{
    if (const Inst *inst = InlineAsm_StatementInst(stmt))
        for (const Oper &o : inst->op)
            if (isLocalOperand(o))
                o.ref->flags |= OBJECT_FLAGS_REFERENCED;
}

// Inspects a block without building a statement and reports for each operand which label, local or
// object it refers to. It returns false for a wrong size, an unknown opcode or mode, a register
// that is not physical, or a fault found by Inst_Fault; `out` may then be partly filled.
bool InlineAsm_ReadPackedAsm(const uint8_t *block, uint32_t size, InlineAsmPackedOperand out[3])
{
    if (!block || size != InlineAsm_PackedSize())
        return false;
    Reader r{block, size};
    // Tested before anything else, since Inst_Fault uses the opcode as an index into OpcodeTable.
    if (r.u16() >= uint32_t(kOpcodeCount))
        return false;
    Inst inst;
    uint32_t lo[3], hi[3];
    decode(block, size, &inst, lo, hi);
    // The instruction must be one the assembler could have made: checked
    // with one placeholder object for whatever it names, physical registers
    // only.
    static Object named;
    for (int i = 0; i < 3; ++i) {
        Oper &o = inst.op[i];
        out[i] = InlineAsmPackedOperand{};
        if (o.mode > OmCLabel)
            return false;
        out[i].mode = o.mode;
        if (o.mode == OmCLabel) {
            out[i].label = int32_t(o.value);
            o.value = 0;
        } else if (o.mode == OmAsmLocal || o.mode == OmAsmLocalMem) {
            out[i].local = int32_t(lo[i]);
            o.ref = &named;
        } else {
            out[i].object = reinterpret_cast<Object *>(uintptr_t(uint64_t(hi[i]) << 32 | lo[i]));
            // The object words lie 12 bytes into an operand, after class, mode, flags, value and
            // displacement (1 + 1 + 2 + 4 + 4). For the second operand that is 10 + 28 + 12 = 50.
            out[i].objectPlace = kHeaderBytes + uint32_t(i) * kOperBytes + 12;
            o.ref = (lo[i] || hi[i]) ? &named : nullptr;
        }
        bool registers = o.opclass == OcRegister || o.opclass == OcMemory;
        if (registers && (!isPhysical(o.reg) || (o.opclass == OcMemory && !isPhysical(o.index))))
            return false;
    }
    return Inst_Fault(&inst) == 0;
}

// `place` is the offset given as objectPlace by InlineAsm_ReadPackedAsm or through `place` by
// InlineAsm_GetObjectRef. All eight bytes must lie in the block.
void InlineAsm_SetPackedObject(uint8_t *block, uint32_t place, Object *object)
{
    if (place + 8 > InlineAsm_PackedSize())
        internal("InlineAsm_SetPackedObject", 1);
    Writer w{block, place};
    uint64_t ref = reinterpret_cast<uintptr_t>(object);
    w.u32(uint32_t(ref));
    w.u32(uint32_t(ref >> 32));
}

// Called with n = 0, 1, 2 and so on until it returns null, this lists the objects an instruction
// names. Locals are passed over because they are packed by number. With objects in the first and
// third operands, n = 1 returns the third and place 78. On null, `*place` is left untouched.
Object *InlineAsm_GetObjectRef(const Inst *inst, int n, int *place)
{
    int seen = 0;
    for (int i = 0; i < 3; ++i) {
        const Oper &o = inst->op[i];
        if (o.mode == OmAsmLocal || o.mode == OmAsmLocalMem || !o.ref)
            continue;
        if (seen++ == n) {
            if (place)
                *place = int(kHeaderBytes + uint32_t(i) * kOperBytes + 12);
            return o.ref;
        }
    }
    return nullptr;
}

// The text sits in one static buffer, so the next call overwrites it and a caller that wants to
// keep it must copy it. Addresses are shortened to `[...]`.
const char *InlineAsm_InstText(const Statement *stmt)
{
    static char buffer[256];
    const Inst *inst = InlineAsm_StatementInst(stmt);
    if (!inst)
        return "";
    int n = std::snprintf(buffer, sizeof buffer, "%s", OpcodeTable[inst->opcode].name);
    for (int i = 0; i < 3 && inst->op[i].opclass != OcNone; ++i) {
        const Oper &o = inst->op[i];
        const char *sep = i ? ", " : " ";
        int room = int(sizeof buffer) - n;
        if (room <= 1)
            break;
        if (o.mode == OmAsmLocal || o.mode == OmAsmLocalMem)
            n += std::snprintf(buffer + n, size_t(room), "%s%s", sep, o.ref && o.ref->name ? o.ref->name->text : "?");
        else if (o.mode == OmCLabel)
            n += std::snprintf(buffer + n, size_t(room), "%s%s", sep,
                               o.clabel && o.clabel->name ? o.clabel->name->text : "?");
        else if (o.opclass == OcConstant)
            n += std::snprintf(buffer + n, size_t(room), "%s%u", sep, o.value);
        else if (o.mode == OmReg && o.reg < 8)
            n += std::snprintf(buffer + n, size_t(room), "%s%s", sep, RegAll_GetRegisterName(0, o.reg));
        else
            n += std::snprintf(buffer + n, size_t(room), "%s[...]", sep);
        // snprintf returns the length it would have needed, which can exceed the room. Clamping
        // keeps n inside the buffer; the room is then 1 and the next round stops.
        if (n >= int(sizeof buffer))
            n = int(sizeof buffer) - 1;
    }
    return buffer;
}
