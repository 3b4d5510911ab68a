/*
 * Collects the call sites of one function and turns them into the exception table its frames are
 * unwound by. ExX86_InitFunction empties gSites, ExX86_AddCallSite fills it as calls are
 * generated, and ExX86_WriteAction reads it once the code is placed, since label addresses, frame
 * offsets and the function's length must be final by then. The table is built in memory as bytes
 * plus fixups and then handed to the object writer. ExX86_KeepActionLocalsInMemory has to mark the
 * same operands that writeAction later writes as frame locations.
 */
#include "BackEnd/x86/CodeGen/ExX86.h"

#include <algorithm>
#include <string>
#include <vector>

#include "BackEnd/Common/Coff/COFF.h"
#include "BackEnd/Common/Coff/ObjGen.h"
#include "BackEnd/x86/CodeGen/Asm.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

[[noreturn]] void internal(const char *where, int line) { CError_Internal(where, line); }

// The chain and offset are set when the call is recorded; length and action stay 0 until
// ExX86_WriteAction computes them.
struct CallSite {
    const EHActionRecord *chain;
    uint32_t offset;
    uint32_t action;  // the offset of its first action record in the table
    int32_t length;
};

// Kept in the order the calls were recorded. ExX86_WriteAction takes pointers to the elements, so
// nothing may be added while it runs.
std::vector<CallSite> gSites;

template <typename T> T *asPtr(uintptr_t word) { return reinterpret_cast<T *>(word); }

// The table being written, with the references its words relocate by.
struct Table {
    COFFSection *section;
    uint32_t selfRef;
    std::vector<uint8_t> bytes;
    struct Fixup {
        uint32_t offset, reference;
    };
    std::vector<Fixup> fixups;

