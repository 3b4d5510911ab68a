#include "BackEnd/x86/CodeGen/X86Asm.h"

#include <cstring>
#include <strings.h>

#include "BackEnd/x86/CodeGen/Oper.h"

bool AsmExpr_ParseRegister(const char *word, int, Oper *op, int16_t *sizeCode) {
    struct Row { const char *names[8]; uint8_t mode; int16_t size; };
    static const Row kRows[] = {
        {{"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"}, OmReg, 0},
        {{"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"}, OmReg, 1},
        {{"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"}, OmReg, 2},
        {{"st0", "st1", "st2", "st3", "st4", "st5", "st6", "st7"}, OmFPReg, 3},
        {{"mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7"}, OmMMReg, 3},
        {{"xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"}, OmXMMReg, 5},
    };
    for (const Row &row : kRows) {
        for (int i = 0; i < 8; ++i) {
            if (strcasecmp(word, row.names[i]) == 0) {
                std::memset(op, 0, sizeof *op);
                op->opclass = 1;
                op->mode = row.mode;
                op->reg = uint16_t(i);
                *sizeCode = row.size;
                return true;
            }
        }
    }
    return false;
}
