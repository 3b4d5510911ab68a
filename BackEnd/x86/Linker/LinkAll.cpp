/*
 * Lays out the output image of a link: it reorders, merges and folds section contributions, then
 * gives each kept one its address and file position. LinkAll_Init must run first because it sets
 * the list tail and clears the folding tables. LinkAll_ResolveAndLayout then drives the passes in
 * a fixed order, each changing the shared gLinkSections list or the flags on it for the next.
 * Folding turns duplicate functions into short jumps, so it has to finish before any size is used.
 * The map writers print the finished layout, and their text is dropped unless the map file was
 * opened beforehand.
 */
#include "BackEnd/x86/Linker/LinkAll.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "BackEnd/x86/Linker/LinkEXE.h"
#include "BackEnd/x86/Linker/Linki86.h"
#include "FrontEnd/Common/Messages.h"
#include "Src/Library/PluginOS.h"

#include "BackEnd/x86/Linker/LinkFile.h"
#include "BackEnd/x86/Linker/LinkSYM.h"
#include "BackEnd/x86/Linker/LinkUtil.h"
#include "FrontEnd/Common/NameTable.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "FrontEnd/Common/MemPool.h"

// Head of the requests, kept in the order they were added; LinkAll_ResolveAndLayout applies them
// in that order.
MergeRequest *gLinkMerges;

namespace {
// Address of the link the next request goes into: the head while the list is empty, else the next
// field of the last request. It is null until LinkAll_Init runs, and appending writes through it.
MergeRequest **gMergeTail;

// One function that found no equal when it was visited, and so stands as a possible target for
// later ones on the same hash chain.
struct FoldChainEntry {
    SectionContrib *contribution;
    FoldChainEntry *next;
};

struct FoldReport {
    SectionContrib *folded;
    SectionContrib *kept;
    FoldReport *next;
};

constexpr uint32_t kFoldChains = 4095;
FoldChainEntry *gFoldChains[kFoldChains];
// Each new fold is pushed on the front, so the map lists the latest fold first.
FoldReport *gFoldReports;
uint32_t gFoldedFunctions;
// Sum of original size minus the 5 bytes of the jump left behind, over all folds.
uint32_t gFoldSavedBytes;

// A comparison follows the targets of relocations into other functions; a
// long chain of them would run the host stack dry, and a wide tree of them,
// or many functions of one hash, would take time out of all proportion to
// the code. Past the depth, or the steps one candidate may take, two
// functions count as different, which only costs a fold.
constexpr uint32_t kCompareDepth = 200;
// The step count is reset for each candidate, not for each pair, so all entries of a long chain
// draw on the same 4096 steps.
constexpr uint32_t kCompareSteps = 4096;
uint32_t gCompareDepth;
uint32_t gCompareSteps;
}  // namespace

void LinkAll_Init()
{
    gLinkMerges = nullptr;
    gMergeTail = &gLinkMerges;
    std::memset(gFoldChains, 0, sizeof gFoldChains);
    gFoldReports = nullptr;
    gFoldedFunctions = gFoldSavedBytes = 0;
    gCompareDepth = gCompareSteps = 0;
}

// Finds the contribution a reference really reaches. A relocation of type 20 (relative, as in a
// call) goes straight through to the kept copy. Any other type stops at a contribution whose
// address is taken, so that function keeps an address of its own, that of its jump. Null and
// kLinkAbsolute come back unchanged.
SectionContrib *LinkAll_FollowFolded(SectionContrib *c, uint16_t type)
{
    while (c && c != kLinkAbsolute && (c->flags & kContribFolded) && c->foldedInto &&
           (type == 20 || !(c->flags & kContribAddressTaken)))
        c = c->foldedInto;
    return c;
}

void LinkAll_AddMergeRequest(const char *from, const char *to)
{
    auto *request = static_cast<MergeRequest *>(Mem_GlobalAlloc(sizeof(MergeRequest)));
    request->next = nullptr;
    request->from = LinkUtil_DuplicateString(from);
    request->to = LinkUtil_DuplicateString(to);
    *gMergeTail = request;
    gMergeTail = &request->next;
}

