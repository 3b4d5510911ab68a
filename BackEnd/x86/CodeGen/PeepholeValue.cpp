// Value numbering of the peephole optimizer, run under `new_peepholer`.
// Within a block a forward walk follows which integer registers hold a
// known constant or a copy of another register (a version per register
// tells a copy that is still valid from one whose source was written
// since), which MMX and XMM registers are copies of others, which integer
// values MMX registers hold after a MOVD, and what memory holds: frame
// slots, plain static objects, pool constants and memory reached through
// registers, at the widths of integer and vector moves. With that it takes
// constants or registers for known sources, folds known registers into
// addresses and arithmetic on known constants into moves, deletes moves
// and stores of a value the place already holds and, with
// `opt_dead_assignments`, stores overwritten before anything may read
// them. With `opt_dead_assignments` a backward walk then deletes register
// definitions nothing reads (liveness crosses the blocks) and stores to
// frame slots that are overwritten before a read or die with the frame at
// a return.
#include <algorithm>
#include <vector>

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MSExcSEH.h"
#include "BackEnd/x86/CodeGen/Peephole.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"

namespace {

constexpr uint8_t kAllRegs = 0xFF;
constexpr uint8_t kECX = 0x02;

// What a register or memory location is known to hold (the expression of
// its record): nothing, a copy of a register of class `cls` (0 integer,
// 1 MMX, 2 XMM) while that register keeps the version it had then, or an
// integer constant.
struct VNExpr {
    enum : uint8_t { None, Copy, Const } state = None;
    uint8_t cls = 0;
    uint32_t value = 0;    // the constant
    uint16_t source = 0;   // the register copied
    uint32_t version = 0;  // the source's version when copied
};
using Content = VNExpr;

struct RegRecord {
    Content content;
    uint32_t version = 0;
    // the MMX register whose low DWORD the register holds (MOVD r, mm),
    // with that register's version then
    uint16_t mmSource = kNoReg;
    uint32_t mmVersion = 0;
} gRegs[8];

// EBP is a frame base unless the frame gave it to the allocator.
bool frameBase(uint16_t r) { return r == 4 || (r == 5 && StackFrame_EBPAddressesFrame()); }
bool tracked(uint16_t r) { return r < 8 && !frameBase(r); }
uint8_t bit(uint16_t r) { return uint8_t(1u << r); }

void refresh(Inst *i)
{
    if (i->flags & INST_STALE)
        Inst_ComputeEffects(i, INST_STALE);
}

bool fixed(const Inst *i)
{
    return (i->flags & (INST_VOLATILE | INST_NOPEEP | INST_INLINEASM)) || i->excState || i->prefixes;
}

bool flagsFree(const Inst *i) { return !(i->flags & INST_FLAGSUSED); }

bool isIntConst(const Oper &o) { return o.mode == OmConst && !o.ref; }

bool isReg32(const Oper &o) { return o.mode == OmReg && o.reg < 8; }

// A volatile object, or an object a volatile lvalue names (`*(volatile int *)&g`).
bool volatileObject(const Oper &o)
{
    return o.opclass == OcMemory &&
           ((o.flags & OPER_VOLATILE) || (o.ref && o.ref->type && CParser_IsVolatileType(o.ref->type, o.ref->qual)));
}

// ---- forward walk: contents --------------------------------------------

// The memory records: what a location of some bytes is known to hold.
// Kind 1 is a frame slot, its base (ESP or EBP) and its offset; ESP-based
// offsets are measured from ESP where the block begins, so that pushes and
// pops in between do not move them. Kind 2 is a static object's plain
// [name + d] operand, or a pool constant. Kind 3 is memory reached through
// a pointer, [base + index*scale + d], which names the same place while its
// registers keep the versions they had when the record was made. Each
// record has an identity of its own: a register loaded from it refers to it
// by that, and a record whose bytes change is made anew. Few are kept, so
// that a long block costs linear time; a record dropped is only unknown.
enum : uint8_t { kFrameMemory = 1, kStaticMemory = 2, kPointerMemory = 3 };
struct VNOp {
    uint8_t kind;
    uint16_t base;  // frame slots
    int64_t start;
    int32_t bytes;
    Oper object;  // static and pointer memory
    uint32_t baseVersion, indexVersion;
    Content content;
    uint32_t id;
    // the store that wrote the record's bytes, while nothing may have read
    // them since; a store of the same bytes makes it dead
    Inst *pending;
};
std::vector<VNOp> gSlots;
uint32_t gNextSlotId = 1;
constexpr size_t kMaxKnownSlots = 32;
int64_t gEspAt = 0;     // ESP before the instruction, from the block's start
bool gEspKnown = true;  // every ESP change so far in the block is known

bool readOnly(const VNOp &r) { return r.kind == kStaticMemory && r.object.mode == OmPoolConst; }

// Forgets what may have been written: pool constants stay what they are.
void forgetSlots()
{
    std::vector<VNOp> kept;
    for (const VNOp &r : gSlots)
        if (readOnly(r))
            kept.push_back(r);
    gSlots.swap(kept);
}

// MMX (0) and XMM (1) registers: which register each is a whole copy of.
struct VecRecord {
    uint16_t source = kNoReg;
    uint32_t sourceVersion = 0;
    uint32_t version = 0;
    // MMX: the integer register the register holds zero-extended (MOVD mm,
    // r), with that register's version then
    uint16_t intSource = kNoReg;
    uint32_t intVersion = 0;
    // the memory record whose `memBytes` the register holds zero-extended,
    // from a load of it; 0 for none
    uint32_t memId = 0;
    int32_t memBytes = 0;
    // a constant the register holds whole: kZeros after PXOR r, r and
    // the like, kOnes after PCMPEQ r, r
    uint8_t constant = 0;
} gVecs[2][8];
enum : uint8_t { kZeros = 1, kOnes = 2 };

void defineVec(int cls, uint16_t r, uint16_t source = kNoReg, uint32_t sourceVersion = 0)
{
    VecRecord &v = gVecs[cls][r];
    ++v.version;
    v.source = source;
    v.sourceVersion = sourceVersion;
    v.intSource = kNoReg;
    v.memId = 0;
    v.constant = 0;
}

void forgetVecs(int cls)
{
    for (uint16_t r = 0; r < 8; ++r)
        defineVec(cls, r);
}

void forgetAll()
{
    for (RegRecord &r : gRegs) {
        r.content = Content{};
        ++r.version;
    }
    gSlots.clear();
    forgetVecs(0);
    forgetVecs(1);
}

// `d` holds what `s` holds: the same register, a valid copy of it, or the
// source it is a valid copy of.
bool vecSame(int cls, uint16_t d, uint16_t s)
{
    const VecRecord &a = gVecs[cls][d], &b = gVecs[cls][s];
    return d == s || (a.constant && a.constant == b.constant) || (a.source == s && a.sourceVersion == b.version) ||
           (b.source == d && b.sourceVersion == a.version) ||
           (a.source != kNoReg && a.source == b.source && a.sourceVersion == gVecs[cls][a.source].version &&
            b.sourceVersion == a.sourceVersion);
}

// The register class of a whole-register vector copy C, or -1.
int vecCopyClass(const Inst *c)
{
    const Oper &d = c->op[0], &s = c->op[1];
    if (c->op[2].opclass != OcNone || d.reg >= 8 || s.reg >= 8)
        return -1;
    if (c->opcode == OP_MOVQ && d.mode == OmMMReg && s.mode == OmMMReg)
        return 0;
    if ((c->opcode == OP_MOVAP || c->opcode == OP_MOVUP || c->opcode == OP_MOVDQA) && d.mode == OmXMMReg &&
        s.mode == OmXMMReg)
        return 1;
    return -1;
}

// Forgets the vector registers C writes. The MMX registers are the x87
// registers' mantissas, so any x87 work forgets them all.
void defineWrittenVecs(const Inst *c)
{
    uint8_t w[2] = {c->regDefs[2], c->regDefs[3]};
    for (const Oper &o : c->op)
        if (o.opclass == OcRegister && o.reg < 8 && (o.flags & OPER_WRITTEN)) {
            if (o.mode == OmMMReg)
                w[0] |= uint8_t(1u << o.reg);
            else if (o.mode == OmXMMReg)
                w[1] |= uint8_t(1u << o.reg);
        }
    for (int cls = 0; cls < 2; ++cls)
        for (uint16_t r = 0; r < 8; ++r)
            if (w[cls] & (1u << r))
                defineVec(cls, r);
    if (OpcodeTable[c->opcode].isX87 || c->regUses[1] || c->regDefs[1] || c->fpDelta ||
        (c->effects & (efX87 | efFPState)))
        forgetVecs(0);
}

void define(uint16_t r, const Content &c = Content{})
{
    if (r >= 8)
        return;
    ++gRegs[r].version;
    gRegs[r].content = c;
    gRegs[r].mmSource = kNoReg;
}

bool valid(const Content &c)
{
    if (c.state == Content::Const)
        return true;
    if (c.state != Content::Copy)
        return false;
    return (c.cls ? gVecs[c.cls - 1][c.source].version : gRegs[c.source].version) == c.version;
}

bool knownConst(uint16_t r, uint32_t *value)
{
    if (!tracked(r) || gRegs[r].content.state != Content::Const)
        return false;
    *value = gRegs[r].content.value;
    return true;
}

// The value of a DWORD source: an integer constant or a known register.
bool constValue(const Oper &o, uint32_t *value)
{
    if (isIntConst(o)) {
        *value = o.value;
        return true;
    }
    return isReg32(o) && knownConst(o.reg, value);
}

// The content a DWORD move from `src` gives.
Content contentOf(const Oper &src)
{
    Content c;
    uint32_t v;
    if (constValue(src, &v)) {
        c.state = Content::Const;
        c.value = v;
    } else if (isReg32(src) && tracked(src.reg)) {
        const Content &s = gRegs[src.reg].content;
        if (s.state == Content::Copy && valid(s))
            return s;  // a copy of a copy names the first register
        c.state = Content::Copy;
        c.source = src.reg;
        c.version = gRegs[src.reg].version;
    }
    return c;
}

bool sameContent(const Content &a, const Content &b)
{
    if (!valid(a) || !valid(b) || a.state != b.state || a.cls != b.cls)
        return false;
    if (a.state == Content::Const)
        return a.value == b.value;
    return a.source == b.source && a.version == b.version;
}

Inst *insertAfter(Inst *after, uint16_t opcode, const Oper &a, const Oper *b, int8_t size = SZ_DWORD)
{
    Inst *inst = NewInst(opcode, kNoCC, &a, b, nullptr, size, SZ_NONE);
    inst->loopDepth = after->loopDepth;
    inst->espOffset = after->espOffset;
    inst->srcPos = after->srcPos;
    InsInstAfter(after, inst);
    inst->flags |= INST_STALE;
    Inst_ComputeEffects(inst, INST_STALE);
    return inst;
}

// Replaces C, which leaves `value` in its first operand, by a move.
Inst *replaceByMove(Inst *c, const Oper &value)
{
    Oper d = c->op[0];
    Inst *mov = insertAfter(c, OP_MOV, d, &value);
    NoopAwayInst(c);
    return mov;
}

bool takesImmediate(uint16_t opcode)
{
    switch (opcode) {
    case OP_MOV:
    case OP_ADD:
    case OP_ADC:
    case OP_SUB:
    case OP_SBB:
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    case OP_CMP:
    case OP_TEST: return true;
    default: return false;
    }
}

// A register source known to hold a constant becomes the constant. A BYTE
// or WORD source is the low part of its full register, cut from that
// register's constant; AH to BH are no low part and take nothing.
bool replaceSource(Inst *c)
{
    if (copts.optimize_for_size || !takesImmediate(c->opcode) ||
        (c->size != SZ_DWORD && c->size != SZ_WORD && c->size != SZ_BYTE))
        return false;
    Oper &src = c->op[1];
    uint32_t v;
    if (!isReg32(src) || (c->size == SZ_BYTE && src.reg >= 4) || !knownConst(src.reg, &v) || c->op[2].opclass != OcNone)
        return false;
    if (c->size != SZ_DWORD)
        v &= c->size == SZ_BYTE ? 0xFFu : 0xFFFFu;
    src = Oper_Immediate(v);
    c->flags |= INST_STALE;
    Inst_ComputeEffects(c, INST_STALE);
    return true;
}

int powerOfTwo(uint32_t v)
{
    if (!v || (v & (v - 1)))
        return -1;
    int k = 0;
    while (!(v & 1u)) {
        v >>= 1;
        ++k;
    }
    return k;
}

// Arithmetic whose result is known, or a multiplication by a constant that
// a move and a shift or negation do as well. Gives the instruction the walk
// goes on from (C itself when nothing changed).
Inst *simplify_inst(Inst *c)
{
    if (c->size != SZ_DWORD || !isReg32(c->op[0]) || !tracked(c->op[0].reg) || !flagsFree(c) || copts.optimize_for_size)
        return c;
    const Oper &d = c->op[0];
    uint32_t a, b;
    switch (c->opcode) {
    case OP_INC:
    case OP_DEC:
        if (constValue(d, &a))
            return replaceByMove(c, Oper_Immediate(c->opcode == OP_INC ? a + 1 : a - 1));
        return c;
    case OP_ADD:
    case OP_SUB:
    case OP_XOR:
    case OP_AND:
    case OP_OR: {
        if (c->op[2].opclass != OcNone)
            return c;
        const bool ka = constValue(d, &a), kb = constValue(c->op[1], &b);
        const bool identity = c->opcode != OP_AND;  // x op 0 is x
        if (identity && kb && b == 0 && !ka) {
            NoopAwayInst(c);  // leaves d as it was
            return c->next;
        }
        // 0 + x, 0 ^ x and 0 | x are x
        if (identity && c->opcode != OP_SUB && ka && a == 0 && !kb && isReg32(c->op[1]))
            return replaceByMove(c, c->op[1]);
        if (!ka || !kb)
            return c;
        switch (c->opcode) {
        case OP_ADD: a += b; break;
        case OP_SUB: a -= b; break;
        case OP_XOR: a ^= b; break;
        case OP_AND: a &= b; break;
        default: a |= b; break;
        }
        return replaceByMove(c, Oper_Immediate(a));
    }
    case OP_LEA: {
        const Oper &m = c->op[1];
        if (m.mode != OmMem || m.ref || m.segment)
            return c;
        uint32_t base = 0, index = 0;
        if ((m.reg != kNoReg && !knownConst(m.reg, &base)) || (m.index != kNoReg && !knownConst(m.index, &index)))
            return c;
        if (m.reg == kNoReg && m.index == kNoReg)
            return c;  // a plain constant address: the pattern pass makes it a move
        return replaceByMove(c, Oper_Immediate(uint32_t(m.disp) + base + (index << (m.scale & 3))));
    }
    case OP_IMUL: {
        if (c->op[1].opclass == OcNone)
            return c;
        const Oper &x = c->op[2].opclass != OcNone ? c->op[1] : c->op[0];
        const Oper &y = c->op[2].opclass != OcNone ? c->op[2] : c->op[1];
        if (!(isReg32(x) || isIntConst(x)) || !(isReg32(y) || isIntConst(y)))
            return c;
        bool ka = constValue(x, &a), kb = constValue(y, &b);
        if (ka && kb)
            return replaceByMove(c, Oper_Immediate(a * b));
        const Oper *s = &x;
        if (ka) {
            s = &y;
            b = a;
        } else if (!kb) {
            return c;
        }
        if (!isReg32(*s))
            return c;
        Oper src = *s;
        Inst *last = c;
        if (b == 0) {
            last = insertAfter(c, OP_XOR, d, &d);
        } else {
            int k = powerOfTwo(b);
            if (b != 1 && b != 0xFFFFFFFFu && k < 0)
                return c;
            if (src.reg != d.reg)
                last = insertAfter(c, OP_MOV, d, &src);
            if (b == 0xFFFFFFFFu) {
                last = insertAfter(last, OP_NEG, d, nullptr);
            } else if (k > 0) {
                Oper shift = Oper_Immediate(uint32_t(k));
                last = insertAfter(last, OP_SHL, d, &shift);
            }
        }
        (void)last;
        NoopAwayInst(c);
        return c->next;  // the first instruction put in its place
    }
    default: return c;
    }
}

// ---- moves between integer and MMX registers ----------------------------

// Deletes C, which leaves its destination as it was; gives the instruction
// after it.
Inst *dropRedundant(Inst *c)
{
    Inst *n = c->next;
    NoopAwayInst(c);
    return n;
}

// MOVD mm, r leaves r's value zero-extended in mm, MOVD r, mm the low DWORD
// of mm in r. A MOVD whose value a register already holds goes, or becomes
// a copy of that register. An MMX register stands for an integer value only
// after a MOVD from it, which cleared its upper half: a copy of any other
// MMX register would carry upper bits the MOVD clears. Gives the
// instruction the walk goes on from, or null when C is no such MOVD.
Inst *numberMovd(Inst *c, bool *changed)
{
    const Oper &d = c->op[0], &s = c->op[1];
    if (c->opcode != OP_MOVD || c->op[2].opclass != OcNone || d.opclass != OcRegister || s.opclass != OcRegister ||
        d.reg >= 8 || s.reg >= 8 || (c->flags & (INST_SAVERESTORE | INST_STACKALLOC)))
        return nullptr;
    auto holdsInt = [](const VecRecord &v, uint16_t r) { return v.intSource == r && gRegs[r].version == v.intVersion; };
    if (isReg32(d) && tracked(d.reg) && s.mode == OmMMReg) {
        const VecRecord &m = gVecs[0][s.reg];
        uint16_t from = kNoReg;
        for (uint16_t y = 0; y < 8 && from == kNoReg; ++y)
            if (tracked(y) && (holdsInt(m, y) || (gRegs[y].mmSource == s.reg && gRegs[y].mmVersion == m.version)))
                from = y;
        *changed |= from != kNoReg;
        if (from == d.reg)
            return dropRedundant(c);
        if (from != kNoReg)
            return replaceByMove(c, Oper_Register(from));
        define(d.reg);
        gRegs[d.reg].mmSource = s.reg;
        gRegs[d.reg].mmVersion = m.version;
        return c->next;
    }
    if (d.mode != OmMMReg || !isReg32(s) || !tracked(s.reg))
        return nullptr;
    // the value in s: s, and the register s is a valid copy of
    const Content &copy = gRegs[s.reg].content;
    uint16_t first = copy.state == Content::Copy && valid(copy) ? copy.source : s.reg;
    auto holds = [&](uint16_t m) { return holdsInt(gVecs[0][m], s.reg) || holdsInt(gVecs[0][m], first); };
    if (holds(d.reg)) {
        *changed = true;
        return dropRedundant(c);
    }
    for (uint16_t m = 0; m < 8; ++m)
        if (holds(m)) {
            *changed = true;
            Oper whole;
            RegClassOp(&whole, OmMMReg, nullptr, m, kNoReg);
            Inst *movq = insertAfter(c, OP_MOVQ, d, &whole, SZ_QWORD);
            NoopAwayInst(c);
            return movq;
        }
    defineVec(0, d.reg);
    gVecs[0][d.reg].intSource = s.reg;
    gVecs[0][d.reg].intVersion = gRegs[s.reg].version;
    return c->next;
}

// ---- frame slots ---------------------------------------------------------

// Off where a fault inside a __try body may resume at the faulting
// instruction after a filter has rewritten the frame.
bool gTrackSlots = true;

// The current version of an address register: an untracked one (ESP, EBP,
// a virtual register) has none, and its addresses make no record.
bool regVersion(uint16_t r, uint32_t *version)
{
    if (r == kNoReg) {
        *version = 0;
        return true;
    }
    if (!tracked(r))
        return false;
    *version = gRegs[r].version;
    return true;
}

// The record key of a load or store of `bytes` that names its memory
// directly: [ESP + d] or [EBP + d] in the frame, a static object's
// [name + d] or a pool constant, or memory through tracked registers; none
// for a volatile access.
bool get_oper_op(const Oper &o, int32_t bytes, VNOp *key)
{
    if (!gTrackSlots || o.opclass != OcMemory || o.segment || bytes <= 0 || volatileObject(o))
        return false;
    *key = VNOp{};
    key->bytes = bytes;
    if (o.mode == OmPoolConst) {
        key->kind = kStaticMemory;
        key->object = o;
        key->object.flags &= uint16_t(~(OPER_READ | OPER_WRITTEN | OPER_PARTIAL));
        return true;
    }
    if (o.mode != OmMem)
        return false;
    if (o.ref) {
        if (o.reg != kNoReg || o.index != kNoReg || !Oper_IsGlobalRef(&o))
            return false;
        key->kind = kStaticMemory;
        key->object = o;
        key->object.flags &= uint16_t(~OBJREF_ADDRESS);  // the load's and the store's operands compare alike
        key->object.flags &= uint16_t(~(OPER_READ | OPER_WRITTEN | OPER_PARTIAL));
        return true;
    }
    if (frameBase(o.reg) && o.index == kNoReg) {
        if (o.reg == 4 && !gEspKnown)
            return false;
        key->kind = kFrameMemory;
        key->base = o.reg;
        key->start = int64_t(o.disp) + (o.reg == 4 ? gEspAt : 0);
        return true;
    }
    if (!regVersion(o.reg, &key->baseVersion) || !regVersion(o.index, &key->indexVersion))
        return false;
    key->kind = kPointerMemory;
    key->object = Oper_Memory(o.reg, o.disp);
    key->object.index = o.index;
    key->object.scale = o.index == kNoReg ? 0 : o.scale;
    return true;
}

// A pointer record whose address registers were written since names
// nothing any more.
bool stale(const VNOp &r)
{
    uint32_t b, i;
    return r.kind == kPointerMemory && (!regVersion(r.object.reg, &b) || !regVersion(r.object.index, &i) ||
                                        b != r.baseVersion || i != r.indexVersion);
}

bool sameAddress(const VNOp &a, const VNOp &b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case kFrameMemory: return a.base == b.base && a.start == b.start;
    case kStaticMemory: return a.object.mode == b.object.mode && Oper_SameCore(&a.object, &b.object);
    default:
        return a.object.reg == b.object.reg && a.object.index == b.object.index && a.object.scale == b.object.scale &&
               a.object.disp == b.object.disp && a.baseVersion == b.baseVersion && a.indexVersion == b.indexVersion;
    }
}

