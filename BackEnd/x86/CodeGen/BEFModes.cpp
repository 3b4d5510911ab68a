#include "BackEnd/x86/CodeGen/BEFModes.h"

#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "FrontEnd/C/CCompiler.h"

namespace {

enum Mode { kNone, kMMX, kX87, kAny };  // kAny: x87 mode, no x87 code yet

// The mode the instruction needs, kNone when either will do.
Mode requirement(const Inst *inst)
{
    switch (inst->opcode) {
    case OP_EMMS:
    case OP_FEMMS: return kNone;
    case OP_CALL:
    case OP_CALLI:
    case OP_RET:
    case OP_PS_RET:
    case OP_JMP:
    case OP_JCC:
    case OP_LABEL: return kX87;
    default: break;
    }
    for (const Oper &o : inst->op)
        if (o.mode == OmMMReg)
            return kMMX;
    if (OpcodeTable[inst->opcode].isX87 || Inst_IsBranch(inst))
        return kX87;
    return kNone;
}

}  // namespace

void BEF_ComputeFPModes()
{
    bool any = false;
    for (Inst *i = InstList.first; i && !any; i = i->next)
        any = requirement(i) == kMMX;
    if (!any)
        return;
    Mode current = kAny;
    for (Inst *i = InstList.first; i; i = i->next) {
        Mode r = requirement(i);
        if (i->opcode == OP_EMMS || i->opcode == OP_FEMMS)
            current = kAny;
        if (r == kMMX) {
            if (current == kX87 && copts.k63d)
                InsInstBefore(i, NewInst(OP_FEMMS, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE));
            current = kMMX;
        } else if (r == kX87) {
            // FEMMS leaves the MMX registers undefined: where MMX code may go
            // on (after a jump or label), and before a return of a result in MM0,
            // EMMS, which keeps them
            bool ret = i->opcode == OP_RET || i->opcode == OP_PS_RET;
            bool x87Code = OpcodeTable[i->opcode].isX87 || i->opcode == OP_CALL || i->opcode == OP_CALLI ||
                           (ret && !(InlineAsm_ReturnOp && InlineAsm_ReturnOp->mode == OmMMReg));
            if (current == kMMX) {
                uint16_t op = copts.k63d && x87Code ? OP_FEMMS : OP_EMMS;
                Inst *s = NewInst(op, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE);
                InsInstBefore(i, FlagInst(s, uint16_t(i->flags & INST_INLINEASM)));
                current = kAny;
            }
            // the x87 code itself has clobbered the MMX registers
            if (OpcodeTable[i->opcode].isX87)
                current = kX87;
        }
    }
}
