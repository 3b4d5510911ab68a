// What the two passes that move floating code off the x87 share (`SSEFloat`
// onto the XMM registers, `K63DFloat` onto the MMX registers): the
// instruction list by position, each floating virtual register's stretch
// from its first to its last reference, the closure that takes to the x87
// every instruction inside the stretch of a register the x87 keeps, and the
// emission helpers of the lowering that follows.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "BackEnd/x86/CodeGen/Vector.h"

// A register's unit, decided once; each pass adds its own unit's kind.
enum : uint8_t { FloatUnits_Undecided = 0, FloatUnits_X87 = 8 };

struct FloatUnits_Reg {
    int32_t first = -1, last = -1;             // list positions of the first and last reference
    bool trimFirst = false, trimLast = false;  // the stretch ends at a meeting of the units
    uint8_t kind = FloatUnits_Undecided;
    uint16_t vreg = 0;  // the unit's virtual register of a value the x87 does not keep
};

struct FloatUnits_Split {
    std::vector<Inst *> list;
    std::vector<uint8_t> x87;     // by list position: stays with the x87 unit
    std::vector<uint8_t> bridge;  // by list position: the units meet here
    std::vector<uint32_t> skip;   // union-find over positions: the next one not yet in the set
    std::unordered_map<uint16_t, FloatUnits_Reg> regs;
    std::vector<uint32_t> work;
    // Whether the closure passes over the meetings themselves (the value
    // crosses there through memory) rather than stopping a stretch short of
    // a meeting that ends it.
    bool skipBridges = false;
    Inst *cur = nullptr;  // the instruction being lowered: emission goes before it
    Oper slot{};          // frame slot through which values change units
};

inline bool FloatUnits_IsVirt(const Oper &o) { return o.mode == OmFPReg && o.reg >= 8; }
inline bool FloatUnits_IsFloatPseudo(uint16_t op) { return op >= OP_PS_FLOAD && op <= OP_PS_FFIX; }

// The pseudo-operations only the x87 unit carries out: the transcendental
// functions, values pushed or returned on its register stack, and the fix
// to an integer.
bool FloatUnits_OnlyX87(uint16_t op);
// The end of each unit's test whether an instruction stays with the x87: a
// pseudo-operation the unit's own rules left open stays when its size is
// one the unit cannot hold (`wideSize`); a real instruction stays when it
// is an x87 one or names a floating register (an intrinsic's x87 sequence)
// or, with `mmxIsX87`, an MMX register.
bool FloatUnits_OtherwiseX87(const Inst *inst, bool wideSize, bool mmxIsX87);

// Fills the list from the function's instructions.
void FloatUnits_Start(FloatUnits_Split &s);
// Sizes the per-position tables and records each register's stretch.
void FloatUnits_MarkStretches(FloatUnits_Split &s);
// Puts the positions from `from` to `to` with the x87 unit.
void FloatUnits_AddToSet(FloatUnits_Split &s, int32_t from, int32_t to);
// Gives an undecided register to the x87, with every position in its
// stretch; false when the register was decided already.
bool FloatUnits_ForceX87(FloatUnits_Split &s, uint16_t reg);
// Takes to the x87 every register that a position of the set names, until
// nothing changes; `also` is told each position taken.
template <class Also> void FloatUnits_Close(FloatUnits_Split &s, Also also)
{
    while (!s.work.empty()) {
        uint32_t k = s.work.back();
        s.work.pop_back();
        for (const Oper &o : s.list[k]->op)
            if (FloatUnits_IsVirt(o))
                FloatUnits_ForceX87(s, o.reg);
        also(k);
    }
}
// Gives each register still undecided the unit `kind` and a new virtual
// register of class `regClass`.
void FloatUnits_AssignRest(FloatUnits_Split &s, uint8_t kind, int regClass);

// The operand of register mode `mode` that a register of unit `kind`
// becomes (anything else copied unchanged), written into `out`; false for a
// floating virtual register the split does not know as that unit's.
bool FloatUnits_Fixup(const FloatUnits_Split &s, const Oper *in, Oper *out, uint8_t kind, uint8_t mode);
// True for an operand of register mode `mode`, and for a floating virtual
// register of unit `kind`.
bool FloatUnits_IsUnitOperand(const FloatUnits_Split &s, const Oper *op, uint8_t kind, uint8_t mode);

