// The known-contents pass of the peephole optimizer: a forward walk over the
// instruction list that remembers, for each integer, MMX and XMM register,
// up to two operands whose value the register holds. It deletes loads,
// stores and exchanges that change nothing, takes a register for a memory
// operand it holds, and turns constant loads into increments or byte loads
// and address computations into moves or additions. The knowledge is that
// of straight-line code: labels, calls, jumps and every instruction the walk
// does not understand drop it.
#include <initializer_list>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/Peephole.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CCompiler.h"

namespace {

// The table is one array: entries 0 to 13 belong to integer registers, 14 to 21 to MMX and 22 to
// 29 to XMM, so a vector register's entry is its bank's base plus its number. XMM3, for one, is
// entry 25.
constexpr int kEntries = 30, kMMXBase = 14, kXMMBase = 22;

// One fact about a register: it holds the value of `oper` over the width `size`. A free slot has
// an OcNone operand and size -1, which makes it fail any width test as well.
struct ContentSlot {
    Oper oper;
    int8_t size;
};

// Two facts can hold at once, for instance a register that was loaded from a frame slot and then
// copied to another register. Both describe the same current value, so a write to the register
// must clear both.
struct RegisterContents {
    ContentSlot a, b;
};

RegisterContents gTable[kEntries];
// Set while the direction flag is known to be clear, so that a further CLD can go. STD and reset()
// take it back.
bool gCldSeen;

void reset()
{
    for (RegisterContents &e : gTable) {
        NoneOp(&e.a.oper);
        NoneOp(&e.b.oper);
        e.a.size = e.b.size = -1;
    }
    gCldSeen = false;
}

void freeSlot(ContentSlot &s)
{
    NoneOp(&s.oper);
    s.size = -1;
}

// Compares what the operands name, not how wide the access is; callers compare the sizes
// themselves.
bool same(const Oper &a, const Oper &b) { return a.mode == b.mode && Oper_SameCore(&a, &b); }

// An unknown size reaches past every slot.
int32_t bytesOf(int8_t size)
{
    // A size code without a byte count gives 0 here; 512 then makes the overlap tests err towards
    // forgetting.
    int32_t bytes = Inst_SizeCodeBytes(size);
    return bytes ? bytes : 512;
}

bool hasBase(const Oper &o) { return o.reg != kNoReg; }
bool hasIndex(const Oper &o) { return o.index != kNoReg; }

bool usesRegInAddress(const Oper &o, uint16_t reg)
{
    if (o.opclass != OcMemory)
        return false;
    // For a local only the index counts as an address register. Any other memory operand also
    // depends on its base.
    return (o.mode != OmLocal && o.reg == reg) || o.index == reg;
}

template <typename F> void forEachSlot(F f)
{
    for (RegisterContents &e : gTable) {
        f(e.a);
        f(e.b);
    }
}

// Must run for each write to an integer register, before the new content is recorded. It clears
// what the register held, and also what other registers hold by reference to it: copies of it and
// operands addressed through it.
void forgetIntRegister(uint16_t reg, int8_t size)
{
    // A byte operand numbered 4 to 7 is AH, CH, DH or BH, part of registers 0 to 3. A write to DH
    // (6) must therefore drop what is known of EDX (2), not of ESI.
    if (size == SZ_BYTE && reg >= 4 && reg <= 7)
        reg = uint16_t(reg - 4);
    if (reg >= 14)
        return;
    freeSlot(gTable[reg].a);
    freeSlot(gTable[reg].b);
    forEachSlot([&](ContentSlot &s) {
        if ((s.oper.mode == OmReg && s.oper.reg == reg) || usesRegInAddress(s.oper, reg))
            freeSlot(s);
    });
}

void forgetVectorRegister(int base, uint8_t mode, uint16_t reg)
{
    if (reg >= 8)
        return;
    freeSlot(gTable[base + reg].a);
    freeSlot(gTable[base + reg].b);
    forEachSlot([&](ContentSlot &s) {
        if (s.oper.mode == mode && s.oper.reg == reg)
            freeSlot(s);
    });
}

void forgetAllMemory()
{
    forEachSlot([](ContentSlot &s) {
        if (s.oper.opclass == OcMemory)
            freeSlot(s);
    });
}

// Two locals whose lifetimes do not meet may share a frame slot: what one
// store writes may be what a register was known to hold of the other.
bool sharedFrameSlot(const Oper &a, int8_t sizeA, const Oper &b, int8_t sizeB)
{
    // The same object on both sides is left to the other overlap tests; this one is for two
    // different locals.
    if (a.mode != OmLocal || b.mode != OmLocal || a.ref == b.ref)
        return false;
    int baseA, baseB;
    int32_t dispA, dispB;
    // When a final location is not available, or the two bases differ, the distance between the
    // locals is unknown and they count as shared.
    if (!a.ref || !b.ref || !StackFrame_GetFinalLocalLocation(a.ref, &baseA, &dispA) ||
        !StackFrame_GetFinalLocalLocation(b.ref, &baseB, &dispB))
        return true;
    if (baseA != baseB)
        return true;
    int64_t startA = int64_t(dispA) + a.disp, startB = int64_t(dispB) + b.disp;
    // Half-open ranges: a DWORD at 8 covers 8 to 11, so it meets a WORD at 10 (8 < 12 and 10 < 12)
    // but not a DWORD at 12 (12 < 12 fails).
    return startA < startB + bytesOf(sizeB) && startB < startA + bytesOf(sizeA);
}

// The same registers and object with intersecting displacements: the same
// bytes, whatever the overlap query says of two absolute addresses.
bool sameAddressRange(const Oper &a, int8_t sizeA, const Oper &b, int8_t sizeB)
{
    if (a.opclass != OcMemory || a.mode != b.mode || a.ref != b.ref || a.reg != b.reg || a.index != b.index ||
        a.scale != b.scale)
        return false;
    int64_t startA = a.disp, startB = b.disp;
    return startA < startB + bytesOf(sizeB) && startB < startA + bytesOf(sizeA);
}

// Called for the destination of a write. A register loses its own entry and all that refers to it;
// a memory operand drops the facts whose bytes the write may touch, and any one of the three
// overlap tests is enough to drop a fact.
void forgetOperand(const Oper &o, int8_t size)
{
    if (o.mode == OmReg) {
        forgetIntRegister(o.reg, size);
        return;
    }
    if (o.mode == OmMMReg) {
        forgetVectorRegister(kMMXBase, OmMMReg, o.reg);
        return;
    }
    if (o.mode == OmXMMReg) {
        forgetVectorRegister(kXMMBase, OmXMMReg, o.reg);
        return;
    }
    if (o.opclass == OcNone)
        return;
    forEachSlot([&](ContentSlot &s) {
        if (s.oper.opclass == o.opclass &&
            (Oper_CanOverlapCore(&s.oper, &o, bytesOf(s.size), bytesOf(size), 0) ||
             sharedFrameSlot(s.oper, s.size, o, size) || sameAddressRange(s.oper, s.size, o, size)))
            freeSlot(s);
    });
}

// A slot of the frame, which the layout has turned into its final base
// register (ESP, or EBP where it addresses the frame) and displacement: a
// local as before, forgotten when its base register moves.
bool frameSlot(const Oper &o)
{
    return o.mode == OmMem && !hasIndex(o) &&
           (o.reg == 4 || (o.reg == 5 && StackFrame_EBPAddressesFrame()));
}

// The first fact takes slot a and a later one overwrites b, so a third fact replaces the second
// and the oldest stays. Nothing is cleared here: a caller whose instruction changed the register
// has to forget it first.
void store(int entry, const Oper &o, int8_t size)
{
    ContentSlot &s = gTable[entry].a.oper.opclass == OcNone ? gTable[entry].a : gTable[entry].b;
    s.oper = o;
    s.size = size;
}

// Adds a fact only if later writes can be matched against it. Memory behind an ordinary base or
// index register, such as [ESI + 4], is left out; a missing fact costs an optimization, while a
// wrong one would change the program.
void record(int entry, const Oper &o, int8_t size)
{
    switch (o.mode) {
    case OmReg:
    case OmMMReg:
    case OmXMMReg:
    case OmSeg:
    case OmConst:
    case OmNameRef: break;
    case OmMem:
        // a register loaded from a slot of its own base names another one
        if ((hasBase(o) && (!frameSlot(o) || o.reg == entry)) || hasIndex(o))
            return;
        break;
    case OmLocal:
    case OmPicPid:
    case OmThreadLocal:
    case OmStaticLink:
    case OmPoolConst:
        // A load through the register it overwrites, as in r = [r + d], leaves an operand that
        // names a different place afterwards, so it gives no fact.
        if (hasIndex(o) || (o.mode != OmLocal && hasBase(o) && o.reg == entry))
            return;
        break;
    default:
        if (entry < 14)
            forgetIntRegister(uint16_t(entry), size);
        return;
    }
    store(entry, o, size);
}

// A fact answers for its own width and for narrower ones, since the low bytes of a value lie at
// the same address. A DWORD fact satisfies a WORD query, but a DWORD loaded by MOVD does not
// satisfy a QWORD one.
bool holds(int entry, const Oper &o, int8_t size)
{
    for (const ContentSlot *s : {&gTable[entry].a, &gTable[entry].b})
        if (s->oper.opclass != OcNone && s->size >= size && same(s->oper, o))
            return true;
    return false;
}

// The first register of [first, first + 8) that holds the memory operand.
int holder(int first, const Oper &o, int8_t size)
{
    if (o.opclass != OcMemory)
        return -1;
    for (int r = 0; r < 8; ++r)
        if (holds(first + r, o, size))
            return r;
    return -1;
}

// Operands, opcode or size have changed, so the register sets and effects computed earlier no
// longer fit. forgetWrites() relies on them.
void stale(Inst *inst)
{
    inst->flags |= INST_STALE;
    Inst_ComputeEffects(inst, INST_STALE);
}

// Overwrites the operand in place. A caller that wants to record the memory operand afterwards has
// to copy it first.
void useKnownRegister(Inst *inst, Oper &o)
{
    int r = holder(0, o, inst->size);
    if (r < 0)
        return;
    RegClassOp(&o, OmReg, nullptr, uint16_t(r), kNoReg);
    stale(inst);
}

void useKnownVector(Inst *inst, Oper &o, int base, uint8_t mode)
{
    int r = holder(base, o, inst->size);
    if (r < 0)
        return;
    RegClassOp(&o, mode, nullptr, uint16_t(r), kNoReg);
    stale(inst);
}

bool flagsFree(const Inst *inst) { return !(inst->flags & INST_FLAGSUSED); }
bool isP4() { return copts.x86_processor == 7; }
bool isGeneric() { return copts.x86_processor == 0; }

// Rewrites are not made to instructions the user wrote or fenced off.
bool fixed(const Inst *inst)
{
    return (inst->flags & (INST_VOLATILE | INST_NOPEEP | INST_INLINEASM)) || inst->excState || inst->prefixes;
}

// Handles MOV and CMOVcc. The conditional form may or may not write, so it can only destroy
// knowledge: its destination is forgotten like that of a MOV, but nothing is recorded from it.
void moveRule(Inst *c)
{
    Oper &a = c->op[0], &b = c->op[1];
    bool isMov = c->opcode == OP_MOV;
    if (a.mode != OmReg) {
        // The register is already known to hold what this frame slot contains, so storing it back
        // changes nothing. This covers a load followed by a store of the unchanged value.
        if (c->size == SZ_DWORD && (a.mode == OmLocal || frameSlot(a)) && b.mode == OmReg && b.reg < 8 &&
            holds(b.reg, a, SZ_DWORD)) {
            RemoveInst(c);
            return;
        }
        forgetOperand(a, c->size);
        // After the store, register and memory agree, so a later load of the same operand can use
        // the register.
        if (c->size == SZ_DWORD && b.mode == OmReg && b.reg < 8 && isMov)
            record(b.reg, a, c->size);
        return;
    }
    uint16_t r = a.reg;
    if (same(a, b)) {
        RemoveInst(c);
        return;
    }
    // A partial write leaves a mixture of old and new bytes, which no single operand describes.
    if (c->size != SZ_DWORD || r >= 8) {
        forgetIntRegister(r, c->size);
        return;
    }
    // Right for the conditional move too: if the register already holds the source value, both
    // outcomes leave it unchanged.
    if (holds(r, b, SZ_DWORD)) {
        RemoveInst(c);
        return;
    }
    if (isMov && b.mode == OmConst) {
        const ContentSlot *known = nullptr;
        for (const ContentSlot *s : {&gTable[r].a, &gTable[r].b})
            if (s->oper.mode == OmConst && s->size == SZ_DWORD && !known)
                known = s;
        if (known) {
            // The difference is taken in 64 bits so that it cannot overflow. From 0xFFFFFFFF to 0
            // it is 0 - (-1) = 1, one increment; from 0x7FFFFFFF to 0x80000000 it is far from 1,
            // and the MOV stays.
            int64_t diff = int64_t(int32_t(b.value)) - int64_t(int32_t(known->oper.value));
            // MOV leaves the flags alone but INC, DEC, ADD and SUB write them, so nothing may be
            // reading the flags across this point. With 5 known, a load of 6 becomes INC, or ADD
            // with 1.
            if ((diff == 1 || diff == -1) && flagsFree(c)) {
                // The new constant has to be saved, because the rewrite replaces or clears the
                // operand that carries it.
                Oper value = b;
                forgetIntRegister(r, SZ_DWORD);
                record(r, value, SZ_DWORD);
                bool add = isP4() || (!copts.optimize_for_size && isGeneric());
                if (add) {
                    c->opcode = diff == 1 ? OP_ADD : OP_SUB;
                    b = Oper_Immediate(1);
                } else {
                    c->opcode = diff == 1 ? OP_INC : OP_DEC;
                    NoneOp(&b);
                }
                stale(c);
                return;
            }
        }
        for (const ContentSlot *s : {&gTable[r].a, &gTable[r].b}) {
            // Only registers 0 to 3 have a byte name for their low part. With 0x1234 known,
            // loading 0x1278 becomes a byte move of 0x78: the bits above the low byte agree, and
            // the full constant is what gets recorded.
            if (r < 4 && s->oper.mode == OmConst && s->size >= SZ_DWORD && !copts.prevent_partial_stalls &&
                (s->oper.value & ~0xFFu) == (b.value & ~0xFFu)) {
                // Only the low byte differs: load just that. The register
                // then holds the whole new constant.
                Oper value = b;
                b.value &= 0xFF;
                c->size = SZ_BYTE;
                stale(c);
                forgetIntRegister(r, SZ_DWORD);
                record(r, value, SZ_DWORD);
                return;
            }
        }
    }
    // Keeps the source as written. The next call may turn a memory operand into a register, and
    // the fact worth recording is that the destination now holds that memory.
    Oper copy = b;
    useKnownRegister(c, b);
    forgetIntRegister(r, SZ_DWORD);
    if (isMov)
        record(r, copy, SZ_DWORD);
    // A copy is recorded in both directions, so that moving the value back is recognized as
    // redundant as well.
    if (isMov && b.mode == OmReg && b.reg < 8 && b.reg != r)
        record(b.reg, a, SZ_DWORD);
    // No integer register had the value, but an MMX register may. Its low DWORD then replaces the
    // load through MOVD; a wider fact is enough, as only the low part is taken.
    if (isMov && b.opclass == OcMemory) {
        int m = holder(kMMXBase, b, c->size);
        if (m >= 0) {
            RegClassOp(&b, OmMMReg, nullptr, uint16_t(m), kNoReg);
            c->opcode = OP_MOVD;
            stale(c);
        }
    }
}

void mmxMoveRule(Inst *c)
{
    Oper &a = c->op[0], &b = c->op[1];
    // MOVQ between XMM registers clears the upper half: not a no-op.
    if (c->opcode == OP_MOVQ && same(a, b) && a.mode == OmMMReg) {
        RemoveInst(c);
        return;
    }
    // The operand as it stood before any substitution, so that the fact recorded names the memory
    // and not the register that replaced it.
    Oper before = b;
    if (a.mode == OmMMReg) {
        // MOVQ needs eight bytes, which an MMX register can supply. MOVD takes four and can read
        // them from an integer register.
        if (c->opcode == OP_MOVQ)
            useKnownVector(c, b, kMMXBase, OmMMReg);
        else
            useKnownRegister(c, b);
        forgetOperand(a, c->size);
        if (a.reg < 8)
            record(kMMXBase + a.reg, before, c->size);
        return;
    }
    if (a.mode == OmXMMReg) {
        if (c->opcode == OP_MOVD)
            useKnownRegister(c, b);
        else if (b.mode != OmXMMReg)
            useKnownVector(c, b, kXMMBase, OmXMMReg);
        forgetOperand(a, c->size);
        // MOVQ between XMM registers clears the destination's upper half, so the destination is no
        // copy of its source and no fact is kept.
        if (!(c->opcode == OP_MOVQ && before.mode == OmXMMReg) && a.reg < 8)
            record(kXMMBase + a.reg, before, c->size);
        return;
    }
    forgetOperand(a, c->size);
    if ((b.mode == OmMMReg || b.mode == OmXMMReg) && b.reg < 8)
        record((b.mode == OmMMReg ? kMMXBase : kXMMBase) + b.reg, a, c->size);
}

// The bytes an SSE move carries: the size of a scalar move, all sixteen for
// the packed ones (whose size only tells single from double).
int8_t xmmMoveWidth(const Inst *c) { return c->opcode == OP_MOVS ? c->size : int8_t(SZ_XMMWORD); }

void xmmMoveRule(Inst *c)
{
    Oper &a = c->op[0], &b = c->op[1];
    if (same(a, b)) {
        RemoveInst(c);
        return;
    }
    // The width has to come from the opcode: the size of a packed move would understate the
    // sixteen bytes it writes, and facts about the upper ones would survive.
    int8_t width = xmmMoveWidth(c);
    if (a.mode == OmXMMReg) {
        Oper before = b;
        // A scalar load clears the lanes above; from a register it keeps
        // them, so only the packed moves take the register holding m.
        if (c->opcode != OP_MOVS && b.opclass == OcMemory) {
            int r = holder(kXMMBase, b, width);
            if (r >= 0) {
                RegClassOp(&b, OmXMMReg, nullptr, uint16_t(r), kNoReg);
                stale(c);
            }
        }
        forgetOperand(a, width);
        if (a.reg < 8)
            record(kXMMBase + a.reg, before, width);
        return;
    }
    forgetOperand(a, width);
    if (b.mode == OmXMMReg && b.reg < 8)
        record(kXMMBase + b.reg, a, width);
}

// An MMX or SSE operation whose memory source a register holds takes the
// register: MMX operations read eight bytes, scalar SSE arithmetic its
// size, packed arithmetic and logic sixteen.
void useKnownVectorSource(Inst *c)
{
    Oper &b = c->op[1];
    uint16_t op = c->opcode;
    // An instruction whose third operand is memory is left alone, as only the second operand is
    // replaced here.
    if (fixed(c) || b.opclass != OcMemory || c->op[2].opclass == OcMemory)
        return;
    const OpcodeInfo &row = OpcodeTable[op];
    // The range test relies on the order of the opcode enumeration. An opcode added between the
    // two ends is taken for an operation that reads eight bytes.
    if (c->op[0].mode == OmMMReg && (row.opClasses[1] & OtMMReg) && op >= OP_PACKSSDW && op <= OP_PSADBW &&
        c->size == SZ_QWORD) {
        useKnownVector(c, b, kMMXBase, OmMMReg);
        return;
    }
    if (c->op[0].mode != OmXMMReg || !(row.opClasses[1] & OtXMMReg))
        return;
    int8_t width;
    if (op >= OP_ADDS && op <= OP_SUBS)
        width = c->size;
    else if ((op >= OP_ADDP && op <= OP_SUBP) || op == OP_ANDP || op == OP_ANDNP || op == OP_ORP || op == OP_XORP)
        width = SZ_XMMWORD;
    else
        return;
    // A scalar operation accepts a register known to hold just its operand size, while a packed
    // one needs all sixteen bytes to be known.
    int r = holder(kXMMBase, b, width);
    if (r < 0)
        return;
    RegClassOp(&b, OmXMMReg, nullptr, uint16_t(r), kNoReg);
    stale(c);
}

// Looks for a register that holds the same address up to a constant distance. The distance decides
// the rewrite: zero in the destination itself deletes the LEA, zero in another register makes it a
// MOV, and any other distance from the destination's own old value makes it an ADD.
void leaRule(Inst *c)
{
    Oper &a = c->op[1];
    // A copy marked as an address, to tell a register holding the address from one holding the
    // contents. It also outlives the rewrites below, which overwrite the instruction's operand.
    Oper t = a;
    t.flags |= OBJREF_ADDRESS;
    int q = -1;
    int32_t d = 0;
    if (a.opclass == OcMemory) {
        for (int reg = 0; reg < 8 && q < 0; ++reg) {
            if (a.mode != OmLocal && usesRegInAddress(a, uint16_t(reg)))
                continue;
            for (const ContentSlot *s : {&gTable[reg].a, &gTable[reg].b}) {
                if (s->oper.mode != a.mode || s->size > SZ_DWORD || s->size < 0)
                    continue;
                Oper x = s->oper, y = t;
                // Displacements are blanked on both sides, so operands that differ only there
                // match and their distance can be used.
                x.disp = y.disp = 0;
                if (!same(x, y))
                    continue;
                q = reg;
                // Unsigned subtraction wraps, as address arithmetic does. If ECX holds the address
                // [EAX + 8], then LEA ECX, [EAX + 12] gives d = 4 and becomes ADD ECX, 4.
                d = int32_t(uint32_t(a.disp) - uint32_t(s->oper.disp));
                break;
            }
        }
    }
    bool isReg = c->op[0].mode == OmReg && c->op[0].reg < 8;
    uint16_t r = c->op[0].reg;
    int8_t size = c->size;
    if (q >= 0 && isReg && size == SZ_DWORD) {
        if (d == 0 && q == r) {
            NoopAwayInst(c);
        } else if (d == 0) {
            c->opcode = OP_MOV;
            a = Oper_Register(uint16_t(q));
            stale(c);
        } else if (q == r && flagsFree(c)) {
            // LEA writes no flags; ADD does.
            c->opcode = OP_ADD;
            a = Oper_Immediate(uint32_t(d));
            stale(c);
        }
    }
    // Done even when the LEA was deleted or rewritten, since the register ends up holding this
    // address either way. store() is used instead of record() because an address depends on its
    // registers alone, so forms that record() turns down for contents are usable here.
    if (isReg) {
        forgetIntRegister(r, size);
        // An address built from the register itself names the old value.
        if (size == SZ_DWORD && !usesRegInAddress(t, r))
            store(r, t, size);
    }
}

void exchangeRule(Inst *c, Inst *&next)
{
    Oper &a = c->op[0], &b = c->op[1];
    Inst *n = next;
    while (n && n->opcode == OP_NOOP)
        n = n->next;
    // Two equal exchanges in a row cancel, whichever way round the second names its operands.
    if (n && n->opcode == OP_XCHG && !fixed(n) && n->size == c->size &&
        ((same(n->op[0], a) && same(n->op[1], b)) || (same(n->op[0], b) && same(n->op[1], a)))) {
        // The walk has already picked its next instruction, possibly the one removed here, so it
        // must be moved on before the removal.
        next = n->next;
        RemoveInst(n);
        RemoveInst(c);
        return;
    }
    // If one side already holds the value of the other, swapping them changes nothing.
    if ((a.mode == OmReg && a.reg < 8 && holds(a.reg, b, c->size)) ||
        (b.mode == OmReg && b.reg < 8 && holds(b.reg, a, c->size))) {
        RemoveInst(c);
        return;
    }
    forgetOperand(a, c->size);
    forgetOperand(b, c->size);
}

bool isMMXOrSSE(uint16_t op) { return op >= OP_MOVD && op < OP_NOOP && !OpcodeTable[op].isX87; }

// Forgets what an instruction the walk has no rule for writes, as its
// operands and effects tell; false when that is not known well enough to
// keep anything.
bool forgetWrites(Inst *c)
{
    // Register sets and effects are cached in the instruction, and earlier rewrites may have left
    // them out of date.
    if (c->flags & INST_STALE)
        Inst_ComputeEffects(c, INST_STALE);
    uint32_t ef = Inst_GetEffects(c);
    // Control transfers, raw data, calls and memory writes that the effects report cannot be
    // confined to the operands, so the caller has to drop everything.
    if (ef & (efTransfer | efRawData | efLeaves | efWritesMemory) || Inst_IsCallLike(c))
        return false;
    for (int k = 0; k < 3; ++k) {
        const Oper &o = c->op[k];
        if (!(o.flags & (OPER_WRITTEN | OPER_PARTIAL)))
            continue;
        if (o.opclass == OcMemory && (c->size < 0 || c->size > SZ_XMMWORD))
            return false;
        forgetOperand(o, o.opclass == OcMemory ? c->size : int8_t(SZ_DWORD));
    }
    // The register sets add what no operand names, such as implicit results. Sets 0, 2 and 3 are
    // read here as the integer, MMX and XMM banks.
    for (int r = 0; r < 8; ++r) {
        if (c->regDefs[0] & (1u << r))
            forgetIntRegister(uint16_t(r), SZ_DWORD);
        if (c->regDefs[2] & (1u << r))
            forgetVectorRegister(kMMXBase, OmMMReg, uint16_t(r));
        if (c->regDefs[3] & (1u << r))
            forgetVectorRegister(kXMMBase, OmXMMReg, uint16_t(r));
    }
    return true;
}

// The x87 instructions that write a block of memory larger than any size
// code.
bool writesEnvironment(uint16_t op)
{
    return op == OP_FSTENV || op == OP_FSAVE || op == OP_FNSTENV || op == OP_FNSAVE || op == OP_FXSAVE;
}

bool resetsKnowledge(uint16_t op)
{
    switch (op) {
    case OP_LABEL:
    case OP_CALL:
    case OP_CALLI:
    case OP_ENTRY:
    case OP_JMP:
    case OP_RET:
    case OP_RETN:
    case OP_RETF:
    case OP_INT:
    case OP_INTO:
    case OP_INT3: return true;
    default: return false;
    }
}

// Carries one instruction through the table. Sources are replaced while the old facts still hold,
// then what the instruction writes is forgotten, then new facts are recorded; another order would
// look up values that the instruction has just destroyed. Opcodes with neither a rule nor usable
// effects end in reset().
void step(Inst *c, Inst *&next)
{
    if (c->flags & INST_VOLATILE) {
        reset();
        return;
    }
    if (resetsKnowledge(c->opcode)) {
        reset();
        return;
    }
    if (fixed(c)) {
        // Not rewritten, but what it writes still counts.
        if ((c->flags & INST_INLINEASM) || c->excState || !forgetWrites(c))
            reset();
        return;
    }
    Oper &a = c->op[0], &b = c->op[1];
    // Byte operations get no substitute register: holder() may return 4 to 7, and as byte operands
    // those numbers mean AH to BH.
    bool wide = c->size > SZ_BYTE;
    switch (c->opcode) {
    case OP_PROC:
    case OP_PROLOG:
    case OP_EPILOG:
    case OP_ALIGN:
    // A conditional jump writes no register or memory, so the facts still hold where it falls
    // through. The other way arrives at a label, where the table is reset.
    case OP_JCC:
    case OP_JCXZ:
    case OP_JECXZ:
    case OP_CLC:
    case OP_CMC:
    case OP_CLI:
    case OP_STC:
    case OP_STI:
    case OP_SAHF:
    case OP_NOP:
    case OP_OUT:
    case OP_NOOP: return;
    case OP_PUSHF:
    case OP_POPF:
    case OP_PUSHFD:
    case OP_POPFD:
    case OP_PUSHA:
    case OP_PUSHAD: forgetIntRegister(4, SZ_DWORD); return;
    case OP_OUTSB:
    case OP_OUTSW:
    case OP_OUTSD: forgetIntRegister(6, SZ_DWORD); return;
    case OP_STD: gCldSeen = false; return;
    case OP_CLD:
        if (gCldSeen) {
            RemoveInst(c);
            return;
        }
        gCldSeen = true;
        return;
    case OP_MOV:
    case OP_CMOVCC: moveRule(c); return;
    case OP_LEA: leaRule(c); return;
    case OP_XCHG: exchangeRule(c, next); return;
    case OP_XOR:
        // XOR of a register with itself is treated as a load of zero, so a following MOV of 1 can
        // become an increment. It is deleted when the register is already zero, but only if nobody
        // reads the flags it sets.
        if (c->size == SZ_DWORD && a.mode == OmReg && same(a, b) && a.reg < 8) {
            if (flagsFree(c) && holds(a.reg, Oper_Immediate(0), SZ_DWORD)) {
                RemoveInst(c);
                return;
            }
            uint16_t r = a.reg;
            forgetIntRegister(r, SZ_DWORD);
            record(r, Oper_Immediate(0), SZ_DWORD);
            return;
        }
        [[fallthrough]];
    case OP_ADD:
    case OP_ADC:
    case OP_SUB:
    case OP_SBB:
    case OP_OR:
    case OP_AND:
        if (wide && !(a.mode == OmReg && a.reg == 4) && a.opclass != OcMemory)
            useKnownRegister(c, b);
        forgetOperand(a, c->size);
        return;
    case OP_CMP:
    case OP_TEST:
        // Comparisons write neither operand, so they take known registers and nothing is
        // forgotten.
        if (wide) {
            useKnownRegister(c, a);
            if (a.opclass != OcMemory)
                useKnownRegister(c, b);
        }
        return;
    case OP_ROL:
    case OP_ROR:
    case OP_RCL:
    case OP_RCR:
    case OP_SHL:
    case OP_SHR:
    case OP_SAL:
    case OP_SAR:
    case OP_INC:
    case OP_DEC:
    case OP_NOT:
    case OP_NEG:
    case OP_SETCC: forgetOperand(a, c->size); return;
    case OP_PUSH:
        // ESP is forgotten before the lookup, which drops the facts addressed through it; a push
        // from an [ESP + d] slot therefore keeps its memory operand.
        forgetIntRegister(4, SZ_DWORD);
        if (wide)
            useKnownRegister(c, a);
        return;
    case OP_POP:
        forgetOperand(a, c->size);
        forgetIntRegister(4, SZ_DWORD);
        return;
    case OP_MUL:
    case OP_IMUL:
    case OP_DIV:
    case OP_IDIV:
        // With a second operand the result goes to the first one. The one-operand forms put it in
        // EAX and EDX, which no operand names.
        if (b.opclass != OcNone) {
            useKnownRegister(c, b);
            forgetOperand(a, c->size);
        } else {
            if (wide)
                useKnownRegister(c, a);
            forgetIntRegister(0, SZ_DWORD);
            forgetIntRegister(2, SZ_DWORD);
        }
        return;
    case OP_MOVSB:
    case OP_MOVSW:
    case OP_MOVSD:
    case OP_STOSB:
    case OP_STOSW:
    case OP_STOSD:
        // They write memory no operand names.
        forgetAllMemory();
        // The same three registers are dropped for both groups, although STOS leaves ESI alone;
        // forgetting too much only loses a chance.
        forgetIntRegister(1, SZ_DWORD);
        forgetIntRegister(6, SZ_DWORD);
        forgetIntRegister(7, SZ_DWORD);
        return;
    case OP_CMPSB:
    case OP_CMPSW:
    case OP_CMPSD:
        forgetIntRegister(1, SZ_DWORD);
        forgetIntRegister(6, SZ_DWORD);
        forgetIntRegister(7, SZ_DWORD);
        return;
    case OP_LODSB:
    case OP_LODSW:
    case OP_LODSD:
        forgetIntRegister(1, SZ_DWORD);
        forgetIntRegister(6, SZ_DWORD);
        forgetIntRegister(0, SZ_DWORD);
        return;
    case OP_SCASB:
    case OP_SCASW:
    case OP_SCASD:
        forgetIntRegister(1, SZ_DWORD);
        forgetIntRegister(7, SZ_DWORD);
        return;
    case OP_CDQ:
    case OP_CWD:
        forgetIntRegister(0, SZ_DWORD);
        forgetIntRegister(2, SZ_DWORD);
        return;
    case OP_CBW:
    case OP_CWDE:
    case OP_IN: forgetIntRegister(0, SZ_DWORD); return;
    case OP_FWAIT: {
        Inst *n = c->next;
        while (n && n->opcode == OP_NOOP)
            n = n->next;
        if (n && n->opcode >= OP_FADD && n->opcode < OP_FWAIT)
            RemoveInst(c);
        return;
    }
    case OP_SHLD:
    case OP_SHRD:
        useKnownRegister(c, b);
        useKnownRegister(c, c->op[2]);
        forgetOperand(a, c->size);
        return;
    case OP_EMMS:
    case OP_FEMMS:
        // The MMX state is given up here, so no MMX register may serve as a source afterwards
        // until it is loaded again.
        for (uint16_t r = 0; r < 8; ++r)
            forgetVectorRegister(kMMXBase, OmMMReg, r);
        return;
    case OP_MOVD:
    case OP_MOVQ: mmxMoveRule(c); return;
    case OP_MOVAP:
    case OP_MOVS:
    case OP_MOVUP: xmmMoveRule(c); return;
    default: break;
    }
    if (OpcodeTable[c->opcode].isX87 && c->size >= 0 && !writesEnvironment(c->opcode)) {
        if (!forgetWrites(c))
            reset();
        return;
    }
    // The source is replaced first, while the facts about it still stand; forgetWrites() then
    // recomputes the changed instruction and drops its results.
    if (isMMXOrSSE(c->opcode))
        useKnownVectorSource(c);
    if (isMMXOrSSE(c->opcode) && forgetWrites(c))
        return;
    reset();
}

}  // namespace

// A single forward pass in list order. The table is file-wide and survives between runs, so it is
// cleared first to keep facts of one instruction list out of the next.
void Peephole_KnownContentsPass()
{
    reset();
    for (Inst *c = InstList.first; c;) {
        // Taken before the step, which may remove the current instruction, and passed by reference
        // so that a step that also removes the following one can move it on.
        Inst *next = c->next;
        step(c, next);
        c = next;
    }
}
