#include "BackEnd/x86/CodeGen/BEFModes.h"

#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "FrontEnd/C/CCompiler.h"

namespace {

enum Mode { kNone, kMMX, kX87 };

// The mode the instruction needs, kNone when either will do.
Mode requirement(const Inst *inst) {
    switch (inst->opcode) {
    case OP_EMMS: case OP_FEMMS:
        return kNone;
    case OP_CALL: case OP_CALLI: case OP_RET: case OP_PS_RET: case OP_JMP: case OP_JCC: case OP_LABEL:
        return kX87;
    default:
        break;
    }
    for (const Oper &o : inst->op)
        if (o.mode == OmMMReg)
            return kMMX;
    if (OpcodeTable[inst->opcode].isX87 || Inst_IsBranch(inst))
        return kX87;
    return kNone;
}

}  // namespace

void BEF_ComputeFPModes() {
    bool any = false;
    for (Inst *i = InstList.first; i && !any; i = i->next)
        any = requirement(i) == kMMX;
    if (!any)
        return;
    Mode current = kX87;
    for (Inst *i = InstList.first; i; i = i->next) {
        Mode r = requirement(i);
        if (i->opcode == OP_EMMS || i->opcode == OP_FEMMS)
            current = kX87;
        if (r == kMMX) {
            if (current == kX87 && copts.k63d)
                InsInstBefore(i, NewInst(OP_FEMMS, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE));
            current = kMMX;
        } else if (r == kX87 && current == kMMX) {
            Inst *s = NewInst(copts.k63d ? OP_FEMMS : OP_EMMS, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE);
            InsInstBefore(i, FlagInst(s, uint16_t(i->flags & INST_INLINEASM)));
            current = kX87;
        }
    }
}