    uint32_t size() const { return uint32_t(bytes.size()); }
    void u8(uint8_t v) { bytes.push_back(v); }
    // Multi-byte values are split low byte first, so the table is little-endian whatever the host
    // is; 0x8005 is stored as 05 80.
    void u16(uint16_t v)
    {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    // The fixup takes size() before the word is appended, so it names the word's own offset. The
    // word itself holds the addend, such as an offset within the function or the table.
    void relocated(uint32_t value, uint32_t reference)
    {
        fixups.push_back({size(), reference});
        u32(value);
    }
    void function(Object *f)
    {
        // A missing function is a plain zero word without a fixup; a relocated zero would turn
        // into a real address.
        if (!f) {
            u32(0);
            return;
        }
        // A destructor only the unwinder calls is generated all the same.
        CInline_MarkObjectUsed(f);
        relocated(0, uint32_t(CodeGen_GetLinkID(f)));
    }
    void code(uint32_t offset) { relocated(offset, uint32_t(CodeGen_CurrentFunctionRef)); }
    void self(uint32_t offset) { relocated(offset, selfRef); }
    // A frame location is a number, not an address, so it gets no fixup. `extra` moves it to a
    // part of the local.
    void local(uintptr_t object, int32_t extra = 0) { u32(ExX86_LocalRef(asPtr<Object>(object)) + uint32_t(extra)); }
};

Object *completeDestructor(uintptr_t word)
{
    Object *d = asPtr<Object>(word);
    return d ? CABI_GetDestructorObject(d, DTOR_VARIANT_COMPLETE) : nullptr;
}

// The label must have its number and its final address. Subtracting the function's start gives the
// offset that Table::code relocates against the function.
uint32_t labelAddress(uintptr_t word)
{
    auto *label = asPtr<CodeLabel>(word);
    if (!label || label->number == 0xFFFFFFFF)
        internal("ExX86_WriteAction", __LINE__);
    return Asm_GetLabelAddr(label->number) - Asm_GetStartAddr();
}

// Writes one record: a 16-bit code and then operands whose number and order depend on the kind.
// The end of a chain is flagged in the code's top bit, so a final array record starts with 0x8005.
// Because the flag depends on the record's own `next`, a chain's tail reads the same from
// whichever chain it is entered.
void writeAction(Table &t, const EHActionRecord *a)
{
    uint16_t last = a->next ? 0 : 0x8000;
    switch (a->kind) {
    case EAT_DESTROYLOCAL:
    // Shares code 1 with the plain form: the offset is folded into the location word, so the table
    // needs no separate kind.
    case EAT_DESTROYLOCALOFFSET:
        t.u16(1 | last);
        t.local(a->op1, a->kind == EAT_DESTROYLOCALOFFSET ? int32_t(a->op3) : 0);
        t.function(completeDestructor(a->op2));
        break;
    case EAT_DESTROYLOCALCOND:
        t.u16(2 | last);
        t.local(a->op1);
        // The operands change places here: the destructor is op3 and the second local is op2, yet
        // the destructor is written first, as in the other local records.
        t.function(completeDestructor(a->op3));
        t.local(a->op2);
        break;
    case EAT_DESTROYLOCALPOINTER:
        t.u16(4 | last);
        t.local(a->op1);
        t.function(completeDestructor(a->op2));
        break;
    case EAT_DESTROYLOCALARRAY:
        t.u16(5 | last);
        t.local(a->op1);
        t.function(completeDestructor(a->op2));
        t.u32(uint32_t(a->op3));
        t.u32(uint32_t(a->op4));
        break;
    case EAT_DESTROYPARTIALARRAY:
        t.u16(6 | last);
        t.local(a->op1);
        t.local(a->op2);
        t.local(a->op3);
        t.local(a->op4);
        break;
    case EAT_DESTROYMEMBER:
        t.u16(7 | last);
        t.local(a->op1);
        t.function(completeDestructor(a->op2));
        t.u32(uint32_t(a->op3));
        break;
    case EAT_DESTROYMEMBERCOND:
        t.u16(8 | last);
        t.local(a->op1);
        t.local(a->op2);
        // The base variant of the destructor is taken here and for EAT_DESTROYBASE, where the
        // other destructor records take the complete one.
        t.function(CABI_GetDestructorObject(asPtr<Object>(a->op3), DTOR_VARIANT_BASE));
        t.u32(uint32_t(a->op4));
        break;
    case EAT_DESTROYMEMBERARRAY:
        t.u16(9 | last);
        t.local(a->op1);
        t.function(completeDestructor(a->op2));
        t.u32(uint32_t(a->op3));
        t.u32(uint32_t(a->op4));
        t.u32(uint32_t(a->op5));
        break;
    case EAT_DELETEPOINTER:
    case EAT_DELETELOCALPOINTER:
        t.u16(10 | last);
        t.local(a->op1);
        // op2 is referenced as it stands, without a lookup of a destructor variant.
        t.function(asPtr<Object>(a->op2));
        break;
    case EAT_DELETEPOINTERCOND:
        t.u16(11 | last);
        t.local(a->op1);
        t.function(asPtr<Object>(a->op2));
        t.local(a->op3);
        break;
    case EAT_DESTROYBASE:
        t.u16(12 | last);
        t.local(a->op1);
        t.function(CABI_GetDestructorObject(asPtr<Object>(a->op2), DTOR_VARIANT_BASE));
        t.u32(uint32_t(a->op3));
        break;
    case EAT_CATCHBLOCK: {
        if (a->op7)
            internal("ExX86_WriteAction", __LINE__);
        t.u16(16 | last);
        Type *type = asPtr<Type>(a->op5);
        // A catch without a type writes a zero word in the place of the type's object.
        t.function(type ? CExcept_TypeIDObject(type, uint32_t(a->op6)) : nullptr);
        t.code(labelAddress(a->op3));
        t.local(a->op2);
        break;
    }
    case EAT_ACTIVECATCHBLOCK:
        t.u16(17 | last);
        t.local(a->op1);
        break;
    case EAT_TERMINATE: t.u16(18 | last); break;
    case EAT_SPECIFICATION: {
        t.u16(19 | last);
        // The count goes ahead of the list: op1 references to type objects follow the label and
        // the local, so this record's length varies.
        t.u16(uint16_t(a->op1));
        t.code(labelAddress(a->op3));
        t.local(a->op4);
        auto **types = asPtr<Object *>(a->op2);
        for (uintptr_t i = 0; i < a->op1; ++i)
            t.function(types[i]);
        break;
    }
    case EAT_ABORTINIT:
        // The guard of a static whose initialiser is running: taken free
        // again when the initialiser throws.
        t.u16(20 | last);
        t.function(asPtr<Object>(a->op1));
        break;
    case EAT_DESTROYVLA:
        t.u16(21 | last);
        t.local(a->op1);
        t.local(a->op2);
        t.function(completeDestructor(a->op3));
        t.u32(uint32_t(a->op4));
        break;
    default: internal("ExX86_WriteAction", __LINE__);
    }
}

// Shell sort by decreasing chain length; the gaps 1, 4, 13, 40, ...
void sortByLength(std::vector<CallSite *> &v)
{
    size_t n = v.size(), gap = 1;
    // The start gap is the largest of the series below n: for 20 elements 13, then 4, then 1.
    // Dividing by 3 returns through the same series, and 1 / 3 = 0 ends the loop.
    while (gap * 3 + 1 < n)
        gap = gap * 3 + 1;
    for (; gap > 0; gap /= 3)
        for (size_t i = gap; i < n; ++i) {
            CallSite *x = v[i];
            size_t j = i;
            // The strict comparison leaves equal lengths where they are within a gap; the sort as
            // a whole is not stable, and its use here needs none.
            for (; j >= gap && v[j - gap]->length < x->length; j -= gap)
                v[j] = v[j - gap];
            v[j] = x;
        }
}

}  // namespace

