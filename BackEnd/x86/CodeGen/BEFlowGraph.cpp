#include "BackEnd/x86/CodeGen/BEFlowGraph.h"

#include "BackEnd/x86/CodeGen/Inst.h"

// stand-in: no blocks; an instruction's block-end marks follow its effects.

void BEF_UpdateInstFlags(Inst *inst) {
    uint32_t effects = Inst_GetEffects(inst);
    inst->flags &= uint16_t(~(INST_ENDNODE | INST_FALLTHROUGH));
    if (effects & efTransfer) {
        inst->flags |= INST_ENDNODE;
        if ((effects & efMayContinue) || inst->excState)
            inst->flags |= INST_FALLTHROUGH;
    }
}

BEFNode *BEF_InsertInstIntoNode(Inst *, Inst *inst) {
    BEF_UpdateInstFlags(inst);
    return nullptr;
}

BEFNode *BEF_DeleteInstFromNode(Inst *) { return nullptr; }

BEFNode *BEF_FindLabelNode(uint32_t) { return nullptr; }

int BEF_CheckFlow(BEFNode *) { return 0; }
