// Block fills: a counted REP STOSD and the bytes left over; block moves
// through a register when short, as a string move when long.
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"

namespace {

Inst *after(Inst **at, Inst *inst) {
    *at = *at ? InsInstAfter(*at, inst) : InsInstBefore(InstList.first, inst);
    return *at;
}

}  // namespace

void CodeGen_GenSetBytes(Inst **at, const Oper *dest, const Oper *value, uint32_t count) {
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

void CodeGen_GenMoveBytes(Inst **at, const Oper *dest, const Oper *src, uint32_t size) {
    bool constant = src->opclass == OcConstant && src->mode == OmConst;
    if (dest->opclass != OcMemory || !(src->opclass == OcMemory || (constant && size <= 4))) {
        MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/GenExprBlockOps", "GenMoveBytesMov", 160);
        throw RegAll_FunctionAbandoned{};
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

void CodeGen_GenMoveBytesString(Inst **at, const Oper *dest, const Oper *src, uint32_t size) {
    Oper rd = RegAll_NewForcedTemp(7), rs = RegAll_NewForcedTemp(6);
    after(at, NewInst(OP_LEA, kNoCC, &rd, dest, nullptr, SZ_DWORD, SZ_NONE));
    after(at, NewInst(OP_LEA, kNoCC, &rs, src, nullptr, SZ_DWORD, SZ_NONE));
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