void ExX86_InitFunction() { gSites.clear(); }

void ExX86_KeepActionLocalsInMemory(Statement *statements)
{
    // Chains share their tails, so records already handled are remembered.
    std::vector<const EHActionRecord *> seen;
    // Operands that are null, not locals, or without a VarInfo are passed over. This lets op1 be
    // tried for kinds where it names something else, such as the guard object of EAT_ABORTINIT.
    auto keep = [](uintptr_t word) {
        auto *o = asPtr<Object>(word);
        if (o && o->datatype == DATA_KIND_LOCAL)
            if (VarInfo *info = CodeGen_GetVarInfo(o))
                info->memoryOnly = 2;
    };
    for (Statement *s = statements; s; s = s->next)
        for (const EHActionRecord *a = s->actions; a; a = a->next) {
            // Once a record has been seen, the rest of its chain was handled with it, so the walk
            // can stop here.
            if (std::find(seen.begin(), seen.end(), a) != seen.end())
                break;
            seen.push_back(a);
            // The locals an action names: the unwinder reads them from the frame.
            if (a->kind == EAT_SPECIFICATION) {
                // For this kind op1 is a count, which keep would read as a pointer; hence the
                // `continue` before the general case.
                keep(a->op4);
                continue;
            }
            keep(a->op1);
            // These cases must agree with the t.local calls in writeAction: an operand written
            // there but missed here could end up in a register.
            switch (a->kind) {
            case EAT_DESTROYPARTIALARRAY:
                keep(a->op2);
                keep(a->op3);
                keep(a->op4);
                break;
            case EAT_DESTROYLOCALCOND:
            case EAT_DESTROYMEMBERCOND:
            case EAT_CATCHBLOCK:
            case EAT_DESTROYVLA: keep(a->op2); break;
            case EAT_DELETEPOINTERCOND: keep(a->op3); break;
            default: break;
            }
        }
}

void ExX86_AddCallSite(uint32_t codeOffset, const void *chain)
{
    // Calls with no actions need no site, and ExX86_WriteAction relies on this: its w.offsets[0]
    // needs a chain of at least one record.
    if (!chain)
        return;
    gSites.push_back({static_cast<const EHActionRecord *>(chain), codeOffset, 0, 0});
}

// Encodes base and offset in one word. -8 from EBP becomes 0xFFFFFFF8, while -8 from EBX becomes
// 0x7FFFFFF8. A null local, or one without a final location, gives 0.
uint32_t ExX86_LocalRef(Object *local)
{
    if (!local)
        return 0;
    if (local->datatype != DATA_KIND_LOCAL)
        internal("ExX86_LocalRef", __LINE__);
    int base;
    int32_t displacement;
    if (!StackFrame_GetFinalLocalLocation(local, &base, &displacement))
        return 0;
    // Below the EBX of an aligned frame: the offset without its sign bit.
    if (base == 3) {
        // An offset that is not negative has its sign bit clear already, so the word would equal
        // that of the same offset from EBP.
        if (displacement >= 0)
            internal("ExX86_LocalRef", __LINE__);
        return uint32_t(displacement) & 0x7FFFFFFFu;
    }
    if (base != 5)
        internal("ExX86_LocalRef", __LINE__);
    return uint32_t(displacement);
}