Oper FloatUnits_RegOper(uint8_t mode, uint16_t r);
// Emits before the instruction being lowered.
Inst *FloatUnits_Put(FloatUnits_Split &s, uint16_t opcode, int8_t size, const Oper *a = nullptr,
                     const Oper *b = nullptr, uint8_t cc = kNoCC, int8_t size2 = SZ_NONE);
Oper FloatUnits_BridgeSlot(FloatUnits_Split &s);
void FloatUnits_PutLabel(FloatUnits_Split &s, uint32_t l);
void FloatUnits_Jump(FloatUnits_Split &s, uint8_t cc, uint32_t l);
// A new integer register holding `src` halved, its low bit or'ed back in.
Oper FloatUnits_HalfWithStickyBit(FloatUnits_Split &s, const Oper &src);

// A call's result on the register stack (`st`), which the x87 pass stores:
// through a new x87 register and the bridge slot into the unit's `d`, moved
// there by `move`.
void FloatUnits_FromRegisterStack(FloatUnits_Split &s, const Oper &d, const Oper &st, int8_t size, uint16_t move);

// A conversion between the units, through memory: a wide value is rounded
// by the x87's store, a narrow one widened exactly by its load. `toX87` when
// the result is the wide side; `fix` gives the unit's operand of the narrow
// side, which `move` takes to or from the slot.
template <class Fix> void FloatUnits_ConvertAcross(FloatUnits_Split &s, Inst *inst, bool toX87, uint16_t move, Fix fix)
{
    Oper slot = FloatUnits_BridgeSlot(s);
    if (toX87) {
        Oper u = fix(inst->op[1]);
        FloatUnits_Put(s, move, inst->size, &slot, &u);
        FloatUnits_Put(s, OP_PS_FLOAD, inst->size, &inst->op[0], &slot);
    } else {
        Oper u = fix(inst->op[0]);
        FloatUnits_Put(s, OP_PS_FSTORE, inst->size2, &slot, &inst->op[1]);
        FloatUnits_Put(s, move, inst->size2, &u, &slot);
    }
}

// An unsigned int `src` (in a register) to a float: `convert` converts an
// int as signed, exact below 2^31. From 2^31 up, converting as signed and
// adding 2^32 would round twice; instead half the value, with the bit
// shifted out kept as a sticky bit, converts exactly as the value would, and
// `twice` doubles the result without rounding. `big` and `done` are the
// caller's labels.
template <class Convert, class Twice>
void FloatUnits_UnsignedToFloat(FloatUnits_Split &s, const Oper &src, uint32_t big, uint32_t done, Convert convert,
                                Twice twice)
{
    Oper zero = Oper_Immediate(0);
    FlagInst(FloatUnits_Put(s, OP_CMP, SZ_DWORD, &src, &zero), INST_FLAGSUSED);
    FloatUnits_Jump(s, 6, big);  // L
    convert(src);
    FloatUnits_Jump(s, kNoCC, done);
    FloatUnits_PutLabel(s, big);
    convert(FloatUnits_HalfWithStickyBit(s, src));
    twice();
    FloatUnits_PutLabel(s, done);
}

// A .trunc at position `k` whose .round comes before any x87 work brackets
// only the unit's conversions, which truncate by themselves: both go. A
// 64-bit integer store between them goes through the x87, which rounds by
// the bracket's mode.
void FloatUnits_DropRoundingBracket(FloatUnits_Split &s, uint32_t k);

// One function's pass: the split's state `s` (a record derived from
// FloatUnits_Split) starts fresh, `decide` gives every floating register a
// unit, `lower` rewrites the instructions of the registers the x87 does not
// keep, and the state is dropped, on an abandoned function too; then the
// floating locals that asked for a register of mode `mode` get it.
template <class State, class Decide, class Lower>
void FloatUnits_Run(State &s, Decide decide, Lower lower, uint8_t mode)
{
    s = State{};
    FloatUnits_Start(s);
    try {
        decide();
        lower();
    } catch (...) {
        s = State{};
        throw;
    }
    s = State{};
    RegAll_KeepRequestedFloats(mode);
}
