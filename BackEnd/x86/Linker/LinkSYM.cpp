/*
 * Keeps the linker's symbol table and decides from it what a link contains. Symbols hang in two
 * hash tables, one by full name and one by undecorated core; names still to be found wait in
 * gLinkWanted. LinkSYM_ResolveReferences loads library members until nothing new turns up, then
 * LinkSYM_ResolveCommons places commons and marks what is reachable, and LinkSYM_ReportUndefined
 * explains what was noted as missing. Exports are matched in the same loop. All state is global,
 * so LinkSYM_InitTables must run before each link.
 */
#include "BackEnd/x86/Linker/LinkSYM.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BackEnd/x86/Linker/DumpLineWalk.h"
#include "BackEnd/x86/Linker/LinkCache.h"
#include "BackEnd/x86/Linker/LinkFile.h"
#include "BackEnd/x86/Linker/LinkUtil.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "BackEnd/x86/Linker/Linki86.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"

ExportEntry *gLinkExports;
// Running totals of the export list. SortAndCleanExports rebuilds them, so they are exact once it
// has run.
LinkExportCounts gLinkExportCounts;
LinkReference *gLinkReferences;
ExportExclusion *gLinkExportExclusions;
uint8_t gLinkExcludeAllLibraries;
LinkSymbol *gLinkSymbolSlots[kLinkSymbolSlots];
// Symbols the libraries are searched for, in the order they were first needed. Names that turned
// out to be defined may stay in the list.
UndefinedRef *gLinkWanted;
LinkSymbol *gLinkEntrySymbol;

namespace {

// The same symbols as gLinkSymbolSlots, chained through nextCore by the slot of the undecorated
// name.
LinkSymbol *gCoreSlots[kLinkSymbolSlots];
// Points at the link the next node goes into: the list head when empty, otherwise the last node's
// `next`.
UndefinedRef **gWantedTail;
// Nodes ResolvePass took out of the wanted list, which Want uses again before allocating.
UndefinedRef *gFreeNodes;
ExportEntry **gExportTail;
LinkReference **gReferenceTail;
// The symbol count limits how far Resolve follows aliases. The other two count lookups and string
// comparisons.
uint32_t gSymbolCount, gLookups, gCompares;

// Records come zeroed, so null links, cleared flags and value 0 need no code at the places that
// create them.
template <typename T> T *New()
{
    T *record = static_cast<T *>(Mem_GlobalAlloc(sizeof(T)));
    std::memset(record, 0, sizeof(T));
    return record;
}

// Strips the decoration from a name without copying it; the result is a pointer into `name` with
// its own length. "__imp__Foo@8" and "?Foo@@YAXXZ" both give "Foo". Leading underscores all go, so
// "__Foo" has that core as well.
const char *CoreOf(const char *name, size_t *length)
{
    if (std::strncmp(name, "__imp_", 6) == 0)
        name += 6;
    if (*name == '?' || *name == '@')
        name++;
    while (*name == '_')
        name++;
    const char *at = std::strchr(name, '@');
    *length = at ? size_t(at - name) : std::strlen(name);
    return name;
}

// Appends a symbol to the wanted list. ResolvePass may be walking the list at that moment and then
// reaches the new node in the same pass.
void Want(LinkSymbol *symbol)
{
    if (!gWantedTail)
        gWantedTail = &gLinkWanted;
    UndefinedRef *node = gFreeNodes;
    if (node)
        gFreeNodes = node->next;
    else
        node = New<UndefinedRef>();
    std::memset(node, 0, sizeof *node);
    node->symbol = symbol;
    // Must be set after the clearing, because a recycled node would otherwise lack the place where
    // its first reference goes.
    node->lastReference = &node->references;
    *gWantedTail = node;
    gWantedTail = &node->next;
}

// kLinkAbsolute is a marker and not a real contribution, so this test has to come before anything
// reads `section` or `module`.
bool InSection(const SectionContrib *c) { return c && c != kLinkAbsolute; }

}  // namespace

// Hashes up to 255 characters into 8 bits by rotating and adding, then spreads the result over
// four banks by length, giving slots 0 to 1023. For "AB", 0x41 rotates to 0x28, adding 0x42 gives
// 0x6A, and length 2 adds 512: slot 618.
uint32_t LinkSYM_FullSlot(const char *name)
{
    uint8_t h = 0;
    uint32_t n = 0;
    for (; n < 255 && name[n]; n++)
        h = uint8_t(uint8_t((h >> 3) | (h << 5)) + uint8_t(name[n]));
    return h + 256 * (n % 4);
}

// Rotates a 10-bit value left by one and mixes in each character of the core. As only the core
// counts, "AB", "_AB" and "_AB@8" all land in slot 192 and can be found on one chain.
uint32_t LinkSYM_CoreSlot(const char *name)
{
    size_t length = 0;
    const char *core = CoreOf(name, &length);
    uint32_t h = 0;
    for (size_t i = 0; i < length; i++)
        h = (((h << 1) | (h >> 9)) & 0x3FF) ^ uint8_t(core[i]);
    return h;
}

// Empties the tables and points each tail back at its own list head. A tail left over from an
// earlier link would make the first append write into an old record.
void LinkSYM_InitTables()
{
    std::fill(std::begin(gLinkSymbolSlots), std::end(gLinkSymbolSlots), nullptr);
    std::fill(std::begin(gCoreSlots), std::end(gCoreSlots), nullptr);
    gLinkWanted = nullptr;
    gWantedTail = &gLinkWanted;
    gFreeNodes = nullptr;
    gSymbolCount = gLookups = gCompares = 0;
    gLinkEntrySymbol = nullptr;
    gLinkExports = nullptr;
    gExportTail = &gLinkExports;
    gLinkExportCounts = {};
    gLinkReferences = nullptr;
    gReferenceTail = &gLinkReferences;
    gLinkExportExclusions = nullptr;
    gLinkExcludeAllLibraries = 0;
}

// Only drops the pointers; the records themselves are not released here.
void LinkSYM_TermTables() { LinkSYM_InitTables(); }

// Finds a symbol by its exact, decorated name. Aliases are returned as they are, and the symbol
// may still be undefined.
LinkSymbol *LinkSYM_FindSymbol(const char *name)
{
    gLookups++;
    for (LinkSymbol *s = gLinkSymbolSlots[LinkSYM_FullSlot(name)]; s; s = s->nextFull) {
        gCompares++;
        if (std::strcmp(s->name, name) == 0)
            return s;
    }
    return nullptr;
}

// The core only picks the chain. The whole name still has to match, so other decorations of the
// same core are passed over.
LinkSymbol *LinkSYM_FindByCoreName(const char *name)
{
    for (LinkSymbol *s = gCoreSlots[LinkSYM_CoreSlot(name)]; s; s = s->nextCore)
        if (std::strcmp(s->name, name) == 0)
            return s;
    return nullptr;
}

