// List scheduling of basic blocks. Each block is cut into stretches at its
// pseudo-instructions (labels, markers, ALIGN), which stay where they are;
// within a stretch a dependence graph over registers, flags, memory, the x87
// state and the ordering of barriers says which instructions must stay
// behind which, and a processor model picks among the ready ones.
#include "BackEnd/x86/CodeGen/Schedule.h"

#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MSExcSEH.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"

namespace {

constexpr const char *kSource = "BackEnd/x86/CodeGen/Schedule";

// Aborts after reporting, so control cannot come back even if the report returns. The number is a
// hand-given tag that tells the failing checks apart, not a source line.
[[noreturn]] void fail(const char *function, int line)
{
    MlInternalError(1, nullptr, kSource, function, line);
    std::abort();
}

enum Model { kNoModel, kGeneric, kP6, kP4, kVirtual };
// Set by Schedule_Instructions for the length of one run and put back to kNoModel afterwards.
// Under kNoModel, scheduleStretch uses runPentium or runAthlon, and Schedule_Latency answers from
// copts.x86_processor; the other values go through runModel.
Model gModel = kNoModel;
// The virtual model's x87 top index: 8 for an empty stack, one less per
// value pushed.
int gX87Top = 8;

// The virtual model's x87 live ranges: the first and the last instruction
// (in list order before scheduling) that names each x87 virtual register.
struct X87Range {
    const Inst *first = nullptr, *last = nullptr;
};
std::unordered_map<uint16_t, X87Range> gX87Ranges;

// Numbers 0 to 7 are the physical stack registers, so a virtual register starts at 8.
bool x87Virtual(const Oper &o) { return o.mode == OmFPReg && o.reg >= 8; }
bool x87Physical(const Oper &o) { return o.mode == OmFPReg && o.reg < 8; }

// Sets the virtual model up for the function: the x87 class must have been
// numbered for it, since the stack effects below are read from the live
// ranges of its virtual registers.
void virtualInitializeFunction()
{
    if (RegAll_NextVirtRegNumber[1] < 8)
        fail("virtual_initialize_function", 3);
    gX87Ranges.clear();
    for (const Inst *i = InstList.first; i; i = i->next)
        for (const Oper &o : i->op)
            if (x87Virtual(o)) {
                // A first mention creates the entry with both pointers null. `first` is then set
                // once and `last` moves on with each mention, so a register named by a single
                // instruction ends with both equal.
                X87Range &r = gX87Ranges[o.reg];
                if (!r.first)
                    r.first = i;
                r.last = i;
            }
    gX87Top = 8;
}

// The top index after `inst` while x87 values still live in virtual
// registers; 8 when the effect cannot be known. A temporary is on the
// stack from the instruction that first names it to the one that last
// does; a variable's register is pushed where an instruction reads it into
// a stack register.
int x87TopAfter(const Inst *inst)
{
    int top = gX87Top;
    // A floating return leaves exactly its result on the stack, whatever was tracked before: 7
    // means one value pushed.
    if (inst->opcode == OP_PS_FRET) {
        if (inst->op[0].mode == OmFPReg)
            return 7;
        return inst->op[0].mode == OmMMReg ? 8 : top;
    }
    if (inst->opcode == OP_FINIT || inst->opcode == OP_FNINIT)
        return 8;
    if (inst->opcode != OP_PS_FPOP) {
        bool loadFromStack = inst->opcode == OP_PS_FLOAD && x87Physical(inst->op[1]);
        for (int k = 0; k < 3; ++k) {
            const Oper &o = inst->op[k];
            if (!x87Virtual(o))
                continue;
            if (RegAll_IsFloatVariableRegister(o.reg)) {
                if (x87Physical(inst->op[1]))
                    ++top;
                continue;
            }
            auto r = gX87Ranges.find(o.reg);
            if (r == gX87Ranges.end())
                continue;
            // The first mention pushes the value: with the stack empty, a load into a new
            // temporary takes the index from 8 to 7. A load from a physical stack register is left
            // out here.
            if (r->second.first == inst && !loadFromStack)
                --top;
            // The last mention frees the slot, so the index goes back up. The destination of a
            // load is excepted, since the value has only just been pushed, and so are the operands
            // of a call.
            if (r->second.last == inst && inst->opcode != OP_CALL && !(k == 0 && inst->opcode == OP_PS_FLOAD))
                ++top;
        }
    }
    uint8_t uses, defs;
    int32_t delta;
    Inst_GetImplicitFPEffects(const_cast<Inst *>(inst), &uses, &defs, &delta);
    // A positive delta is a net push and lowers the index. An unknown effect restarts the count at
    // the empty stack.
    return delta == kUnknownDelta ? 8 : top - delta;
}

// Resources: 8 registers of each of the four classes, then the rest.
enum : int {
    kResInt = 0,
    kResX87 = 8,
    kResMMX = 16,
    kResXMM = 24,
    // Resources from here on carry no latency: Graph::use charges the writer's latency only below
    // this value, so the rest constrain order alone.
    kResMemory = 32,
    // Only the readers list of this slot is used; the writers of the flags are kept in
    // pendingFlagWriters.
    kResFlags,
    kResPort,
    kResFPState,
    kResFault,  // in a function with __try: the order of instructions that may fault
    kResCount
};

// Stored in the dependent node. `latency` is the least number of cycles between the issue of
// `pred` and that of the dependent; 0 allows both in one cycle, in that order.
struct Edge {
    int pred;
    int latency;
};

// A node's index is its place in the stretch before scheduling, and edges name nodes by that
// index.
struct Node {
    Inst *inst;
    std::vector<Edge> preds;
    std::vector<int> succs;
    int waiting;  // unscheduled predecessors
    // Latency of the longest dependence path from this instruction to the end of the stretch, its
    // own latency included.
    int height;
    // First cycle in which the latencies of the predecessors issued so far allow this node.
    int earliest;
    // Micro-operations bound to ports 0 to 4; entry 5 counts those that either port 0 or port 1
    // can take.
    uint32_t ports[6];
    bool scheduled;
};

// The latest definition, -1 when there is none in the stretch yet, and the instructions that have
// read it since.
struct Resource {
    int writer = -1;
    std::vector<int> readers;
};

struct Graph {
    std::vector<Node> nodes;
    Resource res[kResCount];
    std::vector<int> pendingFlagWriters;
    int lastBarrier = -1;