VNOp *findSlot(const VNOp &k)
{
    for (VNOp &r : gSlots)
        if (r.bytes == k.bytes && sameAddress(r, k) && !stale(r))
            return &r;
    return nullptr;
}

// Whether a write of key `k` may reach record `r`. Pool constants are never
// written. Memory through a pointer may be anywhere, but two addresses off
// the same registers at their same versions lie where their displacements
// say. Frame slots of one base overlap by their ranges; those of the other
// base lie at a distance not known here. The frame and static objects lie
// apart, and static objects overlap as their operands say.
bool mayReach(const VNOp &k, const VNOp &r)
{
    if (readOnly(r))
        return false;
    auto intersect = [&] { return r.start < k.start + k.bytes && k.start < r.start + r.bytes; };
    if (k.kind == kPointerMemory || r.kind == kPointerMemory) {
        if (k.kind != r.kind || stale(r))
            return true;
        if (k.object.reg != r.object.reg || k.object.index != r.object.index || k.object.scale != r.object.scale ||
            k.baseVersion != r.baseVersion || k.indexVersion != r.indexVersion)
            return true;
        return int64_t(r.object.disp) < int64_t(k.object.disp) + k.bytes &&
               int64_t(k.object.disp) < int64_t(r.object.disp) + r.bytes;
    }
    if (k.kind != r.kind)
        return false;
    if (k.kind == kStaticMemory)
        return Oper_CanOverlapCore(&k.object, &r.object, k.bytes, r.bytes, 0);
    return r.base != k.base || intersect();
}