namespace {

std::FILE *gMapFile;

// Decodes the COFF alignment field, which holds the power of two plus one: field 1 gives 1, field
// 5 gives 16, field 13 gives 4096. An empty field means the COFF default of 16, not "no
// alignment".
uint32_t AlignOf(uint32_t characteristics)
{
    uint32_t field = (characteristics >> 20) & 0xF;
    return field ? 1u << (field - 1) : 16;
}

// Works for any non-zero alignment, not just powers of two, and returns the value unchanged for
// zero: 4097 with 4096 gives 8192, and 4096 stays 4096.
uint32_t RoundUp(uint32_t value, uint32_t align) { return align ? (value + align - 1) / align * align : value; }

// Uninitialized data counts too, since its rawSize is non-zero even though it takes no room in the
// file.
bool HasBytes(const OutputSection *s)
{
    for (SectionGroup *g = s->groups; g; g = g->next)
        for (SectionContrib *c = g->first; c; c = c->next)
            if (c->kept && c->section->rawSize)
                return true;
    return false;
}

// Leaves c->group pointing at the old group; AppendContribution overwrites it, so the two are
// meant to be called as a pair.
void UnlinkContribution(SectionContrib *c)
{
    SectionGroup *g = c->group;
    if (c->previous)
        c->previous->next = c->next;
    else
        g->first = c->next;
    if (c->next)
        c->next->previous = c->previous;
    else
        g->last = c->previous;
    c->next = c->previous = nullptr;
}

void AppendContribution(SectionGroup *g, SectionContrib *c)
{
    c->group = g;
    c->previous = g->last;
    if (g->last)
        g->last->next = c;
    else
        g->first = c;
    g->last = c;
}

// Moves the contributions of the listed symbols into a "__LNKORD" group of their output section,
// in list order, and then puts that group in front of the others. A symbol that cannot be found
// costs a warning at most, while one that has no contribution is an error.
void ApplyLinkOrder()
{
    if (!gLinkOrder)
        return;
    for (LinkOrderEntry *e = gLinkOrder; e; e = e->next) {
        LinkSymbol *s = LinkSYM_Lookup(e->symbol);
        if (!s)
            s = LinkSYM_FindExportTarget(e->symbol);
        if (!s) {
            if (!gLinkSettings.suppressWarnings)
                Linker_Report(1, 32, e->symbol, " in link order list");
            continue;
        }
        if (!s->contribution) {
            linkError = 1;
            Linker_Report(2, 32, e->symbol, " in link order list");
            continue;
        }
        if (s->contribution == kLinkAbsolute)
            continue;
        SectionContrib *c = s->contribution;
        OutputSection *out = c->group->section;
        // If two entries lead to the same contribution, the second takes it out of "__LNKORD" and
        // appends it again, so the last mention decides its place.
        UnlinkContribution(c);
        AppendContribution(LinkFile_GetGroup(out, "__LNKORD"), c);
    }
    for (OutputSection *s = gLinkSections; s; s = s->next) {
        if (s->mergeTarget)
            continue;
        SectionGroup *before = nullptr;
        SectionGroup *g = LinkFile_FindGroup(s, "__LNKORD", &before);
        // A null predecessor means the group is already first, and there is nothing to move.
        if (!g || !before)
            continue;
        before->next = g->next;
        g->next = s->groups;
        s->groups = g;
    }
}

// Queues a merge for every pair of output sections with the same kind and access bits; the merging
// itself happens later, in LinkAll_ResolveAndLayout. Of three alike sections a, b and c, the
// requests are b into a, c into a and c into b.
void MergeLikeSections()
{
    // The COMDAT bit and the alignment field do not stop two sections from being alike.
    constexpr uint32_t kIgnored = 0x1000 | 0x00F00000;
    for (OutputSection *a = gLinkSections; a; a = a->next)
        for (OutputSection *b = a->next; b; b = b->next) {
            if (std::strcmp(a->name, ".rsrc") == 0 || std::strcmp(b->name, ".rsrc") == 0)
                continue;
            if ((a->characteristics & ~kIgnored) != (b->characteristics & ~kIgnored))
                continue;
            if (AlignOf(a->characteristics) > AlignOf(b->characteristics))
                b->characteristics = (b->characteristics & ~0x00F00000u) | (a->characteristics & 0x00F00000u);
            LinkAll_AddMergeRequest(b->name, a->name);
        }
}

// GNU import libraries leave the null import descriptor to their linker
// script; without one the loader would read the next bytes as a descriptor.
void TerminateImportDescriptors()
{
    OutputSection *idata = LinkFile_FindOutputSection(".idata");
    // Merge requests have been applied by now, so .idata may live on inside another section,
    // possibly after several merges.
    while (idata && idata->mergeTarget)
        idata = idata->mergeTarget;
    if (!idata)
        return;
    SectionGroup *descriptors = LinkFile_FindGroup(idata, "$2");
    bool any = false;
    for (SectionContrib *c = descriptors ? descriptors->first : nullptr; c; c = c->next)
        any |= c->kept && c->section->rawSize;
    if (!any)
        return;
    // If some object already supplies bytes in "$3", the table has its terminator and a second one
    // is not added.
    SectionGroup *terminator = LinkFile_FindGroup(idata, "$3");
    for (SectionContrib *c = terminator ? terminator->first : nullptr; c; c = c->next)
        if (c->kept && c->section->rawSize)
            return;
    auto *section = static_cast<COFFReadSection *>(Mem_GlobalAlloc(sizeof(COFFReadSection)));
    std::memset(section, 0, sizeof *section);
    section->name = NameTable_GetName(".idata$3");
    // 20 bytes is the size of one PE import descriptor, and an all-zero descriptor ends the table.
    section->rawSize = 20;
    // Initialized data, readable and writable, with alignment field 3, which is 4 bytes. The
    // explicit alignment matters: AssignAddresses raises an internal error for an .idata
    // contribution without one.
    section->characteristics = 0xC0300040;
    auto *zeros = static_cast<uint8_t *>(Mem_GlobalAlloc(20));
    std::memset(zeros, 0, 20);
    auto *c = static_cast<SectionContrib *>(Mem_GlobalAlloc(sizeof(SectionContrib)));
    // The module stays null, which the later passes allow for: ResolveRelocation returns at once
    // and the map prints an empty module name.
    std::memset(c, 0, sizeof *c);
    c->section = section;
    c->heldData = zeros;
    // Contributions that are not marked kept are passed over by the layout and would get no
    // address.
    c->kept = 1;
    AppendContribution(LinkFile_GetGroup(idata, "$3"), c);
}

// Tests the output section the contribution was placed in, not its own input section; 0x20 is the
// COFF flag for code.
bool IsCode(const SectionContrib *c)
{
    return c->group && c->group->section && (c->group->section->characteristics & 0x20);
}

// The contribution a static (section-bound) symbol of the module lies in.
SectionContrib *StaticTarget(ObjectModule *m, const COFFReadSymbol *coff)
{
    // COFF section numbers start at 1. Zero (undefined) and negative numbers (absolute, debug)
    // name no contribution, and the upper bound guards the array lookup below.
    if (!coff || coff->section <= 0 || uint32_t(coff->section) > m->reader.sectionsRead)
        return nullptr;
    return m->contributions ? m->contributions[coff->section - 1] : nullptr;
}

// Two targets that are contributions: the same one after folding, the
// partner of an unfinished comparison, or (following calls and constant
// data) interchangeable themselves.
bool SameTarget(SectionContrib *x, SectionContrib *y, uint16_t type, bool recurse)
{
    x = LinkAll_FollowFolded(x, type);
    y = LinkAll_FollowFolded(y, type);
    if (x == y)
        return true;
    if (!x || !y || x == kLinkAbsolute || y == kLinkAbsolute)
        return false;
    // At least one side is in the middle of a comparison further up the stack. Starting another
    // would overwrite its partner, so the answer is yes only if these two are being compared with
    // each other.
    if ((x->flags & kContribComparing) || (y->flags & kContribComparing))
        return x->comparePartner == y && y->comparePartner == x;
    return recurse && MergeFunction(x, y);
}

// Decides whether two relocations at the same offset mean the same thing. Symbol indexes are local
// to a module, so they are never compared directly; each is resolved to a global symbol or to a
// contribution first.
bool CompareRelocation(SectionContrib *a, const COFFReadReloc &ra, SectionContrib *b, const COFFReadReloc &rb)
{
    if (ra.virtualAddress != rb.virtualAddress || ra.type != rb.type)
        return false;
    // This relocation belongs to a function already folded into one of another module. It carries
    // no usable symbol index, so the functions the two jumps lead to are compared instead.
    if (ra.type == kRelocFoldJump) {
        const COFFReadSymbol *x = a->foldJump ? a->foldJump->target : nullptr;
        const COFFReadSymbol *y = b->foldJump ? b->foldJump->target : nullptr;
        return x && y && SameTarget(a->foldedInto, b->foldedInto, 20, true);
    }
    ObjectModule *ma = a->module, *mb = b->module;
    COFFReadSymbol *ca = ra.symbolIndex < ma->reader.symbolEntries ? ma->reader.symbols[ra.symbolIndex] : nullptr;
    COFFReadSymbol *cb = rb.symbolIndex < mb->reader.symbolEntries ? mb->reader.symbols[rb.symbolIndex] : nullptr;
    if (!ca || !cb)
        return false;
    // Storage class 2 is external and 105 is weak external; only these go through the global
    // symbol table.
    bool externalA = ca->storageClass == 2 || ca->storageClass == 105;
    bool externalB = cb->storageClass == 2 || cb->storageClass == 105;
    LinkSymbol *sa = externalA ? LinkSYM_SymbolOfIndex(ma, ra.symbolIndex) : nullptr;
    LinkSymbol *sb = externalB ? LinkSYM_SymbolOfIndex(mb, rb.symbolIndex) : nullptr;
    if (sa || sb) {
        if (sa == sb)
            return true;
        // The value is the offset in the contribution, so references to different places in equal
        // contributions still differ.
        if (!sa || !sb || sa->value != sb->value)
            return false;
        bool inA = sa->contribution && sa->contribution != kLinkAbsolute;
        bool inB = sb->contribution && sb->contribution != kLinkAbsolute;
        if (!inA || !inB)
            return false;
        // A call reaches the same code through either of two interchangeable
        // functions; a taken address must stay the same address.
        bool recurse = ra.type == 20 && IsCode(sa->contribution) && IsCode(sb->contribution) &&
                       !(sa->contribution->section->characteristics & 0x80000000) &&
                       !(sb->contribution->section->characteristics & 0x80000000);
        return SameTarget(sa->contribution, sb->contribution, ra.type, recurse);
    }
    // An external symbol without a table entry on either side cannot be shown to be the same
    // target.
    if (externalA || externalB)
        return false;
    // What remains must be static symbols (class 3) or labels (class 6), of the same class on both
    // sides.
    if (ca->storageClass != cb->storageClass || (ca->storageClass != 3 && ca->storageClass != 6))
        return false;
    if (ca->value != cb->value)
        return false;
    SectionContrib *ta = LinkAll_FollowFolded(StaticTarget(ma, ca), ra.type);
    SectionContrib *tb = LinkAll_FollowFolded(StaticTarget(mb, cb), rb.type);
    if (!ta || !tb)
        return false;
    // Switch tables are written once by the compiler, wherever it put them.
    bool constantA = !(ta->section->characteristics & 0x80000000) || (ta->flags & kContribSwitchTable);
    bool constantB = !(tb->section->characteristics & 0x80000000) || (tb->flags & kContribSwitchTable);
    if (!constantA || !constantB)
        return false;
    return SameTarget(ta, tb, ra.type, true);
}

// Compares relocations, then associated COMDAT sections pairwise in list order, and the raw bytes
// last. MergeFunction has already checked that sizes and relocation counts agree; without that the
// loop and the memcmp, which use the counts of the first section, could run past the second.
bool CompareContents(SectionContrib *a, SectionContrib *b)
{
    COFFReadSection *x = a->section, *y = b->section;
    if (x->relocCount && (!x->relocs || !y->relocs))
        return false;
    for (uint32_t i = 0; i < x->relocCount; i++) {
        // relocOrder, where present, maps a position to a relocation. Both sides are read through
        // their own map, so the i-th relocations correspond even if the objects store them
        // differently.
        const COFFReadReloc &ra = x->relocs[x->relocOrder ? x->relocOrder[i] : i];
        const COFFReadReloc &rb = y->relocs[y->relocOrder ? y->relocOrder[i] : i];
        if (!CompareRelocation(a, ra, b, rb))
            return false;
    }
    ComdatAssociation *p = a->associations, *q = b->associations;
    for (; p && q; p = p->next, q = q->next)
        if (!SameTarget(p->contribution, q->contribution, 0, true))
            return false;
    // One list is longer than the other.
    if (p || q)
        return false;
    if (!x->rawSize)
        return true;
    // The data pointers are used only between locking and unlocking, and either one may be null,
    // which counts as different.
    LinkFile_LockContribData(a);
    LinkFile_LockContribData(b);
    const uint8_t *da = LinkFile_ContribData(a), *db = LinkFile_ContribData(b);
    bool equal = da && db && std::memcmp(da, db, x->rawSize) == 0;
    LinkFile_UnlockContribData(b);
    LinkFile_UnlockContribData(a);
    return equal;
}

// Turns c into a 5-byte jump to the kept function. References that must keep their own address
// still land on c, and type 20 references skip the jump through LinkAll_FollowFolded.
void FoldInto(SectionContrib *c, SectionContrib *kept)
{
    gFoldedFunctions++;
    // Must come before rawSize is overwritten below. IsFoldCandidate refuses anything under 5
    // bytes, so the unsigned subtraction cannot wrap; a 37-byte function saves 32.
    gFoldSavedBytes += c->section->rawSize - 5;
    auto *jump = static_cast<FoldJump *>(Mem_GlobalAlloc(sizeof(FoldJump)));
    std::memset(jump, 0, sizeof *jump);
    // 0xE9 is the x86 near jump; its 4-byte displacement starts at byte 1, which is where the
    // relocation points.
    jump->code[0] = 0xE9;
    jump->reloc.virtualAddress = 1;
    COFFReadSymbol *definition = kept->module && kept->module->sectionSymbols && kept->section->number
                                     ? kept->module->sectionSymbols[kept->section->number - 1]
                                     : nullptr;
    // In the same module an ordinary relative relocation can name the kept function by symbol
    // index. An index means nothing in another module, so there the symbol itself is carried in
    // the jump under a private relocation type.
    if (kept->module == c->module && definition && definition->index >= 0) {
        jump->reloc.type = 20;
        jump->reloc.symbolIndex = uint32_t(definition->index);
    } else {
        jump->reloc.type = kRelocFoldJump;
        jump->target = definition;
    }
    COFFReadSection *section = c->section;
    section->rawSize = 5;
    section->data = jump->code;
    // One byte alignment, and no count of relocations in the first one.
    section->characteristics = (section->characteristics & ~(0x00F00000u | 0x01000000u)) | 0x00100000u;
    // The section now points into the jump record, which therefore has to last as long as the
    // section is in use.
    section->relocs = &jump->reloc;
    section->relocCount = 1;
    section->relocOrder = &jump->order;
    c->heldData = jump->code;
    c->foldJump = jump;
    c->foldedInto = kept;
    c->flags |= kContribFolded;
    if (c->module)
        LinkFile_ReleaseModuleData(c->module);
    if (gLinkSettings.writeMap) {
        auto *report = static_cast<FoldReport *>(Mem_GlobalAlloc(sizeof(FoldReport)));
        report->folded = c;
        report->kept = kept;
        report->next = gFoldReports;
        gFoldReports = report;
    }
}

bool IsFoldCandidate(const SectionContrib *c)
{
    if (c->flags & kContribNoFold)
        return false;
    // A function shorter than the 5-byte jump could not hold it, and 0x800 marks a section that is
    // left out of the image.
    if (!c->module || c->module->expandedImport || !c->kept || c->section->rawSize < 5 ||
        (c->section->characteristics & 0x800))
        return false;
    return c->selection == 2 || (c->selection == 1 && gLinkSettings.foldAny);
}

// Visits each code contribution once, hashes its bytes and compares it in full with earlier
// unmatched functions of the same hash chain. The first equal one becomes its target. Relocation
// targets play no part in the hash and are checked in the comparison.
void FoldIdenticalCode()
{
    for (OutputSection *s = gLinkSections; s; s = s->next)
        if ((s->characteristics & 0x20) && !(s->characteristics & 0x800))
            for (SectionGroup *g = s->groups; g; g = g->next)
                for (SectionContrib *c = g->first; c; c = c->next) {
                    // Comparison marks must start out clear, or MergeFunction would take a
                    // leftover mark for a cycle.
                    c->flags &= uint8_t(~kContribComparing);
                    c->comparePartner = nullptr;
                }
    for (OutputSection *s = gLinkSections; s; s = s->next) {
        if (!(s->characteristics & 0x20) || (s->characteristics & 0x800))
            continue;
        Linker_CheckUserBreak();
        for (SectionGroup *g = s->groups; g; g = g->next)
            for (SectionContrib *c = g->first; c; c = c->next) {
                if (!c->comdatKey)
                    continue;
                if (!IsFoldCandidate(c)) {
                    c->flags |= kContribNoFold;
                    continue;
                }
                LinkFile_LockContribData(c);
                const uint8_t *bytes = LinkFile_ContribData(c);
                // Each byte is shifted left once per later byte, so bytes more than 31 places from
                // the end drop out of the 32-bit hash. Collisions are easy, as with 01 02 and 00
                // 00, which both give 0, but they cost only a comparison because the hash never
                // decides a match.
                uint32_t h = 0;
                for (uint32_t i = 0; bytes && i < c->section->rawSize; i++)
                    h = (h << 1) ^ bytes[i];
                LinkFile_UnlockContribData(c);
                if (!bytes) {
                    c->flags |= kContribNoFold;
                    continue;
                }
                FoldChainEntry **chain = &gFoldChains[h % kFoldChains];
                SectionContrib *match = nullptr;
                gCompareSteps = 0;
                for (FoldChainEntry *e = *chain; e && !match && gCompareSteps < kCompareSteps; e = e->next) {
                    if (e->contribution->flags & kContribFolded)
                        continue;
                    if (MergeFunction(c, e->contribution))
                        match = e->contribution;
                }
                if (match) {
                    FoldInto(c, match);
                    continue;
                }
                // Only functions without a match join the chain, so a later duplicate folds into a
                // function that still has its body and not into another jump.
                auto *entry = static_cast<FoldChainEntry *>(Mem_GlobalAlloc(sizeof(FoldChainEntry)));
                entry->contribution = c;
                entry->next = *chain;
                *chain = entry;
            }
    }
    if (gLinkSettings.verboseMessages)
        Linker_Report(0, 126, int(gFoldedFunctions), int(gFoldSavedBytes));
}

// Sorts by content kind (code, initialized data, uninitialized data), then by the top three
// characteristic bits, where execute counts 1, read 2 and write 4. Read-only data (2) so comes
// before read-write data (6). Sections equal in both keep their order.
void OrderSections()
{
    OutputSection *rest = gLinkSections;
    OutputSection *head = nullptr, **tail = &head;
    static const uint32_t kRounds[3] = {0x20, 0x40, 0x80};
    for (uint32_t bit : kRounds)
        for (uint32_t cls = 0; cls < 8; cls++) {
            Linker_CheckUserBreak();
            for (OutputSection **p = &rest; *p;) {
                OutputSection *s = *p;
                // A section with several kind bits is taken in the first round that matches it,
                // since it leaves the remaining list at once.
                if ((s->characteristics & bit) && (s->characteristics >> 29) == cls) {
                    *p = s->next;
                    s->next = nullptr;
                    *tail = s;
                    tail = &s->next;
                } else {
                    // Advances only past a section that stays; after a removal p already refers to
                    // the next one.
                    p = &s->next;
                }
            }
        }
    // What has no content kind is not placed.
    for (OutputSection *s = rest; s; s = s->next)
        s->characteristics |= 0x800;
    *tail = rest;
    gLinkSections = head;
}

// Also marks sections as removed: .debug, and those without kept bytes. The passes after it go by
// that mark, so it has to run before them.
uint32_t CountImageSections()
{
    uint32_t n = 0;
    for (OutputSection *s = gLinkSections; s; s = s->next) {
        if (std::strcmp(s->name, ".debug") == 0 || (!(s->characteristics & 0x800) && !HasBytes(s)))
            s->characteristics |= 0x800;
        if (!(s->characteristics & 0x800))
            n++;
    }
    // The result sizes the header, which needs room for one section beyond those counted here, and
    // for another when there are exports.
    return n + 1 + (gLinkExportCounts.any ? 1 : 0);
}

// Raises the image's section alignment to the largest alignment among the contributions, since no
// contribution may need more than the start of its section provides. With 4096 and 512 set, an
// 8192-byte contribution raises both section and file alignment to 8192.
void RaiseAlignments()
{
    for (OutputSection *s = gLinkSections; s; s = s->next) {
        if (s->characteristics & 0x800)
            continue;
        for (SectionGroup *g = s->groups; g; g = g->next)
            for (SectionContrib *c = g->first; c; c = c->next) {
                if (!c->kept || !c->section->rawSize)
                    continue;
                uint32_t align = AlignOf(c->section->characteristics);
                if (align <= gLinkSettings.sectionAlign)
                    continue;
                gLinkSettings.sectionAlign = align;
                if (align > gLinkSettings.fileAlign)
                    gLinkSettings.fileAlign = align;
            }
    }
    if (gLinkSettings.suppressWarnings)
        return;
    // 512 and 4096 are the usual PE minimum for the file and the x86 page size; smaller values are
    // warned about but kept.
    if (gLinkSettings.fileAlign < 512)
        Linker_Report(1, 84, gLinkSettings.fileAlign);
    if (gLinkSettings.sectionAlign < 4096)
        Linker_Report(1, 85, gLinkSettings.sectionAlign);
}

// Patches no bytes. It notes undefined references and queues base relocations, and it needs the
// section's virtualAddress to be set already. Targets may still lack an address, because only the
// place of the reference is recorded.
void ResolveRelocation(SectionContrib *c)
{
    COFFReadSection *section = c->section;
    ObjectModule *m = c->module;
    if (!m || !section->relocs)
        return;
    // With this flag COFF stores the real relocation count in the first entry, which is therefore
    // not a relocation.
    uint32_t first = (section->characteristics & 0x01000000) ? 1 : 0;
    for (uint32_t i = first; i < section->relocCount; i++) {
        const COFFReadReloc &reloc = section->relocs[section->relocOrder ? section->relocOrder[i] : i];
        // The jump is relative and stays right when the image moves, so it needs no base
        // relocation.
        if (reloc.type == kRelocFoldJump) {
            if (!c->foldJump || !c->foldJump->target || !LinkAll_FollowFolded(c, 20) || !c->foldedInto)
                Linker_InternalError(1, 0, "BackEnd/x86/Linker/LinkAll", "ResolveRelocation", __LINE__);
            continue;
        }
        COFFReadSymbol *coff =
            reloc.symbolIndex < m->reader.symbolEntries ? m->reader.symbols[reloc.symbolIndex] : nullptr;
        if (!coff)
            continue;
        // Only type 6, a 32-bit absolute address, needs a base relocation, and then of type 3,
        // which adjusts all 32 bits. Relative references move together with their targets.
        bool resolved = true;
        bool absolute = false;
        if (coff->storageClass == 2 || coff->storageClass == 105) {
            LinkSymbol *s = LinkSYM_SymbolOfIndex(m, reloc.symbolIndex);
            // A symbol without a contribution is undefined only if its value is zero too; with a
            // value it counts as resolved and absolute.
            if (!s || (!s->contribution && !s->value)) {
                LinkSYM_NoteUndefinedReference(coff->name->text, c, &reloc);
                resolved = false;
            } else {
                absolute = s->contribution == kLinkAbsolute || !s->contribution;
            }
        } else {
            absolute = coff->section == -1;
        }
        // An absolute target does not move when the image is rebased.
        if (reloc.type == 6 && resolved && !absolute)
            LinkEXE_AddBaseReloc(section->virtualAddress + reloc.virtualAddress, 3);
    }
}

// Walks sections, groups and contributions once, advancing the address in memory and the position
// in the file side by side. Sections marked 0x800 get neither an address nor a number.
void AssignAddresses(uint32_t imageSections)
{
    uint32_t fileAlign = gLinkSettings.fileAlign, sectionAlign = gLinkSettings.sectionAlign;
    gLinkLayout = LinkLayout{};
    gLinkLayout.imageSections = imageSections;
    // 40 bytes is the size of one PE section header. Five sections at a file alignment of 512 give
    // 376 + 200 = 576, rounded to 1024.
    gLinkLayout.headerSize = RoundUp(376 + 40 * imageSections, fileAlign);
    // The first alignment unit of the image is left to the headers. This also keeps every section
    // address above zero, so a zero codeBase or dataBase below can mean "not set yet".
    uint32_t address = sectionAlign, file = gLinkLayout.headerSize;
    uint16_t number = 0;
    for (OutputSection *s = gLinkSections; s; s = s->next) {
        if (s->characteristics & 0x800)
            continue;
        address = RoundUp(address, sectionAlign);
        file = RoundUp(file, fileAlign);
        s->address = address;
        s->number = ++number;
        s->filePosition = file;
        // Uninitialized data advances the address but not the file position.
        bool hasFileData = (s->characteristics & 0x60) != 0;
        for (SectionGroup *g = s->groups; g; g = g->next) {
            g->address = address;
            bool first = true;
            for (SectionContrib *c = g->first; c; c = c->next) {
                if (!c->kept)
                    continue;
                // Without an alignment the default of 16 would apply and could put padding between
                // import descriptors, which are 20 bytes each and must follow one another
                // directly.
                if ((c->section->characteristics & 0x00F00000) == 0 && c->section->name &&
                    std::strncmp(c->section->name->text, ".idata", 6) == 0)
                    Linker_InternalError(1, 0, "BackEnd/x86/Linker/LinkAll", "align_padding", __LINE__);
                uint32_t align = AlignOf(c->section->characteristics);
                // At address 0x1005 with alignment 16 the padding is 11 and the contribution
                // starts at 0x1010.
                uint32_t padding = RoundUp(address, align) - address;
                // The group starts at its first kept contribution, so the padding before that one
                // is not part of g->size.
                if (first)
                    g->address += padding;
                first = false;
                c->section->virtualAddress = address + padding;
                c->padding = padding;
                address += padding + c->section->rawSize;
                if (hasFileData) {
                    // The file position moves by the same padding as the address, so an offset
                    // within the section is the same in the file and in memory.
                    c->fileOffset = file + padding;
                    file += padding + c->section->rawSize;
                }
                ResolveRelocation(c);
            }
            g->size = address - g->address;
        }
        s->size = address - s->address;
        uint32_t rounded = RoundUp(s->size, fileAlign);
        // The code flag is tested first: a section flagged as both code and data adds to the code
        // size only.
        if (s->characteristics & 0x20) {
            gLinkLayout.codeSize += rounded;
            if (!gLinkLayout.codeBase)
                gLinkLayout.codeBase = s->address;
        } else if (s->characteristics & 0x40) {
            gLinkLayout.initializedSize += rounded;
            if (!gLinkLayout.dataBase)
                gLinkLayout.dataBase = s->address;
        } else {
            gLinkLayout.uninitializedSize += rounded;
            if (!gLinkLayout.dataBase)
                gLinkLayout.dataBase = s->address;
        }
    }
    gLinkLayout.imageEnd = address;
    gLinkLayout.fileEnd = file;
}

void MapPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
void MapPrint(const char *format, ...)
{
    // Without an open map the text is dropped, so the writers need no check of their own.
    if (!gMapFile)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(gMapFile, format, args);
    va_end(args);
}

const char *ModuleName(const SectionContrib *c) { return c->module && c->module->name ? c->module->name : ""; }

}  // namespace