    // Makes `from` wait for `to`. A repeated pair is merged and keeps the larger latency; separate
    // entries would put `from` into the successor list of `to` more than once and inflate the
    // successor count that the pickers use as a priority.
    void edge(int from, int to, int latency)
    {
        if (from == to)
            return;
        for (Edge &e : nodes[from].preds)
            if (e.pred == to) {
                if (latency > e.latency)
                    e.latency = latency;
                return;
            }
        nodes[from].preds.push_back({to, latency});
    }
    // Successive pushes and pops depend on each other through ESP, but that dependence keeps only
    // their order and costs no latency.
    bool pushPop(int a, int b) const
    {
        auto pp = [](uint16_t op) { return op == OP_PUSH || op == OP_POP; };
        return pp(nodes[a].inst->opcode) && pp(nodes[b].inst->opcode);
    }
    void use(int n, int r)
    {
        Resource &x = res[r];
        if (x.writer >= 0 && x.writer != n) {
            int lat = 0;
            // FXCH only renames stack slots: it may follow the operation
            // that wrote them in the same cycle.
            if (r < kResMemory && !pushPop(n, x.writer) && nodes[n].inst->opcode != OP_FXCH)
                lat = Schedule_Latency(nodes[x.writer].inst);
            edge(n, x.writer, lat);
        }
        x.readers.push_back(n);
    }
    // Puts the new writer behind every reader of the old value and behind the old writer, at
    // latency 0. An instruction that reads and writes the same resource must call use() first: its
    // own entry among the readers is skipped by edge() and cleared here, while a later use() would
    // find the writer already replaced.
    void def(int n, int r)
    {
        Resource &x = res[r];
        for (int reader : x.readers)
            edge(n, reader, 0);
        x.readers.clear();
        if (x.writer >= 0)
            edge(n, x.writer, 0);
        x.writer = n;
    }
    // Writers of the flags are not ordered among themselves until a reader
    // comes; then the newest follows every older one and the reader it.
    void useFlags(int n)
    {
        // With writers 1, 2 and 3 pending and reader 4, node 3 is put behind 1 and 2, node 4
        // behind 3 with the latency of 3, and only 3 stays pending. Writers 1 and 2 remain free to
        // swap.
        if (!pendingFlagWriters.empty()) {
            int newest = pendingFlagWriters.back();
            for (int w : pendingFlagWriters)
                edge(newest, w, 0);
            pendingFlagWriters.assign(1, newest);
            // The closing call in buildGraph can pass the newest writer itself, which must not
            // wait for itself.
            if (newest != n)
                edge(n, newest, Schedule_Latency(nodes[newest].inst));
        }
        res[kResFlags].readers.push_back(n);
    }
    // Every later writer stays behind every reader, not only the first one
    // after it: the readers are kept.
    void defFlags(int n)
    {
        for (int reader : res[kResFlags].readers)
            edge(n, reader, 0);
        pendingFlagWriters.push_back(n);
    }
};

// A barrier is crossed in neither direction. An opcode row whose pairing is 0 makes one too,
// unless the row has the 0x8000 feature bit or the opcode is OP_NOOP, so the pairing column also
// decides what may move, not just what pairs.
bool isBarrier(Inst *inst)
{
    uint32_t ef = Inst_GetEffects(inst);
    const OpcodeInfo &r = OpcodeTable[inst->opcode];
    if (inst->flags & (INST_VOLATILE | INST_INLINEASM))
        return true;
    if (ef & (efSerialize | efRawData))
        return true;
    if (Inst_IsCallLike(inst) || inst->prefixes)
        return true;
    return r.pairing == 0 && inst->opcode > OP_NOOPTIMIZE && inst->opcode != OP_NOOP && !(r.features & 0x8000);
}

// Whether an instruction may raise an exception a __try filter sees: an
// access through a pointer (a frame slot or a named static object is always
// there), a string instruction, which reaches memory through ESI and EDI, or
// a division.
bool mayFault(Inst *inst, uint32_t ef)
{
    if (inst->opcode == OP_DIV || inst->opcode == OP_IDIV)
        return true;
    // Stays false when no operand names memory; then the effect bits decide, which is how the
    // string instructions are caught.
    bool named = false;
    for (const Oper &o : inst->op) {
        if (o.opclass != OcMemory || inst->opcode == OP_LEA)
            continue;
        named = true;
        // For a plain memory operand, register 4 is ESP and 5 is EBP. So [esp+8] is a fixed place,
        // [ebp-8] is one only while EBP addresses the frame, and [ebp+ecx*4] or [eax] may fault.
        bool fixedPlace = o.mode == OmLocal || o.mode == OmPoolConst || o.mode == OmStaticLink ||
                          o.mode == OmAsmLocalMem ||
                          (o.mode == OmMem && o.index == kNoReg && !o.segment &&
                           (o.ref ? o.reg == kNoReg : (o.reg == 4 || (o.reg == 5 && StackFrame_EBPAddressesFrame()))));
        if (!fixedPlace)
            return true;
    }
    return !named && (ef & (efReadsMemory | efWritesMemory));
}

// Set while the function being scheduled has a __try: a fault there goes to
// its filter, which sees which access faulted first.
bool gKeepFaultOrder = false;

// Turns the four per-class bit masks into resource numbers; bit 3 of class 3 gives 27, the fourth
// XMM register. The order of the classes in the masks must match the kRes bases.
void addRegs(Graph &g, int n, const uint8_t *mask, int base, bool write)
{
    for (int cls = 0; cls < 4; ++cls)
        for (int r = 0; r < 8; ++r)
            if (mask[cls] & (1u << r)) {
                if (write)
                    g.def(n, base + cls * 8 + r);
                else
                    g.use(n, base + cls * 8 + r);
            }
}

// Walks the stretch in its original order, and for each instruction records the uses before the
// definitions. Every edge leads from a later index to an earlier one, so the graph has no cycle
// and the original order is always one valid schedule.
void buildGraph(Graph &g)
{
    int count = int(g.nodes.size());
    for (int n = 0; n < count; ++n) {
        Inst *inst = g.nodes[n].inst;
        // The register masks and the stack delta read below are taken from the instruction, so
        // they have to be current first.
        if (inst->flags & INST_STALE)
            Inst_ComputeEffects(inst, INST_STALE);
        uint32_t ef = Inst_GetEffects(inst);
        const OpcodeInfo &row = OpcodeTable[inst->opcode];
        addRegs(g, n, inst->regUses, 0, false);
        bool memRead = ef & (efReadsMemory | efReadsStack | efReadsData);
        bool memWrite = ef & (efWritesMemory | efWritesStack | efWritesData);
        // Reads may pass reads; a volatile access, through a pointer too,
        // is marked and is a barrier.
        for (int k = 0; k < 3; ++k) {
            const Oper &o = inst->op[k];
            // LEA only computes the address of its memory operand, so it must not be tied to loads
            // and stores.
            if (o.opclass != OcMemory || inst->opcode == OP_LEA)
                continue;
            memRead = true;
            // Besides a written first operand, an exchange also stores into its second operand. A
            // store is entered as a use and a definition of memory alike, which keeps it behind
            // earlier loads and stores, while loads alone stay unordered.
            if ((k == 0 && (row.writesOp1 || (o.flags & OPER_WRITTEN))) || (o.flags & OPER_WRITTEN) ||
                (k == 1 && (ef & efExchange)))
                memWrite = true;
        }
        // Each x87 instruction both uses and defines the shared state, so the x87 instructions
        // keep their order among themselves; integer and XMM work can still move between them.
        bool x87 =
            row.isX87 || inst->regUses[1] || inst->regDefs[1] || inst->fpDelta ||
            (ef & (efX87 | efFPState | efReadsFPStatus | efWritesFPStatus | efReadsFPControl | efWritesFPControl));
        bool ports = ef & (efReadsPort | efWritesPort);
        if (memRead)
            g.use(n, kResMemory);
        if (x87)
            g.use(n, kResFPState);
        if (ports)
            g.use(n, kResPort);
        if (ef & efReadsFlags || Inst_GetFlagsRead(inst))
            g.useFlags(n);
        addRegs(g, n, inst->regDefs, 0, true);
        if (memWrite)
            g.def(n, kResMemory);
        if (x87)
            g.def(n, kResFPState);
        if (ports)
            g.def(n, kResPort);
        if (ef & efWritesFlags || Inst_GetFlagsEffects(inst))
            g.defFlags(n);
        // Defining the resource without a use is enough: each definition follows the one before,
        // which chains the instructions that may fault in their original order.
        if (gKeepFaultOrder && mayFault(inst, ef))
            g.def(n, kResFault);
        // Earlier instructions are tied to the barrier one by one. Later ones need an edge to the
        // last barrier only, since that one already follows everything before it.
        if (isBarrier(inst)) {
            for (int p = 0; p < n; ++p)
                g.edge(n, p, 0);
            g.lastBarrier = n;
        } else if (g.lastBarrier >= 0) {
            g.edge(n, g.lastBarrier, 0);
        }
        g.nodes[n].height = Schedule_Latency(inst);
        Inst_GetUopsByPort(inst, g.nodes[n].ports);
    }
    if (count) {
        // Treats the end of the stretch as a reader of the flags: the newest writer goes behind
        // all older ones, so the flags that leave the stretch are those of the original last
        // writer.
        g.useFlags(count - 1);
        // The block's last instruction stays last: it may be the jump, or the
        // instruction whose flags and registers the next block reads.
        for (int p = 0; p < count - 1; ++p)
            g.edge(count - 1, p, 0);
    }
    // Going backwards, a node's height is final before it is passed to its predecessors, which
    // have lower indices. A predecessor that feeds a node of height 1 over an edge of latency 3
    // gets at least 4.
    for (int n = count - 1; n >= 0; --n)
        for (const Edge &e : g.nodes[n].preds) {
            Node &p = g.nodes[e.pred];
            if (p.height < e.latency + g.nodes[n].height)
                p.height = e.latency + g.nodes[n].height;
        }
    for (int n = 0; n < count; ++n) {
        g.nodes[n].waiting = int(g.nodes[n].preds.size());
        for (const Edge &e : g.nodes[n].preds)
            g.nodes[e.pred].succs.push_back(n);
    }
}

// An estimate made without encoding: two bytes for the opcode part, four per memory operand, the
// size of a constant, and one for the prefix of a 16-bit operation. A dword store of a constant to
// memory gives 2 + 4 + 4 = 10. The cap of 15 is the longest x86 instruction.
int estimateLength(const Inst *inst)
{
    int len = 2;
    for (const Oper &o : inst->op) {
        if (o.opclass == OcMemory)
            len += 4;
        else if (o.opclass == OcConstant)
            len += inst->size == SZ_BYTE ? 1 : inst->size == SZ_WORD ? 2 : 4;
    }
    if (inst->size == SZ_WORD)
        ++len;
    return len > 15 ? 15 : len;
}

// Per-cycle model state.
int gBytes;
// Micro-operations still queued at each port. Unlike gBytes and gDecoder, which start afresh each
// cycle, these counts carry over and drop by one per cycle.
uint32_t gPortBusy[5];
Inst *gDecoder[3];

uint32_t uops(const Node &n)
{
    uint32_t s = 0;
    for (uint32_t p : n.ports)
        s += p;
    return s;
}

// Counts the busy ports the instruction would need; less is better. Work that fits port 0 or 1
// adds one for each of the two that is busy, so it scores 2 only when both are.
int conflicts(const Node &n)
{
    int c = 0;
    for (int p = 0; p < 5; ++p)
        if (n.ports[p] && gPortBusy[p])
            ++c;
    if (n.ports[5])
        c += (gPortBusy[0] != 0) + (gPortBusy[1] != 0);
    return c;
}

// Returns the decoder that would take the instruction in this cycle, or -1. Decoder 0 takes
// anything; the other two take a single micro-operation of at most 8 bytes. Once decoder 0 holds
// more than four micro-operations, nothing else decodes in that cycle.
int p6Decoder(const Node &n, int length)
{
    if (gDecoder[0] && gDecoder[0]->uopCount > 4)
        return -1;
    if (!gDecoder[0])
        return 0;
    if (length > 8 || uops(n) != 1)
        return -1;
    if (!gDecoder[1])
        return 1;
    if (!gDecoder[2])
        return 2;
    return -1;
}

void fillPorts(const Node &n)
{
    // Work that either port can do is split in half, and the odd one goes to port 1: three
    // micro-operations add 1 to port 0 and 2 to port 1.
    gPortBusy[0] += n.ports[0] + n.ports[5] / 2;
    gPortBusy[1] += n.ports[1] + (n.ports[5] + 1) / 2;
    for (int p = 2; p < 5; ++p)
        gPortBusy[p] += n.ports[p];
}

// Whether the instruction can lead a pair. Codes 5 to 7 depend on the operands: 5 excludes a
// constant second operand, 6 a register second operand, and 7 requires a register first operand.
bool uPipe(const Inst *inst)
{
    switch (OpcodeTable[inst->opcode].pairing) {
    case 2:
    case 4:
    case 10: return true;
    case 5: return inst->op[1].opclass != OcConstant;
    case 6: return inst->op[1].opclass != OcRegister;
    case 7: return inst->op[0].opclass == OcRegister;
    default: return false;
    }
}

// Looks at the pairing codes only. Dependences are covered by the caller, which issues `u` first
// and then asks ready() about each candidate.
bool vPartner(const Inst *u, const Inst *v)
{
    if (OpcodeTable[u->opcode].pairing == 10)
        return v->opcode == OP_FXCH;
    switch (OpcodeTable[v->opcode].pairing) {
    case 3:
    case 4: return true;
    case 5: return v->op[1].opclass != OcConstant;
    case 6: return v->op[1].opclass != OcRegister;
    case 7: return v->op[0].opclass == OcRegister;
    default: return false;
    }
}

// Serves one stretch: issuing uses up the waiting counts and scheduled marks of the graph, and
// `order` collects the result.
struct Scheduler {
    Graph &g;
    std::vector<Inst *> order;
    explicit Scheduler(Graph &graph) : g(graph) {}