// Clears every record a write of `k` may reach (stale ones go too).
void clobber_aliases(const VNOp &k)
{
    std::vector<VNOp> kept;
    for (const VNOp &r : gSlots)
        if (!mayReach(k, r) && !stale(r))
            kept.push_back(r);
    gSlots.swap(kept);
}

// The record of `k` made anew: its bytes now hold `c`.
VNOp *setSlot(const VNOp &k, const Content &c)
{
    clobber_aliases(k);
    if (gSlots.size() >= kMaxKnownSlots)
        return nullptr;
    VNOp r = k;
    r.content = c;
    r.id = gNextSlotId++;
    gSlots.push_back(r);
    return &gSlots.back();
}

// The record of `k`, made with nothing known when there is none; its bytes
// are what they were.
VNOp *slotFor(const VNOp &k)
{
    if (VNOp *r = findSlot(k))
        return r;
    if (gSlots.size() >= kMaxKnownSlots)
        return nullptr;
    VNOp r = k;
    r.id = gNextSlotId++;
    gSlots.push_back(r);
    return &gSlots.back();
}

// Off where a handler may read memory between two stores along ways the
// flow graph has no edges for, and without `opt_dead_assignments`.
bool gDeleteDeadStores = false;

// The memory C may read (an operand of unknown width is taken as wide as
// the widest move) is no longer overwritten unread.
void noteReads(const Inst *c)
{
    auto readAll = [] {
        for (VNOp &r : gSlots)
            r.pending = nullptr;
    };
    if (c->effects & (efReadsMemory | efReadsStack | efReadsData | efRawData | efExchange)) {
        readAll();
        return;
    }
    for (const Oper &o : c->op) {
        if (o.opclass != OcMemory || c->opcode == OP_LEA || ((o.flags & OPER_WRITTEN) && !(o.flags & OPER_READ)))
            continue;
        VNOp k;
        if (!get_oper_op(o, 16, &k)) {
            readAll();
            return;
        }
        for (VNOp &r : gSlots)
            if (mayReach(k, r))
                r.pending = nullptr;
    }
}

