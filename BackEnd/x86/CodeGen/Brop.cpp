#include "BackEnd/x86/CodeGen/Brop.h"

#include <cstdlib>
#include <cstring>

#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/Common/MemPool.h"

uint32_t Brop_CodeAlignment = 16;

namespace {

constexpr const char *kSource = "BackEnd/x86/CodeGen/Brop";

BropEntry *head, *tail;

[[noreturn]] void fail(const char *function, int line)
{
    MlInternalError(1, nullptr, kSource, function, line);
    std::abort();
}

bool isLabel(const BropEntry *e) { return e->inst->opcode == OP_LABEL; }
bool isBranch(const BropEntry *e) { return e->inst->opcode == OP_JMP || e->inst->opcode == OP_JCC; }
int32_t growth(const BropEntry *e) { return e->inst->opcode == OP_JMP ? 3 : 4; }

void writeLabel(const BropEntry *e, uint32_t *labelAddr)
{
    if (isLabel(e))
        labelAddr[e->inst->op[0].value] = e->addr;
}

// Absorbs earlier growth into an aligned label's padding; returns the growth
// that still moves what follows.
int32_t absorb(BropEntry *e, int32_t g)
{
    if (e->align) {
        if (e->pad > g) {
            e->pad -= g;
            return 0;
        }
        g -= e->pad;
        e->addr += uint32_t(g);
        e->pad = 0;
        return g;
    }
    e->addr += uint32_t(g);
    return g;
}

// Re-aligns every aligned label; returns the added growth and whether a
// label moved.
int32_t realign(uint32_t *labelAddr, bool *moved)
{
    int32_t g = 0;
    *moved = false;
    for (BropEntry *e = head; e; e = e->next) {
        g = absorb(e, g);
        if (e->align && isLabel(e)) {
            uint32_t aligned = Brop_AlignUp(e->addr, e->align, e->maxPad);
            if (aligned != e->addr) {
                int32_t d = int32_t(aligned - e->addr);
                e->pad += d;
                g += d;
                e->addr = aligned;
                *moved = true;
            }
        }
        writeLabel(e, labelAddr);
    }
    return g;
}

// One sweep growing the short branches that do not reach; returns by how
// much the end of the function moved and sets `grew` when any branch grew.
// The two differ: an aligned label's padding can take up all the growth in
// front of it, and the labels before it have still moved.
int32_t growSweep(uint32_t *labelAddr, bool *grew)
{
    int32_t g = 0;
    *grew = false;
    for (BropEntry *e = head; e; e = e->next) {
        g = absorb(e, g);
        writeLabel(e, labelAddr);
        if (!isBranch(e) || e->inst->size != SZ_SHORT)
            continue;
        const Oper &target = e->inst->op[0];
        // Both ends already carry this sweep's growth for a backward target;
        // a forward target still has the previous sweep's offset, which only
        // understates the distance the next sweep measures again.
        int32_t disp = int32_t(labelAddr[target.value]) + target.labelOffset - int32_t(e->addr) - 2;
        if (disp >= -128 && disp <= 127)
            continue;
        e->inst->size = SZ_NEAR;
        e->inst->flags |= INST_STALE;
        g += growth(e);
        *grew = true;
        if (e->inst->flags & INST_KEEPJUMPSIZE)
            X86Error_InstWarning(e->inst, 66, disp);
    }
    return g;
}

// Repeats growth sweeps until nothing grows; true when any branch grew.
bool growAll(uint32_t *labelAddr, int32_t *reduction)
{
    bool grew = false;
    for (;;) {
        bool grewNow;
        *reduction -= growSweep(labelAddr, &grewNow);
        if (!grewNow)
            return grew;
        grew = true;
    }
}

}  // namespace

void Brop_InitAlignment() { Brop_CodeAlignment = copts.x86_processor == 4 ? 32 : 16; }

void Brop_Reset() { head = tail = nullptr; }

void Brop_Add(Inst *inst, uint32_t offset)
{
    auto *e = static_cast<BropEntry *>(Mem_FunctionAlloc(sizeof(BropEntry)));
    std::memset(e, 0, sizeof *e);
    e->inst = inst;
    e->addr = offset;
    if (tail)
        tail->next = e;
    else
        head = e;
    tail = e;
}

uint32_t Brop_AlignUp(uint32_t offset, uint32_t alignment, uint32_t maxPad)
{
    if (alignment == 0)
        return offset;
    uint32_t r = offset % alignment;
    if (alignment - maxPad >= r)
        return offset;
    return offset + alignment - r;
}

uint32_t assign_aligns(uint32_t *labelAddr)
{
    // 1. Take the sizing pass's padding out; the aligned label remembers its
    //    alignment and the ALIGN entry leaves the list.
    int32_t s = 0;
    BropEntry *prev = nullptr;
    for (BropEntry *e = head; e;) {
        uint32_t original = e->addr;
        e->addr -= uint32_t(s);
        if (e->inst->opcode == OP_ALIGN) {
            BropEntry *label = e->next;
            if (!label)
                fail("assign_aligns", 79);
            uint32_t alignment = e->inst->op[0].value, maxPad = e->inst->op[1].value;
            if (Brop_AlignUp(original, alignment, maxPad) != label->addr)
                fail("assign_aligns", 85);
            if (!isLabel(label))
                fail("assign_aligns", 87);
            label->align = uint16_t(alignment);
            label->maxPad = uint16_t(maxPad);
            label->pad = 0;
            s += int32_t(label->addr - original);
            if (prev)
                prev->next = label;
            else
                head = label;
            e = label;
            continue;
        }
        writeLabel(e, labelAddr);
        prev = e;
        e = e->next;
    }
    tail = prev;
    int32_t reduction = s;

    // 2. Every undecided branch starts short.
    s = 0;
    for (BropEntry *e = head; e; e = e->next) {
        e->addr -= uint32_t(s);
        writeLabel(e, labelAddr);
        if (!isBranch(e))
            continue;
        if (e->inst->size == SZ_NONE) {
            e->inst->size = SZ_SHORT;
            e->inst->flags |= INST_STALE;
            s += growth(e);
        } else if ((e->inst->flags & (INST_INLINEASM | INST_VOLATILE)) == (INST_INLINEASM | INST_VOLATILE)) {
            e->inst->flags |= INST_KEEPJUMPSIZE;
        }
    }
    reduction += s;

    // 3. Align the labels at their new offsets.
    bool moved;
    reduction -= realign(labelAddr, &moved);

    // 4. Grow the short branches that do not reach, until stable.
    if (!growAll(labelAddr, &reduction))
        return uint32_t(reduction);

    // 6. Settle: growth may have moved aligned labels, and re-aligning them
    //    may put other branches out of reach.
    for (;;) {
        reduction -= realign(labelAddr, &moved);
        if (!moved)
            return uint32_t(reduction);
        if (!growAll(labelAddr, &reduction))
            return uint32_t(reduction);
    }
}