    bool ready(int n, int cycle) const
    {
        const Node &x = g.nodes[n];
        return !x.scheduled && x.waiting == 0 && x.earliest <= cycle;
    }
    void issue(int n, int cycle)
    {
        Node &x = g.nodes[n];
        x.scheduled = true;
        order.push_back(x.inst);
        // A successor reached over latency 0 can become ready in this same cycle; over latency 3
        // from cycle 4 it has to wait until cycle 7. `waiting` drops once per edge, matching how
        // buildGraph set it.
        for (int s : x.succs) {
            Node &y = g.nodes[s];
            for (const Edge &e : y.preds)
                if (e.pred == n && y.earliest < cycle + e.latency)
                    y.earliest = cycle + e.latency;
            --y.waiting;
        }
    }
    // Strict on ties: equal candidates return false, so the scan keeps the one that came first in
    // the original order.
    bool better(int a, int b) const
    {  // a preferred over b by successors, then height
        const Node &x = g.nodes[a], &y = g.nodes[b];
        if (x.succs.size() != y.succs.size())
            return x.succs.size() > y.succs.size();
        return x.height > y.height;
    }
    int count() const { return int(g.nodes.size()); }

    void runModel()
    {
        int left = count();
        int width = gModel == kGeneric || gModel == kVirtual ? 1 : 3;
        for (int cycle = 0; left > 0; ++cycle) {
            // Ends the compilation instead of looping forever when no remaining instruction can be
            // picked, for example when the x87 limit rules out all that are ready.
            if (cycle > 100000 + 1000 * count())
                fail("Schedule_Block", 1);
            for (int slot = 0; slot < width; ++slot) {
                int pick = -1;
                for (int n = 0; n < count(); ++n) {
                    if (!ready(n, cycle))
                        continue;
                    int length = g.nodes[n].inst->length;
                    if (gModel == kVirtual) {
                        // x87 code with virtual registers: nothing may push
                        // more than the eight stack slots hold.
                        if (x87TopAfter(g.nodes[n].inst) < 0)
                            continue;
                        if (pick < 0 || better(n, pick))
                            pick = n;
                        continue;
                    }
                    if (gModel == kGeneric) {
                        if (length + gBytes >= 16 && gBytes)
                            continue;
                        if (pick < 0 || better(n, pick))
                            pick = n;
                        continue;
                    }
                    // At most 16 bytes are taken per cycle: estimated lengths 10 and 6 fit
                    // together, 10 and 7 do not. The first instruction of a cycle is exempt, so a
                    // long one cannot block progress.
                    if (length + gBytes > 16 && gBytes)
                        continue;
                    if (gModel == kP6 && p6Decoder(g.nodes[n], length) < 0)
                        continue;
                    if (pick < 0) {
                        pick = n;
                        continue;
                    }
                    const Node &x = g.nodes[n], &y = g.nodes[pick];
                    // Only decoder 0 takes more than one micro-operation, so the larger
                    // instruction goes first while that decoder is free. After that fewer port
                    // conflicts win, then more successors, then the original order.
                    if (gModel == kP6 && uops(x) != uops(y)) {
                        if (uops(x) > uops(y))
                            pick = n;
                        continue;
                    }
                    int cx = conflicts(x), cy = conflicts(y);
                    if (cx != cy) {
                        if (cx < cy)
                            pick = n;
                        continue;
                    }
                    if (x.succs.size() > y.succs.size())
                        pick = n;
                }
                if (pick < 0)
                    break;
                Inst *inst = g.nodes[pick].inst;
                inst->issueMark = 0;
                if (gModel == kVirtual) {
                    // The index has to be moved on before the next pick, because x87TopAfter
                    // measures each candidate from it.
                    gX87Top = x87TopAfter(inst);
                    issue(pick, cycle);
                    --left;
                    continue;
                }
                if (gModel == kP6) {
                    int d = p6Decoder(g.nodes[pick], inst->length);
                    if (d < 0 || gDecoder[d])
                        fail("p6_issue", 2);
                    gDecoder[d] = inst;
                    // Marks an instruction that decodes beside an earlier one of the same cycle;
                    // the one in decoder 0 stays 0.
                    inst->issueMark = d > 0;
                }
                if (gModel != kGeneric)
                    fillPorts(g.nodes[pick]);
                gBytes += inst->length;
                issue(pick, cycle);
                --left;
            }
            gBytes = 0;
            gDecoder[0] = gDecoder[1] = gDecoder[2] = nullptr;
            // A port given three micro-operations still counts as busy in the next two cycles.
            for (uint32_t &p : gPortBusy)
                if (p)
                    --p;
        }
    }