// A store to the bytes of `k`: the earlier store of the same bytes, which
// nothing read, is dead. Gives whether it was deleted.
bool killPendingStore(const VNOp &k, const Inst *c)
{
    VNOp *r = findSlot(k);
    if (!gDeleteDeadStores || !r || !r->pending || r->pending == c || r->pending->opcode == OP_NOOP)
        return false;
    Inst *dead = r->pending;
    r->pending = nullptr;
    if (fixed(dead) || (dead->flags & (INST_SAVERESTORE | INST_STACKALLOC)))
        return false;
    NoopAwayInst(dead);
    return true;
}

// Forgets the frame slots, whose addresses move with the frame pointer.
void forgetFrameSlots()
{
    std::vector<VNOp> kept;
    for (const VNOp &r : gSlots)
        if (r.kind != kFrameMemory)
            kept.push_back(r);
    gSlots.swap(kept);
}

// The bytes a vector move reads or writes at its memory operand: a whole
// MMX register, a whole XMM register, or the low 4 or 8 bytes of an XMM
// register; 0 for no such move.
int32_t vectorBytes(const Inst *c, const Oper &reg)
{
    if (c->op[2].opclass != OcNone || reg.opclass != OcRegister || reg.reg >= 8)
        return 0;
    switch (c->opcode) {
    case OP_MOVQ: return reg.mode == OmMMReg || reg.mode == OmXMMReg ? 8 : 0;
    case OP_MOVAP:
    case OP_MOVUP:
    case OP_MOVDQA:
    case OP_MOVDQU: return reg.mode == OmXMMReg ? 16 : 0;
    case OP_MOVS:
        return reg.mode == OmXMMReg && (c->size == SZ_DWORD || c->size == SZ_QWORD) ? Inst_SizeCodeBytes(c->size) : 0;
    default: return 0;
    }
}

// What the memory writes of C leave of the known records: a MOV or a
// vector move to memory writes the bytes of its size there, a push the
// bytes below ESP; any other write may reach them all.
void forgetWrittenSlots(const Inst *c)
{
    bool explicitWrite = false;
    for (int n = 0; n < 3; ++n) {
        const Oper &o = c->op[n];
        if (o.opclass != OcMemory || !(o.flags & OPER_WRITTEN))
            continue;
        explicitWrite = true;
        VNOp k;
        int32_t bytes = c->opcode == OP_MOV ? Inst_SizeCodeBytes(c->size) : n == 0 ? vectorBytes(c, c->op[1]) : 0;
        if (bytes > 0 && get_oper_op(o, bytes, &k))
            clobber_aliases(k);
        else
            forgetSlots();
    }
    if (explicitWrite || !(c->effects & (efWritesMemory | efWritesStack | efWritesData)))
        return;
    if (c->opcode == OP_PUSH && gEspKnown && c->espDelta > 0 && c->espDelta != kUnknownDelta &&
        !(c->effects & (efWritesMemory | efWritesData))) {
        VNOp k{};
        k.kind = kFrameMemory;
        k.base = 4;
        k.start = gEspAt - c->espDelta;
        k.bytes = c->espDelta;
        clobber_aliases(k);
    } else {
        forgetSlots();
    }
}

// Moves the block's ESP past C.
void stepEsp(const Inst *c)
{
    if (c->espDelta == kUnknownDelta || ((c->flags & (INST_VOLATILE | INST_INLINEASM)) && (c->regDefs[0] & bit(4)))) {
        gEspKnown = false;
        std::vector<VNOp> kept;
        for (const VNOp &r : gSlots)
            if (r.kind != kFrameMemory || r.base != 4)
                kept.push_back(r);
        gSlots.swap(kept);
    } else {
        gEspAt -= c->espDelta;
    }
}

