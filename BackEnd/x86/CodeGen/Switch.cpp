/*
 * Turns a switch statement into instructions, either a chain of compares and branches or an
 * indirect jump through a table of code addresses. The cases are first reduced to sorted, disjoint
 * value ranges, and cost estimates for the two forms decide between them. A chosen table stays in
 * a shared list as label numbers, not addresses, so its targets can still be looked up or
 * redirected while the function's code changes. Once labels have addresses, the list is written
 * out as relocated data and emptied for the next function.
 */
#include "BackEnd/x86/CodeGen/Switch.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "BackEnd/Common/Coff/ObjGen.h"
#include "BackEnd/x86/CodeGen/Asm.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/GenExpr.h"
#include "BackEnd/x86/CodeGen/GenExprLongLong.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

constexpr const char *kModule = "BackEnd/x86/CodeGen/Switch";

// Leaves by exception after the report, so the code following a failed check may rely on the
// checked condition.
[[noreturn]] void internal(const char *step, int line)
{
    MlInternalError(1, nullptr, kModule, step, line);
    throw RegAll_FunctionAbandoned{};
}

// Both ends are included; a single case value has low equal to high, and the emitters pick the
// shorter equality test for it.
struct SwitchRange {
    uint32_t label;
    uint64_t low, high;  // in the selector's order (signed values biased)
};

// A jump table of the function being generated.
struct SwitchTable {
    Object *table;
    std::vector<uint32_t> entries;  // label numbers
};

// Filled by GenSwitchWithTable and emptied by Switch_WriteTables or Switch_ResetTables. An entry
// left over from another function would be written with addends relative to the wrong function.
std::vector<SwitchTable> tables;

Inst *emit(uint16_t opcode, int8_t size, const Oper *a = nullptr, const Oper *b = nullptr, uint8_t cc = kNoCC)
{
    return AppendInst(NewInst(opcode, cc, a, b, nullptr, size, SZ_NONE));
}
void jump(uint8_t cc, uint32_t label)
{
    Oper l = Oper_Label(label);
    emit(OP_JCC, SZ_NONE, &l, nullptr, cc);
}

// The number is given on first use, so branches emitted before the label is placed and the label
// itself agree on it.
uint32_t labelNumber(CodeLabel *label)
{
    if (label->number == kNoLabel)
        label->number = CodeGen_NewLabel();
    return label->number;
}

// Cases that jump to one place carry one label: the last of the run of label
// statements that starts at the case's label. One walk from the switch finds
// them for all its cases (a walk per case made a switch of many cases in a
// long function quadratic); it stops once every case's label has been seen.
class NormalLabels {
public:
    NormalLabels(SwitchInfo *info, Statement *from)
    {
        want(info->defaultlabel);
        for (SwitchCase *c = info->cases; c; c = c->next)
            want(c->label);
        // Counts distinct labels, since the map drops repeats; each is subtracted once, when it
        // first gets its replacement, so the walk can stop at zero.
        std::size_t missing = found_.size();
        for (Statement *s = from; s && missing > 0; s = s->next) {
            if (s->type != ST_LABEL)
                continue;
            Statement *last = s;
            while (last->next && last->next->type == ST_LABEL)
                last = last->next;
            // every label of the run stands for the run's last
            for (Statement *l = s;; l = l->next) {
                auto it = found_.find(l->label);
                if (it != found_.end() && !it->second) {
                    it->second = last->label;
                    --missing;
                }
                if (l == last)
                    break;
            }
            // Resumes after the run. Restarting inside it would only walk the same labels again.
            s = last;
        }
    }
    CodeLabel *operator()(CodeLabel *label) const
    {
        // A label the walk did not meet stands for itself.
        auto it = found_.find(label);
        return it != found_.end() && it->second ? it->second : label;
    }

private:
    void want(CodeLabel *label) { found_.emplace(label, nullptr); }
    std::unordered_map<CodeLabel *, CodeLabel *> found_;
};