    // The ready node of greatest height, or -1. Before `skipUntil` multiplications are passed
    // over, and `direct` limits the choice to directly decoded instructions. On equal height the
    // earlier node stays.
    int highest(int cycle, int skipUntil, bool direct, int exclude1, int exclude2) const
    {
        int pick = -1;
        for (int n = 0; n < count(); ++n) {
            if (n == exclude1 || n == exclude2 || !ready(n, cycle))
                continue;
            const Inst *inst = g.nodes[n].inst;
            if (cycle < skipUntil && (inst->opcode == OP_MUL || inst->opcode == OP_IMUL))
                continue;
            if (direct && !OpcodeTable[inst->opcode].directDecode)
                continue;
            if (pick < 0 || g.nodes[n].height > g.nodes[pick].height)
                pick = n;
        }
        return pick;
    }

    void runPentium()
    {
        int left = count();
        for (int cycle = 0; left > 0; ++cycle) {
            if (cycle > 100000 + 1000 * count())
                fail("Schedule_Block", 4);
            int pick = -1;
            for (int n = 0; n < count(); ++n) {
                if (!ready(n, cycle))
                    continue;
                // On equal height an instruction that can lead a pair is preferred, because any
                // other leaves the second pipe empty for this cycle.
                if (pick < 0 || g.nodes[n].height > g.nodes[pick].height ||
                    (g.nodes[n].height == g.nodes[pick].height && uPipe(g.nodes[n].inst) && !uPipe(g.nodes[pick].inst)))
                    pick = n;
            }
            if (pick < 0)
                continue;
            Inst *u = g.nodes[pick].inst;
            u->issueMark = 0;
            issue(pick, cycle);
            --left;
            if (!uPipe(u))
                continue;
            int v = -1;
            // Searched after `u` was issued, so an instruction that depends on it at latency 0 is
            // a candidate too, if the pairing codes allow it.
            for (int n = 0; n < count(); ++n)
                if (ready(n, cycle) && vPartner(u, g.nodes[n].inst) && (v < 0 || g.nodes[n].height > g.nodes[v].height))
                    v = n;
            if (v >= 0) {
                g.nodes[v].inst->issueMark = 1;
                issue(v, cycle);
                --left;
            }
        }
    }