// Folds base and index registers known to hold constants into the
// displacements of C's memory operands. Where a result is written stays
// the same place; only its address is simpler.
bool foldAddresses(Inst *c)
{
    if (copts.optimize_for_size || c->opcode == OP_LEA)
        return false;  // a missing base costs a four-byte displacement; LEA is folded whole
    bool changed = false;
    for (Oper &o : c->op) {
        if (o.opclass != OcMemory || o.mode != OmMem)
            continue;
        uint32_t v;
        if (o.reg != kNoReg && knownConst(o.reg, &v)) {
            o.disp = int32_t(uint32_t(o.disp) + v);
            o.reg = kNoReg;
            changed = true;
        }
        if (o.index != kNoReg && knownConst(o.index, &v)) {
            o.disp = int32_t(uint32_t(o.disp) + (v << (o.scale & 3)));
            o.index = kNoReg;
            o.scale = 0;
            changed = true;
        }
    }
    if (changed) {
        c->flags |= INST_STALE;
        Inst_ComputeEffects(c, INST_STALE);
    }
    return changed;
}

// A load of a slot whose content is known reads it from a register or a
// constant instead. Gives whether the source changed.
bool replaceSlotLoad(Inst *c, const VNOp &k)
{
    Oper &s = c->op[1];
    VNOp *r = findSlot(k);
    if (!r || !valid(r->content) || r->content.cls != 0)
        return false;
    if (r->content.state == Content::Const) {
        if (copts.optimize_for_size)
            return false;
        s = Oper_Immediate(r->content.value);
    } else {
        s = Oper_Register(r->content.source);
    }
    s.flags |= OPER_READ;
    c->flags |= INST_STALE;
    Inst_ComputeEffects(c, INST_STALE);
    return true;
}

// What the low `k.bytes` bytes of a wider record at k's address are known
// to hold, as an integer load would take them: a constant cut to those
// bytes (the low bytes of a little-endian value), or an integer register
// whose low bytes they are. A DWORD record gives its own content; a QWORD
// or XMMWORD record gives what the vector register holding its bytes is
// known to hold: all zeros or all ones, or, for an MMX register, the
// integer register a MOVD put into it or took from it (its low DWORD).
bool find_equiv_oper(const VNOp &k, Content *out)
{
    if (k.bytes > 4)
        return false;
    auto narrowed = [&](uint32_t v) {
        *out = Content{};
        out->state = Content::Const;
        out->value = k.bytes == 4 ? v : v & ((1u << (8 * k.bytes)) - 1);
        return true;
    };
    for (const VNOp &r : gSlots) {
        if (r.bytes <= k.bytes || !sameAddress(r, k) || stale(r))
            continue;
        const Content &e = r.content;
        if (r.bytes == 4) {
            if (!valid(e) || e.cls != 0)
                continue;
            if (e.state == Content::Const)
                return narrowed(e.value);
            *out = e;
            return true;
        }
        const int cls = r.bytes == 8 ? 0 : r.bytes == 16 ? 1 : -1;
        if (cls < 0)
            continue;
        for (uint16_t v = 0; v < 8; ++v) {
            const VecRecord &m = gVecs[cls][v];
            bool whole = (m.memId == r.id && m.memBytes == r.bytes) ||
                         (e.state == Content::Copy && e.cls == cls + 1 && e.source == v && valid(e));
            if (!whole)
                continue;
            if (m.constant)
                return narrowed(m.constant == kOnes ? 0xFFFFFFFFu : 0);
            if (cls != 0)
                continue;
            for (uint16_t y = 0; y < 8; ++y) {
                bool low = (m.intSource == y && gRegs[y].version == m.intVersion) ||
                           (gRegs[y].mmSource == v && gRegs[y].mmVersion == m.version);
                if (tracked(y) && low) {
                    *out = Content{};
                    out->state = Content::Copy;
                    out->source = y;
                    out->version = gRegs[y].version;
                    return true;
                }
            }
        }
    }
    return false;
}

// A load of the low bytes of a wider record whose content is known reads
// them from a constant or the low part of a register instead: a register
// only when the load's size names its low part (ESI and the like have no
// low byte). Gives whether the source changed.
bool best_repl_oper(Inst *c, const VNOp &k)
{
    Content e;
    if (!find_equiv_oper(k, &e))
        return false;
    Oper &s = c->op[1];
    if (e.state == Content::Const) {
        if (copts.optimize_for_size)
            return false;
        s = Oper_Immediate(e.value);
    } else {
        if (c->size == SZ_BYTE && e.source >= 4)
            return false;
        s = Oper_Register(e.source);
    }
    s.flags |= OPER_READ;
    c->flags |= INST_STALE;
    Inst_ComputeEffects(c, INST_STALE);
    return true;
}

// The idioms that set an MMX or XMM register to all zeros or all ones
// whatever it held: one whose register holds that already goes. Gives the
// instruction the walk goes on from, or null when C is no such idiom.
Inst *numberVectorConstant(Inst *c, bool *changed)
{
    const Oper &d = c->op[0];
    if (c->op[2].opclass != OcNone || d.opclass != OcRegister || d.reg >= 8 ||
        (d.mode != OmMMReg && d.mode != OmXMMReg) || (c->flags & (INST_SAVERESTORE | INST_STACKALLOC)) ||
        !Inst_IsZeroIdiom(c))
        return nullptr;
    const int cls = d.mode == OmMMReg ? 0 : 1;
    const bool ones = c->opcode == OP_PCMPEQB || c->opcode == OP_PCMPEQW || c->opcode == OP_PCMPEQD;
    const uint8_t value = ones ? kOnes : kZeros;
    if (gVecs[cls][d.reg].constant == value) {
        *changed = true;
        return dropRedundant(c);
    }
    defineVec(cls, d.reg);
    gVecs[cls][d.reg].constant = value;
    return c->next;
}