void ExX86_WriteAction(Object *function)
{
    COFFSection *code = ObjGen_CurrentCodeSection();
    Table t;
    t.section = ObjGen_CreateAssociatedSection(".rdata", code, ".exc$T", 1, false);
    t.selfRef = ObjGen_AddObjectRef(t.section);

    std::vector<CallSite *> order;
    for (CallSite &s : gSites) {
        s.length = CExcept_ActionChainDepth(s.chain);
        order.push_back(&s);
    }
    // Longest first, so that a chain which is the tail of another finds the longer one already
    // written. The pointers are sorted and gSites keeps its order for the site list below.
    sortByLength(order);
    struct Written {
        const EHActionRecord *chain;
        std::vector<uint32_t> offsets;
    };
    std::vector<Written> written;
    for (CallSite *s : order) {
        bool shared = false;
        for (const Written &w : written) {
            // The depth is the position of this chain's head inside the written one. After A, B, C
            // is written, a site whose chain starts at B gets depth 1 and reuses offsets[1]
            // without writing anything.
            int32_t depth = CExcept_ActionChainDepth(s->chain, w.chain);
            if (depth >= 0) {
                s->action = w.offsets[size_t(depth)];
                shared = true;
                break;
            }
        }
        if (shared)
            continue;
        Written w{s->chain, {}};
        for (const EHActionRecord *a = s->chain; a; a = a->next) {
            w.offsets.push_back(t.size());
            writeAction(t, a);
        }
        s->action = w.offsets[0];
        written.push_back(std::move(w));
    }
    // The function's header starts here, behind the action records, and the directory entry points
    // at this byte. It holds flags, then with call sites the table's start, their count and one
    // code/action pair per site, and last the function's length.
    uint32_t flagsOffset = t.size();
    uint8_t flags = gSites.empty() ? 0x01 : 0;
    // The flag has the bit of the register's number: 3 is EBX, 6 ESI and 7 EDI.
    if (RegAll_UsedNonVolatile & (1u << 3))
        flags |= 0x08;
    if (RegAll_UsedNonVolatile & (1u << 6))
        flags |= 0x40;
    if (RegAll_UsedNonVolatile & (1u << 7))
        flags |= 0x80;
    t.u8(flags);
    if (!gSites.empty()) {
        t.self(0);
        t.u16(uint16_t(gSites.size()));
        for (const CallSite &s : gSites) {
            t.code(s.offset);
            t.self(s.action);
        }
    }
    // The unwinder tells by the length whether a return address lies in the
    // function, and gives every frame back the registers it saved: each
    // function that calls has an entry, with call sites or not.
    t.u32(ObjGen_GetSectionSize(code) - Asm_GetStartAddr());
    ObjGen_AppendSectionData(t.section, t.bytes.data(), t.size());
    // The fixup offsets count from the start of t.bytes, and the relocations are added after the
    // data they point into.
    for (const Table::Fixup &f : t.fixups)
        ObjGen_AddReloc(t.section, f.offset, f.reference, 4, 0);

    bool calls = false;
    for (Inst *i = InstList.first; i && !calls; i = i->next)
        calls = Inst_IsCall(i);
    // A function with neither sites nor calls gets no directory entry.
    if (gSites.empty() && !calls)
        return;
    std::string symbol = "exc$bbb_" + std::to_string(COFF_GetSectionNumber(code));
    COFFSection *entry = ObjGen_CreateAssociatedSection(".exc$BBB", code, ".exc$BBB", 4, false);
    COFF_AddSymbol(3, NameTable_GetName(symbol.c_str()), int16_t(COFF_GetSectionNumber(entry)), 0, 0, false);
    // Two words: the function's address, left zero for its relocation, and the header's offset in
    // the table, which the second relocation turns into an address.
    uint8_t bytes[8] = {0,
                        0,
                        0,
                        0,
                        uint8_t(flagsOffset),
                        uint8_t(flagsOffset >> 8),
                        uint8_t(flagsOffset >> 16),
                        uint8_t(flagsOffset >> 24)};
    ObjGen_AppendSectionData(entry, bytes, 8);
    ObjGen_AddReloc(entry, 0, uint32_t(CodeGen_CurrentFunctionRef), 4, 0);
    ObjGen_AddReloc(entry, 4, t.selfRef, 4, 0);
    (void)function;
}