    void runAthlon()
    {
        int left = count();
        int busy = 0;
        for (int cycle = 0; left > 0; ++cycle) {
            if (cycle > 100000 + 1000 * count())
                fail("Schedule_Block", 5);
            int pick = highest(cycle, busy, false, -1, -1);
            if (pick < 0)
                continue;
            Inst *inst = g.nodes[pick].inst;
            int bytes = inst->length;
            inst->issueMark = 0;
            issue(pick, cycle);
            --left;
            // Holds back the next multiplication: one of latency 4 issued in cycle 10 sets 12, so
            // no other is picked in cycles 10 and 11.
            if (inst->opcode == OP_MUL || inst->opcode == OP_IMUL)
                busy = cycle + Schedule_Latency(inst) - 2;
            // An instruction that is not directly decoded takes the whole cycle for itself.
            if (!OpcodeTable[inst->opcode].directDecode)
                continue;
            int first = highest(cycle, busy, true, -1, -1);
            // Both companions are chosen before either is issued, so an instruction that only the
            // first one makes ready waits for a later cycle. The three together may hold 15 bytes,
            // and when the first does not fit the second is still tried.
            int second = first >= 0 ? highest(cycle, busy, true, first, -1) : -1;
            for (int n : {first, second}) {
                if (n < 0 || !ready(n, cycle) || bytes + g.nodes[n].inst->length > 15)
                    continue;
                bytes += g.nodes[n].inst->length;
                g.nodes[n].inst->issueMark = 1;
                issue(n, cycle);
                --left;
            }
        }
    }
};

// Puts the instructions of one stretch in the order the model chooses.
void scheduleStretch(std::vector<Inst *> &stretch)
{
    if (stretch.size() < 2)
        return;
    Graph g;
    g.nodes.resize(stretch.size());
    for (size_t k = 0; k < stretch.size(); ++k) {
        g.nodes[k] = Node{};
        g.nodes[k].inst = stretch[k];
    }
    buildGraph(g);
    Scheduler s(g);
    uint16_t proc = copts.x86_processor;
    if (gModel != kNoModel)
        s.runModel();
    else if (proc == 1)
        s.runPentium();
    else
        s.runAthlon();
    // A lost or doubled instruction would change the program, so the count is checked before the
    // old order is replaced.
    if (s.order.size() != stretch.size())
        fail("Schedule_Block", 3);
    stretch = s.order;
}

// Links `order` in between its two outer neighbours. A null neighbour means the stretch touches
// that end of the function, and InstList is updated instead.
void relink(Inst *before, Inst *after, const std::vector<Inst *> &order)
{
    Inst *prev = before;
    for (Inst *inst : order) {
        inst->prev = prev;
        if (prev)
            prev->next = inst;
        else
            InstList.first = inst;
        prev = inst;
    }
    if (prev) {
        prev->next = after;
        if (after)
            after->prev = prev;
        else
            InstList.last = prev;
    }
}

}  // namespace