// Loads and stores of MMX and XMM registers: QWORD and XMMWORD slots, and
// the 4 or 8 bytes a scalar load leaves zero-extended in an XMM register.
// A load of bytes some register of the class holds as this load would
// leave them (a whole copy stored there, or a load of the same record at
// the same width, a pool constant for one) becomes a copy of that register,
// or goes when it is the register itself; a store of what the memory
// already holds goes. Gives the instruction the walk goes on from, or null
// when C is no such move.
Inst *numberVectorMemory(Inst *c, bool *changed)
{
    const Oper &d = c->op[0], &s = c->op[1];
    if (c->flags & (INST_SAVERESTORE | INST_STACKALLOC))
        return nullptr;
    bool isLoad = d.opclass == OcRegister && s.opclass == OcMemory;
    if (!isLoad && !(d.opclass == OcMemory && s.opclass == OcRegister))
        return nullptr;
    const Oper &reg = isLoad ? d : s, &mem = isLoad ? s : d;
    int32_t bytes = vectorBytes(c, reg);
    VNOp key;
    if (!bytes || !get_oper_op(mem, bytes, &key))
        return nullptr;
    const int cls = reg.mode == OmMMReg ? 0 : 1;
    const bool whole = bytes == (cls == 0 ? 8 : 16);
    auto holds = [&](uint16_t r, const VNOp &rec) {
        return gVecs[cls][r].memId == rec.id && gVecs[cls][r].memBytes == bytes;
    };
    auto copyOf = [&](const VNOp &rec) {
        const Content &e = rec.content;
        return whole && e.state == Content::Copy && e.cls == cls + 1 && valid(e) ? e.source : kNoReg;
    };
    VNOp *rec = findSlot(key);
    if (isLoad) {
        if (rec) {
            uint16_t from = copyOf(*rec);
            if (holds(d.reg, *rec) || (from != kNoReg && vecSame(cls, from, d.reg))) {
                *changed = true;
                return dropRedundant(c);
            }
            for (uint16_t r = 0; r < 8 && from == kNoReg; ++r)
                if (holds(r, *rec))
                    from = r;
            if (from != kNoReg) {
                *changed = true;
                Oper src;
                RegClassOp(&src, reg.mode, nullptr, from, kNoReg);
                Inst *copy = insertAfter(c, cls == 0 ? OP_MOVQ : OP_MOVAP, d, &src, cls == 0 ? SZ_QWORD : SZ_DWORD);
                NoopAwayInst(c);
                return copy;  // the walk reads the copy next
            }
        }
        defineVec(cls, d.reg);
        if (VNOp *r = rec ? rec : slotFor(key)) {
            gVecs[cls][d.reg].memId = r->id;
            gVecs[cls][d.reg].memBytes = bytes;
        }
        return c->next;
    }
    if (rec && (holds(s.reg, *rec) || (copyOf(*rec) != kNoReg && vecSame(cls, copyOf(*rec), s.reg)))) {
        *changed = true;
        return dropRedundant(c);
    }
    Content copy;
    if (whole) {
        copy.state = Content::Copy;
        copy.cls = uint8_t(cls + 1);
        copy.source = s.reg;
        copy.version = gVecs[cls][s.reg].version;
    }
    *changed |= killPendingStore(key, c);
    VNOp *r = setSlot(key, copy);
    if (r)
        r->pending = c;
    if (r && whole) {
        // the register holds the bytes just written, whole
        gVecs[cls][s.reg].memId = r->id;
        gVecs[cls][s.reg].memBytes = bytes;
    }
    return c->next;
}

// The registers an instruction may write, also those its register sets
// leave out (the second operand of an exchange).
uint8_t writtenRegs(const Inst *i)
{
    uint8_t w = i->regDefs[0];
    for (const Oper &o : i->op)
        if (isReg32(o) && (o.flags & OPER_WRITTEN))
            w |= bit(i->size == SZ_BYTE && o.reg >= 4 ? uint16_t(o.reg - 4) : o.reg);
    return w;
}

bool forward(BEFNode *block)
{
    bool changed = false;
    forgetAll();
    gEspAt = 0;
    gEspKnown = true;
    Inst *end = block->last ? block->last->next : nullptr;
    Inst *before = nullptr;  // the instruction whose ESP change is still to be counted
    for (Inst *c = block->first; c && c != end;) {
        if (c->opcode == OP_NOOP || c->opcode == OP_LABEL || c->opcode == OP_ALIGN) {
            c = c->next;
            continue;
        }
        refresh(c);
        if (before && before->opcode != OP_NOOP)
            stepEsp(before);
        before = c;
        // CPUID and the port and model-register reads write registers their
        // register sets may not name.
        constexpr uint32_t kForgets = efRawData | efTransfer | efExchange | efSerialize | efReadsPort | efWritesPort;
        if (fixed(c) || (c->effects & kForgets) || c->opcode == OP_CALL || c->opcode == OP_CALLI) {
            forgetAll();
            c = c->next;
            continue;
        }
        if (foldAddresses(c))
            changed = true;
        noteReads(c);
        VNOp from, to;
        bool load = c->opcode == OP_MOV && c->size == SZ_DWORD && isReg32(c->op[0]) && tracked(c->op[0].reg) &&
                    get_oper_op(c->op[1], 4, &from);
        if (load && (replaceSlotLoad(c, from) || best_repl_oper(c, from))) {
            changed = true;
            load = false;
        }
        // a BYTE or WORD load reads only the low part of what is known
        if (c->opcode == OP_MOV && (c->size == SZ_BYTE || c->size == SZ_WORD) && isReg32(c->op[0]) &&
            (c->size == SZ_BYTE || tracked(c->op[0].reg)) &&
            get_oper_op(c->op[1], Inst_SizeCodeBytes(c->size), &from) && best_repl_oper(c, from))
            changed = true;
        if (replaceSource(c))
            changed = true;
        Inst *next = simplify_inst(c);
        if (next != c) {
            changed = true;
            c = next;  // the replacement, which the walk now reads
            continue;
        }
        const Oper &d = c->op[0], &s = c->op[1];
        if (c->opcode == OP_MOV && c->size == SZ_DWORD && isReg32(d) && tracked(d.reg) &&
            (isIntConst(s) || isReg32(s))) {
            Content now = contentOf(s);
            bool self = isReg32(s) && s.reg == d.reg;
            Content held = gRegs[d.reg].content;
            // The register already holds the value: itself, the same
            // constant, or the same source, or the source is a copy of it.
            bool redundant = self || sameContent(held, now) ||
                             (isReg32(s) && tracked(s.reg) && gRegs[s.reg].content.state == Content::Copy &&
                              valid(gRegs[s.reg].content) && gRegs[s.reg].content.source == d.reg);
            if (redundant && !(c->flags & (INST_SAVERESTORE | INST_STACKALLOC))) {
                c = dropRedundant(c);
                changed = true;
                continue;
            }
            define(d.reg, now);
            c = c->next;
            continue;
        }
        if (Inst *next = numberVectorConstant(c, &changed)) {
            c = next;
            continue;
        }
        if (Inst *next = numberVectorMemory(c, &changed)) {
            c = next;
            continue;
        }
        if (Inst *next = numberMovd(c, &changed)) {
            c = next;
            continue;
        }
        if (int cls = vecCopyClass(c); cls >= 0) {
            uint16_t dr = d.reg, sr = s.reg;
            if (vecSame(cls, dr, sr) && !(c->flags & (INST_SAVERESTORE | INST_STACKALLOC))) {
                c = dropRedundant(c);
                changed = true;
                continue;
            }
            // a copy of a copy names the first register
            const VecRecord &from = gVecs[cls][sr];
            if (from.source != kNoReg && from.source != dr && from.sourceVersion == gVecs[cls][from.source].version)
                defineVec(cls, dr, from.source, from.sourceVersion);
            else
                defineVec(cls, dr, sr, gVecs[cls][sr].version);
            gVecs[cls][dr].intSource = from.intSource;  // the whole copy holds the same integer value
            gVecs[cls][dr].intVersion = from.intVersion;
            gVecs[cls][dr].memId = from.memId;  // and the same memory
            gVecs[cls][dr].memBytes = from.memBytes;
            gVecs[cls][dr].constant = from.constant;
            c = c->next;
            continue;
        }
        if (load) {
            // The register now holds what the slot does: a later load of
            // the slot reads the register, a store of it back is redundant.
            // A load writes no memory: the record keeps its identity and
            // other records stay. A load into its own address register
            // leaves a record that names nothing.
            define(d.reg);
            if (!stale(from))
                if (VNOp *r = slotFor(from)) {
                    r->content = Content{};
                    r->content.state = Content::Copy;
                    r->content.source = d.reg;
                    r->content.version = gRegs[d.reg].version;
                }
            c = c->next;
            continue;
        }
        if (c->opcode == OP_MOV && c->size == SZ_DWORD && get_oper_op(d, 4, &to) && (isIntConst(s) || isReg32(s)) &&
            !(c->flags & (INST_SAVERESTORE | INST_STACKALLOC))) {
            Content now = contentOf(s);
            VNOp *held = findSlot(to);
            if (held && sameContent(held->content, now)) {
                c = dropRedundant(c);
                changed = true;
                continue;
            }
            changed |= killPendingStore(to, c);
            if (VNOp *r = setSlot(to, now))
                r->pending = c;
            c = c->next;
            continue;
        }
        if (c->opcode == OP_XOR && c->size == SZ_DWORD && isReg32(d) && isReg32(s) && d.reg == s.reg) {
            Content zero;
            zero.state = Content::Const;
            define(d.reg, zero);
            c = c->next;
            continue;
        }
        uint8_t w = writtenRegs(c);
        for (uint16_t r = 0; r < 8; ++r)
            if (w & bit(r))
                define(r);
        defineWrittenVecs(c);
        if (w & bit(5))
            forgetFrameSlots();
        forgetWrittenSlots(c);
        c = c->next;
    }
    return changed;
}