// Adds a name or merges new facts into the symbol that has it. A contribution means a definition;
// no contribution with a nonzero value means a common of that size; neither means a plain
// reference. The table keeps the `name` pointer itself, so the string has to outlive the table.
LinkSymbol *LinkSYM_AddSymbol(const char *name, SectionContrib *contribution, const char *aliasTarget, uint32_t value,
                              uint16_t flags, const char *libraryName)
{
    const bool alias = flags & kSymAlias;
    LinkSymbol *s = LinkSYM_FindSymbol(name);
    if (!s) {
        s = New<LinkSymbol>();
        s->name = name;
        s->libraryName = libraryName ? libraryName : "";
        s->flags = flags;
        if (alias)
            s->aliasTarget = aliasTarget;
        else {
            s->contribution = contribution;
            // Addresses within a section are stored relative to it, and LinkSYM_Address adds the
            // section back. A value of 0x1010 in a section at 0x1000 is kept as 0x10.
            s->value = InSection(contribution) ? value - contribution->section->virtualAddress : value;
        }
        uint32_t full = LinkSYM_FullSlot(name), core = LinkSYM_CoreSlot(name);
        s->nextFull = gLinkSymbolSlots[full];
        gLinkSymbolSlots[full] = s;
        s->nextCore = gCoreSlots[core];
        gCoreSlots[core] = s;
        gSymbolCount++;
        // Only a reference that nothing satisfies yet goes on the wanted list; a definition or a
        // common does not.
        if (!s->contribution && !s->value && (flags & kSymReference) && !alias)
            Want(s);
        // An alias is queued too, so that ResolvePass can look after its target.
        if (alias && (flags & kSymReference))
            Want(s);
        // The target needs a symbol of its own, or nothing would search for it and Resolve would
        // end at a missing name.
        if (alias && aliasTarget && !LinkSYM_FindSymbol(aliasTarget))
            LinkSYM_AddSymbol(aliasTarget, nullptr, nullptr, 0, kSymReference, "");
        return s;
    }
    s->libraryName = libraryName ? libraryName : "";
    if (alias) {
        // A weak external takes the place only of a name nothing defines: a
        // definition, even one at offset 0, is never replaced.
        if (!s->aliasTarget && !s->contribution && !s->value) {
            s->aliasTarget = aliasTarget;
            s->value = 0;
            s->contribution = nullptr;
            s->flags = uint16_t(flags & ~kSymPlaceholder);
            if (flags & kSymReference)
                Want(s);
        } else
            s->flags &= uint16_t(~kSymPlaceholder);
        return s;
    }
    const uint32_t offset = InSection(contribution) ? value - contribution->section->virtualAddress : value;
    // Two different contributions define the same name. The clash is passed to the duplicate
    // report and the first definition stays in place. A definition without a module takes no part
    // in this check.
    if (InSection(contribution) && InSection(s->contribution) && s->contribution->module &&
        contribution != s->contribution) {
        const ObjectModule *now = contribution->module;
        const ObjectModule *earlier = s->contribution->module;
        LinkFile_ReportDuplicate(true, 43, name, now ? now->name : "", now ? now->libraryName : nullptr, earlier->name,
                                 earlier->libraryName);
    } else if (contribution == kLinkAbsolute && InSection(s->contribution)) {
        linkError = 1;
        Linker_Report(2, 68, name);
        // Returns before the flags are merged, so the rejected definition leaves the symbol
        // untouched.
        return s;
    } else if (InSection(contribution) && s->contribution == kLinkAbsolute) {
        // A definition in a section replaces an absolute one without a message, though the reverse
        // order is an error.
        s->contribution = contribution;
        s->value = offset;
    } else if (contribution == kLinkAbsolute && s->contribution == kLinkAbsolute) {
        // Defining an absolute symbol twice is accepted as long as both values agree.
        if (s->value != value) {
            linkError = 1;
            Linker_Report(2, 69, name, value, s->value);
            return s;
        }
    } else if (contribution && !s->contribution) {
        // A definition replaces a reference, a common or an alias. For a common this overwrites
        // its size with the definition's offset.
        s->contribution = contribution;
        s->value = offset;
        if (s->flags & kSymAlias) {
            // A definition ends the alias: it no longer stands for its target.
            s->flags &= uint16_t(~kSymAlias);
            s->aliasTarget = nullptr;
        }
    } else if (!contribution && !s->contribution) {
        // Commons of one name merge to the largest size: 4 and then 16 gives 16. A plain reference
        // carries 0 and changes nothing.
        s->value = std::max(s->value, value);
    }
    // Once anything but an export asks for the name it stops being a placeholder, and Defined may
    // then accept it.
    s->flags = uint16_t((s->flags | flags) & ~kSymPlaceholder);
    if (InSection(s->contribution) || s->contribution == kLinkAbsolute)
        s->flags &= uint16_t(~kSymAlias);
    return s;
}

// Adds a symbol under a private copy of its name, so the caller's buffer may go away. An empty or
// null name gives null.
LinkSymbol *LinkSYM_AddReference(const char *name, SectionContrib *contribution, uint32_t value, uint16_t flags)
{
    if (!name || !name[0])
        return nullptr;
    const char *copy = LinkUtil_DuplicateString(name);
    if (!gReferenceTail)
        gReferenceTail = &gLinkReferences;
    // Plain references are also logged in gLinkReferences, one record per call, so a name asked
    // for twice appears twice.
    if (!contribution && flags == kSymReference) {
        LinkReference *reference = New<LinkReference>();
        reference->name = copy;
        *gReferenceTail = reference;
        gReferenceTail = &reference->next;
    }
    return LinkSYM_AddSymbol(copy, contribution, nullptr, value, flags, "");
}

namespace {

// Follows alias targets; a cycle of aliases ends as "not found".
LinkSymbol *Resolve(LinkSymbol *s)
{
    for (uint32_t steps = 0; s && (s->flags & kSymAlias) && s->aliasTarget; steps++) {
        // A chain without a cycle cannot have more steps than there are symbols, so going beyond
        // that number proves that one came round again.
        if (steps > gSymbolCount)
            return nullptr;
        s = LinkSYM_FindSymbol(s->aliasTarget);
    }
    return s;
}

bool AliasCycle(LinkSymbol *s) { return s && (s->flags & kSymAlias) && s->aliasTarget && !Resolve(s); }

}  // namespace

// The address is worked out afresh from where the section lies now. A common has no section before
// LinkSYM_ResolveCommons, and its size would come back instead.
uint32_t LinkSYM_Address(const LinkSymbol *s)
{
    if (InSection(s->contribution))
        return s->contribution->section->virtualAddress + s->value;
    return s->value;
}

// Looks a name up through its aliases. Outputs are cleared first, so they are 0 whenever the
// result is null; `address` and `inSection` may themselves be null.
LinkSymbol *LinkSYM_Lookup(const char *name, uint32_t *address, uint8_t *inSection)
{
    if (address)
        *address = 0;
    if (inSection)
        *inSection = 0;
    LinkSymbol *s = Resolve(LinkSYM_FindSymbol(name));
    // An absolute symbol with value 0 passes, because its contribution is the marker and not null.
    if (!s || (!s->contribution && !s->value))
        return nullptr;
    if (address)
        *address = LinkSYM_Address(s);
    if (inSection)
        *inSection = InSection(s->contribution);
    return s;
}

// Tells whether a decorated name is a form of the plain one. For "Foo", "_Foo" matches exactly,
// while "_Foo@8", "@Foo@8" and "?Foo@@YAXXZ" match inexactly; the bare "Foo" does not match. The
// length covers the prefix character too, so it is 4 here, and is set only on a match.
bool LinkSYM_MatchCoreName(const char *plain, const char *decorated, uint8_t *exact, uint32_t *length)
{
    size_t n = std::strlen(plain);
    if (exact)
        *exact = 0;
    // The comparison has matched n characters by now, so reading decorated[n + 1] stays within the
    // string or hits its terminator.
    if (decorated[0] == '_' && std::strncmp(decorated + 1, plain, n) == 0 &&
        (decorated[n + 1] == 0 || decorated[n + 1] == '@')) {
        if (exact)
            *exact = decorated[n + 1] == 0;
        if (length)
            *length = uint32_t(n + 1);
        return true;
    }
    if ((decorated[0] == '?' || decorated[0] == '@') && std::strncmp(decorated + 1, plain, n) == 0 &&
        decorated[n + 1] == '@') {
        if (length)
            *length = uint32_t(n + 1);
        return true;
    }
    return false;
}

