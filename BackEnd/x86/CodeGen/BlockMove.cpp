// Block fills: a counted REP STOSD and the bytes left over; block moves
// through a register when short, as a string move when long, and with
// `mmx_sse_block_moves` through XMM (16 bytes at a time) or MMX registers
// (8 bytes; EMMS after them, so that x87 code can follow).
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CParser.h"

namespace {

Inst *after(Inst **at, Inst *inst)
{
    *at = *at ? InsInstAfter(*at, inst) : InsInstBefore(InstList.first, inst);
    return *at;
}

// Moves `size` bytes in chunks of 4, 2 and 1 through `t`, advancing both
// operands.
void moveThrough(Inst **at, const Oper &t, Oper &d, Oper &s, uint32_t size)
{
    for (uint32_t done = 0; done < size;) {
        uint32_t left = size - done, chunk = left >= 4 ? 4 : left >= 2 ? 2 : 1;
        int8_t code = chunk == 4 ? SZ_DWORD : chunk == 2 ? SZ_WORD : SZ_BYTE;
        after(at, NewInst(OP_MOV, kNoCC, &t, &s, nullptr, code, SZ_NONE));
        after(at, NewInst(OP_MOV, kNoCC, &d, &t, nullptr, code, SZ_NONE));
        done += chunk;
        d.disp += int32_t(chunk);
        s.disp += int32_t(chunk);
    }
}

// The vector registers two at a time; the integer bytes before the source
// reaches the chunk's alignment and those after the last chunk through an
// integer register.
void GenMoveBytesMM(Inst **at, const Oper *dest, const Oper *src, uint32_t size, bool sse)
{
    const uint32_t s = sse ? 16 : 8;
    Oper d = *dest, from = *src, i = RegAll_NewTemp();
    int32_t disp = from.disp ? from.disp : d.disp;
    uint32_t lead = (s - uint32_t(disp) % s) % s;
    if (lead > size)
        lead = 0;
    moveThrough(at, i, d, from, lead);
    uint32_t rest = size - lead;
    Oper regs[2];
    for (uint16_t k = 0; k < 2; ++k)
        RegClassOp(&regs[k], sse ? OmXMMReg : OmMMReg, nullptr, k, kNoReg);
    uint16_t load = sse ? OP_MOVUP : OP_MOVQ;
    int8_t code = sse ? SZ_DWORD : SZ_QWORD;
    for (uint32_t k = 0; rest >= s; ++k, rest -= s) {
        const Oper &r = regs[k & 1];
        after(at, NewInst(load, kNoCC, &r, &from, nullptr, code, SZ_NONE));
        after(at, NewInst(load, kNoCC, &d, &r, nullptr, code, SZ_NONE));
        d.disp += int32_t(s);
        from.disp += int32_t(s);
    }
    if (!sse)
        after(at, NewInst(copts.k63d ? OP_FEMMS : OP_EMMS, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE));
    moveThrough(at, i, d, from, rest);
}

}  // namespace

void CodeGen_GenSetBytes(Inst **at, const Oper *dest, const Oper *value, uint32_t count)
{
    Oper edi = Oper_Register(7), ecx = Oper_Register(1), eax = Oper_Register(0), n;
    after(at, NewInst(OP_LEA, kNoCC, &edi, dest, nullptr, SZ_DWORD, SZ_NONE));
    after(at, NewInst(OP_MOV, kNoCC, &eax, value, nullptr, SZ_DWORD, SZ_NONE));
    if (count / 4) {
        ConstOp(&n, count / 4);
        after(at, NewInst(OP_MOV, kNoCC, &ecx, &n, nullptr, SZ_DWORD, SZ_NONE));
        after(at, PrefixInst(NewInst(OP_STOSD, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE), OP_REP));
    }
    for (uint32_t k = 0; k < count % 4; ++k)
        after(at, NewInst(OP_STOSB, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE));
}

