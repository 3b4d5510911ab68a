#include "BackEnd/x86/CodeGen/StackFloat.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/ConstPool.h"
#include "BackEnd/x86/CodeGen/FPRegAll.h"
#include "BackEnd/x86/CodeGen/GenExprFloat.h"
#include "BackEnd/x86/CodeGen/GenExprLongLong.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/Intrinsics.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/CodeGen/Switch.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

// The pass keeps a model of the register stack while it walks the list in
// order. A value stays on the stack within a block; at every label, branch
// and call the values still live go to their memory homes (ten-byte frame
// slots), so that every path reaches a block with an empty stack and every
// call finds it empty; a value is loaded back where it is next used. A value
// is popped right after its last use, and when a ninth value is needed the
// deepest one that the operation does not need goes to its home.
//
// The registers of `double` variables never die before the function ends.
// A few of them are kept at the bottom of the stack, in a fixed order, at
// every label and branch, so a loop's accumulator stays in its register
// across the back edge; around a call they go to their homes, since a call
// finds the stack empty, and come back at the next label or branch. Where
// every way into each label is a known jump or the fall-through, a label
// keeps only those live there, so one past its last use takes no slot. A
// jump through a switch's table goes to the labels its table names, and a
// jump to a computed address to one of the labels whose address the code
// takes: such a jump cannot set the layout per target, so the labels it may
// reach (and those another such jump joins to them) share one, the
// variables live at any of them.