// Turns an object's symbol index into the symbol that finally stands for it. An index without a
// record is a link error, while a name absent from the table quietly gives null.
LinkSymbol *LinkSYM_SymbolOfIndex(ObjectModule *module, uint32_t index, uint32_t *address, uint8_t *inSection)
{
    if (address)
        *address = 0;
    if (inSection)
        *inSection = 0;
    LinkSymbol *s = index < module->reader.symbolEntries ? module->symbols[index] : nullptr;
    if (!s) {
        COFFReadSymbol *coff = index < module->reader.symbolEntries ? module->reader.symbols[index] : nullptr;
        if (!coff) {
            linkError = 1;
            Linker_Report(2, 88, module->name);
            return nullptr;
        }
        s = LinkSYM_FindSymbol(coff->name->text);
        if (!s)
            return nullptr;
        // The symbol is cached before aliases are followed. An alias that is later replaced by a
        // definition is therefore seen on the next call.
        module->symbols[index] = s;
    }
    s = Resolve(s);
    if (s && address)
        *address = LinkSYM_Address(s);
    if (s && inSection)
        *inSection = InSection(s->contribution);
    return s;
}

// Searches the libraries in list order and loads the first member that offers the name. Mode 0
// wants the exact name, mode 1 accepts what LinkSYM_MatchCoreName accepts, and mode 2 wants the
// name with one underscore in front. Without any library `found` is never written, so callers set
// it to 0 beforehand.
LinkSymbol *LinkSYM_SearchLibIndex(const char *name, uint8_t *found, int mode, uint8_t *exact, uint32_t *length)
{
    if (mode < 0 || mode > 2)
        Linker_InternalError(1, 0, __FILE__, "LinSearchLibIndex", __LINE__);
    for (LibraryFile *lib = gLinkLibraries; lib; lib = lib->next) {
        Linker_CheckUserBreak();
        if (found)
            *found = 0;
        if (mode == 0) {
            // The index has to be sorted by strcmp for this search. A hit leaves low at the match
            // and high one above it; a miss ends with low equal to high.
            uint32_t low = 0, high = lib->symbolCount;
            while (low < high) {
                uint32_t probe = (low + high) / 2;
                int order = std::strcmp(lib->symbolNames[probe], name);
                if (order == 0) {
                    low = probe;
                    high = probe + 1;
                    break;
                }
                if (order < 0)
                    low = probe + 1;
                else
                    high = probe;
            }
            if (low >= high || low >= lib->symbolCount || std::strcmp(lib->symbolNames[low], name) != 0)
                continue;
            uint16_t member = lib->symbolMembers[low];
            // Member numbers start at 1, and 0 means that the name has no member. When the member
            // is not loaded, the search goes on in the next library.
            if (!member || !AddLibModule(lib, member - 1u))
                continue;
            LinkSymbol *s = LinkSYM_FindSymbol(name);
            // The member was loaded for this very name, so a missing symbol means that index and
            // member disagree.
            if (!s)
                Linker_InternalError(1, 0, __FILE__, "BinSearchLibIndex", __LINE__);
            if (found)
                *found = 1;
            if (exact)
                *exact = 0;
            if (length)
                *length = uint32_t(std::strlen(name));
            return s;
        }
        size_t n = std::strlen(name);
        // Decorated forms are not next to each other in the sorted index, so these modes read it
        // from end to end.
        for (uint32_t i = 0; i < lib->symbolCount; i++) {
            const char *candidate = lib->symbolNames[i];
            uint8_t isExact = 0;
            uint32_t matched = 0;
            bool hit = mode == 1 ? LinkSYM_MatchCoreName(name, candidate, &isExact, &matched)
                                 : candidate[0] == '_' && std::strcmp(candidate + 1, name) == 0;
            if (!hit)
                continue;
            if (mode == 2) {
                isExact = 1;
                matched = uint32_t(n);
            }
            uint16_t member = lib->symbolMembers[i];
            // Unlike in mode 0, a member that does not load only rules out this candidate, and the
            // same library is searched further.
            if (!member || !AddLibModule(lib, member - 1u))
                continue;
            LinkSymbol *s = LinkSYM_FindSymbol(candidate);
            if (!s)
                Linker_InternalError(1, 0, __FILE__, "LinSearchLibIndex", __LINE__);
            if (found)
                *found = 1;
            if (exact)
                *exact = isExact;
            if (length)
                *length = matched;
            return s;
        }
    }
    return nullptr;
}

// ---- Exports ----

ExportEntry *LinkSYM_AddExport(const char *exportName, const char *internalName, uint32_t ordinal, bool isData,
                               bool noName, bool isPrivate)
{
    // A repeated export with the same internal and external names updates the first entry instead
    // of adding another. The same symbol under a new external name gets its own entry.
    for (ExportEntry *e = gLinkExports; e; e = e->next)
        if (std::strcmp(e->internalName, internalName) == 0 &&
            ((!e->exportName && !exportName) ||
             (e->exportName && exportName && !std::strcmp(e->exportName, exportName)))) {
            e->ordinal = ordinal;
            e->isData = isData;
            e->noName = noName;
            e->isPrivate = isPrivate;
            return e;
        }
    if (!gExportTail)
        gExportTail = &gLinkExports;
    ExportEntry *entry = New<ExportEntry>();
    entry->exportName = exportName ? LinkUtil_DuplicateString(exportName) : nullptr;
    entry->internalName = LinkUtil_DuplicateString(internalName);
    entry->ordinal = ordinal;
    entry->isData = isData;
    entry->noName = noName;
    entry->isPrivate = isPrivate;
    *gExportTail = entry;
    gExportTail = &entry->next;
    gLinkExportCounts.entries++;
    gLinkExportCounts.any = 1;
    if (!noName) {
        gLinkExportCounts.named++;
        // Counts the terminating zero as well, so "Foo" adds 4 bytes.
        gLinkExportCounts.nameBytes += uint32_t(std::strlen(exportName ? exportName : internalName) + 1);
    }
    // Enters the internal name as wanted, which makes the libraries be searched for it. The
    // placeholder flag keeps Defined from taking the symbol as defined until something else adds
    // the name.
    if (!LinkSYM_FindSymbol(entry->internalName))
        LinkSYM_AddSymbol(entry->internalName, nullptr, nullptr, 0, kSymReference | kSymPlaceholder, "");
    return entry;
}

// Makes the public name from a symbol name. "_Foo" becomes "Foo", and "_Foo@8" becomes "Foo" too
// unless forDirective is set, which keeps it whole. Other names come back as a copy, among them
// "_" alone and "_Foo@bar".
const char *LinkSYM_UndecorateExportName(const char *name, bool forDirective)
{
    if (name[0] == '_' && name[1]) {
        const char *at = std::strchr(name + 1, '@');
        if (!at)
            return LinkUtil_DuplicateString(name + 1);
        bool digits = at[1] != 0;
        for (const char *p = at + 1; *p; p++)
            digits = digits && *p >= '0' && *p <= '9';
        if (digits && !forDirective) {
            std::string bare(name + 1, at);
            return LinkUtil_DuplicateString(bare.c_str());
        }
    }
    return LinkUtil_DuplicateString(name);
}

// Derives the name to import from the symbol and its name type. For "_Foo@8", type 1 gives
// "_Foo@8", type 2 "Foo@8" and type 3 "Foo"; other types give an empty string. The first character
// is dropped whatever it is.
const char *LinkSYM_ImportNameOfType(const char *symbolName, uint32_t nameType)
{
    switch (nameType) {
    case 1: return LinkUtil_DuplicateString(symbolName);
    case 2: return LinkUtil_DuplicateString(symbolName[0] ? symbolName + 1 : symbolName);
    case 3: {
        const char *rest = symbolName[0] ? symbolName + 1 : symbolName;
        const char *at = std::strchr(rest, '@');
        std::string bare = at ? std::string(rest, at) : std::string(rest);
        return LinkUtil_DuplicateString(bare.c_str());
    }
    default: return LinkUtil_DuplicateString("");
    }
}