LinkLayout gLinkLayout;

void LinkAll_OpenMapFile()
{
    // The map is staged with the link's other outputs; the stream writes
    // through a descriptor of its own.
    // A map that was asked for and cannot be written fails the link, which
    // then removes the outputs it staged.
    int fd = -1;
    int err = LinkUtil_CreateTrackedFile(gLinkSettings.mapPath, &fd, gLinkSettings.textCreator,
                                         MakeOSType('T', 'E', 'X', 'T'));
    if (err == 0) {
        // The stream gets a duplicate descriptor, so that fclose later closes the copy and leaves
        // the tracked one open.
        int copy = dup(fd);
        gMapFile = copy >= 0 ? fdopen(copy, "w") : nullptr;
        if (!gMapFile) {
            err = errno ? errno : EIO;
            if (copy >= 0)
                close(copy);
        }
    }
    if (!gMapFile) {
        // Later steps test this flag, so neither fold reports nor map text are produced.
        gLinkSettings.writeMap = 0;
        linkError = 1;
        Linker_ReportWithLine(2, kLinkMsgErrorCreating, Msg_ErrnoText(err), gLinkSettings.mapPath);
    }
}

void LinkAll_CloseMapFile()
{
    if (!gMapFile)
        return;
    bool failed = std::ferror(gMapFile) != 0;
    // fclose flushes the buffer, so a full disk may show up only here. The stream's error state
    // has to be read before it, and the |= makes sure the stream is closed even if an error was
    // already seen.
    failed |= std::fclose(gMapFile) != 0;
    int error = errno;
    gMapFile = nullptr;
    if (failed) {
        linkError = 1;
        Linker_ReportWithLine(2, kLinkMsgErrorCreating, Msg_ErrnoText(error ? error : EIO),
                              PluginOS_GetFileNamePtr(gLinkSettings.mapPath));
    }
}

