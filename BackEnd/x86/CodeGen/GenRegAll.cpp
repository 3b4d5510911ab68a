#include "BackEnd/x86/CodeGen/GenRegAll.h"

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"

#include <map>

uint32_t RegAll_GlobalRegisterVars[4];

namespace {

bool isScalarKind(const Type *t) { return t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER; }

}  // namespace

uint32_t RegAll_GetTypeRegType(Type *type, bool, bool) {
    if (type->kind == TK_STRUCT) {
        auto *st = static_cast<StructType *>(type);
        if (st->stype == STRUCT_KIND_M64)
            return REGTYPE_MMX;
        if (st->stype >= STRUCT_KIND_M128 && st->stype <= STRUCT_KIND_M128I)
            return REGTYPE_XMM;
        if (st->members && !st->members->next && isScalarKind(st->members->type))
            type = st->members->type;
    } else if (type->kind == TK_CLASS) {
        auto *ct = static_cast<ClassType *>(type);
        if (ct->ivars && !ct->ivars->next && isScalarKind(ct->ivars->type) && CClass_IsPODClass(ct))
            type = ct->ivars->type;
    }
    if (type->kind == TK_FLOAT) {
        if (type->size == 4)
            return (copts.mmx && copts.k63d) ? 0x0Cu : copts.sse ? 0x24u : uint32_t(REGTYPE_X87);
        if (type->size == 8)
            return copts.sse2 ? 0x24u : uint32_t(REGTYPE_X87);
        return 0x04;
    }
    if (isScalarKind(type)) {
        if (type->size <= 4)
            return REGTYPE_GENERAL;
        if (type->size == 8)
            return copts.mmx ? 0x0Au : uint32_t(REGTYPE_GENERAL);
    }
    return 0;
}

const char *RegAll_GetRegisterName(int regClass, int reg) {
    static const char *const kNames[4][8] = {
        {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"},
        {"st(0)", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"},
        {"mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7"},
        {"xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"},
    };
    if (regClass < 0 || regClass > 3 || reg < 0 || reg > 7)
        return "";
    return kNames[regClass][reg];
}

uint32_t RegAll_GetScratchRegs(int regClass) { return regClass == 0 ? 0x07 : 0xFF; }

// stand-in: the virtual-register records are not built yet; the counters and
// forced bindings live in a small map for operand validation.
uint16_t RegAll_NextVirtRegNumber[4] = {8, 8, 8, 8};

namespace {
std::map<uint32_t, uint16_t> forcedRegs;
}

void RegAll_ForceRegister(uint8_t mode, uint16_t reg, uint16_t physical) {
    forcedRegs[uint32_t(mode) << 16 | reg] = physical;
}

uint16_t RegAll_GetForcedRegister(uint8_t mode, uint16_t reg) {
    auto it = forcedRegs.find(uint32_t(mode) << 16 | reg);
    return it == forcedRegs.end() ? uint16_t(0xFFFF) : it->second;
}

void RegAll_ResetVirtRegs() {
    for (uint16_t &n : RegAll_NextVirtRegNumber)
        n = 8;
    forcedRegs.clear();
}