// The reverse of LinkSYM_ImportNameOfType: finds the type that turns the internal name into the
// exported one. 0 stands for an export without a name. The last value means that no type produces
// the name, as with a freely chosen one.
uint32_t LinkSYM_ExportNameType(const ExportEntry *e)
{
    if (e->noName)
        return 0;
    const char *exportName = e->exportName ? e->exportName : e->internalName;
    if (std::strcmp(exportName, e->internalName) == 0)
        return 1;
    char first = e->internalName[0];
    if (first == '?' || first == '@' || first == '_') {
        const char *rest = e->internalName + 1;
        if (std::strcmp(exportName, rest) == 0)
            return 2;
        const char *at = std::strchr(rest, '@');
        if (at && std::string(rest, at) == exportName)
            return 3;
    }
    return 0xFFFFFFFFu;
}

void LinkSYM_ExcludeLibraryFromExport(const char *library)
{
    // With the flag for all libraries set, every library counts as excluded and the test says
    // nothing about the list, so the library is recorded anyway.
    if (LinkSYM_IsLibraryExcluded(library) && !gLinkExcludeAllLibraries)
        return;
    ExportExclusion *exclusion = New<ExportExclusion>();
    exclusion->library = LinkUtil_DuplicateString(library);
    exclusion->next = gLinkExportExclusions;
    gLinkExportExclusions = exclusion;
}

void LinkSYM_ExcludeAllLibrariesFromExport() { gLinkExcludeAllLibraries = 1; }

// Compares names without regard to case. A null library counts as excluded only when all libraries
// are.
bool LinkSYM_IsLibraryExcluded(const char *library)
{
    if (gLinkExcludeAllLibraries)
        return true;
    for (ExportExclusion *x = gLinkExportExclusions; library && x; x = x->next)
        if (LinkUtil_CompareNoCaseN(x->library, library, 0xFFFFFFFFu) == 0)
            return true;
    return false;
}

namespace {

void Entry(const char *name) { std::snprintf(gLinkSettings.entryName, sizeof gLinkSettings.entryName, "%s", name); }

// Picks a start-up routine when the settings name none and do not ask for none. It has to run
// before the first resolving pass, because the choice is then searched for like any other
// reference.
void ChooseEntryPoint()
{
    if (gLinkSettings.entryName[0] || gLinkSettings.noEntry)
        return;
    if (gLinkSettings.isDLL) {
        Entry(gLinkSettings.subsystem == 9 ? "__DllMainCRTStartup" : "__DllMainCRTStartup@12");
        return;
    }
    if (gLinkSettings.subsystem == 0) {
        static const struct {
            const char *name;
            uint8_t subsystem;
            const char *entry;
        } kMains[] = {{"_main", 3, "_mainCRTStartup"},           {"_wmain", 3, "_wmainCRTStartup"},
                      {"_WinMain@16", 2, "_WinMainCRTStartup"},  {"_wWinMain@16", 2, "_wWinMainCRTStartup"},
                      {"_mainCRTStartup", 3, "_mainCRTStartup"}, {"_WinMainCRTStartup", 2, "_WinMainCRTStartup"}};
        // The order of the table decides: a program with both "_main" and "_WinMain@16" gets the
        // first. A name counts once it is in the symbol table, even if it is only referred to.
        for (const auto &m : kMains)
            if (LinkSYM_FindSymbol(m.name)) {
                gLinkSettings.subsystem = m.subsystem;
                Entry(m.entry);
                return;
            }
    }
    switch (gLinkSettings.subsystem) {
    case 3: Entry("_mainCRTStartup"); break;
    case 2:
    case 9: Entry("_WinMainCRTStartup"); break;
    default:
        Entry("_mainCRTStartup");
        // Nothing hinted at a subsystem, so the choice is a guess and the user is told.
        if (gLinkSettings.subsystem == 0 && !gLinkSettings.suppressWarnings)
            Linker_Report(1, 50, "_main");
    }
}

const char *AlternateArrayName(const char *name)
{
    static const char *const kPairs[][2] = {{"??_U", "?_U@"}, {"??_V", "?_V@"}, {"?_U@", "??_U"}, {"?_V@", "??_V"}};
    std::string prefix;
    const char *rest = name;
    if (std::strncmp(rest, "__imp_", 6) == 0) {
        prefix = "__imp_";
        rest += 6;
    }
    for (const auto &pair : kPairs)
        if (std::strncmp(rest, pair[0], 4) == 0)
            return LinkUtil_DuplicateString((prefix + pair[1] + (rest + 4)).c_str());
    return nullptr;
}

// Goes through the wanted list once and tries to load a member for each open name. Members loaded
// on the way append their own references, which this same loop still reaches. True means something
// was found, so another pass may find more.
bool ResolvePass()
{
    bool changed = false;
    // The processor clock costs a system call: it is read every 64th step.
    int32_t lastPoll = PluginOS_Clock();
    uint32_t steps = 0;
    // Points at the link that leads to the current node, so a node can be taken out without
    // looking for its predecessor.
    UndefinedRef **link = &gLinkWanted;
    UndefinedRef *last = nullptr;
    while (UndefinedRef *node = *link) {
        if ((++steps & 63) == 0 && PluginOS_Clock() - lastPoll > 30) {
            Linker_CheckUserBreak();
            lastPoll = PluginOS_Clock();
        }
        LinkSymbol *s = node->symbol;
        if (AliasCycle(s)) {
            // Weak externals that name each other and nothing defines.
            linkError = 1;
            Linker_Report(2, 31, s->name);
            // The alias is dissolved so that the symbol becomes an ordinary undefined name and is
            // not reported as a cycle again.
            s->flags &= uint16_t(~kSymAlias);
            s->aliasTarget = nullptr;
        }
        // A nonzero value without a section is a common, which counts as defined here.
        bool defined =
            (InSection(s->contribution) && !(s->flags & kSymAlias)) || s->value || s->contribution == kLinkAbsolute;
        bool keep = false;
        if (defined && !LinkFile_IsQslDefinition(s))
            keep = true;
        else if (s->flags & kSymAlias) {
            // The alias stands for its target, which is wanted instead.
            LinkSymbol *target = LinkSYM_FindSymbol(s->aliasTarget);
            if (!target)
                LinkSYM_AddSymbol(s->aliasTarget, nullptr, nullptr, 0, kSymReference, "");
            keep = true;
            if (target && !defined) {
                uint8_t found = 0;
                // Asks the libraries for the alias's own name. A real definition there ends the
                // alias in LinkSYM_AddSymbol and is preferred to the weak target.
                if (!(InSection(target->contribution) || target->value || target->contribution == kLinkAbsolute))
                    LinkSYM_SearchLibIndex(s->name, &found, 0);
                keep = true;
            }
        } else {
            uint8_t found = 0;
            LinkSYM_SearchLibIndex(s->name, &found, 0);
            bool arrayName = std::strstr(s->name, "?_U") || std::strstr(s->name, "?_V");
            if (found && !arrayName) {
                keep = true;
                changed = true;
            } else {
                if (const char *alternate = arrayName ? AlternateArrayName(s->name) : nullptr) {
                    uint8_t altFound = 0;
                    LinkSymbol *other = LinkSYM_SearchLibIndex(alternate, &altFound, 0);
                    if (other && altFound && !found) {
                        // Only the other spelling exists, so the symbol becomes an alias of it and
                        // later lookups go there.
                        s->flags |= kSymAlias | kSymRechecked;
                        s->aliasTarget = alternate;
                    }
                }
                if (found || (s->flags & kSymAlias)) {
                    LinkFile_MarkRechecked(s);
                    changed = true;
                    *link = node->next;
                    // Kept for Want. The node's `next` is read before it is overwritten, and only
                    // after the searches, which may have appended to the list.
                    node->next = gFreeNodes;
                    gFreeNodes = node;
                    continue;
                }
                keep = true;  // found nowhere: stays for the report
            }
        }
        if (keep) {
            last = node;
            link = &node->next;
        }
    }
    // The last node may have been removed in this pass, so the tail is set again from the last one
    // that stayed.
    gWantedTail = last ? &last->next : &gLinkWanted;
    return changed;
}

}  // namespace

