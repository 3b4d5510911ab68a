// Block fills: a counted REP STOSD and the bytes left over.
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/Inst.h"

namespace {

Inst *after(Inst **at, Inst *inst) {
    *at = *at ? InsInstAfter(*at, inst) : InsInstBefore(InstList.first, inst);
    return *at;
}

Oper reg(uint16_t r) {
    Oper o;
    return *RegClassOp(&o, OmReg, nullptr, r, kNoReg);
}

}  // namespace

void CodeGen_GenSetBytes(Inst **at, const Oper *dest, const Oper *value, uint32_t count) {
    Oper edi = reg(7), ecx = reg(1), eax = reg(0), n;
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