// Each contribution makes one line in two parts: address, size and names first, then its COMDAT
// key or section number with the line break. Stops as soon as linkError is set.
void LinkAll_WriteMapSections()
{
    MapPrint("Address  Size      Name    Subname  Module\n\n");
    uint32_t base = gLinkSettings.imageBase;
    for (OutputSection *s = gLinkSections; s; s = s->next) {
        if (s->characteristics & 0x800)
            continue;
        Linker_CheckUserBreak();
        for (SectionGroup *g = s->groups; g; g = g->next)
            for (SectionContrib *c = g->first; c; c = c->next) {
                if (linkError)
                    return;
                if (!c->kept)
                    continue;
                if (g->suffix && g->suffix[0])
                    MapPrint("%08x %08x %-8s %-8s %.200s", base + c->section->virtualAddress, c->section->rawSize,
                             s->name, g->suffix, ModuleName(c));
                else
                    MapPrint("%08x %08x %-8s          %.200s", base + c->section->virtualAddress, c->section->rawSize,
                             s->name, ModuleName(c));
                // Selection 5 is an associative COMDAT, which is shown by section number like a
                // plain section.
                if (!c->comdatKey || c->selection == 5)
                    MapPrint("(#%d)\n", int(c->section->number));
                else
                    MapPrint("(%s)\n", c->comdatKey);
            }
    }
}