void CodeGen_GenMoveBytes(Inst **at, const Oper *dest, const Oper *src, uint32_t size)
{
    bool constant = src->opclass == OcConstant && src->mode == OmConst;
    if (dest->opclass != OcMemory || !(src->opclass == OcMemory || (constant && size <= 4))) {
        MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/GenExprBlockOps", "GenMoveBytesMov", 160);
        throw RegAll_FunctionAbandoned{};
    }
    if (copts.mmx_sse_block_moves && !constant) {
        if (copts.sse && size >= 16) {
            GenMoveBytesMM(at, dest, src, size, true);
            return;
        }
        if (copts.mmx && size >= 32) {
            GenMoveBytesMM(at, dest, src, size, false);
            return;
        }
    }
    if (size >= 16) {
        CodeGen_GenMoveBytesString(at, dest, src, size);
        return;
    }
    Oper t = RegAll_NewTemp(), d = *dest, s = *src;
    for (uint32_t done = 0; done < size;) {
        uint32_t left = size - done, chunk = left >= 4 ? 4 : left >= 2 ? 2 : 1;
        int8_t code = chunk == 4 ? SZ_DWORD : chunk == 2 ? SZ_WORD : SZ_BYTE;
        Oper part = s;
        // a constant's chunk is its bytes at this offset, not its low bytes
        if (constant)
            ConstOp(&part, Oper_GetIntConst(src) >> (8 * done));
        after(at, NewInst(OP_MOV, kNoCC, &t, &part, nullptr, code, SZ_NONE));
        after(at, NewInst(OP_MOV, kNoCC, &d, &t, nullptr, code, SZ_NONE));
        done += chunk;
        d.disp += int32_t(chunk);
        if (!constant)
            s.disp += int32_t(chunk);
    }
}

namespace {

// A string instruction names no operand, so the volatile mark of the
// memory it copies has to be put on the instruction itself.
bool volatileMemory(const Oper &o)
{
    return o.opclass == OcMemory && ((o.flags & OPER_VOLATILE) || (o.ref && (o.ref->qual & Q_VOLATILE)));
}

}  // namespace

void CodeGen_GenMoveBytesString(Inst **at, const Oper *dest, const Oper *src, uint32_t size)
{
    Oper rd = RegAll_NewForcedTemp(7), rs = RegAll_NewForcedTemp(6);
    after(at, NewInst(OP_LEA, kNoCC, &rd, dest, nullptr, SZ_DWORD, SZ_NONE));
    after(at, NewInst(OP_LEA, kNoCC, &rs, src, nullptr, SZ_DWORD, SZ_NONE));
    const bool marked = volatileMemory(*dest) || volatileMemory(*src);
    auto after = [&](Inst **where, Inst *inst) {
        if (marked && inst->opcode != OP_NOOP && inst->opcode != OP_MOV)
            FlagInst(inst, INST_VOLATILE);
        return ::after(where, inst);
    };
    // A few string instructions are shorter than loading a count.
    uint32_t strings = size / 4 + (size & 1) + (size % 4 >= 2 ? 1 : 0);
    if (strings < 8) {
        for (uint32_t k = 0; k < size / 4; ++k)
            after(at, NewInst(OP_MOVSD, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE));
    } else {
        Oper rc = RegAll_NewForcedTemp(1), n;
        ConstOp(&n, size / 4);
        after(at, NewInst(OP_MOV, kNoCC, &rc, &n, nullptr, SZ_DWORD, SZ_NONE));
        after(at, PrefixInst(NewInst(OP_MOVSD, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE), OP_REP));
        after(at, NewInst(OP_NOOP, kNoCC, &rc, nullptr, nullptr, SZ_NONE, SZ_NONE));
    }
    if (size % 4 >= 2)
        after(at, NewInst(OP_MOVSW, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE));
    if (size % 2)
        after(at, NewInst(OP_MOVSB, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE));
    after(at, NewInst(OP_NOOP, kNoCC, &rd, &rs, nullptr, SZ_NONE, SZ_NONE));
}

namespace {

[[noreturn]] void blockOpsError(const char *function, int line)
{
    MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/GenExprBlockOps", function, line);
    throw RegAll_FunctionAbandoned{};
}

int8_t unitSizeCode(uint32_t bytes) { return bytes >= 4 ? SZ_DWORD : bytes >= 2 ? SZ_WORD : SZ_BYTE; }

uint32_t unitBytes(int8_t unit) { return unit == SZ_BYTE ? 1 : unit == SZ_WORD ? 2 : 4; }

// The memory an address operand points at: a register is the base itself,
// anything else (a constant, a symbol's address, a pointer held in memory)
// is loaded into a fresh register first.
Oper addressedMemory(Inst **at, const Oper &address)
{
    if (address.mode == OmReg)
        return Oper_Memory(address.reg, 0);
    Oper r = RegAll_NewTemp();
    after(at, NewInst(OP_MOV, kNoCC, &r, &address, nullptr, SZ_DWORD, SZ_NONE));
    return Oper_Memory(r.reg, 0);
}

// An address operand copied into the string instruction's register: a
// memory operand that stands for its own address is taken with LEA.
void loadAddress(Inst **at, const Oper &reg, const Oper &address, bool isAddress)
{
    Oper a = address;
    bool lea = !isAddress || ((a.flags & OBJREF_ADDRESS) && a.opclass == OcMemory);
    a.flags &= uint16_t(~OBJREF_ADDRESS);
    after(at, NewInst(lea ? OP_LEA : OP_MOV, kNoCC, &reg, &a, nullptr, SZ_DWORD, SZ_NONE));
}

}  // namespace