// ---- backward walk: dead definitions -----------------------------------

struct BlockLive {
    uint8_t in = 0, out = 0;
};

// Registers C reads, and those it writes whole (which end an earlier
// value), as far as liveness can rely on them.
void usesAndKills(Inst *c, uint8_t *uses, uint8_t *kills)
{
    refresh(c);
    *kills = 0;
    if (Inst_IsReturn(c) && !fixed(c)) {
        *uses = uint8_t(kAllRegs & ~kECX);  // the result in EDX:EAX and the callee-saved registers
        return;
    }
    if (fixed(c) || c->opcode == OP_CALL || c->opcode == OP_CALLI || (c->effects & (efRawData | efLeaves)) ||
        (c->effects & efExchange)) {
        *uses = kAllRegs;
        return;
    }
    *uses = c->regUses[0];
    for (const Oper &o : c->op)
        if (isReg32(o) && (o.flags & OPER_READ))
            *uses |= bit(c->size == SZ_BYTE && o.reg >= 4 ? uint16_t(o.reg - 4) : o.reg);
    bool whole =
        c->size == SZ_DWORD && isReg32(c->op[0]) && (c->op[0].flags & OPER_WRITTEN) && !(c->op[0].flags & OPER_PARTIAL);
    if (whole)
        *kills = bit(c->op[0].reg) & c->regDefs[0];
}

uint8_t exitLive(const BEFNode *b)
{
    const Inst *last = b->last;
    while (last && last != b->first && last->opcode == OP_NOOP)
        last = last->prev;
    if (last && Inst_IsReturn(last))
        return uint8_t(kAllRegs & ~kECX);  // the result in EDX:EAX and the callee-saved registers
    return kAllRegs;
}

bool deletableOpcode(uint16_t opcode)
{
    switch (opcode) {
    case OP_MOV:
    case OP_MOVZX:
    case OP_MOVSX:
    case OP_LEA:
    case OP_ADD:
    case OP_SUB:
    case OP_ADC:
    case OP_SBB:
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    case OP_INC:
    case OP_DEC:
    case OP_NEG:
    case OP_NOT:
    case OP_SHL:
    case OP_SHR:
    case OP_SAR:
    case OP_ROL:
    case OP_ROR:
    case OP_SETCC:
    case OP_CMOVCC: return true;
    default: return false;
    }
}

// A definition of a register with no other effect nothing could miss.
bool deadCandidate(const Inst *c)
{
    if (fixed(c) || (c->flags & (INST_SAVERESTORE | INST_STACKALLOC)) || !deletableOpcode(c->opcode))
        return false;
    const Oper &d = c->op[0];
    if (!isReg32(d) || d.reg == 4 || d.reg == 5 || !(d.flags & OPER_WRITTEN))
        return false;
    if (c->regDefs[1] || c->regDefs[2] || c->regDefs[3] || c->espDelta || !c->regDefs[0])
        return false;
    if ((c->effects & efWritesFlags) && !flagsFree(c))
        return false;
    if (c->effects & ~(efReadsFlags | efWritesFlags))
        return false;
    for (int k = 1; k < 3; ++k) {
        const Oper &o = c->op[k];
        if (o.opclass == OcMemory && c->opcode != OP_LEA &&
            ((o.mode != OmLocal && o.mode != OmPoolConst) || volatileObject(o)))
            return false;
        if (o.opclass != OcNone && (o.flags & OPER_WRITTEN))
            return false;
    }
    return true;
}

// A stack slot: ESP-based addresses measured from ESP at the end of the
// block (so that pushes and pops in between do not move them), EBP-based
// ones as they stand (EBP is fixed while it is the frame pointer).
struct Slot {
    uint16_t base;
    int64_t start, end;
};

bool overlaps(const Slot &a, const Slot &b) { return a.base != b.base || (a.start < b.end && b.start < a.end); }

bool covered(const std::vector<Slot> &dead, const Slot &s)
{
    for (const Slot &d : dead)
        if (d.base == s.base && d.start <= s.start && s.end <= d.end)
            return true;
    return false;
}

bool overlapsAny(const std::vector<Slot> &slots, const Slot &s)
{
    for (const Slot &r : slots)
        if (overlaps(r, s))
            return true;
    return false;
}

// The walk keeps few slots, so that a long block costs linear time: an
// overwritten store it forgets is only kept.
constexpr size_t kMaxSlots = 32;

void dropOverlapping(std::vector<Slot> &dead, const Slot &r)
{
    std::vector<Slot> kept;
    for (const Slot &d : dead)
        if (!overlaps(d, r))
            kept.push_back(d);
    dead.swap(kept);
}

// The stack slot of a plain [ESP + d] or frame [EBP + d] operand; `at` is
// ESP before the instruction, measured from ESP at the block end.
bool stackSlot(const Oper &o, int32_t bytes, int64_t at, bool espKnown, Slot *s)
{
    if (o.opclass != OcMemory || o.mode != OmMem || o.index != kNoReg || o.ref || o.segment || bytes <= 0)
        return false;
    if (o.reg == 4 && espKnown) {
        s->base = 4;
        s->start = int64_t(o.disp) + at;
    } else if (o.reg == 5 && frameBase(5)) {
        s->base = 5;
        s->start = o.disp;
    } else {
        return false;
    }
    s->end = s->start + bytes;
    return true;
}

// A block of the frame's exit: labels and markers, ESP adjustments, pops
// of saved registers and the return. It reads no local or parameter.
bool pureEpilogue(const BEFNode *b)
{
    if (b->succCount || exitLive(b) == kAllRegs)
        return false;
    for (const Inst *c = b->first; c; c = c->next) {
        bool ok = c->opcode <= OP_NOOPTIMIZE || c->opcode == OP_NOOP || Inst_IsReturn(c) || c->opcode == OP_LEAVE ||
                  (c->opcode == OP_POP && isReg32(c->op[0])) || (c->flags & INST_STACKALLOC) ||
                  (isReg32(c->op[0]) && c->op[0].reg == 4 &&
                   (((c->opcode == OP_ADD || c->opcode == OP_SUB) && isIntConst(c->op[1])) ||
                    (c->opcode == OP_MOV && isReg32(c->op[1])) || c->opcode == OP_LEA));
        if (!ok || (c->opcode > OP_NOOPTIMIZE && c->opcode != OP_NOOP && (c->flags & INST_INLINEASM)))
            return false;
        if (c == b->last)
            break;
    }
    return true;
}