namespace {

constexpr const char *kModule = "BackEnd/x86/CodeGen/StackFloat";
constexpr uint16_t kCopy = 1;  // an unnamed copy on the stack, used at once
constexpr uint16_t kHole = 2;  // a placeholder holding a slot below a variable's

[[noreturn]] void internal(const char *function, int line)
{
    MlInternalError(1, nullptr, kModule, function, line);
    throw RegAll_FunctionAbandoned{};
}

struct State {
    std::vector<uint16_t> stack;  // back() is ST(0)
    std::unordered_map<uint16_t, Oper> home;
    std::unordered_map<uint16_t, uint32_t> lastUse;
    Inst *cur = nullptr;  // new instructions go in front of it
    uint32_t index = 0;
    Oper scratch{};
    std::vector<uint16_t> pinned;  // the variables' registers
    // Per variable (by its place in `pinned`): the slot the colouring gave
    // it (the top index after it was pushed, 7 = bottom), or -1 when it
    // lives in its frame slot.
    std::vector<int8_t> slot;
    bool anySlot = false;
    std::vector<int8_t> preDepth;                    // per instruction: the depth the stack check found in front of it
    std::unordered_map<uint32_t, uint32_t> labelAt;  // a label's place in the list
    std::vector<Inst *> *list = nullptr;
    std::vector<uint8_t> liveIn;  // per instruction: the variables (bits by their place in `pinned`) live before it
    std::vector<uint32_t> taken;  // the labels whose address the code takes
    std::unordered_map<uint16_t, uint32_t> definitions;  // per temporary
    std::vector<uint16_t> single;                        // temporaries whose one value is a single-precision number
} S;

bool isPinned(uint16_t v) { return std::find(S.pinned.begin(), S.pinned.end(), v) != S.pinned.end(); }

Oper st(int i)
{
    Oper o;
    return *RegClassOp(&o, OmFPReg, nullptr, uint16_t(i), kNoReg);
}
Oper reg(uint16_t r) { return Oper_Register(r); }
Oper imm(uint32_t v) { return Oper_Immediate(v); }
Oper ah() { return Oper_Register(4); }  // with a byte size: AH

Inst *put(uint16_t opcode, int8_t size, const Oper *a = nullptr, const Oper *b = nullptr, uint8_t cc = kNoCC,
          int8_t size2 = SZ_NONE)
{
    Inst *i = NewInst(opcode, cc, a, b, nullptr, size, size2);
    // after the linking, which gives the neighbour's depth
    InsInstBefore(S.cur, i);
    i->fpDepth = int8_t(8 - int(S.stack.size()));
    return i;
}

Oper scratch(int32_t offset = 0)
{
    if (!S.scratch.ref)
        S.scratch = StackFrame_NewSpillLocation(8);
    Oper m = S.scratch;
    m.disp += offset;
    return m;
}

// A variable's home is its own frame slot, a double as at -O0; a
// temporary's is a ten-byte slot.
Oper homeOf(uint16_t v)
{
    auto it = S.home.find(v);
    if (it == S.home.end())
        it = S.home.emplace(v, FPRegAll_Home(v)).first;
    return it->second;
}

// A variable's home holds its own type; a temporary's the full ten bytes.
int8_t homeSize(uint16_t v)
{
    Object *variable = RegAll_FloatVariableObject(v);
    if (!variable || !variable->type)
        return SZ_TBYTE;
    return variable->type->size == 4 ? SZ_DWORD : variable->type->size == 8 ? SZ_QWORD : SZ_TBYTE;
}

// A `float` variable rounds each value it is given to single precision, as
// the store of unoptimized code does.
bool roundsToSingle(uint16_t v)
{
    Object *variable = RegAll_FloatVariableObject(v);
    return variable && variable->type && variable->type->size == 4;
}

int8_t memSize(int8_t format) { return format == 2 ? SZ_DWORD : format == 3 ? SZ_QWORD : SZ_TBYTE; }

bool isVirt(const Oper &o) { return o.mode == OmFPReg && o.reg >= 8; }

bool isSingle(uint16_t v)
{
    return roundsToSingle(v) || std::find(S.single.begin(), S.single.end(), v) != S.single.end();
}

// Whether operand `x` of format `format` is a number single precision holds:
// a `float` in memory, a `float` variable, a temporary given only such a value.
bool singleValue(const Oper &x, int8_t format)
{
    if (x.opclass == OcMemory)
        return format == 2;
    return isVirt(x) && isSingle(x.reg);
}

int findDepth(uint16_t v)
{
    for (size_t j = S.stack.size(); j-- > 0;)
        if (S.stack[j] == v)
            return int(S.stack.size() - 1 - j);
    return -1;
}

int8_t slotOf(uint16_t v);
bool liveHere(uint16_t v);

// A variable that keeps a slot is wherever that slot is: a placeholder
// there, or a variable that shares the slot and that nothing reads any
// more, stands for it.
void claimSlot(uint16_t v)
{
    int8_t s = slotOf(v);
    if (s < 0 || findDepth(v) >= 0)
        return;
    size_t j = size_t(7 - s);
    if (j >= S.stack.size())
        return;
    uint16_t x = S.stack[j];
    if (x == kHole || (x != kCopy && isPinned(x) && !liveHere(x)))
        S.stack[j] = v;
}

int depthOf(uint16_t v)
{
    claimSlot(v);
    return findDepth(v);
}

bool dies(uint16_t v)
{
    if (isPinned(v))
        return false;
    auto it = S.lastUse.find(v);
    return it == S.lastUse.end() || it->second <= S.index;
}

// Frees a slot for one push (with `always`, one more even when the stack is
// not full); the values in `pins` stay.
void makeRoom(uint16_t pin1 = 0, uint16_t pin2 = 0, bool always = false)
{
    if (S.stack.size() < 8 && !always)
        return;
    // a placeholder is given up first: the top value takes its slot
    for (size_t j = 0; j + 1 < S.stack.size(); ++j)
        if (S.stack[j] == kHole && S.stack.back() != pin1 && S.stack.back() != pin2 && S.stack.back() != kCopy) {
            Oper r = st(int(S.stack.size() - 1 - j));
            put(OP_FSTP, SZ_QWORD, &r);
            S.stack[j] = S.stack.back();
            S.stack.pop_back();
            return;
        }
    // a temporary first: a variable sent home must come back at the next
    // label or branch
    for (size_t pass = 0, j = 0; pass < 2; j = 0, ++pass)
        for (; j < S.stack.size(); ++j) {
            uint16_t v = S.stack[j];
            if (v == pin1 || v == pin2 || v == kCopy || (pass == 0 && isPinned(v)))
                continue;
            int i = int(S.stack.size() - 1 - j);
            if (i) {
                Oper r = st(i);
                put(OP_FXCH, SZ_NONE, &r);
                std::swap(S.stack[j], S.stack.back());
            }
            Oper h = homeOf(v);
            put(OP_FSTP, homeSize(v), &h);
            S.stack.pop_back();
            return;
        }
    internal("BringToTop", 218);
}

void pushValue(uint16_t v)
{
    if (S.stack.size() >= 8)
        internal("SetStackReg", 292);
    S.stack.push_back(v);
}

// Makes sure `v` is on the stack.
void load(uint16_t v, uint16_t pin = 0)
{
    if (depthOf(v) >= 0)
        return;
    if (S.home.find(v) == S.home.end() && !isPinned(v))
        internal("BringToTop", 218);
    makeRoom(v, pin);
    Oper h = homeOf(v);
    put(OP_FLD, homeSize(v), &h);
    pushValue(v);
}

void toTop(uint16_t v, uint16_t pin = 0)
{
    load(v, pin);
    int i = depthOf(v);
    if (i > 0) {
        Oper r = st(i);
        put(OP_FXCH, SZ_NONE, &r);
        std::swap(S.stack[S.stack.size() - 1 - size_t(i)], S.stack.back());
    }
}

void popTop()
{
    if (S.stack.empty())
        internal("StackFloat_GenInsts", 3977);
    S.stack.pop_back();
}

// Pops `v` wherever it is: FSTP ST(i) moves the top value into its slot.
void drop(uint16_t v)
{
    int i = depthOf(v);
    if (i < 0)
        return;
    Oper r = st(i);
    put(OP_FSTP, SZ_QWORD, &r);
    if (i > 0)
        S.stack[S.stack.size() - 1 - size_t(i)] = S.stack.back();
    S.stack.pop_back();
}

uint8_t pinnedBit(uint16_t v)
{
    for (size_t j = 0; j < S.pinned.size(); ++j)
        if (S.pinned[j] == v)
            return uint8_t(1u << j);
    return 0;
}

int8_t slotOf(uint16_t v)
{
    for (size_t j = 0; j < S.pinned.size(); ++j)
        if (S.pinned[j] == v)
            return j < S.slot.size() ? S.slot[j] : int8_t(-1);
    return -1;
}

// Whether variable `v` holds a value something after the current
// instruction may read.
bool liveHere(uint16_t v) { return S.index >= S.liveIn.size() || (S.liveIn[S.index] & pinnedBit(v)); }

// The top value leaves the stack: to its home when it is still needed.
void storeTopHome()
{
    uint16_t v = S.stack.back();
    if (v == kCopy || v == kHole || dies(v) || (isPinned(v) && !liveHere(v))) {
        Oper r = st(0);
        put(OP_FSTP, SZ_QWORD, &r);
    } else {
        Oper h = homeOf(v);
        put(OP_FSTP, homeSize(v), &h);
    }
    S.stack.pop_back();
}

void spillAll()
{
    while (!S.stack.empty())
        storeTopHome();
}

bool isExit(const Inst *inst);

// The labels a jump through one of the function's switch tables may reach,
// or null for any other instruction.
const std::vector<uint32_t> *tableTargets(const Inst *i)
{
    if (i->opcode != OP_JMP || i->op[0].opclass != OcMemory || !i->op[0].ref)
        return nullptr;
    return Switch_TableTargets(i->op[0].ref);
}

// The labels a jump that names none may reach: its table's, or for a jump to
// a computed address those whose address is taken (none known: null).
const std::vector<uint32_t> *jumpTargets(const Inst *i)
{
    if (i->opcode != OP_JMP || i->op[0].opclass == OcLabel)
        return nullptr;
    if (const std::vector<uint32_t> *targets = tableTargets(i))
        return targets;
    return S.taken.empty() ? nullptr : &S.taken;
}

// The layout in front of the instruction at `k`, bottom first: the slots
// down to the depth the stack check found there, each holding the variable
// that keeps it and is live there, or a placeholder.
std::vector<uint16_t> layoutAt(uint32_t k)
{
    std::vector<uint16_t> layout;
    if (!S.anySlot || k >= S.preDepth.size())
        return layout;
    uint8_t live = k < S.liveIn.size() ? S.liveIn[k] : 0;
    // a compare that branches takes its layout after its operands went
    int depth = S.preDepth[k];
    const Inst *inst = (*S.list)[k];
    if ((inst->opcode == OP_PS_FCMPCCT || inst->opcode == OP_PS_FCMPCCF) && inst->op[0].opclass == OcLabel &&
        k + 1 < S.preDepth.size())
        depth = S.preDepth[k + 1];
    for (int s = 7; s >= depth && s >= 0; --s) {
        uint16_t held = kHole;
        for (size_t j = 0; j < S.pinned.size(); ++j)
            if (S.slot[j] == s && (live & (1u << j))) {
                held = S.pinned[j];
                break;
            }
        layout.push_back(held);
    }
    return layout;
}

// The layout the current label or branch keeps.
std::vector<uint16_t> canonHere() { return layoutAt(S.index); }

// At a label or branch: the variables kept on the stack in their slots and
// nothing else. A value the layout does not hold leaves (to its home when it
// is still needed); a placeholder's slot takes any value nothing reads, and
// what is still missing comes from the homes (or is a placeholder); then
// exchanges put each value in its slot.
void canonicalizeTo(const std::vector<uint16_t> &canon);

// The two values on top go: an unordered compare that pops both, which
// leaves the exception flags alone for a quiet NaN.
void popPair()
{
    put(OP_FUCOMPP, SZ_NONE);
    S.stack.pop_back();
    S.stack.pop_back();
}

void canonicalize()
{
    const std::vector<uint16_t> canon = canonHere();
    if (S.cur->opcode == OP_LABEL && S.index > 0 &&
        ((*S.list)[S.index - 1]->opcode == OP_JMP || isExit((*S.list)[S.index - 1]))) {
        // no way falls into the label: the jumps to it brought the layout
        S.stack = canon;
        return;
    }
    canonicalizeTo(canon);
}

// Whether the stack already has the layout: each variable in its slot and
// a value nothing reads in each placeholder's.
bool hasLayout(const std::vector<uint16_t> &canon)
{
    if (S.stack.size() != canon.size())
        return false;
    for (size_t j = 0; j < canon.size(); ++j) {
        uint16_t x = S.stack[j];
        if (x == canon[j] && x != kCopy)
            continue;
        bool unread = x == kHole || (x != kCopy && (isPinned(x) ? !liveHere(x) : dies(x)));
        if (canon[j] != kHole || !unread || std::find(canon.begin(), canon.end(), x) != canon.end())
            return false;
    }
    return true;
}

// A conditional branch whose target finds the stack as its layout wants it
// leaves the stack alone, as the way that falls through may still read the
// values in the placeholders' slots; otherwise the branch keeps its own
// layout, which has the target's depth and slots.
void adjustOnPath(const Oper &target)
{
    auto at = target.opclass == OcLabel ? S.labelAt.find(target.value) : S.labelAt.end();
    if (at != S.labelAt.end()) {
        uint32_t index = S.index;
        S.index = at->second;
        bool kept = hasLayout(layoutAt(at->second));
        S.index = index;
        if (kept)
            return;
    }
    canonicalize();
}

void canonicalizeTo(const std::vector<uint16_t> &canon)
{
    auto wanted = [&](uint16_t x) { return x != kHole && std::find(canon.begin(), canon.end(), x) != canon.end(); };
    auto unread = [&](uint16_t x) { return x == kHole || (x != kCopy && (isPinned(x) ? !liveHere(x) : dies(x))); };
    size_t holes = size_t(std::count(canon.begin(), canon.end(), kHole));
    size_t fillers = 0;
    for (uint16_t x : S.stack)
        fillers += !wanted(x) && unread(x);
    // what the layout has no place for leaves, from the top down; two such
    // values on top go together
    while (S.stack.size() >= 2 && fillers >= holes + 2) {
        uint16_t x = S.stack.back(), y = S.stack[S.stack.size() - 2];
        if (wanted(x) || wanted(y) || !unread(x) || !unread(y))
            break;
        popPair();
        fillers -= 2;
    }
    for (size_t j = S.stack.size(); j-- > 0;) {
        uint16_t x = S.stack[j];
        if (wanted(x) || (unread(x) && fillers <= holes))
            continue;
        int i = int(S.stack.size() - 1 - j);
        if (unread(x)) {
            --fillers;
            // the top value moves into the slot given up
            Oper r = st(i);
            put(OP_FSTP, SZ_QWORD, &r);
            S.stack[j] = S.stack.back();
            S.stack.pop_back();
            j = std::min(j, S.stack.size());
            continue;
        }
        if (i > 0) {
            Oper r = st(i);
            put(OP_FXCH, SZ_NONE, &r);
            std::swap(S.stack[j], S.stack.back());
        }
        storeTopHome();
        j = std::min(j, S.stack.size());
    }
    for (uint16_t v : canon) {
        if (v == kHole ? fillers < holes : depthOf(v) < 0) {
            // a variable with no value to keep only holds its slot
            if (v != kHole && liveHere(v)) {
                Oper h = homeOf(v);
                put(OP_FLD, homeSize(v), &h);
            } else {
                put(OP_FLDZ, SZ_NONE);
            }
            pushValue(v == kHole ? kHole : v);
            fillers += v == kHole;
        }
    }
    // each value's place in the layout; the values nothing reads take the
    // placeholders' places, those already in one first
    size_t n = S.stack.size();
    std::vector<size_t> target(n, n);
    std::vector<bool> placed(canon.size(), false);
    for (size_t j = 0; j < n; ++j) {
        uint16_t x = S.stack[j];
        if (wanted(x)) {
            target[j] = size_t(std::find(canon.begin(), canon.end(), x) - canon.begin());
            placed[target[j]] = true;
        } else if (j < canon.size() && canon[j] == kHole && !placed[j]) {
            target[j] = j;
            placed[j] = true;
        }
    }
    for (size_t j = 0, h = 0; j < n; ++j)
        if (target[j] == n) {
            while (h < canon.size() && (canon[h] != kHole || placed[h]))
                ++h;
            if (h >= canon.size())
                internal("StackFloat_GenInsts", 3977);
            target[j] = h;
            placed[h] = true;
        }
    while (n > 0) {
        size_t top = n - 1, p = target[top];
        if (p == top) {
            p = 0;
            while (p < n && target[p] == p)
                ++p;
            if (p == n)
                break;
        }
        Oper r = st(int(top - p));
        put(OP_FXCH, SZ_NONE, &r);
        std::swap(S.stack[p], S.stack[top]);
        std::swap(target[p], target[top]);
    }
    for (size_t j = 0; j < n; ++j)
        if (canon[j] == kHole)
            S.stack[j] = kHole;
}

// Where the function ends nothing on the stack is needed any more.
void dropAll()
{
    if (S.stack.empty())
        return;
    Inst *before = S.cur->prev;
    FPRegAll_AdjustBefore(S.cur, int32_t(S.stack.size()));
    int depth = 8 - int(S.stack.size());
    for (Inst *i = before ? before->next : InstList.first; i && i != S.cur; i = i->next) {
        i->fpDepth = int8_t(depth);
        depth += i->opcode == OP_FUCOMPP ? 2 : 1;
    }
    S.stack.clear();
}

// The value of operand `x` (format `format`) on top, to be consumed by the
// caller's popping instruction: the register itself when this is its last
// use, else a copy.
void valueOnTop(const Oper &x, int8_t format, uint16_t pin = 0)
{
    if (isVirt(x)) {
        if (dies(x.reg)) {
            toTop(x.reg, pin);
            return;
        }
        if (depthOf(x.reg) >= 0) {
            makeRoom(x.reg, pin);
            Oper r = st(depthOf(x.reg));
            put(OP_FLD, SZ_QWORD, &r);
        } else {
            makeRoom(pin);
            if (S.home.find(x.reg) == S.home.end() && !isPinned(x.reg))
                internal("BringToTop", 218);
            Oper h = homeOf(x.reg);
            put(OP_FLD, homeSize(x.reg), &h);
        }
        pushValue(kCopy);
        return;
    }
    if (x.opclass != OcMemory)
        internal("StackFloat_GenInsts", 3007);
    makeRoom(pin);
    put(OP_FLD, memSize(format), &x);
    pushValue(kCopy);
}

// The value on top becomes D's: a D already on the stack keeps its slot
// (FSTP ST(i) moves the value there), so the variables stay in order.
void placeTopInto(uint16_t d)
{
    claimSlot(d);
    for (size_t j = 0; j + 1 < S.stack.size(); ++j)
        if (S.stack[j] == d) {
            Oper r = st(int(S.stack.size() - 1 - j));
            put(OP_FSTP, SZ_QWORD, &r);
            S.stack.pop_back();
            return;
        }
    S.stack.back() = d;
}

// The value on top rounded to single precision through D's home, where it
// is D's next value.
void roundTopThrough(uint16_t d)
{
    Oper h = homeOf(d);
    put(OP_FSTP, SZ_DWORD, &h);
    put(OP_FLD, SZ_DWORD, &h);
}

// D := S as a new stack value (copy or rename).
void defineFrom(uint16_t d, const Oper &src, int8_t format)
{
    bool round = roundsToSingle(d) && !singleValue(src, format);
    if (src.mode == OmFPReg && src.reg < 8) {
        // a call's result, pushed by the callee
        pushValue(kCopy);
        if (round)
            roundTopThrough(d);
        placeTopInto(d);
        return;
    }
    if (isVirt(src) && src.reg == d)
        return;
    if (!round && isVirt(src) && dies(src.reg) && depthOf(src.reg) >= 0 && depthOf(d) < 0) {
        S.stack[S.stack.size() - 1 - size_t(depthOf(src.reg))] = d;
        return;
    }
    valueOnTop(src, format, depthOf(d) >= 0 ? d : 0);
    if (round)
        roundTopThrough(d);
    placeTopInto(d);
}

// A `float` variable changed in its slot is rounded there: brought to the
// top and back.
void roundInPlace(uint16_t d)
{
    int i = depthOf(d);
    if (i < 0)
        internal("StackFloat_GenInsts", 3007);
    Oper r = st(i);
    if (i > 0)
        put(OP_FXCH, SZ_NONE, &r);
    roundTopThrough(d);
    if (i > 0)
        put(OP_FXCH, SZ_NONE, &r);
}

// The operands an instruction gives a new value.
int definedOperands(const Inst *inst)
{
    switch (inst->opcode) {
    case OP_PS_FLOAD:
    case OP_PS_FILOAD:
    case OP_PS_FULOAD:
    case OP_PS_FCONVERT:
    case OP_PS_FADD:
    case OP_PS_FSUB:
    case OP_PS_FMUL:
    case OP_PS_FDIV:
    case OP_PS_FNEG:
    case OP_PS_FABS:
    case OP_PS_FSQRT:
    case OP_PS_FSIN:
    case OP_PS_FCOS:
    case OP_PS_FTAN:
    case OP_PS_FPOW:
    case OP_PS_FATAN2:
    case OP_PS_FCMOVCC:
    case OP_PS_FSTORE:
    case OP_FSTP: return isVirt(inst->op[0]) ? 1 : 0;
    case OP_PS_FSINCOS: return 2;
    default: return 0;
    }
}

// Whether the value an instruction gives its first operand is a number
// single precision holds, by the instruction alone.
bool givesSingle(const Inst *inst)
{
    switch (inst->opcode) {
    case OP_PS_FLOAD:
    case OP_PS_FSTORE: return singleValue(inst->op[1], inst->size);
    case OP_PS_FCONVERT:
    case OP_PS_FILOAD:
    case OP_PS_FULOAD: return inst->size2 == 2;
    default: return false;
    }
}

// The four forms of each binary operation: plain (ST(0) := ST(0) op X, or
// ST(i) := ST(i) op ST(0)), reversed (operands of op exchanged), and the
// popping forms of both.
uint16_t x87Arith(uint16_t pseudo, bool popping, bool reversed = false)
{
    switch (pseudo) {
    case OP_PS_FADD: return popping ? OP_FADDP : OP_FADD;
    case OP_PS_FMUL: return popping ? OP_FMULP : OP_FMUL;
    case OP_PS_FSUB: return popping ? (reversed ? OP_FSUBRP : OP_FSUBP) : (reversed ? OP_FSUBR : OP_FSUB);
    default: return popping ? (reversed ? OP_FDIVRP : OP_FDIVP) : (reversed ? OP_FDIVR : OP_FDIV);
    }
}

void lowerArith(Inst *inst)
{
    const Oper &d = inst->op[0], &b = inst->op[1];
    if (!isVirt(d))
        internal("StackFloat_GenInsts", 3007);
    int8_t format = inst->size;
    if (isVirt(b) && b.reg == d.reg) {
        toTop(d.reg);
        Oper s0 = st(0);
        put(x87Arith(inst->opcode, false), SZ_NONE, &s0, &s0);
        return;
    }
    if (isVirt(b)) {
        load(d.reg, b.reg);
        load(b.reg, d.reg);
        Oper s0 = st(0);
        if (dies(b.reg)) {
            if (depthOf(d.reg) == 0 && depthOf(b.reg) == 1) {
                // ST(1) := ST(0) op ST(1), popped: D takes the slot of S
                Oper s1 = st(1);
                put(x87Arith(inst->opcode, true, true), SZ_NONE, &s1, &s0);
                S.stack[S.stack.size() - 2] = d.reg;
                S.stack.pop_back();
                return;
            }
            toTop(b.reg, d.reg);
            // ST(i) := ST(i) op ST(0) with D in ST(i), then S is popped
            Oper si = st(depthOf(d.reg));
            put(x87Arith(inst->opcode, true), SZ_NONE, &si, &s0);
            S.stack.pop_back();
            return;
        }
        if (depthOf(d.reg) == 0) {
            Oper si = st(depthOf(b.reg));
            put(x87Arith(inst->opcode, false), SZ_NONE, &s0, &si);
            return;
        }
        if (depthOf(b.reg) == 0) {
            Oper si = st(depthOf(d.reg));
            put(x87Arith(inst->opcode, false), SZ_NONE, &si, &s0);
            return;
        }
        // a copy of S on top, combined into D and popped
        makeRoom(d.reg, b.reg);
        Oper sb = st(depthOf(b.reg));
        put(OP_FLD, SZ_QWORD, &sb);
        pushValue(kCopy);
        Oper sd = st(depthOf(d.reg));
        put(x87Arith(inst->opcode, true), SZ_NONE, &sd, &s0);
        S.stack.pop_back();
        return;
    }
    if (b.opclass != OcMemory)
        internal("StackFloat_GenInsts", 3007);
    if (format == 4) {
        toTop(d.reg);
        makeRoom(d.reg);
        put(OP_FLD, SZ_TBYTE, &b);
        pushValue(kCopy);
        Oper s1 = st(1), s0 = st(0);
        put(x87Arith(inst->opcode, true), SZ_NONE, &s1, &s0);
        popTop();
        return;
    }
    if (isPinned(d.reg) && depthOf(d.reg) > 0) {
        // the variable keeps its slot: ST(i) := ST(i) op a copy of B
        makeRoom(d.reg);
        put(OP_FLD, memSize(format), &b);
        pushValue(kCopy);
        Oper si = st(depthOf(d.reg)), s0 = st(0);
        put(x87Arith(inst->opcode, true), SZ_NONE, &si, &s0);
        popTop();
        return;
    }
    toTop(d.reg);
    put(x87Arith(inst->opcode, false), memSize(format), &b);
}

// An integer operand in memory for FILD: registers and constants go through
// the scratch slot.
Oper intInMemory(const Oper &src, int8_t size)
{
    if (src.opclass == OcMemory && size != SZ_BYTE)
        return src;
    Oper m = scratch();
    if (size == SZ_QWORD) {
        // both halves of a register pair
        Oper lo, hi, m2 = scratch(4);
        CodeGen_SplitLoHi(src, &lo, &hi);
        put(OP_MOV, SZ_DWORD, &m, &lo);
        put(OP_MOV, SZ_DWORD, &m2, &hi);
        return m;
    }
    if (src.opclass == OcMemory) {
        Oper t = RegAll_NewTemp();
        put(OP_MOVSX, SZ_BYTE, &t, &src, kNoCC, SZ_DWORD);
        put(OP_MOV, SZ_DWORD, &m, &t);
    } else {
        put(OP_MOV, SZ_DWORD, &m, &src);
    }
    return m;
}

Oper poolSingle(uint32_t bits)
{
    Oper c;
    float f;
    static_assert(sizeof f == 4);
    __builtin_memcpy(&f, &bits, 4);
    ConstPool_FloatConstOp(&c, f, &stfloat);
    return c;
}

// FILD is exact; a conversion to a format that cannot hold every value of
// the integer rounds through memory.
void roundLoaded(int8_t intSize, int8_t format)
{
    if (!((format == 2 && intSize >= SZ_DWORD) || (format == 3 && intSize == SZ_QWORD)))
        return;
    Oper m = scratch();
    put(OP_FSTP, memSize(format), &m);
    put(OP_FLD, memSize(format), &m);
}

void lowerIntLoad(Inst *inst)
{
    const Oper &d = inst->op[0], &src = inst->op[1];
    int8_t intSize = inst->size;
    bool isSigned = inst->opcode == OP_PS_FILOAD;
    if (!isVirt(d))
        internal("StackFloat_GenInsts", 3007);
    if (isSigned || intSize < SZ_DWORD) {
        Oper m = intInMemory(src, intSize);
        int8_t size = intSize == SZ_BYTE ? int8_t(SZ_DWORD) : intSize;
        if (!isSigned && intSize < SZ_DWORD) {
            // a zero-extended char or short fits a signed DWORD
            Oper t = RegAll_NewTemp();
            m = scratch();
            put(OP_MOVZX, intSize, &t, &src, kNoCC, SZ_DWORD);
            put(OP_MOV, SZ_DWORD, &m, &t);
            size = SZ_DWORD;
        }
        makeRoom();
        put(OP_FILD, size, &m);
        pushValue(d.reg);
        roundLoaded(size, inst->size2);
        return;
    }
    if (intSize == SZ_DWORD) {
        // as the low half of a 64-bit value whose high half is zero
        Oper lo = scratch(), hi = scratch(4), zero = imm(0);
        if (src.opclass == OcMemory) {
            Oper t = RegAll_NewTemp();
            put(OP_MOV, SZ_DWORD, &t, &src);
            put(OP_MOV, SZ_DWORD, &lo, &t);
        } else {
            put(OP_MOV, SZ_DWORD, &lo, &src);
        }
        put(OP_MOV, SZ_DWORD, &hi, &zero);
        makeRoom();
        put(OP_FILD, SZ_QWORD, &lo);
        pushValue(d.reg);
        roundLoaded(SZ_DWORD, inst->size2);
        return;
    }
    // 64 bits: read as signed, then add 2^64 when the top bit was set. FILD
    // reads memory only: a value in a register pair goes to the scratch slot.
    Oper from = intInMemory(src, SZ_QWORD);
    makeRoom();
    put(OP_FILD, SZ_QWORD, &from);
    pushValue(d.reg);
    Oper high = from, zero = imm(0);
    high.disp += 4;
    FlagInst(put(OP_CMP, SZ_DWORD, &high, &zero), INST_FLAGSUSED);
    uint32_t done = CodeGen_NewLabel();
    Oper l = Oper_Label(done);
    put(OP_JCC, SZ_NONE, &l, nullptr, 7);  // GE
    Oper c = poolSingle(GenExprFloat_TwoTo64);
    put(OP_FADD, SZ_DWORD, &c);
    put(OP_LABEL, SZ_NONE, &l);
    roundLoaded(SZ_QWORD, inst->size2);
}

// Moves `bytes` of the scratch slot into the integer destination.
void scratchToInt(const Oper &dst, int8_t intSize, bool isSigned)
{
    Oper m = scratch();
    if (dst.opclass == OcMemory) {
        Oper t = RegAll_NewTemp();
        put(OP_MOV, SZ_DWORD, &t, &m);
        if (intSize == SZ_QWORD) {
            Oper t2 = RegAll_NewTemp(), m2 = scratch(4), d2 = dst;
            d2.disp += 4;
            put(OP_MOV, SZ_DWORD, &t2, &m2);
            put(OP_MOV, SZ_DWORD, &dst, &t);
            put(OP_MOV, SZ_DWORD, &d2, &t2);
            return;
        }
        if (intSize == SZ_BYTE) {
            Oper b = RegAll_NewTemp();
            put(OP_MOV, SZ_DWORD, &b, &t);
            put(OP_MOV, SZ_BYTE, &dst, &b);
            return;
        }
        put(OP_MOV, intSize, &dst, &t);
        return;
    }
    if (dst.mode != OmReg)
        internal("StackFloat_GenInsts", 3129);
    switch (intSize) {
    case SZ_BYTE:
    case SZ_WORD: put(isSigned ? OP_MOVSX : OP_MOVZX, intSize, &dst, &m, kNoCC, SZ_DWORD); return;
    case SZ_QWORD: {
        Oper hi = reg(uint16_t(dst.reg + 1)), m2 = scratch(4);
        put(OP_MOV, SZ_DWORD, &dst, &m);
        put(OP_MOV, SZ_DWORD, &hi, &m2);
        return;
    }
    default: put(OP_MOV, SZ_DWORD, &dst, &m);
    }
}

void lowerIntStore(Inst *inst)
{
    const Oper &dst = inst->op[0], &v = inst->op[1];
    int8_t format = inst->size, intSize = inst->size2;
    bool isSigned = inst->opcode == OP_PS_FISTORE;
    valueOnTop(v, format);
    Oper m = scratch();
    if (isSigned && intSize != SZ_BYTE) {
        if (dst.opclass == OcMemory) {
            put(OP_FISTP, intSize, &dst);
            popTop();
            return;
        }
        put(OP_FISTP, intSize, &m);
        popTop();
        scratchToInt(dst, intSize, true);
        return;
    }
    if (isSigned || intSize < SZ_DWORD) {
        put(OP_FISTP, isSigned ? SZ_WORD : SZ_DWORD, &m);
        popTop();
        scratchToInt(dst, intSize, isSigned);
        return;
    }
    if (intSize == SZ_DWORD) {
        put(OP_FISTP, SZ_QWORD, &m);
        popTop();
        scratchToInt(dst, intSize, false);
        return;
    }
    // Unsigned 64 bits: values from 2^63 up are stored less 2^63 with the top
    // bit set afterwards. The subtraction works on the value on top, which
    // is a copy whenever the source lives on.
    Oper c = poolSingle(GenExprFloat_TwoTo63);
    makeRoom();
    put(OP_FLD, SZ_DWORD, &c);
    pushValue(kCopy);
    Oper s1 = st(1), ax = reg(0), a = ah(), mask = imm(0x41);
    put(OP_FCOMP, SZ_NONE, &s1);
    popTop();
    put(OP_FNSTSW, SZ_WORD, &ax);
    FlagInst(put(OP_TEST, SZ_BYTE, &a, &mask), INST_FLAGSUSED);
    uint32_t big = CodeGen_NewLabel(), done = CodeGen_NewLabel();
    Oper lBig = Oper_Label(big), lDone = Oper_Label(done);
    put(OP_JCC, SZ_NONE, &lBig, nullptr, CC_NE);
    put(OP_FISTP, SZ_QWORD, &m);
    put(OP_JMP, SZ_NONE, &lDone);
    put(OP_LABEL, SZ_NONE, &lBig);
    put(OP_FSUB, SZ_DWORD, &c);
    put(OP_FISTP, SZ_QWORD, &m);
    Oper hi = scratch(4), top = imm(0x80000000u);
    put(OP_XOR, SZ_DWORD, &hi, &top);
    put(OP_LABEL, SZ_NONE, &lDone);
    popTop();
    scratchToInt(dst, SZ_QWORD, false);
}

void lowerStore(Inst *inst)
{
    const Oper &dst = inst->op[0], &v = inst->op[1];
    int8_t format = inst->size;
    if (isVirt(dst) && isPinned(dst.reg)) {
        defineFrom(dst.reg, v, format);
        return;
    }
    if (isVirt(dst)) {
        drop(dst.reg);
        defineFrom(dst.reg, v, format);
        return;
    }
    // a variable below the top is copied rather than moved out of its slot
    if (isVirt(v) && !dies(v.reg) && format != 4 && !(isPinned(v.reg) && depthOf(v.reg) > 0)) {
        toTop(v.reg);
        put(OP_FST, memSize(format), &dst);
        return;
    }
    valueOnTop(v, format);
    put(OP_FSTP, memSize(format), &dst);
    popTop();
}

void lowerConvert(Inst *inst)
{
    const Oper &d = inst->op[0], &src = inst->op[1];
    int8_t from = inst->size, to = inst->size2;
    if (to >= from) {
        defineFrom(d.reg, src, from);
        return;
    }
    // narrowing rounds through memory
    valueOnTop(src, from);
    Oper m = scratch();
    put(OP_FSTP, memSize(to), &m);
    put(OP_FLD, memSize(to), &m);
    placeTopInto(d.reg);
}

void lowerUnary(Inst *inst)
{
    const Oper &d = inst->op[0];
    if (!isVirt(d))
        internal("StackFloat_GenInsts", 3215);
    toTop(d.reg);
    uint16_t op;
    switch (inst->opcode) {
    case OP_PS_FNEG: op = OP_FCHS; break;
    case OP_PS_FABS: op = OP_FABS; break;
    default: op = OP_FSQRT; break;
    }
    put(op, SZ_NONE);
}

// A runtime routine the transcendental forms call.
Oper runtimeRoutine(Object *routine)
{
    Oper r;
    CodeGen_GetRuntimeObjectOp(routine, &r);
    return r;
}

// An out-of-range argument (C2 set) is reduced by "_reduce" and the
// instruction repeated.
void withReduction(uint16_t opcode)
{
    put(opcode, SZ_NONE);
    Oper ax = reg(0), eax = reg(0), c2 = imm(0x400);
    put(OP_FNSTSW, SZ_WORD, &ax);
    FlagInst(put(OP_TEST, SZ_DWORD, &eax, &c2), INST_FLAGSUSED);
    uint32_t done = CodeGen_NewLabel();
    Oper l = Oper_Label(done);
    put(OP_JCC, SZ_NONE, &l, nullptr, CC_E);
    Oper reduce = runtimeRoutine(Intrinsics_ReduceRoutine());
    put(OP_CALLI, SZ_NEAR, &reduce);
    put(opcode, SZ_NONE);
    put(OP_LABEL, SZ_NONE, &l);
}

// Room for `n` more values, keeping the pinned ones.
void makeRoomFor(size_t n, uint16_t pin1 = 0, uint16_t pin2 = 0)
{
    while (S.stack.size() + n > 8) {
        size_t before = S.stack.size();
        makeRoom(pin1, pin2, true);
        if (S.stack.size() == before)
            internal("BringToTop", 218);
    }
}

// A copy of operand `x` pushed on top.
void pushCopy(const Oper &x, int8_t format, uint16_t pin = 0)
{
    if (isVirt(x) && depthOf(x.reg) >= 0) {
        makeRoom(x.reg, pin);
        Oper r = st(depthOf(x.reg));
        put(OP_FLD, SZ_QWORD, &r);
    } else if (isVirt(x)) {
        if (S.home.find(x.reg) == S.home.end() && !isPinned(x.reg))
            internal("BringToTop", 218);
        makeRoom(pin);
        Oper h = homeOf(x.reg);
        put(OP_FLD, homeSize(x.reg), &h);
    } else {
        makeRoom(pin);
        put(OP_FLD, memSize(format), &x);
    }
    pushValue(kCopy);
}

void lowerTrig(Inst *inst)
{
    const Oper &d = inst->op[0];
    if (!isVirt(d))
        internal("StackFloat_GenInsts", 3259);
    if (inst->opcode == OP_PS_FTAN) {
        toTop(d.reg);
        makeRoom(d.reg);
        withReduction(OP_FPTAN);
        Oper s0 = st(0);
        put(OP_FSTP, SZ_QWORD, &s0);  // the 1.0 FPTAN pushes
        return;
    }
    toTop(d.reg);
    // "_reduce" needs a free register for the divisor
    makeRoom(d.reg);
    withReduction(inst->opcode == OP_PS_FSIN ? OP_FSIN : OP_FCOS);
}

void lowerSinCos(Inst *inst)
{
    const Oper &d1 = inst->op[0], &d2 = inst->op[1], &x = inst->op[2];
    if (x.mode != OmFPReg)
        internal("StackFloat_GenInsts", 3305);
    valueOnTop(x, inst->size);
    makeRoom(S.stack.back());
    if (S.stack.size() >= 8)
        internal("StackFloat_GenInsts", 3317);
    withReduction(OP_FSINCOS);
    // ST(0) the cosine, ST(1) the sine
    S.stack.back() = kCopy;
    pushValue(kCopy);
    auto place = [&](const Oper &dst) {
        if (isVirt(dst)) {
            drop(dst.reg);
            return;
        }
        put(OP_FSTP, memSize(inst->size), &dst);
        S.stack.pop_back();
    };
    if (isVirt(d2)) {
        S.stack.back() = d2.reg;
    } else {
        place(d2);
    }
    if (isVirt(d2)) {
        // the sine lies under the cosine
        if (isVirt(d1)) {
            S.stack[S.stack.size() - 2] = d1.reg;
        } else {
            Oper s1 = st(1);
            put(OP_FXCH, SZ_NONE, &s1);
            std::swap(S.stack[S.stack.size() - 2], S.stack.back());
            put(OP_FSTP, memSize(inst->size), &d1);
            S.stack.pop_back();
        }
    } else if (isVirt(d1)) {
        S.stack.back() = d1.reg;
    } else {
        put(OP_FSTP, memSize(inst->size), &d1);
        S.stack.pop_back();
    }
}

// Y below X on top: FPATAN leaves atan(Y/X); the power goes through
// log2 and 2^x unless X is zero, negative or unordered.
void lowerPowAtan(Inst *inst)
{
    const Oper &d = inst->op[0], &a = inst->op[1], &b = inst->op[2];
    bool pow = inst->opcode == OP_PS_FPOW;
    // pow: ST(0) = X (a), ST(1) = Y (b); atan2: ST(0) = X (b), ST(1) = Y (a)
    const Oper &below = pow ? b : a, &top = pow ? a : b;
    // "_inline_pow" needs two free registers beside its operands
    makeRoomFor(pow ? 4 : 2, isVirt(a) ? a.reg : 0, isVirt(b) ? b.reg : 0);
    pushCopy(below, inst->size, isVirt(top) ? top.reg : 0);
    pushCopy(top, inst->size);
    if (!pow) {
        put(OP_FPATAN, SZ_NONE);
    } else {
        // y log2(x) is kept at the x87's full precision: rounded to double
        // (the Windows default) a large product leaves the power ulps off
        Oper saved = scratch(0), extended = scratch(2), word = RegAll_NewTemp(), precision = imm(0x300);
        put(OP_FNSTCW, SZ_WORD, &saved);
        put(OP_MOVZX, SZ_WORD, &word, &saved, kNoCC, SZ_DWORD);
        put(OP_OR, SZ_DWORD, &word, &precision);
        put(OP_MOV, SZ_WORD, &extended, &word);
        put(OP_FLDCW, SZ_WORD, &extended);
        put(OP_FTST, SZ_NONE);
        Oper ax = reg(0), h = ah(), mask = imm(0x45);
        put(OP_FNSTSW, SZ_WORD, &ax);
        FlagInst(put(OP_AND, SZ_BYTE, &h, &mask), INST_FLAGSUSED);
        uint32_t slow = CodeGen_NewLabel(), done = CodeGen_NewLabel();
        Oper lSlow = Oper_Label(slow), lDone = Oper_Label(done);
        put(OP_JCC, SZ_NONE, &lSlow, nullptr, CC_NE);
        put(OP_FYL2X, SZ_NONE);
        Oper s0 = st(0), s1 = st(1), one = poolSingle(0x3F800000);
        put(OP_FLD, SZ_QWORD, &s0);
        put(OP_FRNDINT, SZ_NONE);
        put(OP_FXCH, SZ_NONE, &s1);
        put(OP_FSUB, SZ_NONE, &s0, &s1);
        put(OP_F2XM1, SZ_NONE);
        put(OP_FADD, SZ_DWORD, &one);
        put(OP_FSCALE, SZ_NONE);
        put(OP_FSTP, SZ_QWORD, &s1);
        put(OP_JMP, SZ_NONE, &lDone);
        put(OP_LABEL, SZ_NONE, &lSlow);
        Oper routine = runtimeRoutine(Intrinsics_InlinePowRoutine());
        put(OP_CALLI, SZ_NEAR, &routine);
        put(OP_LABEL, SZ_NONE, &lDone);
        put(OP_FLDCW, SZ_WORD, &saved);
    }
    S.stack.pop_back();
    if (isVirt(d) && isPinned(d.reg)) {
        placeTopInto(d.reg);
    } else if (isVirt(d)) {
        drop(d.reg);
        S.stack.back() = d.reg;
    } else {
        put(OP_FSTP, memSize(inst->size), &d);
        S.stack.pop_back();
    }
}

void lowerReturn(Inst *inst)
{
    valueOnTop(inst->op[0], inst->size);
    // the result must be the only value left
    while (S.stack.size() > 1) {
        Oper s1 = st(1);
        put(OP_FSTP, SZ_QWORD, &s1);
        S.stack.erase(S.stack.end() - 2);
    }
    popTop();
}

void lowerPush(Inst *inst)
{
    const Oper &v = inst->op[0];
    int8_t format = inst->size;
    if (v.opclass == OcMemory && format != 4) {
        if (format == 3) {
            Oper high = v;
            high.disp += 4;
            put(OP_PUSH, SZ_DWORD, &high);
        }
        put(OP_PUSH, SZ_DWORD, &v);
        return;
    }
    valueOnTop(v, format);
    uint32_t bytes = format == 2 ? 4 : format == 3 ? 8 : 12;
    Oper esp = reg(4), n = imm(bytes), top = Oper_Memory(4, 0);
    put(OP_SUB, SZ_DWORD, &esp, &n);
    put(OP_FSTP, memSize(format), &top);
    popTop();
}

// The answer for unordered operands of the EFLAGS forms under ieeefp.
bool unorderedAnswer(bool whenTrue, uint8_t cc) { return whenTrue ? cc == CC_NE : cc != CC_NE; }

void lowerCompare(Inst *inst)
{
    Oper target = inst->op[0];
    const Oper &a = inst->op[1], &b = inst->op[2];
    bool whenTrue = inst->opcode == OP_PS_FCMPCCT;
    bool setForm = target.opclass != OcLabel;
    uint8_t cc = inst->cc;
    int8_t format = inst->size;
    if (!isVirt(a))
        internal("StackFloat_GenInsts", 3744);
    if (setForm) {
        Oper v = imm(whenTrue ? 0 : 1);
        put(OP_MOV, SZ_DWORD, &target, &v);
    }
    // a (or its copy) on top, compared with b and popped
    uint16_t pin = isVirt(b) ? b.reg : 0;
    if (pin)
        load(pin, a.reg);
    valueOnTop(a, format, pin);
    bool fcomi = copts.use_fcomi != 0;
    if (isVirt(b)) {
        load(b.reg, kCopy);
        Oper s0 = st(0), si = st(depthOf(b.reg));
        if (fcomi)
            FlagInst(put(OP_FCOMIP, SZ_NONE, &s0, &si), INST_FLAGSUSED);
        else
            put(OP_FCOMP, SZ_NONE, &si);
    } else {
        if (fcomi) {
            // FCOMI takes registers only
            Oper m = b;
            makeRoom(a.reg);
            put(OP_FLD, memSize(format), &m);
            pushValue(kCopy);
            Oper s0 = st(0), s1 = st(1);
            put(OP_FXCH, SZ_NONE, &s1);
            FlagInst(put(OP_FCOMIP, SZ_NONE, &s0, &s1), INST_FLAGSUSED);
            popTop();
            // the loaded operand goes after the compare
            Oper s = st(0);
            put(OP_FSTP, SZ_QWORD, &s);
        } else {
            put(OP_FCOMP, memSize(format), &b);
        }
    }
    popTop();
    if (isVirt(b) && dies(b.reg))
        drop(b.reg);
    Oper ax = reg(0);
    bool eflags = copts.use_sahf || copts.use_fcomi;
    if (!fcomi)
        put(OP_FNSTSW, SZ_WORD, &ax);
    if (!setForm)
        adjustOnPath(target);
    if (eflags) {
        if (!fcomi)
            FlagInst(put(OP_SAHF, SZ_NONE), INST_FLAGSUSED);
        uint8_t c = whenTrue ? cc : uint8_t(cc ^ 1);
        if (!copts.ieeefp) {
            if (setForm)
                put(OP_SETCC, SZ_BYTE, &target, nullptr, c);
            else
                put(OP_JCC, SZ_NONE, &target, nullptr, c);
            return;
        }
        bool u = unorderedAnswer(whenTrue, cc);
        if (setForm) {
            Oper p = RegAll_NewTemp();
            put(OP_SETCC, SZ_BYTE, &p, nullptr, u ? CC_P : CC_NP);
            put(OP_SETCC, SZ_BYTE, &target, nullptr, c);
            put(u ? OP_OR : OP_AND, SZ_BYTE, &target, &p);
            return;
        }
        if (u) {
            put(OP_JCC, SZ_NONE, &target, nullptr, CC_P);
            put(OP_JCC, SZ_NONE, &target, nullptr, c);
        } else {
            uint32_t skip = CodeGen_NewLabel();
            Oper l = Oper_Label(skip);
            put(OP_JCC, SZ_NONE, &l, nullptr, CC_P);
            put(OP_JCC, SZ_NONE, &target, nullptr, c);
            put(OP_LABEL, SZ_NONE, &l);
        }
        return;
    }
    // The status word in AH: C0 (01h) less, C2 (04h) unordered, C3 (40h)
    // equal. Every relation but != is false for unordered operands.
    Oper h = ah();
    auto test = [&](uint16_t op, uint32_t value) {
        Oper v = imm(value);
        FlagInst(put(op, SZ_BYTE, &h, &v), INST_FLAGSUSED);
    };
    auto decide = [&](uint8_t e, const Oper &where) {
        if (setForm)
            put(OP_SETCC, SZ_BYTE, &target, nullptr, e);
        else
            put(OP_JCC, SZ_NONE, &where, nullptr, e);
    };
    uint8_t e = CC_E;
    switch (cc) {
    case CC_B:
        test(OP_AND, 0x05);
        test(OP_CMP, 0x01);
        e = whenTrue ? CC_E : CC_NE;
        break;
    case CC_AE:
        test(OP_TEST, 0x05);
        e = whenTrue ? CC_E : CC_NE;
        break;
    case CC_A:
        test(OP_TEST, 0x45);
        e = whenTrue ? CC_E : CC_NE;
        break;
    case CC_E:
        test(OP_AND, 0x44);
        test(OP_CMP, 0x40);
        e = whenTrue ? CC_E : CC_NE;
        break;
    case CC_NE:
        test(OP_AND, 0x44);
        test(OP_CMP, 0x40);
        e = whenTrue ? CC_NE : CC_E;
        break;
    case CC_BE: {
        uint32_t after = CodeGen_NewLabel();
        Oper l = Oper_Label(after);
        if (whenTrue) {
            test(OP_AND, 0x45);
            test(OP_CMP, 0x01);
            if (setForm) {
                put(OP_SETCC, SZ_BYTE, &target, nullptr, CC_E);
                put(OP_JCC, SZ_NONE, &l, nullptr, CC_E);
            } else {
                put(OP_JCC, SZ_NONE, &target, nullptr, CC_E);
            }
            test(OP_CMP, 0x40);
        } else {
            test(OP_TEST, 0x04);
            if (setForm) {
                put(OP_SETCC, SZ_BYTE, &target, nullptr, CC_NE);
                put(OP_JCC, SZ_NONE, &l, nullptr, CC_NE);
            } else {
                put(OP_JCC, SZ_NONE, &target, nullptr, CC_NE);
            }
            test(OP_AND, 0x45);
            test(OP_TEST, 0x41);
        }
        decide(CC_E, target);
        if (setForm)
            put(OP_LABEL, SZ_NONE, &l);
        return;
    }
    default: e = cc; break;
    }
    decide(e, target);
}

// .fcmpcc: the flags for the consumers that follow (conditional jumps, sets
// and moves). a (or its copy) is compared on top and popped, so the
// operands are never exchanged and no consumer's condition changes. Without
// FCOMI the status word goes to the flags through AH.
void lowerFlagsCompare(Inst *inst)
{
    const Oper &a = inst->op[1], &b = inst->op[2];
    int8_t format = inst->size;
    if (!isVirt(a))
        internal("StackFloat_GenInsts", 3744);
    bool fcomi = copts.use_fcomi || copts.use_fcmov;
    uint16_t pin = isVirt(b) ? b.reg : 0;
    if (pin)
        load(pin, a.reg);
    valueOnTop(a, format, pin);
    if (isVirt(b)) {
        load(b.reg, kCopy);
        Oper s0 = st(0), si = st(depthOf(b.reg));
        if (fcomi)
            FlagInst(put(OP_FCOMIP, SZ_NONE, &s0, &si), INST_FLAGSUSED);
        else
            put(OP_FCOMP, SZ_NONE, &si);
    } else if (fcomi) {
        Oper m = b;
        makeRoom(a.reg);
        put(OP_FLD, memSize(format), &m);
        pushValue(kCopy);
        Oper s0 = st(0), s1 = st(1);
        put(OP_FXCH, SZ_NONE, &s1);
        FlagInst(put(OP_FCOMIP, SZ_NONE, &s0, &s1), INST_FLAGSUSED);
        popTop();
        Oper s = st(0);
        put(OP_FSTP, SZ_QWORD, &s);
    } else {
        put(OP_FCOMP, memSize(format), &b);
    }
    popTop();
    if (!fcomi) {
        Oper ax = reg(0);
        put(OP_FNSTSW, SZ_WORD, &ax);
        FlagInst(put(OP_SAHF, SZ_NONE), INST_FLAGSUSED);
    }
}

// .fcmovcc D, A, B: D := A when the condition holds, else B. A copy of one
// value goes on top and takes the other with FCMOV; the copy becomes D.
// Under ieeefp a condition from a floating compare gets the unordered
// answer of C's relations: false but for != (FCMOVU first).
void lowerCondMove(Inst *inst)
{
    const Oper &d = inst->op[0], &a = inst->op[1], &b = inst->op[2];
    if (!isVirt(d) || !isVirt(a) || !isVirt(b))
        internal("GenCMOVOnEFlags", 2269);
    uint8_t cc = inst->cc;
    if (inst->flags & INST_AXUSED) {
        Oper eax = reg(0), zero = imm(0);
        FlagInst(put(OP_CMP, SZ_DWORD, &eax, &zero), INST_FLAGSUSED);
    }
    bool aware = copts.ieeefp && !(inst->flags & INST_INTFLAGS);
    // the value copied to the top, and the one moved into it
    bool aOnTop = aware && cc != CC_NE;
    const Oper &top = aOnTop ? a : b, &other = aOnTop ? b : a;
    load(other.reg, top.reg);
    valueOnTop(top, inst->size, other.reg);
    Oper s0 = st(0), si = st(depthOf(other.reg));
    if (!aware) {
        FlagInst(put(OP_FCMOVCC, SZ_NONE, &s0, &si, cc), INST_FLAGSUSED);
    } else {
        FlagInst(put(OP_FCMOVCC, SZ_NONE, &s0, &si, CC_U), INST_FLAGSUSED);
        FlagInst(put(OP_FCMOVCC, SZ_NONE, &s0, &si, aOnTop ? uint8_t(cc ^ 1) : cc), INST_FLAGSUSED);
    }
    placeTopInto(d.reg);
}

// An x87 instruction of an intrinsic's sequence works on the copies above
// the model's values: its pushes and pops are followed.
void rawX87(Inst *inst)
{
    uint8_t uses, defs;
    int32_t delta;
    if (uint16_t argument = FPRegAll_ArgumentLoad(inst); argument || FPRegAll_IsAdjustment(inst)) {
        // The placeholders and pops the colouring put in change the layout
        // from the one in front of them: the stack has that one first.
        const std::vector<uint16_t> layout = layoutAt(S.index);
        if (!hasLayout(layout))
            canonicalizeTo(layout);
        inst->fpDepth = int8_t(8 - int(S.stack.size()));
        if (argument) {
            pushValue(argument);
        } else if (inst->opcode == OP_FLDZ) {
            pushValue(kHole);
        } else {
            popTop();
            if (inst->opcode == OP_FUCOMPP)
                popTop();
        }
        // the stack now holds what the check found after the instruction
        if (S.index + 1 < S.preDepth.size() && int(S.stack.size()) != 8 - S.preDepth[S.index + 1])
            internal("StackFloat_GenInsts", 3977);
        return;
    }
    inst->fpDepth = int8_t(8 - int(S.stack.size()));
    Inst_GetImplicitFPEffects(inst, &uses, &defs, &delta);
    for (; delta > 0 && delta < 8; --delta)
        pushValue(kCopy);
    for (; delta < 0 && delta > -8; ++delta)
        popTop();
}

// FSTP into a virtual register: the value on top becomes the register's,
// in the slot its old value had.
void storeTopInto(uint16_t v)
{
    int i = depthOf(v);
    if (i < 0) {
        S.stack.back() = v;
        return;
    }
    Oper r = st(i);
    put(OP_FSTP, SZ_QWORD, &r);
    S.stack[S.stack.size() - 1 - size_t(i)] = v;
    S.stack.pop_back();
}

bool usesMMX(const Inst *inst)
{
    if (inst->opcode == OP_EMMS || inst->opcode == OP_FEMMS)
        return true;
    for (const Oper &o : inst->op)
        if (o.mode == OmMMReg)
            return true;
    return false;
}

// The call whose value the callee left in ST(0) says so in its
// call-information word, for the stack's later readers.
void markResultOnStack(const std::vector<Inst *> &list, uint32_t k)
{
    while (k-- > 0) {
        uint16_t op = list[k]->opcode;
        if (op == OP_CALL || op == OP_CALLI) {
            Oper &info = list[k]->op[2];
            if (info.opclass == OcNone)
                info = imm(0);
            info.disp |= 4;
            return;
        }
        // only the caller's clean-up lies between a call and its value
        if (op != OP_NOOP && op != OP_POP && op != OP_ADD)
            return;
    }
}

// The plain way out, a return (a funclet's to the run time among them), or
// a jump into another function's code (the exception stub's jump to the run
// time's frame handler).
bool isExit(const Inst *inst)
{
    if (inst->opcode == OP_RET || inst->opcode == OP_RETN || inst->opcode == OP_RETF || inst->opcode == OP_PS_RET)
        return true;
    if (inst->opcode == OP_JMP && inst->op[0].mode == OmNameRef)
        return true;
    return inst->opcode == OP_JMP && inst->op[0].opclass == OcLabel && inst->op[0].value == 0;
}

bool endsBlock(const Inst *inst)
{
    switch (inst->opcode) {
    case OP_LABEL:
    case OP_JMP:
    case OP_JCC:
    case OP_CALL:
    case OP_CALLI:
    case OP_RET:
    case OP_PS_RET: return true;
    default: return Inst_IsBranch(inst);
    }
}

// Which variables each instruction reads and which it gives a whole new
// value without reading them.
void variableEffects(const Inst *inst, uint8_t *uses, uint8_t *defs)
{
    *uses = *defs = 0;
    int defined = FPRegAll_OperandsDefined(inst);
    for (int k = 0; k < 3; ++k) {
        const Oper &o = inst->op[k];
        if (!isVirt(o))
            continue;
        uint8_t bit = pinnedBit(o.reg);
        if (k < defined)
            *defs |= bit;
        else
            *uses |= bit;
    }
    *defs &= uint8_t(~*uses);
}

// The variables live before each instruction, over the list's jumps. A jump
// whose targets are not known keeps every variable.
void computeLiveness(const std::vector<Inst *> &list)
{
    size_t n = list.size();
    S.liveIn.assign(n, 0);
    if (S.pinned.empty())
        return;
    uint8_t all = uint8_t((1u << S.pinned.size()) - 1);
    std::unordered_map<uint32_t, size_t> labels;
    for (size_t k = 0; k < n; ++k)
        if (list[k]->opcode == OP_LABEL)
            labels[list[k]->op[0].value] = k;
    std::vector<uint8_t> uses(n), defs(n);
    for (size_t k = 0; k < n; ++k)
        variableEffects(list[k], &uses[k], &defs[k]);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t k = n; k-- > 0;) {
            const Inst *i = list[k];
            uint8_t out = 0;
            bool fallsThrough = !isExit(i) && i->opcode != OP_JMP && i->opcode != OP_RET && i->opcode != OP_RETN &&
                                i->opcode != OP_PS_RET;
            if (fallsThrough && k + 1 < n)
                out |= S.liveIn[k + 1];
            if (Inst_IsBranch(i) && i->opcode != OP_CALL && i->opcode != OP_CALLI && !isExit(i)) {
                bool known = false;
                for (const Oper &o : i->op)
                    if (o.opclass == OcLabel) {
                        known = true;
                        auto it = labels.find(o.value);
                        out |= it == labels.end() ? all : S.liveIn[it->second];
                    }
                if (!known && i->opcode == OP_JMP) {
                    if (const std::vector<uint32_t> *targets = jumpTargets(i)) {
                        for (uint32_t label : *targets) {
                            auto it = labels.find(label);
                            out |= it == labels.end() ? all : S.liveIn[it->second];
                        }
                    } else {
                        out = all;
                    }
                }
            }
            uint8_t in = uint8_t(uses[k] | (out & ~defs[k]));
            if (in != S.liveIn[k]) {
                S.liveIn[k] = in;
                changed = true;
            }
        }
    }
}

}  // namespace