void LinkAll_WriteMapPublics()
{
    Msg_ShowStatus(gLinkerRequest.messages, 127, gLinkSettings.mapPath);
    uint32_t count = 0;
    LinkSymbol **symbols = LinkSYM_SortAllSymbols(false, &count);
    uint32_t base = gLinkSettings.imageBase;
    MapPrint("\n--------------\nPublic Symbols\n--------------\n\n");
    MapPrint("%-8s %-24s %s\n", "Address", "Module(Lib)", "Name");
    MapPrint("%-8s %-24s %s\n", "--------", "------------------------", "----");
    for (uint32_t i = 0; i < count; i++) {
        LinkSymbol *s = symbols[i];
        // Taken before aliases are followed, so an alias appears under its own name with the
        // address of its target.
        const char *name = s ? s->name : "";
        // The limit of 64 steps ends a circle of aliases; what is still an alias then gets no
        // module and prints its raw value below.
        for (int depth = 0; s && (s->flags & kSymAlias) && s->aliasTarget && depth < 64; depth++) {
            LinkSymbol *target = LinkSYM_FindSymbol(s->aliasTarget);
            if (!target)
                break;
            s = target;
        }
        if (!s || (s->flags & (kSymAlias | kSymAbsolute)) || s->contribution == kLinkAbsolute) {
            // An absolute symbol belongs to no module; calling it "common"
            // would send a reader looking for uninitialized data.
            bool absolute = s && ((s->flags & kSymAbsolute) || s->contribution == kLinkAbsolute);
            MapPrint("%08x %-24s %s\n", s ? s->value : 0, absolute ? "absolute" : "common", name);
            continue;
        }
        SectionContrib *c = s->contribution;
        if (!c || !c->kept)
            continue;
        char module[300];
        if (!c->module)
            std::snprintf(module, sizeof module, "common");
        else if (c->module->library)
            std::snprintf(module, sizeof module, "%s(%d)", ModuleName(c), int(c->module->library->number));
        else
            std::snprintf(module, sizeof module, "%s", ModuleName(c));
        MapPrint("%08x %-24s %s\n", base + LinkSYM_Address(s), module, name);
    }
    MapPrint("\n---------\nLibraries\n---------\n\n");
    for (LibraryFile *l = gLinkLibraries; l; l = l->next)
        MapPrint("%-5d  %s%s\n", int(l->number), l->name, l->membersLinked ? "" : " (not used)");
    if (!gLinkSettings.foldCode)
        return;
    MapPrint("\nCode folding results (%s):\nMerged %d functions, saved %d bytes\n\n",
             gLinkSettings.foldAny ? "any functions" : "multidef functions", int(gFoldedFunctions),
             int(gFoldSavedBytes));
    for (FoldReport *r = gFoldReports; r; r = r->next) {
        // For a folded function this is the address of its jump, not of the code it shares.
        MapPrint("merged\t(0x%08x) %s:%s", base + r->folded->section->virtualAddress, ModuleName(r->folded),
                 r->folded->comdatKey ? r->folded->comdatKey : "");
        MapPrint("\ninto\t(0x%08x) %s:%s\n\n", base + r->kept->section->virtualAddress, ModuleName(r->kept),
                 r->kept->comdatKey ? r->kept->comdatKey : "");
    }
}