bool backward(BEFNode *block, uint8_t live)
{
    bool changed = false;
    std::vector<Slot> dead;       // overwritten later in the block, not read before that
    std::vector<Slot> readLater;  // read between here and the return
    // At a return the whole frame dies with it. ESP-based addresses are
    // measured from ESP after the return (or where a jump to the frame's
    // exit block leaves it).
    bool atReturn = block->succCount == 0 && exitLive(block) != kAllRegs;
    bool espKnown = true;  // ESP's movement down to the block end is known
    int64_t after = 0;
    if (!atReturn && block->succCount == 1 && pureEpilogue(block->succs[0])) {
        atReturn = true;
        const BEFNode *exit = block->succs[0];
        for (const Inst *c = exit->first; c; c = c->next) {
            if (c->opcode != OP_NOOP) {
                if (c->espDelta == kUnknownDelta)
                    espKnown = false;
                else
                    after += c->espDelta;
            }
            if (c == exit->last)
                break;
        }
    }
    Inst *stop = block->first ? block->first->prev : nullptr;
    for (Inst *c = block->last; c && c != stop;) {
        Inst *prev = c->prev;
        if (c->opcode == OP_NOOP || c->opcode == OP_LABEL || c->opcode == OP_ALIGN) {
            c = prev;
            continue;
        }
        refresh(c);
        if (deadCandidate(c) && !(c->regDefs[0] & live)) {
            NoopAwayInst(c);
            changed = true;
            c = prev;
            continue;
        }
        int32_t delta = c->espDelta;
        bool knownDelta = delta != kUnknownDelta && !(fixed(c) && (c->regDefs[0] & bit(4)));
        int64_t at = after + (knownDelta ? delta : 0);
        {
            Slot slot;
            bool store = c->opcode == OP_MOV && !fixed(c) && !(c->flags & (INST_SAVERESTORE | INST_STACKALLOC)) &&
                         (isReg32(c->op[1]) || isIntConst(c->op[1])) &&
                         stackSlot(c->op[0], Inst_SizeCodeBytes(c->size), at, espKnown, &slot);
            if (store) {
                // ESP-based: measured from the return address, which the
                // block's closing return pops (ESP then 4 above it).
                Oper frame = c->op[0];
                if (slot.base == 4)
                    frame.disp = int32_t(slot.start + 4);
                bool dies = atReturn && !overlapsAny(readLater, slot) &&
                            StackFrame_IsBelowLocals(c, &frame, uint32_t(slot.end - slot.start));
                if (dies || covered(dead, slot)) {
                    NoopAwayInst(c);
                    changed = true;
                    c = prev;
                    continue;
                }
            }
            bool readsAll = fixed(c) || c->opcode == OP_CALL || c->opcode == OP_CALLI ||
                            (c->effects & (efReadsMemory | efReadsData | efRawData | efExchange)) ||
                            ((c->effects & efLeaves) && !Inst_IsReturn(c));
            for (const Oper &o : c->op) {
                if (readsAll || o.opclass != OcMemory || c->opcode == OP_LEA || !(o.flags & OPER_READ) ||
                    o.mode == OmPoolConst)
                    continue;
                Slot r;
                if (!stackSlot(o, 16, at, espKnown, &r)) {  // any width the instruction may read from there
                    readsAll = true;
                } else {
                    dropOverlapping(dead, r);
                    readLater.push_back(r);
                }
            }
            // What a pop or return reads off the stack top.
            if (!readsAll && (c->opcode == OP_POP || Inst_IsReturn(c) || c->opcode == OP_LEAVE)) {
                // LEAVE pops the saved frame pointer, which is no frame slot.
                if (c->opcode != OP_LEAVE) {
                    int64_t n = c->opcode == OP_POP ? 4 : 4 + (isIntConst(c->op[0]) ? c->op[0].value : 0);
                    dropOverlapping(dead, Slot{4, at, at + n});
                    readLater.push_back(Slot{4, at, at + n});
                }
            }
            if (!readsAll && (c->effects & efReadsStack) && c->opcode != OP_POP && !Inst_IsReturn(c) &&
                c->opcode != OP_LEAVE && !(c->flags & INST_STACKALLOC))
                readsAll = true;
            if (readsAll || readLater.size() > kMaxSlots) {
                atReturn = false;
                readLater.clear();
            }
            if (readsAll)
                dead.clear();
            else if (store && dead.size() < kMaxSlots)
                dead.push_back(slot);
            if (writtenRegs(c) & bit(5)) {
                // Stores before this address other bytes through EBP.
                std::vector<Slot> kept;
                for (const Slot &d : dead)
                    if (d.base != 5)
                        kept.push_back(d);
                dead.swap(kept);
            }
            if (!knownDelta && espKnown) {
                espKnown = false;
                std::vector<Slot> kept;
                for (const Slot &d : dead)
                    if (d.base != 4)
                        kept.push_back(d);
                dead.swap(kept);
            }
            after += knownDelta ? delta : 0;
        }
        uint8_t uses, kills;
        usesAndKills(c, &uses, &kills);
        live = uint8_t((live & ~kills) | uses);
        c = prev;
    }
    return changed;
}

void computeLiveness(std::vector<BEFNode *> &blocks, std::vector<BlockLive> &live)
{
    auto index = [&](const BEFNode *b) { return b->number; };
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t k = blocks.size(); k-- > 0;) {
            BEFNode *b = blocks[k];
            uint8_t out = b->succCount ? 0 : exitLive(b);
            for (uint32_t s = 0; s < b->succCount; ++s)
                out |= live[index(b->succs[s])].in;
            uint8_t in = out;
            Inst *stop = b->first ? b->first->prev : nullptr;
            for (Inst *c = b->last; c && c != stop; c = c->prev) {
                if (c->opcode == OP_NOOP || c->opcode == OP_LABEL || c->opcode == OP_ALIGN)
                    continue;
                uint8_t uses, kills;
                usesAndKills(c, &uses, &kills);
                in = uint8_t((in & ~kills) | uses);
            }
            BlockLive &l = live[index(b)];
            if (l.in != in || l.out != out) {
                l.in = in;
                l.out = out;
                changed = true;
            }
        }
    }
}

}  // namespace

void Peephole_NumberValues()
{
    Object *function = CScope_CurrentFunction;
    if (!function)
        return;
    // What a block learns stays in the block, so the forward walk holds in
    // functions the unwinder enters too. The backward walk does not: a
    // handler reads registers and frame slots along ways the flow graph
    // has no edges for. A __try body may also resume at a faulting
    // instruction after its filter rewrote the frame, so no slot content
    // is trusted there.
    bool seh = (function->bodyFlags & OBJECT_BODY_TRY) || MSExc_SEH_FunctionActive();
    bool unwinds = seh;
    for (Inst *i = InstList.first; i && !unwinds; i = i->next)
        if (i->excState)
            unwinds = true;
    BEF_RefreshFlowgraph();
    std::vector<BEFNode *> blocks;
    uint32_t maxNumber = 0;
    for (BEFNode *b = BEF_FirstNode; b; b = b->next) {
        if (b->flags & BEF_EXCEPTION_TARGET)
            unwinds = true;
        blocks.push_back(b);
        maxNumber = std::max(maxNumber, b->number);
    }
    gTrackSlots = !seh;
    gDeleteDeadStores = copts.opt_dead_assignments && !unwinds;
    for (BEFNode *b : blocks)
        if (b->first)
            forward(b);
    forgetAll();
    gTrackSlots = true;
    gDeleteDeadStores = false;
    if (!copts.opt_dead_assignments || unwinds)
        return;
    std::vector<BlockLive> live(size_t(maxNumber) + 1);
    computeLiveness(blocks, live);
    for (BEFNode *b : blocks)
        if (b->first)
            backward(b, live[b->number].out);
}