namespace {

// The next instruction after `start` in its block that the x87 unit or the
// floating pseudo-ops carry out.
Inst *findNextX87Inst(Inst *start)
{
    for (Inst *i = start->next; i; i = i->next) {
        if (i->opcode == OP_LABEL || i->opcode == OP_CALL || i->opcode == OP_CALLI || Inst_IsBranch(i) ||
            (i->flags & INST_ENDNODE))
            return nullptr;
        if ((i->opcode >= OP_PS_FLOAD && i->opcode <= OP_PS_FFIX) || OpcodeTable[i->opcode].isX87)
            return i;
        for (const Oper &o : i->op)
            if (o.mode == OmFPReg || o.mode == OmMMReg)
                return i;
    }
    return nullptr;
}

}  // namespace

bool FPRegAll_CombineLoads()
{
    // live ranges by list position, variables apart (their registers live
    // for the whole function and are never renamed)
    std::unordered_map<uint16_t, uint32_t> first, last;
    std::unordered_map<const Inst *, uint32_t> at;
    uint32_t n = 0;
    for (Inst *i = InstList.first; i; i = i->next, ++n) {
        at[i] = n;
        for (const Oper &o : i->op)
            if (isVirt(o)) {
                first.emplace(o.reg, n);
                last[o.reg] = n;
            }
    }
    auto temporary = [](const Oper &o) {
        return isVirt(o) && !RegAll_IsFloatVariableRegister(o.reg) && !(o.flags & INTRINSIC_X87);
    };
    bool changed = false;
    for (Inst *cur = InstList.first; cur; cur = cur->next) {
        if (cur->opcode != OP_PS_FLOAD || (cur->flags & INST_VOLATILE) || !temporary(cur->op[0]))
            continue;
        const uint16_t t = cur->op[0].reg;
        const Oper src = cur->op[1];
        if (first[t] != at[cur] || src.opclass != OcMemory)
            continue;
        Inst *next = findNextX87Inst(cur);
        if (!next || (next->flags & INST_VOLATILE))
            continue;
        if ((next->opcode == OP_PS_FADD || next->opcode == OP_PS_FMUL) && cur->size != SZ_TBYTE &&
            isVirt(next->op[0]) && next->op[0].reg == t && temporary(next->op[1]) && next->op[1].reg != t &&
            last[next->op[1].reg] == at[next]) {
            // t = src; t = t op u, u dying there: u = u op src, and t is u
            // from here on (addition and multiplication commute exactly)
            const uint16_t u = next->op[1].reg;
            uint32_t end = last[t];
            cur->opcode = next->opcode;
            cur->op[0] = next->op[1];
            cur->op[1] = src;
            cur->flags |= INST_STALE;
            NoopAwayInst(next);
            for (Inst *i = cur->next; i && at.count(i) && at[i] <= end; i = i->next)
                for (Oper &o : i->op)
                    if (isVirt(o) && o.reg == t) {
                        o.reg = u;
                        i->flags |= INST_STALE;
                    }
            last[u] = end;
            changed = true;
            continue;
        }
        if (next == cur->next && next->opcode == OP_PS_FSTORE && next->size == cur->size && last[t] == at[next] &&
            isVirt(next->op[1]) && next->op[1].reg == t && temporary(next->op[0]) && next->op[0].reg != t) {
            // t = src; u = t with t dying there: u = src
            Oper u = next->op[0];
            Inst *load = NewInst(OP_PS_FLOAD, kNoCC, &u, &src, nullptr, cur->size, SZ_NONE);
            InsInstAfter(next, load);
            at[load] = at[next];
            NoopAwayInst(cur);
            NoopAwayInst(next);
            changed = true;
        }
    }
    return changed;
}

