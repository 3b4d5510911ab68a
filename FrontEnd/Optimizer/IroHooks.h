// What the optimizer asks of the target: 21 callback slots that the back end
// hands over once per file; a null slot means the target offers nothing
// there and the matching transformation is left out.
#pragma once

#include <cstdint>

struct CodeLabel;
struct Object;
struct Statement;

using OptHook = void *;

struct OptHookTable {
    OptHook slots[21];
};

// The order in which the target evaluates a call's arguments: fills
// order[i] with the source position of the i-th argument it computes (one
// entry per argument of the call's list) and returns nonzero.
struct ENode;
using ArgOrderHook = int (*)(ENode *call, uint16_t *order);
constexpr int kArgOrderSlot = 2;

// What one inline-asm statement does, as the back end's effects hook (slot
// 4) describes it; the hook zeroes the record first.
struct AsmEffects {
    uint8_t unknownEffects;  // not describable: the statement is opaque
    uint8_t writesMemory;    // memory no entry names
    uint8_t readsMemory;
    uint8_t transfersControl;  // leaves the known flow (return, computed target)
    uint8_t calls;             // a call or software interrupt: may raise
    uint8_t noFallThrough;
    uint8_t fixedPosition;  // directives and pseudo-instructions
    uint8_t pseudo;
    uint32_t entryCount;
    uint32_t labelCount;
    struct Entry {
        uint8_t access;  // 0 read, 1 written, 2 written in part, 3 address only, 4 read and written
        Object *object;
        int32_t offset;  // -1 when a register takes part in the address
        uint32_t size;
    } entries[16];
    CodeLabel *labels[16];  // the jump targets it names
};
// An entry's access kinds: read (0, 4), written whole or in part (1, 2, 4).
inline bool AsmEntryReads(const AsmEffects::Entry &entry) { return entry.access == 0 || entry.access == 4; }
inline bool AsmEntryWrites(const AsmEffects::Entry &entry)
{
    return entry.access == 1 || entry.access == 2 || entry.access == 4;
}
using AsmEffectsHook = void (*)(Statement *statement, AsmEffects *effects);
constexpr int kAsmEffectsSlot = 4;

// The slots in force; indexes as in `OptHookTable`.
extern OptHook IRO_Hooks[21];

// The function being optimized, or null for initialization code.
extern Object *IRO_CurrentFunction;
// The function being optimized was marked as holding a `__try` statement.
bool IRO_CurrentFunctionHasTry();