// Keeps a contribution and everything its relocations lead to, loading library members for names
// still undefined. False when there is nothing new to keep. An explicit stack replaces recursion,
// so long chains of references do not use up the call stack.
bool LinkSYM_MarkContribution(SectionContrib *c)
{
    if (!InSection(c) || c->kept)
        return false;
    std::vector<SectionContrib *> stack{c};
    // Set before pushing, here and below, so each contribution is pushed once and circular
    // references come to an end.
    c->kept = 1;
    while (!stack.empty()) {
        SectionContrib *at = stack.back();
        stack.pop_back();
        ObjectModule *m = at->module;
        // Contributions the linker made itself, such as the commons, have no module and so no
        // relocations to follow.
        if (!m)
            continue;
        COFFReadSection *section = at->section;
        // With this flag the first relocation record carries the real count, not a relocation, and
        // has to be skipped.
        uint32_t first = (section->characteristics & 0x01000000) && section->relocCount ? 1 : 0;
        for (uint32_t i = first; section->relocs && i < section->relocCount; i++) {
            const COFFReadReloc &reloc = section->relocs[i];
            COFFReadSymbol *coff =
                reloc.symbolIndex < m->reader.symbolEntries ? m->reader.symbols[reloc.symbolIndex] : nullptr;
            if (!coff) {
                linkError = 1;
                Linker_Report(2, 88, m->name);
                continue;
            }
            SectionContrib *target = nullptr;
            // These two storage classes are visible across objects and go through the symbol
            // table. Others belong to this object and are found by section number, which starts at
            // 1.
            if (coff->storageClass == 2 || coff->storageClass == 105) {
                LinkSymbol *s = LinkSYM_SymbolOfIndex(m, reloc.symbolIndex);
                if (s && InSection(s->contribution))
                    target = s->contribution;
                else if (!s || !s->contribution) {
                    uint8_t found = 0;
                    if (LinkSymbol *loaded = LinkSYM_SearchLibIndex(coff->name->text, &found, 0))
                        if (InSection(Resolve(loaded) ? Resolve(loaded)->contribution : nullptr))
                            target = Resolve(loaded)->contribution;
                }
            } else if (coff->section > 0 && uint32_t(coff->section) <= m->reader.sectionsRead)
                target = m->contributions[coff->section - 1];
            if (!target)
                continue;
            // Recorded for every reference from kept code, even when the target is kept already,
            // because a single one can rule out folding.
            if (gLinkSettings.foldCode && target != at && !(target->flags & kContribNoFold)) {
                if (reloc.type != 20)
                    target->flags |= kContribAddressTaken;
                // A reference into the middle of a function keeps it from folding.
                if (!(at->flags & (kContribExceptionData | kContribSwitchTable)) &&
                    !(section->characteristics & 0x80)) {
                    LinkFile_LockContribData(at);
                    const uint8_t *bytes = LinkFile_ContribData(at);
                    // The four bytes at the relocation are the distance added to the target: 0
                    // means its start, anything else a place inside. The sum is in 64 bits so that
                    // a wild address cannot wrap past the test.
                    if (bytes && uint64_t(reloc.virtualAddress) + 4 <= section->rawSize &&
                        COFFRead_GetU32(bytes + reloc.virtualAddress) != 0)
                        target->flags |= kContribNoFold;
                    LinkFile_UnlockContribData(at);
                }
            }
            if (!target->kept) {
                target->kept = 1;
                stack.push_back(target);
            }
        }
    }
    return true;
}

// Runs the library search to its end. A loaded member can need a name from a library already
// passed, and an export or a default library can bring in more, so the round repeats until none of
// the three adds anything.
void LinkSYM_ResolveReferences()
{
    ChooseEntryPoint();
    if (gLinkSettings.entryName[0])
        gLinkEntrySymbol = LinkSYM_AddReference(gLinkSettings.entryName, nullptr, 0, kSymReference);
    for (;;) {
        bool changed = ResolvePass();
        bool loaded = ResolveExportSymbol();
        // Members loaded by this pass may name default libraries of their own.
        changed |= Link_OpenDefaultLibraries();
        if (!changed && !loaded)
            break;
    }
}

// Gives every common a place in .bss and then works out which contributions are kept. The order
// matters: commons first, then plain sections, the entry point, associative sections and finally
// import descriptors, as each step builds on the marks of those before it.
void LinkSYM_ResolveCommons()
{
    OutputSection *bss = LinkFile_FindOutputSection(".bss");
    if (!bss) {
        bss = LinkFile_GetOutputSection(".bss");
        bss->characteristics = gLinkSettings.zeroBss ? 0xC0400040 : 0xC0400080;
    } else {
        if ((bss->characteristics & 0x0FFFFFFF) == kCharacteristicsUnset)
            bss->characteristics = 0xC0400080;
        // Raises the section's alignment field to at least this level. The first commons placed
        // below have sizes that are multiples of 8 and rely on it.
        if ((bss->characteristics & 0x00F00000) < 0x00400000)
            bss->characteristics = (bss->characteristics & ~0x00F00000u) | 0x00400000;
        // Swaps the flag for uninitialised data with the one for initialised data, so the zeros
        // are stored in the image.
        if (gLinkSettings.zeroBss)
            bss->characteristics = (bss->characteristics & ~0x80u) | 0x40;
    }
    auto *record = static_cast<COFFReadSection *>(Mem_GlobalAlloc(sizeof(COFFReadSection)));
    std::memset(record, 0, sizeof *record);
    record->name = nullptr;
    record->characteristics = bss->characteristics;
    auto *commons = static_cast<SectionContrib *>(Mem_GlobalAlloc(sizeof(SectionContrib)));
    std::memset(commons, 0, sizeof *commons);
    commons->section = record;
    // Kept from the start, since it has no relocations that marking would need to follow.
    commons->kept = 1;
    SectionGroup *group = LinkFile_GetGroup(bss, "");
    commons->group = group;
    commons->previous = group->last;
    if (group->last)
        group->last->next = commons;
    else
        group->first = commons;
    group->last = commons;
    // Placing the sizes divisible by 8 first, then 4, 2 and 1, aligns each common without padding.
    // Sizes 1, 6, 16 and 4 go in as 16 at offset 0, 4 at 16, 6 at 20 and 1 at 26, which makes 27
    // bytes.
    for (uint32_t alignment : {8u, 4u, 2u, 1u})
        for (uint32_t slot = 0; slot < kLinkSymbolSlots; slot++)
            for (LinkSymbol *s = gLinkSymbolSlots[slot]; s; s = s->nextFull)
                if (!s->contribution && s->value && !(s->flags & kSymAlias) && s->value % alignment == 0) {
                    // The contribution also takes the symbol out of the remaining rounds, since
                    // the loop looks for symbols without one.
                    s->contribution = commons;
                    uint32_t size = s->value;
                    // The value changes its meaning here from the common's size to its offset in
                    // .bss.
                    s->value = record->rawSize;
                    record->rawSize += size;
                }

    for (OutputSection *out = gLinkSections; out; out = out->next) {
        if (out->characteristics & 0x800 && (out->characteristics & 0x0FFFFFFF) != kCharacteristicsUnset)
            continue;
        for (SectionGroup *g = out->groups; g; g = g->next)
            for (SectionContrib *c = g->first; c; c = c->next)
                if (!c->selection && !c->kept && c->module && !c->module->importDescriptor &&
                    !(c->section->characteristics & 0x800))
                    LinkSYM_MarkContribution(c);
    }
    // The entry point is a root too, and it must be marked before the
    // associative sections are followed: a compiler that gives every function
    // a COMDAT of its own would otherwise lose the lookup-table entries and
    // other sections that hang on what only the entry point reaches.
    if (gLinkEntrySymbol) {
        LinkSymbol *entry = Resolve(gLinkEntrySymbol);
        if (entry && InSection(entry->contribution))
            LinkSYM_MarkContribution(entry->contribution);
    }
    // An associative section is kept when its owner is. Marking one can keep the owner of another,
    // perhaps in a module already visited, so the search repeats until a round adds nothing.
    for (bool again = true; again;) {
        again = false;
        for (ObjectModule *m = gLinkModules; m; m = m->next)
            for (uint32_t n = 0; m->contributions && n < m->reader.sectionsRead; n++) {
                SectionContrib *c = m->contributions[n];
                if (!c || c->kept || c->selection != 5 || !c->associatedSection ||
                    c->associatedSection > m->reader.sectionsRead)
                    continue;
                // The associated section number starts at 1, which is why 0 was ruled out above.
                SectionContrib *owner = m->contributions[c->associatedSection - 1];
                if (owner && owner->kept)
                    again |= LinkSYM_MarkContribution(c);
            }
    }
    // An import descriptor is needed only if something is imported through its library. Each kept
    // import entry therefore keeps the descriptor modules of the same library, and unused
    // libraries leave none.
    if (OutputSection *idata = LinkFile_FindOutputSection(".idata")) {
        std::vector<ObjectModule *> handled;
        for (SectionGroup *g = idata->groups; g; g = g->next) {
            if (std::strcmp(g->suffix, "$4") && std::strcmp(g->suffix, "$5") && std::strcmp(g->suffix, "$6"))
                continue;
            for (SectionContrib *c = g->first; c; c = c->next) {
                if (!c->kept || !c->module || c->module->importDescriptor || !c->module->library)
                    continue;
                for (ObjectModule *m = gLinkModules; m; m = m->next) {
                    if (!m->importDescriptor || m->library != c->module->library ||
                        std::find(handled.begin(), handled.end(), m) != handled.end())
                        continue;
                    // Several imports usually share a library; the list makes sure its descriptor
                    // modules are gone through only once.
                    handled.push_back(m);
                    for (uint32_t n = 0; n < m->reader.sectionsRead; n++)
                        if (SectionContrib *d = m->contributions[n])
                            if (!d->kept && !(d->section->characteristics & 0x800))
                                LinkSYM_MarkContribution(d);
                }
            }
        }
    }
}