void CodeGen_GenMoveBytes(Inst **at, const Oper *dest, const Oper *src, uint32_t size, bool addressFlag,
                          bool registerFlag)
{
    (void)registerFlag;
    if (!size)
        return;
    if (!addressFlag) {
        CodeGen_GenMoveBytes(at, dest, src, size);
        return;
    }
    Oper d = addressedMemory(at, *dest), s = addressedMemory(at, *src);
    CodeGen_GenMoveBytes(at, &d, &s, size);
}

void vector_expand_value(Inst **at, Oper *value, int8_t unit)
{
    if (Oper_IsIntConst(value)) {
        uint32_t v = Oper_GetIntConst(value);
        switch (unit) {
        case SZ_BYTE: ConstOp(value, (v & 0xFF) * 0x01010101u); break;
        case SZ_WORD: ConstOp(value, ((v & 0xFFFF) << 16) + (v & 0xFFFF)); break;
        case SZ_DWORD: break;
        default: blockOpsError("vector_expand_value", 853);
        }
        return;
    }
    if (unit == SZ_DWORD)
        return;
    if (unit != SZ_BYTE && unit != SZ_WORD)
        blockOpsError("vector_expand_value", 870);
    Oper mask = Oper_Immediate(unit == SZ_BYTE ? 0xFF : 0xFFFF),
         factor = Oper_Immediate(unit == SZ_BYTE ? 0x01010101u : 0x10001u);
    after(at, NewInst(OP_AND, kNoCC, value, &mask, nullptr, SZ_DWORD, SZ_NONE));
    after(at, NewInst(OP_IMUL, kNoCC, value, &factor, nullptr, SZ_DWORD, SZ_NONE));
}