// Values in the selector's order as unsigned 64-bit numbers: signed values
// are biased so that unsigned comparisons order them.
uint64_t ordered(CInt64 v, bool isSigned)
{
    // Flipping the top bit puts negative values below the others: -1 becomes 0x7FFFFFFFFFFFFFFF
    // and 0 becomes 0x8000000000000000. They remain exactly one apart, so differences and
    // adjacency tests also work across zero.
    uint64_t u = CInt64_GetULongLong(v);
    return isSigned ? u ^ (uint64_t(1) << 63) : u;
}
uint32_t low32(uint64_t orderedValue, bool isSigned)
{
    // The bias is undone before a value goes into an instruction, because the register holds the
    // selector unbiased.
    return uint32_t(isSigned ? orderedValue ^ (uint64_t(1) << 63) : orderedValue);
}
uint32_t high32(uint64_t orderedValue, bool isSigned)
{
    return uint32_t((isSigned ? orderedValue ^ (uint64_t(1) << 63) : orderedValue) >> 32);
}

void compare(const Oper &r, uint32_t value)
{
    Oper k = Oper_Immediate(value);
    // The flags are marked as used because the branches emitted next depend on them. One compare
    // may serve two branches, as a conditional jump leaves the flags unchanged.
    FlagInst(emit(OP_CMP, SZ_DWORD, &r, &k), INST_FLAGSUSED);
}

std::vector<SwitchRange> makeSwitchRangeTable(SwitchInfo *info, const NormalLabels &normalizeLabel, bool isSigned)
{
    std::vector<SwitchRange> cases;
    for (SwitchCase *c = info->cases; c; c = c->next) {
        SwitchRange r{labelNumber(normalizeLabel(c->label)), ordered(c->low, isSigned), ordered(c->high, isSigned)};
        if (r.high < r.low)
            internal("MakeSwitchRangeTable", 197);
        cases.push_back(r);
    }
    // Sorted once rather than inserted one by one, so that a switch of many
    // cases costs n log n; neighbours with one label and no gap become one
    // range.
    std::sort(cases.begin(), cases.end(), [](const SwitchRange &x, const SwitchRange &y) { return x.low < y.low; });
    std::vector<SwitchRange> ranges;
    for (const SwitchRange &r : cases) {
        // Catches duplicate and overlapping cases. Past this check the previous high is below
        // r.low, so the high + 1 in the merge test cannot wrap.
        if (!ranges.empty() && ranges.back().high >= r.low)
            internal("MakeSwitchRangeTable", 197);
        // With one label for 1, 2 and 3, the three cases become the range 1..3, which costs one
        // range test in place of three equality tests.
        if (!ranges.empty() && ranges.back().label == r.label && ranges.back().high + 1 == r.low)
            ranges.back().high = r.high;
        else
            ranges.push_back(r);
    }
    return ranges;
}

Object *newTableObject(uint32_t entries)
{
    Object *o = CParser_NewDataObject();
    char name[32];
    std::snprintf(name, sizeof name, ".sw$%u", CParser_GetUniqueID());
    o->name = NameTable_GetName(name);
    o->sclass = SCLASS_STATIC;
    // The raw memory is given a value-initialized ArrayType first, so the fields not set below
    // have defined contents.
    auto *array = static_cast<ArrayType *>(Mem_GlobalAlloc(sizeof(ArrayType)));
    *array = ArrayType{};
    array->kind = TK_ARRAY;
    array->size = 4 * entries;
    array->element = &stunsignedlong;
    array->count = entries;
    o->type = array;
    return o;
}

}  // namespace

void Switch_ResetTables() { tables.clear(); }

// The result points into the shared list, so it must not be kept across a call that adds a table
// or clears the list.
const std::vector<uint32_t> *Switch_TableTargets(const Object *table)
{
    for (const SwitchTable &t : tables)
        if (t.table == table)
            return &t.entries;
    return nullptr;
}

// Redirects every matching entry of the table, including those that fill gaps when `from` is the
// default label; the result tells whether anything matched.
bool Switch_ChangeTableTarget(const Object *table, uint32_t from, uint32_t to)
{
    bool changed = false;
    for (SwitchTable &t : tables)
        if (t.table == table)
            for (uint32_t &label : t.entries)
                if (label == from) {
                    label = to;
                    changed = true;
                }
    return changed;
}