// Returns all symbols in one array, sorted by name or by final address. The array is shared
// between calls, so the next call overwrites it. An alias sorts by its target's address, one that
// leads nowhere by 0, and equal addresses go by name.
LinkSymbol **LinkSYM_SortAllSymbols(bool byName, uint32_t *count)
{
    static std::vector<LinkSymbol *> all;
    all.clear();
    for (LinkSymbol *slot : gLinkSymbolSlots)
        for (LinkSymbol *s = slot; s; s = s->nextFull)
            all.push_back(s);
    if (byName)
        std::sort(all.begin(), all.end(),
                  [](const LinkSymbol *a, const LinkSymbol *b) { return std::strcmp(a->name, b->name) < 0; });
    else
        std::stable_sort(all.begin(), all.end(), [](LinkSymbol *a, LinkSymbol *b) {
            LinkSymbol *ra = Resolve(a), *rb = Resolve(b);
            uint32_t x = ra ? LinkSYM_Address(ra) : 0, y = rb ? LinkSYM_Address(rb) : 0;
            return x != y ? x < y : std::strcmp(a->name, b->name) < 0;
        });
    if (count)
        *count = uint32_t(all.size());
    return all.data();
}

// Excludes from export every library whose sorted index holds the marker symbol with a member
// behind it.
void LinkSYM_ExcludeRuntimeLibraries()
{
    for (LibraryFile *lib = gLinkLibraries; lib; lib = lib->next) {
        auto begin = lib->symbolNames, end = lib->symbolNames + lib->symbolCount;
        auto at = std::lower_bound(begin, end, "__WINSKX_RUNTIME",
                                   [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
        if (at != end && std::strcmp(*at, "__WINSKX_RUNTIME") == 0 && lib->symbolMembers[at - begin])
            LinkSYM_ExcludeLibraryFromExport(lib->name);
    }
}

namespace {

// Leaves one export per internal name, puts the list in order of the exported names and counts it
// again. Windows searches a DLL's export names by halving, so they have to be sorted.
void SortAndCleanExports()
{
    std::vector<ExportEntry *> list;
    for (ExportEntry *e = gLinkExports; e; e = e->next)
        list.push_back(e);
    auto exportOf = [](const ExportEntry *e) { return e->exportName ? e->exportName : e->internalName; };
    std::stable_sort(list.begin(), list.end(), [&](const ExportEntry *a, const ExportEntry *b) {
        // Entries that rename their symbol come first among equals, so they survive the thinning.
        // If "_Foo" is exported both as "_Foo" and as "Foo", the second is kept; between two
        // renames the earlier one in the list wins.
        bool da = std::strcmp(exportOf(a), a->internalName) != 0, db = std::strcmp(exportOf(b), b->internalName) != 0;
        int order = std::strcmp(a->internalName, b->internalName);
        return order != 0 ? order < 0 : da > db;
    });
    std::vector<ExportEntry *> kept;
    for (ExportEntry *e : list)
        if (kept.empty() || std::strcmp(kept.back()->internalName, e->internalName) != 0)
            kept.push_back(e);
    std::stable_sort(kept.begin(), kept.end(), [&](const ExportEntry *a, const ExportEntry *b) {
        return std::strcmp(exportOf(a), exportOf(b)) < 0;
    });
    gLinkExports = nullptr;
    gExportTail = &gLinkExports;
    gLinkExportCounts = {};
    for (ExportEntry *e : kept) {
        e->next = nullptr;
        *gExportTail = e;
        gExportTail = &e->next;
        gLinkExportCounts.entries++;
        gLinkExportCounts.any = 1;
        if (!e->noName) {
            gLinkExportCounts.named++;
            gLinkExportCounts.nameBytes += uint32_t(std::strlen(exportOf(e)) + 1);
        }
    }
}

// Needs a real section or an absolute value. A common without its place does not count, nor does a
// name entered only for an export.
bool Defined(const LinkSymbol *s)
{
    return s && !(s->flags & kSymPlaceholder) && (InSection(s->contribution) || s->contribution == kLinkAbsolute);
}

// Ties an export to its symbol. The target is marked as kept, because nothing inside the program
// has to refer to an exported function.
void Resolved(ExportEntry *e, LinkSymbol *s)
{
    e->resolved = s;
    e->decorated = 1;
    if (InSection(s->contribution)) {
        LinkSYM_MarkContribution(s->contribution);
        if (s->contribution->section->characteristics & 0xC0)
            e->isData = 1;
    }
    s->flags |= kSymExported;
}

}  // namespace

// Finds the symbol a plain export name means by trying the decorated forms on its core chain, and
// then the libraries. Two different matches in the table are reported as ambiguous and give null.
LinkSymbol *LinkSYM_FindExportTarget(const char *name)
{
    LinkSymbol *match = nullptr;
    for (LinkSymbol *s = gCoreSlots[LinkSYM_CoreSlot(name)]; s; s = s->nextCore) {
        if (!Defined(s) || !LinkSYM_MatchCoreName(name, s->name))
            continue;
        if (match && match != s) {
            linkError = 1;
            Linker_Report(2, 79, name, match->name, s->name);
            return nullptr;
        }
        match = s;
    }
    if (match)
        return match;
    uint8_t found = 0;
    return LinkSYM_SearchLibIndex(name, &found, 1);
}

// Ties exports without a target to a symbol and tells whether another round is needed. Entries
// already tied are skipped, so repeated calls come to an end.
bool ResolveExportSymbol()
{
    bool loaded = false;
    for (ExportEntry *e = gLinkExports; e; e = e->next) {
        if (e->resolved)
            continue;
        const char *exportName = e->exportName ? e->exportName : e->internalName;
        LinkSymbol *s = nullptr;
        bool exact = false;
        // These names are already the symbol's own, so only an exact match will do.
        if (e->decorated || e->fromDirective) {
            s = LinkSYM_FindSymbol(e->internalName);
            if (!Defined(s)) {
                uint8_t found = 0;
                s = LinkSYM_SearchLibIndex(e->internalName, &found, 0);
                loaded |= found;
            }
            exact = true;
        } else {
            const char *name = e->internalName;
            // A plain name is tried as "_name" first, in the table and then in the libraries, next
            // exactly as written, and last in any decorated form. This order prefers "_Foo" to
            // "Foo" and both to "_Foo@8".
            if (name[0] != '?' && name[0] != '@') {
                std::string underscored = std::string("_") + name;
                for (LinkSymbol *c = gCoreSlots[LinkSYM_CoreSlot(name)]; c && !s; c = c->nextCore)
                    if (Defined(c) && std::strcmp(c->name, underscored.c_str()) == 0)
                        s = c;
                if (!s) {
                    uint8_t found = 0;
                    s = LinkSYM_SearchLibIndex(name, &found, 2);
                    loaded |= found;
                }
            }
            if (!s) {
                LinkSymbol *same = LinkSYM_FindSymbol(name);
                if (Defined(same)) {
                    s = same;
                    exact = true;
                }
            }
            if (!s) {
                uint8_t before = linkError;
                s = LinkSYM_FindExportTarget(name);
                if (!s && linkError != before)
                    continue;
                // Also set when the match was already in the table. That costs one extra round, in
                // which the entry is skipped.
                loaded |= s != nullptr;
            }
        }
        if (!Defined(Resolve(s))) {
            // An import library can be made without the code, so a missing symbol is no error and
            // the usual underscore is assumed for it.
            if (gLinkSettings.importLibOnly) {
                // A decorated name is the symbol already.
                if (!e->decorated)
                    e->internalName = LinkUtil_DuplicateString((std::string("_") + exportName).c_str());
                continue;
            }
            linkError = 1;
            Linker_Report(2, 80, exportName);
            e->resolved = nullptr;
            e->decorated = 1;  // reported once
            e->resolved = reinterpret_cast<LinkSymbol *>(0);
            continue;
        }
        s = Resolve(s);
        if (!exact && !(s->name[0] == '?' && (exportName[0] == '_' || exportName[0] == '@' || exportName[0] == '?')))
            e->internalName = s->name;
        else if (exact)
            e->internalName = s->name;
        // An export from a directive drops the underscore of "_Foo" but keeps "_Foo@8" whole,
        // while a listed export keeps the name it was given.
        if (e->fromDirective && !e->exportName)
            e->exportName = LinkSYM_UndecorateExportName(s->name, true);
        else if (!e->exportName)
            e->exportName = LinkUtil_DuplicateString(exportName);
        Resolved(e, s);
        for (ExportEntry *o = gLinkExports; o; o = o->next)
            if (o != e && o->resolved && o->exportName && std::strcmp(o->exportName, e->exportName) == 0 &&
                gLinkSettings.verboseMessages && !gLinkSettings.suppressWarnings)
                Linker_Report(1, 81, e->exportName);
    }
    // Sorting and thinning wait for a round that loads nothing, since loaded members may still
    // change the outcome.
    if (loaded)
        return true;
    SortAndCleanExports();
    return false;
}

// Replaces the export list with every symbol defined in a section, except aliases and excluded
// libraries.
void LinkSYM_ExportAllSymbols()
{
    gLinkExports = nullptr;
    gExportTail = &gLinkExports;
    gLinkExportCounts = {};
    // A snapshot is taken because marking may load members and add symbols to the chains. Symbols
    // that arrive that way are not exported by this call.
    std::vector<LinkSymbol *> all;
    for (uint32_t slot = 0; slot < kLinkSymbolSlots; slot++)
        for (LinkSymbol *s = gLinkSymbolSlots[slot]; s; s = s->nextFull)
            all.push_back(s);
    std::sort(all.begin(), all.end(),
              [](const LinkSymbol *a, const LinkSymbol *b) { return std::strcmp(a->name, b->name) < 0; });
    for (LinkSymbol *s : all) {
        if (!InSection(s->contribution) || (s->flags & kSymAlias))
            continue;
        const char *library = s->contribution->module && s->contribution->module->library
                                  ? s->contribution->module->library->name
                                  : nullptr;
        if (gLinkExcludeAllLibraries || (library && LinkSYM_IsLibraryExcluded(library)))
            continue;
        // Keeps the section of an exported symbol even if nothing else in the program uses it.
        LinkSYM_MarkContribution(s->contribution);
        ExportEntry *e = New<ExportEntry>();
        e->exportName = LinkSYM_UndecorateExportName(s->name, true);
        e->internalName = s->name;
        e->isData = !(s->contribution->section->characteristics & 0x20);
        e->noName = gLinkSettings.exportAllNoName;
        e->decorated = 1;
        e->resolved = s;
        s->flags |= kSymExported;
        *gExportTail = e;
        gExportTail = &e->next;
    }
    SortAndCleanExports();
}

// Records one place that uses an undefined name, for LinkSYM_ReportUndefined. A name without a
// symbol cannot hold references and is reported at once. `reloc` may be null, which leaves address
// and type at 0.
void LinkSYM_NoteUndefinedReference(const char *name, SectionContrib *contribution, const COFFReadReloc *reloc)
{
    LinkSymbol *s = LinkSYM_FindSymbol(name);
    if (!s) {
        linkError = 1;
        Linker_Report(2, 31, name);
        return;
    }
    UndefinedRef *node = nullptr;
    for (UndefinedRef *n = gLinkWanted; n && !node; n = n->next)
        if (n->symbol == s)
            node = n;
    if (!node) {
        // Want returns nothing but always appends, so the new node is found at the end of the
        // list.
        Want(s);
        for (node = gLinkWanted; node->next; node = node->next) {}
    }
    node->marked = 1;
    auto *ref = New<UndefinedReference>();
    ref->contribution = contribution;
    if (reloc) {
        ref->address = reloc->virtualAddress;
        ref->symbolIndex = reloc->symbolIndex;
        ref->type = reloc->type;
    }
    *node->lastReference = ref;
    node->lastReference = &ref->next;
}

namespace {

// What FindLine looks for and what it has found. A line of 0 means no answer yet.
struct LineSearch {
    COFFReader *reader;
    uint32_t section;
    uint32_t address;
    const char *file;
    uint32_t line;
};

// The line of a source offset: the newlines before it in the file the
// object names, 0 when the file cannot be read or is shorter.
uint32_t LineOfOffset(const char *path, uint32_t offset)
{
    std::FILE *f = path && *path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return 0;
    uint32_t line = 1, at = 0;
    int c = 0;
    while (at < offset && (c = std::fgetc(f)) != EOF) {
        if (c == '\n')
            ++line;
        ++at;
    }
    std::fclose(f);
    return at == offset ? line : 0;
}

// A ".SYM$DBG" line table: big-endian {code offset, source offset} pairs at
// a file offset of the object; the last pair at or before the address.
void FindSymFormLine(const COFF_Iterator *r, LineSearch *search)
{
    const COFFReader *reader = search->reader;
    // The start is checked first so that the subtraction cannot go below zero; the number of
    // 8-byte pairs is then compared with what is left.
    if (!reader->data || r->lines > reader->size || uint64_t(r->num_lines) * 8 > reader->size - r->lines)
        return;
    auto be32 = [](const uint8_t *p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    const uint8_t *table = reader->data + r->lines;
    bool found = false;
    uint32_t source = 0;
    for (uint32_t i = 0; i < r->num_lines; i++) {
        // Relies on pairs in ascending order of code offset, so the last one accepted is the
        // nearest before the address.
        if (be32(table + 8 * i) > search->address)
            break;
        source = be32(table + 8 * i + 4);
        found = true;
    }
    if (!found)
        return;
    // If the source file cannot be read the search stays open, and a later record may still answer
    // it.
    if (uint32_t line = LineOfOffset(r->file_name, source)) {
        search->line = line;
        search->file = r->file_name;
    }
}

// Takes the records of an object's line table one at a time. File name records are remembered
// until a line is found, and after that nothing changes the answer. Every path returns 1.
int FindLine(const COFF_Iterator *r, void *context)
{
    auto *search = static_cast<LineSearch *>(context);
    if (r->flags & kLineFileName) {
        if (!search->line)
            search->file = r->file_name;
        return 1;
    }
    if (search->line || !(r->flags & kLineSection) || r->shndx != search->section)
        return 1;
    if (r->flags & kLineSymForm) {
        FindSymFormLine(r, search);
        return 1;
    }
    // The range includes its start but not its end: with 0x10 to 0x20, an address of 0x20 belongs
    // to the next function.
    if ((r->flags & kLineLoPc) && (r->flags & kLineHiPc) && (search->address < r->lo_pc || search->address >= r->hi_pc))
        return 1;
    COFFReadSection *section = search->reader->sections[search->section];
    if (!section->lines)
        return 1;
    uint32_t base = (r->flags & kLineBaseLine) ? r->base_line : 0;
    uint32_t line = 0;
    for (uint32_t i = r->line_index; i < r->line_index + r->num_lines && i < section->lineCount; i++) {
        const COFFReadLine &entry = section->lines[i];
        if (entry.line == 0 && i == r->line_index)
            continue;
        if (entry.address > search->address)
            break;
        // Lines are relative to the function's base line: base 100 and entry 3 give 103. The last
        // entry at or before the address stands.
        line = base + entry.line;
    }
    if (line) {
        search->line = line;
        search->file = r->file_name;
    }
    return 1;
}

// Finds the source position of a reference through the object's line table.
void Locate(UndefinedReference *ref)
{
    SectionContrib *c = ref->contribution;
    ObjectModule *m = c ? c->module : nullptr;
    if (!m)
        return;
    // Set before the line search, so a message can name the function or at least the section when
    // no line is found. An associative section's own key is not used.
    ref->function = c->comdatKey && c->selection != 5 ? c->comdatKey : (c->section->name ? c->section->name->text : "");
    if (!m->data)
        return;
    // Objects with the compiler's symbolic records carry no COFF lines.
    bool symbolic = false;
    for (uint32_t n = 1; n <= m->reader.sectionsRead && !symbolic; n++)
        symbolic = m->reader.sections[n] && m->reader.sections[n]->name &&
                   std::strcmp(m->reader.sections[n]->name->text, ".SYM$DBG") == 0;
    if (!c->section->lineCount && !symbolic)
        return;
    // The reader is pointed at the locked bytes only for this search. Its old pointer goes back
    // before the unlock, since the address need not hold afterwards.
    const uint8_t *bytes = data_handle_lock(m->data);
    const uint8_t *before = m->reader.data;
    m->reader.data = bytes;
    if (COFFRead_ReadLineNumbers(&m->reader, c->section->number)) {
        LineSearch search{&m->reader, c->section->number, ref->address, nullptr, 0};
        Dump_FindSymbolSourceLine(&m->reader, FindLine, &search);
        if (search.line) {
            ref->sourceFile = search.file;
            ref->line = search.line;
        }
    }
    m->reader.data = before;
    data_handle_unlock(m->data);
}

// The library whose index holds the name, without loading anything.
const LibraryFile *IndexHolding(const char *name)
{
    for (const LibraryFile *lib = gLinkLibraries; lib; lib = lib->next) {
        auto begin = lib->symbolNames, end = lib->symbolNames + lib->symbolCount;
        auto at =
            std::lower_bound(begin, end, name, [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
        if (at != end && std::strcmp(*at, name) == 0)
            return lib;
    }
    return nullptr;
}

// The other "__imp_" form found elsewhere suggests what the project lacks.
void NoteOtherForm(const char *name)
{
    bool imported = std::strncmp(name, "__imp_", 6) == 0;
    std::string other = imported ? std::string(name + 6) : std::string("__imp_") + name;
    const LibraryFile *lib = IndexHolding(other.c_str());
    if (!lib)
        return;
    // The message depends on which form is missing and which library has the other. "__imp_Foo"
    // with "Foo" in an MFC library gives 73 + 1 = 74; "Foo" with the import form in some other
    // library gives 70 + 2 = 72.
    int32_t note = imported ? 73 : 70;
    if (LinkUtil_CompareNoCaseN(lib->name, "QSL", 3) == 0)
        note += 0;
    else if (LinkUtil_CompareNoCaseN(lib->name, "MFC", 3) == 0)
        note += 1;
    else
        note += 2;
    Linker_Report(0, note, other.c_str(), lib->name);
}

}  // namespace

// Writes one message per undefined name that has noted references, listing the places that use it.
// Names without noted references stay silent.
void LinkSYM_ReportUndefined()
{
    const uint32_t keep = gLinkSettings.verboseMessages ? 99 : 15;
    for (UndefinedRef *n = gLinkWanted; n; n = n->next) {
        if (!n->marked)
            continue;
        std::vector<UndefinedReference *> refs;
        for (UndefinedReference *r = n->references; r; r = r->next) {
            // Finding a source line means reading the object and perhaps the source file, so only
            // the first references are located. The others are marked as dealt with.
            if (refs.size() >= keep || r->reported) {
                r->reported = 1;
                continue;
            }
            r->reported = 1;
            Locate(r);
            refs.push_back(r);
        }
        auto fromLibrary = [](const UndefinedReference *r) {
            return r->contribution && r->contribution->module && r->contribution->module->library;
        };
        // References from the user's own objects come before those from libraries, and then go by
        // file name and line, so the most useful ones are within the first eight shown.
        std::stable_sort(refs.begin(), refs.end(), [&](const UndefinedReference *a, const UndefinedReference *b) {
            if (fromLibrary(a) != fromLibrary(b))
                return fromLibrary(b);
            int order =
                LinkUtil_CompareNoCaseN(a->sourceFile ? PluginOS_GetFileNamePtr(a->sourceFile) : "",
                                        b->sourceFile ? PluginOS_GetFileNamePtr(b->sourceFile) : "", 0xFFFFFFFFu);
            return order != 0 ? order < 0 : a->line < b->line;
        });
        std::string lines;
        uint32_t shown = 0;
        for (const UndefinedReference *r : refs) {
            if (!gLinkSettings.verboseMessages && shown == 8) {
                lines += "\n...";
                break;
            }
            const ObjectModule *m = r->contribution ? r->contribution->module : nullptr;
            char place[600];
            if (r->sourceFile && r->line)
                std::snprintf(place, sizeof place, "%s:%u", PluginOS_GetFileNamePtr(r->sourceFile), r->line);
            else
                std::snprintf(place, sizeof place, "%s", m ? PluginOS_GetFileNamePtr(m->name) : "");
            if (m && m->libraryName) {
                size_t used = std::strlen(place);
                std::snprintf(place + used, sizeof place - used, " (%s)", m->libraryName);
            }
            char line[1200];
            std::snprintf(line, sizeof line, Linker_Messages[32], r->function ? r->function : "", place);
            lines += (lines.empty() ? "" : "\n") + std::string(line);
            shown++;
        }
        linkError = 1;
        // Without any place to list, the name alone is reported.
        if (lines.empty())
            Linker_Report(2, 31, n->symbol->name);
        else
            Linker_ReportWithLine(2, 31, lines.c_str(), n->symbol->name);
        NoteOtherForm(n->symbol->name);
        // Cleared so that a second call does not repeat the message unless a new reference has
        // been noted since.
        n->marked = 0;
    }
}