void CodeGen_GenSetBytes(Inst **at, const Oper *dest, const Oper *value, const Oper *count, int8_t unit,
                         bool addressFlag, bool registerFlag)
{
    if (unit > SZ_DWORD)
        blockOpsError("CodeGen_GenSetBytes", 887);
    auto fixed = [&](uint16_t physical) {
        return registerFlag ? RegAll_NewForcedTemp(physical) : Oper_Register(physical);
    };
    Oper v = *value;
    bool constCount = Oper_IsIntConst(count);
    uint32_t bytes = constCount ? Oper_GetIntConst(count) * unitBytes(unit) : 0;
    if (constCount && !bytes)
        return;
    if (constCount && bytes < 16) {
        if (v.opclass == OcMemory) {
            Oper r = RegAll_NewTemp();
            after(at, NewInst(unit == SZ_DWORD ? OP_MOV : OP_MOVZX, kNoCC, &r, &v, nullptr, unit,
                              unit == SZ_DWORD ? SZ_NONE : SZ_DWORD));
            v = r;
        } else if (!Oper_IsIntConst(&v)) {
            Oper t = registerFlag ? RegAll_NewTemp() : Oper_Register(0);
            after(at, NewInst(OP_MOV, kNoCC, &t, &v, nullptr, SZ_DWORD, SZ_NONE));
            v = t;
        }
        Oper d = addressFlag ? addressedMemory(at, *dest) : *dest;
        vector_expand_value(at, &v, unit);
        for (uint32_t done = 0; done < bytes;) {
            uint32_t chunk = bytes - done >= 4 ? 4 : bytes - done >= 2 ? 2 : 1;
            Oper part = v;
            if (Oper_IsIntConst(&v))
                ConstOp(&part, Oper_GetIntConst(&v) >> (8 * (done % 4)));
            after(at, NewInst(OP_MOV, kNoCC, &d, &part, nullptr, unitSizeCode(chunk), SZ_NONE));
            d.disp += int32_t(chunk);
            done += chunk;
        }
        return;
    }
    // the string form
    Oper ra = fixed(0), rd = fixed(7);
    loadAddress(at, rd, *dest, addressFlag);
    if (Oper_IsIntConst(&v)) {
        vector_expand_value(at, &v, unit);
        after(at, NewInst(OP_MOV, kNoCC, &ra, &v, nullptr, SZ_DWORD, SZ_NONE));
    } else {
        if (v.opclass == OcMemory && unit != SZ_DWORD)
            after(at, NewInst(OP_MOVZX, kNoCC, &ra, &v, nullptr, unit, SZ_DWORD));
        else
            after(at, NewInst(OP_MOV, kNoCC, &ra, &v, nullptr, SZ_DWORD, SZ_NONE));
        vector_expand_value(at, &ra, unit);
    }
    Oper rc, none;
    NoneOp(&rc);
    NoneOp(&none);
    auto stos = [&](uint16_t opcode, bool repeated) {
        Inst *i = NewInst(opcode, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE);
        after(at, repeated ? PrefixInst(i, OP_REP) : i);
    };
    if (constCount) {
        uint32_t strings = bytes / 4 + (bytes & 1) + (bytes % 4 >= 2 ? 1 : 0);
        if (strings < 8) {
            for (uint32_t k = 0; k < bytes / 4; ++k)
                stos(OP_STOSD, false);
        } else {
            rc = fixed(1);
            Oper n = Oper_Immediate(bytes / 4);
            after(at, NewInst(OP_MOV, kNoCC, &rc, &n, nullptr, SZ_DWORD, SZ_NONE));
            stos(OP_STOSD, true);
        }
        if (bytes % 4 >= 2)
            stos(OP_STOSW, false);
        if (bytes & 1)
            stos(OP_STOSB, false);
    } else {
        rc = fixed(1);
        after(at, NewInst(OP_MOV, kNoCC, &rc, count, nullptr, SZ_DWORD, SZ_NONE));
        stos(unit == SZ_BYTE ? OP_STOSB : unit == SZ_WORD ? OP_STOSW : OP_STOSD, true);
    }
    after(at, NewInst(OP_NOOP, kNoCC, &ra, &rd, rc.mode == OmNone ? nullptr : &rc, SZ_NONE, SZ_NONE));
}

Inst *CodeGen_GenPushBytes(Inst *at, const Oper *src, uint32_t size, uint32_t *counter)
{
    auto push = [&](const Oper &value) {
        after(&at, NewInst(OP_PUSH, kNoCC, &value, nullptr, nullptr, SZ_DWORD, SZ_NONE));
        if (counter)
            *counter += 4;
    };
    if (src->mode == OmConst) {
        if (size != 4)
            blockOpsError("CodeGen_GenPushBytes", 755);
        push(*src);
        return at;
    }
    if (src->mode == OmLongConst) {
        if (size != 8)
            blockOpsError("CodeGen_GenPushBytes", 769);
        Oper high, low;
        push(*ConstOp(&high, Oper_GetIntConstHi(src)));
        push(*ConstOp(&low, Oper_GetIntConst(src)));
        return at;
    }
    if (!Oper_IsMemory(src))
        blockOpsError("CodeGen_GenPushBytes", 788);
    // From the end, so that the first byte ends at the lowest address. The
    // odd bytes are loaded zero-extended: the pushed word then holds no stale
    // upper bytes, and no partial register write waits on the register's
    // earlier value.
    int32_t p = src->disp + int32_t(size);
    Oper from = *src;
    if (uint32_t odd = size % 4) {
        Oper t = RegAll_NewTemp();
        p -= odd == 2 ? 2 : 1;
        from.disp = p;
        after(&at, NewInst(OP_MOVZX, kNoCC, &t, &from, nullptr, odd == 2 ? SZ_WORD : SZ_BYTE, SZ_DWORD));
        if (odd == 3) {
            Oper sixteen;
            after(&at, NewInst(OP_SHL, kNoCC, &t, ConstOp(&sixteen, 16), nullptr, SZ_DWORD, SZ_NONE));
            p -= 2;
            from.disp = p;
            after(&at, NewInst(OP_MOV, kNoCC, &t, &from, nullptr, SZ_WORD, SZ_NONE));
        }
        push(t);
    }
    for (uint32_t k = 0; k < size / 4; ++k) {
        p -= 4;
        from.disp = p;
        push(from);
    }
    return at;
}