void GenSwitchWithTable(Statement *statement)
{
    SwitchInfo *info = statement->switchInfo;
    ENode *selector = statement->expr;
    if (!info || !selector || !info->defaultlabel)
        internal("GenSwitchWithTable", 100);
    const Type *type = info->type ? info->type : selector->rtype;
    bool wide = type && type->size > 4;
    bool isSigned = !CParser_IsUnsignedType(type);
    // the chain and the rebase change the register
    Oper r, rh;
    RegClassOp(&r, OmReg, nullptr, RegAll_NewVirtReg(0), kNoReg);
    if (wide) {
        Oper m;
        GenExpr_GenLongLongMemOperand(selector, &m, true);
        // The high half of the 64-bit selector lies 4 bytes above the low half.
        Oper mh = m;
        mh.disp += 4;
        RegClassOp(&rh, OmReg, nullptr, RegAll_NewVirtReg(0), kNoReg);
        emit(OP_MOV, SZ_DWORD, &r, &m);
        emit(OP_MOV, SZ_DWORD, &rh, &mh);
    } else {
        Oper v = GenExpr(selector, true);
        emit(OP_MOV, SZ_DWORD, &r, &v);
    }
    NormalLabels normalizeLabel(info, statement);
    uint32_t defaultLabel = labelNumber(normalizeLabel(info->defaultlabel));
    std::vector<SwitchRange> ranges = makeSwitchRangeTable(info, normalizeLabel, isSigned);

    uint64_t m = 0, n = 0;
    for (const SwitchRange &s : ranges)
        (s.low < s.high ? m : n) += 1;
    // The distance from the lowest to the highest case value, one less than the number of table
    // entries.
    uint64_t span = ranges.empty() ? 0 : ranges.back().high - ranges.front().low;
    uint64_t chain = wide ? 44 * m + 20 * n : 13 * m + 8 * n;
    uint64_t table = span > 0x10000 ? 0x7FFFFFFF : 4 * span + (wide ? 44 : 24);
    // For a 32-bit selector, single cases 0 and 100 give chain 16 and table 424: 4 * 16 does not
    // exceed 424, so the chain is used. Five separate cases 0..4 give 40 for both, and the table
    // wins in either mode. Unless optimizing for size, a span of up to 10 takes a table whatever
    // the chain costs, since 4 * 10 + 24 is 64.
    bool useTable = copts.optimize_for_size ? table <= chain : (4 * chain > table || table <= 64);

    if (!useTable && wide) {
        uint8_t less = isSigned ? 6 : 0, greater = isSigned ? 9 : 3;
        for (const SwitchRange &s : ranges) {
            uint32_t skip = CodeGen_NewLabel();
            if (s.low == s.high) {
                compare(r, low32(s.low, isSigned));
                jump(5, skip);
                compare(rh, high32(s.low, isSigned));
                jump(4, s.label);
            } else {
                uint32_t middle = CodeGen_NewLabel();
                // The high halves decide unless they are equal, and only they follow the
                // selector's signedness; low halves are compared unsigned. A selector above the
                // range's low end reaches `middle`, where the high end is tested the same way.
                // Falling through the last branch means no match and lands on `skip`, where the
                // next range begins.
                compare(rh, high32(s.low, isSigned));
                jump(less, skip);
                jump(greater, middle);
                compare(r, low32(s.low, isSigned));
                jump(0, skip);
                Oper ml = Oper_Label(middle);
                emit(OP_LABEL, SZ_NONE, &ml);
                compare(rh, high32(s.high, isSigned));
                jump(greater, skip);
                jump(less, s.label);
                compare(r, low32(s.high, isSigned));
                jump(2, s.label);
            }
            Oper sl = Oper_Label(skip);
            emit(OP_LABEL, SZ_NONE, &sl);
        }
        Oper d = Oper_Label(defaultLabel);
        emit(OP_JMP, SZ_NONE, &d);
        return;
    }
    if (!useTable) {
        uint32_t base = 0;
        for (const SwitchRange &s : ranges) {
            uint32_t low = low32(s.low, isSigned);
            // The register always holds the selector minus `base`, so each step subtracts only the
            // difference. For cases 3 and 10..12 it subtracts 3, then 7, and compares with 2:
            // selector 11 leaves 1 and matches, while 5 wraps to 0xFFFFFFFB and does not. A step
            // of 0 is still emitted, because the equality branch reads its flags.
            Oper step = Oper_Immediate(low - base);
            FlagInst(emit(OP_SUB, SZ_DWORD, &r, &step), INST_FLAGSUSED);
            base = low;
            if (s.low == s.high) {
                jump(4, s.label);
            } else {
                Oper width = Oper_Immediate(uint32_t(s.high - s.low));
                FlagInst(emit(OP_CMP, SZ_DWORD, &r, &width), INST_FLAGSUSED);
                jump(2, s.label);
            }
        }
        Oper d = Oper_Label(defaultLabel);
        emit(OP_JMP, SZ_NONE, &d);
        return;
    }
    if (span > 0xFFFFFFFFull)
        internal("GenSwitchWithTable", 681);
    uint32_t first = ranges.empty() ? 0 : low32(ranges.front().low, isSigned);
    if (wide) {
        uint32_t firstHigh = ranges.empty() ? 0 : high32(ranges.front().low, isSigned);
        if (first != 0 || firstHigh != 0) {
            Oper f = Oper_Immediate(first), fh = Oper_Immediate(firstHigh);
            // The subtraction's borrow feeds the SBB on the high half, so nothing that changes the
            // carry may come between them.
            FlagInst(emit(OP_SUB, SZ_DWORD, &r, &f), INST_FLAGSUSED);
            emit(OP_SBB, SZ_DWORD, &rh, &fh);
        }
        uint32_t inRange = CodeGen_NewLabel();
        // The pair now holds the distance from the lowest case. The span fits 32 bits here, so a
        // nonzero high half goes to the default; that includes selectors below the lowest case,
        // which wrapped around.
        compare(rh, uint32_t(span >> 32));
        jump(3, defaultLabel);
        jump(0, inRange);
        compare(r, uint32_t(span));
        jump(3, defaultLabel);
        Oper il = Oper_Label(inRange);
        emit(OP_LABEL, SZ_NONE, &il);
    } else if (first == 1) {
        emit(OP_DEC, SZ_DWORD, &r);
    } else if (first != 0) {
        Oper f = Oper_Immediate(first);
        emit(OP_SUB, SZ_DWORD, &r, &f);
    }
    if (!wide) {
        Oper bound = Oper_Immediate(uint32_t(span));
        // One unsigned compare checks both ends: with cases 5..9, selector 4 becomes 0xFFFFFFFF
        // after the rebase, above the bound 4, and goes to the default.
        FlagInst(emit(OP_CMP, SZ_DWORD, &r, &bound), INST_FLAGSUSED);
        jump(3, defaultLabel);
    }

    uint64_t count = span + 1;
    if (count > 0xFFFFFFFFull)
        internal("GenJumpTable", 535);
    SwitchTable t;
    t.table = newTableObject(uint32_t(count));
    // Starting with the default in each entry covers the gaps between ranges; the loop below
    // overwrites only the values that have a case.
    t.entries.assign(std::size_t(count), defaultLabel);
    uint64_t origin = ranges.empty() ? 0 : ranges.front().low;
    for (const SwitchRange &s : ranges)
        for (uint64_t k = s.low; k <= s.high; ++k)
            t.entries[std::size_t(k - origin)] = s.label;
    Oper target;
    // The rebased selector is the index of a 4-byte entry. The range check before it is what keeps
    // the jump from reading outside the table.
    MemClassOp(&target, OmMem, t.table, 0, -1, r.reg, 2, 0);
    emit(OP_JMP, SZ_DWORD, &target);
    tables.push_back(std::move(t));
}

// Label addresses must be final by now, since they are turned into addends here.
void Switch_WriteTables(Object *function, uint32_t codeStart)
{
    if (tables.empty())
        return;
    if (!function)
        internal("Switch_WriteTables", 1);
    for (SwitchTable &t : tables) {
        // every table gets a relocation for each of its own entries
        std::vector<ObjGenDataReloc> relocs(t.entries.size());
        for (std::size_t j = 0; j < t.entries.size(); ++j) {
            // The links point into the vector itself, which is why it is created at full size and
            // not grown.
            relocs[j].next = j + 1 < relocs.size() ? &relocs[j + 1] : nullptr;
            relocs[j].offset = uint32_t(4 * j);
            relocs[j].target = function;
            // The entry is the function's symbol plus the label's distance from the code start: a
            // label at 0x140 with the code starting at 0x100 gives 0x40. The data bytes stay zero,
            // as the relocation carries the whole value.
            relocs[j].addend = int32_t(Asm_GetLabelAddr(t.entries[j]) - codeStart);
        }
        std::vector<uint8_t> zeros(4 * t.entries.size());
        ObjGen_WriteDataObject(t.table, zeros.data(), relocs.data(), uint32_t(zeros.size()));
    }
    tables.clear();
}