int32_t Schedule_Latency(const Inst *inst)
{
    const OpcodeInfo &r = OpcodeTable[inst->opcode];
    uint16_t op = inst->opcode;
    bool segDst = op == OP_MOV && inst->op[0].mode == OmSeg;
    int prefixes = 0;
    // Each step clears the lowest set bit, so the loop counts the prefixes: the mask 5 becomes 4,
    // then 0, which makes two.
    for (uint16_t p = inst->prefixes; p; p &= uint16_t(p - 1))
        ++prefixes;
    auto divLatency = [&]() { return inst->size == SZ_BYTE ? 19 : inst->size == SZ_WORD ? 23 : 39; };
    bool fdiv = op == OP_FDIV || op == OP_FDIVR || op == OP_FDIVP || op == OP_FDIVRP;
    switch (gModel) {
    case kVirtual: return 1;
    case kGeneric: return r.latencyP6;
    case kP6: {
        int lat = r.latencyP6;
        if (segDst)
            lat = inst->op[1].opclass == OcMemory ? 8 : 5;
        else if (op == OP_DIV || op == OP_IDIV)
            lat = divLatency();
        else if (fdiv)
            lat = inst->size == SZ_DWORD ? 17 : inst->size == SZ_QWORD ? 36 : 56;
        if ((inst->size == SZ_WORD) && inst->op[1].mode == OmConst)
            lat += 2;
        // The first prefix is free and each further one costs a cycle: three prefixes add 2.
        if (prefixes)
            lat += prefixes - 1;
        return lat;
    }
    case kP4: {
        // 255 marks a row without a value of its own, which is then derived from the P6 one: 6
        // becomes 6 / 2 + 1 = 4.
        int lat = r.latencyP4 == 255 ? r.latencyP6 / 2 + 1 : r.latencyP4;
        if (segDst)
            lat = inst->op[1].opclass == OcMemory ? 8 : 5;
        else if (fdiv)
            lat = inst->size == SZ_DWORD ? 23 : inst->size == SZ_QWORD ? 38 : 43;
        if (r.features == 0x0002 && (inst->op[0].mode == OmXMMReg || inst->op[1].mode == OmXMMReg))
            lat *= 2;
        if (prefixes)
            lat += prefixes - 1;
        return lat;
    }
    case kNoModel: break;
    }
    // Reached only while no model is set. Schedule_Instructions selects kP6 for processors 2, 3
    // and 6, so their case here answers calls made outside its run.
    switch (copts.x86_processor) {
    case 2:
    case 3:
    case 6:
        if (segDst)
            return inst->op[1].opclass == OcMemory ? 8 : 5;
        if (op == OP_DIV || op == OP_IDIV)
            return divLatency();
        return r.latencyP6;
    case 4:
        // The range test relies on the rotate and shift opcodes being numbered consecutively from
        // OP_ROL to OP_SAR.
        if (op >= OP_ROL && op <= OP_SAR && inst->op[1].opclass == OcRegister)
            return 4;
        return r.latencyK6;
    case 5:
    case 8: {
        int lat = r.latencyAthlon;
        // A memory operand that is read adds the load time once, even if both tests hold; the
        // address operand of LEA loads nothing.
        if ((r.readsOp1 && inst->op[0].opclass == OcMemory) || (op != OP_LEA && inst->op[1].opclass == OcMemory))
            lat += 3;
        return lat;
    }
    default: return r.latency;
    }
}