void StackFloat_CombineLoadStore(int)
{
    const uint16_t cpu = copts.x86_processor;
    const bool intQuad = cpu == 0 || cpu == 1 || cpu == 4;
    std::unordered_map<uint16_t, uint32_t> refs;
    for (Inst *i = InstList.first; i; i = i->next)
        for (const Oper &o : i->op)
            if (isVirt(o))
                ++refs[o.reg];
    for (Inst *i = InstList.first; i;) {
        Inst *next = i->next;
        const Oper &d = i->op[0], &src = i->op[1];
        int8_t size = i->size;
        bool candidate = i->opcode == OP_PS_FLOAD && isVirt(d) && !(d.flags & INTRINSIC_X87) &&
                         src.opclass == OcMemory && refs[d.reg] == 2 && !RegAll_IsFloatVariableRegister(d.reg) &&
                         (size == SZ_DWORD || (size == SZ_QWORD && intQuad));
        Inst *j = candidate ? findNextX87Inst(i) : nullptr;
        if (!j || j->opcode != OP_PS_FSTORE || j->size != size || j->op[0].opclass != OcMemory || !isVirt(j->op[1]) ||
            j->op[1].reg != d.reg) {
            i = next;
            continue;
        }
        Oper from = src, to = j->op[0];
        for (int32_t half = 0; half < (size == SZ_QWORD ? 2 : 1); ++half) {
            Oper r = RegAll_NewTemp(), a = from, b = to;
            a.disp += 4 * half;
            b.disp += 4 * half;
            InsInstBefore(i, NewInst(OP_MOV, kNoCC, &r, &a, nullptr, SZ_DWORD, SZ_NONE));
            InsInstBefore(j, NewInst(OP_MOV, kNoCC, &b, &r, nullptr, SZ_DWORD, SZ_NONE));
        }
        next = j->next;
        RemoveInst(i);
        RemoveInst(j);
        i = next;
    }
}