// Only compares; the folding is done by FoldInto. The marks and partners it sets while
// CompareContents runs let recursive functions match: if f and g differ only in each calling
// itself, the inner comparison meets the pair f and g again and accepts it.
bool MergeFunction(SectionContrib *a, SectionContrib *b)
{
    if (a == b)
        return true;
    if (!a->module || !b->module)
        return false;
    COFFReadSection *x = a->section, *y = b->section;
    if (x->rawSize != y->rawSize || x->relocCount != y->relocCount)
        return false;
    // A cycle of references: equal only as the pair the cycle began with.
    if ((a->flags & kContribComparing) || (b->flags & kContribComparing))
        return a->comparePartner == b && b->comparePartner == a;
    // At the depth limit the step is not counted, as the first test already fails.
    if (gCompareDepth >= kCompareDepth || ++gCompareSteps > kCompareSteps)
        return false;
    a->flags |= kContribComparing;
    b->flags |= kContribComparing;
    a->comparePartner = b;
    b->comparePartner = a;
    gCompareDepth++;
    bool equal = CompareContents(a, b);
    gCompareDepth--;
    // Cleared whatever the result, because a mark left behind would make later comparisons of
    // either function fail.
    a->flags &= uint8_t(~kContribComparing);
    b->flags &= uint8_t(~kContribComparing);
    a->comparePartner = b->comparePartner = nullptr;
    return equal;
}

// The order matters. Link order and merges settle where contributions live, folding then shrinks
// them, and the import terminator goes in before empty sections are counted out. Alignments must
// be final before addresses are assigned.
void LinkAll_ResolveAndLayout()
{
    ApplyLinkOrder();
    if (gLinkSettings.mergeSections)
        MergeLikeSections();
    for (MergeRequest *r = gLinkMerges; r; r = r->next)
        MergeSections(r->from, r->to);
    if (gLinkSettings.foldCode)
        FoldIdenticalCode();
    TerminateImportDescriptors();
    OrderSections();
    uint32_t imageSections = CountImageSections();
    RaiseAlignments();
    AssignAddresses(imageSections);
    // Undefined references are noted while addresses are assigned, so they can be reported only
    // now; any error so far suppresses the map.
    LinkSYM_ReportUndefined();
    if (gLinkSettings.writeMap && !linkError) {
        LinkAll_WriteMapSections();
        LinkAll_WriteMapPublics();
    }
}