// Needs the lengths, and for the P6 and P4 models the micro-operation counts, that
// Schedule_Instructions stores beforehand. The model state is reset per block and not per stretch,
// so the x87 index carries on across a label or marker inside the block.
void Schedule_Block(BEFNode *block)
{
    if (!block->first || !block->last)
        return;
    gBytes = 0;
    gX87Top = 8;
    for (uint32_t &p : gPortBusy)
        p = 0;
    gDecoder[0] = gDecoder[1] = gDecoder[2] = nullptr;
    Inst *first = block->first, *last = block->last;
    // Taken before anything is relinked; afterwards `last` may sit elsewhere in the list and could
    // not end the walk.
    Inst *stop = last->next;
    std::vector<Inst *> stretch;
    Inst *stretchPrev = first->prev;
    Inst *newFirst = nullptr, *newLast = nullptr;
    auto flush = [&](Inst *following) {
        if (!stretch.empty()) {
            scheduleStretch(stretch);
            relink(stretchPrev, following, stretch);
            if (!newFirst)
                newFirst = stretch.front();
            newLast = stretch.back();
            stretch.clear();
        }
    };
    for (Inst *inst = first; inst != stop;) {
        Inst *next = inst->next;
        // Relies on the opcode numbering, in which the pseudo-instructions that stay in place come
        // first, up to OP_NOOPTIMIZE.
        if (inst->opcode <= OP_NOOPTIMIZE) {
            // Labels, markers and ALIGN are never crossed.
            flush(inst);
            if (!newFirst)
                newFirst = inst;
            newLast = inst;
            stretchPrev = inst;
        } else {
            stretch.push_back(inst);
        }
        inst = next;
    }
    flush(stop);
    // The ends of the block may now be other instructions than before, and whoever walks the block
    // from these pointers would otherwise miss some.
    block->first = newFirst;
    block->last = newLast;
}