void StackFloat_GenInsts()
{
    StackFloat_CombineLoadStore(0x02);
    S = State{};
    S.pinned = RegAll_FloatVariableRegisters();
    for (uint16_t v : S.pinned) {
        S.slot.push_back(FPRegAll_VariableSlot(v));
        S.anySlot = S.anySlot || S.slot.back() >= 0;
    }
    std::vector<Inst *> list;
    bool computed = false, unknown = false;
    for (Inst *i = InstList.first; i; i = i->next) {
        bool labelled = false;
        for (const Oper &o : i->op)
            if (isVirt(o))
                S.lastUse[o.reg] = uint32_t(list.size());
            else if (o.opclass == OcLabel)
                labelled = true;
        if (i->opcode == OP_LABEL)
            S.labelAt[i->op[0].value] = uint32_t(list.size());
        bool branch = Inst_IsBranch(i) && i->opcode != OP_CALL && i->opcode != OP_CALLI && !isExit(i) &&
                      i->opcode != OP_RET && i->opcode != OP_RETN && i->opcode != OP_PS_RET;
        // a jump to a computed address reaches a label whose address is
        // taken; with no such label, or another branch that names none, the
        // ways into a label are not all known and every label keeps every
        // variable
        if (branch && !labelled && !tableTargets(i)) {
            computed = true;
            unknown = unknown || i->opcode != OP_JMP;
        }
        if (labelled && !branch && i->opcode != OP_LABEL && !isExit(i))
            for (const Oper &o : i->op)
                if (o.opclass == OcLabel && o.value != 0)
                    S.taken.push_back(o.value);
        for (int k = 0, n = definedOperands(i); k < n; ++k)
            if (isVirt(i->op[k]))
                ++S.definitions[i->op[k].reg];
        S.preDepth.push_back(i->fpDepth);
        list.push_back(i);
    }
    // the colouring keeps no variable where a jump's targets are not known
    if (S.anySlot && (unknown || (computed && S.taken.empty())))
        internal("StackFloat_GenInsts", 3977);
    computeLiveness(list);
    S.list = &list;
    for (uint32_t k = 0; k < list.size(); ++k) {
        Inst *inst = list[k];
        S.cur = inst;
        S.index = k;
        // a result made on top before it reaches a variable's slot
        uint16_t into = 0;
        switch (inst->opcode) {
        case OP_PS_FILOAD:
        case OP_PS_FULOAD:
        case OP_PS_FCONVERT:
        case OP_PS_FCMOVCC:
        case OP_PS_FPOW:
        case OP_PS_FATAN2:
            if (isVirt(inst->op[0]) && isPinned(inst->op[0].reg)) {
                into = inst->op[0].reg;
                inst->op[0].reg = RegAll_NewVirtReg(1);
            }
            break;
        default: break;
        }
        if (inst->flags & INST_INLINEASM) {
            // an asm block's own pushes and pops are judged after this pass
            // (StackFloat_FixupBadInlineFPAsm); here it only ends blocks
            if (endsBlock(inst))
                spillAll();
            inst->fpDepth = int8_t(8 - int(S.stack.size()));
            continue;
        }
        bool pseudo = true;
        switch (inst->opcode) {
        case OP_PS_FLOAD:
            if (!isVirt(inst->op[0]))
                internal("StackFloat_GenInsts", 3007);
            if (inst->op[1].mode == OmFPReg && inst->op[1].reg < 8)
                markResultOnStack(list, k);
            defineFrom(inst->op[0].reg, inst->op[1], inst->size);
            break;
        case OP_PS_FILOAD:
        case OP_PS_FULOAD: lowerIntLoad(inst); break;
        case OP_PS_FSTORE: lowerStore(inst); break;
        case OP_PS_FISTORE:
        case OP_PS_FUSTORE: lowerIntStore(inst); break;
        case OP_PS_FCONVERT: lowerConvert(inst); break;
        case OP_PS_FADD:
        case OP_PS_FSUB:
        case OP_PS_FMUL:
        case OP_PS_FDIV: lowerArith(inst); break;
        case OP_PS_FNEG:
        case OP_PS_FABS:
        case OP_PS_FSQRT: lowerUnary(inst); break;
        case OP_PS_FSIN:
        case OP_PS_FCOS:
        case OP_PS_FTAN: lowerTrig(inst); break;
        case OP_PS_FSINCOS: lowerSinCos(inst); break;
        case OP_PS_FPOW:
        case OP_PS_FATAN2: lowerPowAtan(inst); break;
        case OP_PS_FRET: lowerReturn(inst); break;
        case OP_PS_FPUSH: lowerPush(inst); break;
        case OP_PS_FPOP:
            if (isVirt(inst->op[0]))
                drop(inst->op[0].reg);
            break;
        case OP_PS_FCMPCCT:
        case OP_PS_FCMPCCF: lowerCompare(inst); break;
        case OP_PS_TRUNC: {
            Oper w = inst->op[0], w2 = w, t = RegAll_NewTemp(), bits = imm(0x0C00);
            w2.disp += 2;
            put(OP_FNSTCW, SZ_WORD, &w);
            put(OP_MOVZX, SZ_WORD, &t, &w, kNoCC, SZ_DWORD);
            put(OP_OR, SZ_DWORD, &t, &bits);
            put(OP_MOV, SZ_WORD, &w2, &t);
            put(OP_FLDCW, SZ_WORD, &w2);
            break;
        }
        case OP_PS_ROUND: put(OP_FLDCW, SZ_WORD, &inst->op[0]); break;
        case OP_PS_FCMPCC: lowerFlagsCompare(inst); break;
        case OP_PS_FCMOVCC: lowerCondMove(inst); break;
        case OP_FLD:
            if (!isVirt(inst->op[0])) {
                pseudo = false;
                rawX87(inst);
                break;
            }
            // the sequences of the intrinsics go at most three values deeper
            makeRoomFor(4, inst->op[0].reg);
            pushCopy(inst->op[0], inst->size);
            break;
        case OP_FSTP:
            if (!isVirt(inst->op[0])) {
                pseudo = false;
                rawX87(inst);
                break;
            }
            storeTopInto(inst->op[0].reg);
            break;
        default:
            pseudo = false;
            // MMX code takes the register stack's registers over
            if (inst->opcode == OP_CALL || inst->opcode == OP_CALLI || usesMMX(inst))
                spillAll();
            else if (isExit(inst))
                dropAll();
            else if (inst->opcode == OP_JCC && inst->op[0].opclass == OcLabel)
                adjustOnPath(inst->op[0]);
            else if (endsBlock(inst))
                canonicalize();
            else
                rawX87(inst);
            break;
        }
        if (into) {
            toTop(inst->op[0].reg);
            if (roundsToSingle(into) && !givesSingle(inst))
                roundTopThrough(into);
            placeTopInto(into);
        } else {
            for (int j = 0, n = definedOperands(inst); j < n; ++j) {
                if (!isVirt(inst->op[j]))
                    continue;
                uint16_t v = inst->op[j].reg;
                if (!isPinned(v)) {
                    if (S.definitions[v] == 1 && givesSingle(inst))
                        S.single.push_back(v);
                    continue;
                }
                // a load or store rounded on its way; a sign change is exact
                bool rounded = inst->opcode == OP_PS_FLOAD || inst->opcode == OP_PS_FSTORE ||
                               inst->opcode == OP_PS_FNEG || inst->opcode == OP_PS_FABS;
                if (roundsToSingle(v) && !rounded)
                    roundInPlace(v);
            }
        }
        // values whose last use this was leave the stack
        for (const Oper &o : inst->op)
            if (isVirt(o) && dies(o.reg) && depthOf(o.reg) >= 0)
                drop(o.reg);
        if (pseudo)
            RemoveInst(inst);
        else
            inst->fpDepth = int8_t(8 - int(S.stack.size()));
    }
    // (the branches' own adjustments after the function's code end in a
    // jump back, with the values its target keeps)
    if (!S.stack.empty() && !(list.back()->opcode == OP_JMP && list.back()->op[0].opclass == OcLabel))
        internal("StackFloat_GenInsts", 3977);
    S = State{};
    FPRegAll_Reset();
}

void StackFloat_FixupBadInlineFPAsm()
{
    // The pass's depths count the compiler's own values only; the pushes and
    // pops of inline assembler are added along the list. A correction made
    // at one instruction carries to the rest, as a .ffix would.
    int32_t asmDelta = 0;
    for (Inst *inst = InstList.first; inst; inst = inst->next) {
        if (!(inst->flags & INST_INLINEASM))
            continue;
        Inst_ComputeEffects(inst, INST_STALE);
        int32_t before = int32_t(inst->fpDepth) - asmDelta;
        int32_t after = before - inst->fpDelta;
        if (after < 0) {
            X86Error_InstError(inst, 62);
            asmDelta += after;
        } else if (after > 8) {
            X86Error_InstError(inst, 63);
            asmDelta += after - 8;
        }
        asmDelta += inst->fpDelta;
    }
}