void Schedule_Instructions(const char *, bool virtualRegisters)
{
    switch (copts.x86_processor) {
    case 2:
    case 3:
    case 6: gModel = kP6; break;
    case 7: gModel = kP4; break;
    case 1:
    case 5:
    case 8: gModel = kNoModel; break;
    default: gModel = kGeneric; break;
    }
    // Overrides the processor's model: while registers are still virtual, the order has to respect
    // the x87 stack limit first.
    if (virtualRegisters)
        gModel = kVirtual;
    Inst_Renumber();
    BEF_RefreshFlowgraph();
    Object *function = CScope_CurrentFunction;
    gKeepFaultOrder = (function && (function->bodyFlags & OBJECT_BODY_TRY)) || MSExc_SEH_FunctionActive();
    if (gModel == kVirtual)
        virtualInitializeFunction();
    for (Inst *inst = InstList.first; inst; inst = inst->next) {
        inst->length = uint8_t(estimateLength(inst));
        // The field holds 8 bits, so the count is clamped; 300 would otherwise be stored as 44 and
        // look like a cheaper instruction.
        if (gModel == kP6 || gModel == kP4)
            inst->uopCount = uint8_t(Inst_GetUopCount(inst) > 255 ? 255 : Inst_GetUopCount(inst));
    }
    for (BEFNode *block = BEF_FirstNode; block; block = block->next)
        Schedule_Block(block);
    // Later calls of Schedule_Latency must answer for the processor again and not for this run's
    // model. The live ranges are dropped because they point at instructions of this function.
    gModel = kNoModel;
    gKeepFaultOrder = false;
    gX87Top = 8;
    gX87Ranges.clear();
}
