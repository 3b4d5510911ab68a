/*
 * Builds and owns the working lists of one link: default libraries, link order, section flags,
 * libraries, modules and output sections. LinkFile_Init must run first, because it points the list
 * tails at their heads. ProcessObjectModule takes an object's bytes, runs its directives, settles
 * duplicate COMDATs, files its sections into sorted groups and enters its symbols.
 * LinkFile_OpenLibrary indexes an archive so that AddLibModule can send single members down the
 * same path, and a DLL in the project is turned into an import library first. Once read, an
 * object's bytes belong to the data cache and return through ObjectLoader, so contribution data is
 * locked, fetched and then unlocked.
 */
#include "BackEnd/x86/Linker/LinkFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numeric>
#include <string>
#include <vector>

#include "BackEnd/x86/Linker/LinkAll.h"
#include "BackEnd/x86/Linker/LinkCache.h"
#include "BackEnd/x86/Linker/LinkCmd.h"
#include "BackEnd/x86/Linker/LinkLib.h"
#include "BackEnd/x86/Linker/LinkSYM.h"
#include "BackEnd/x86/Linker/LinkUtil.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "BackEnd/x86/Linker/Linki86.h"
#include "FrontEnd/Common/HandleBuffer.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"

DefaultLibEntry *gLinkDefaultLibs;
LinkOrderEntry *gLinkOrder;
SectionFlagsEntry *gLinkSectionFlags;
LibraryFile *gLinkLibraries;
ObjectModule *gLinkModules;
OutputSection *gLinkSections;

namespace {

// Each tail holds the address of the link to fill next: the head itself while the list is empty,
// then the next field of the last entry. Appending therefore needs no empty-list case, but the
// tails are null until LinkFile_Init has run.
DefaultLibEntry **gDefaultLibTail;
LinkOrderEntry **gLinkOrderTail;
SectionFlagsEntry **gSectionFlagsTail;
LibraryFile **gLibraryTail;
ObjectModule **gModuleTail;
OutputSection **gSectionTail;
uint16_t gLibraryCount;
// One library file at most is kept open for member reads, and gOpenDescriptor belongs to it.
// Consecutive reads from the same library reuse the descriptor.
LibraryFile *gOpenLibrary;
int gOpenDescriptor = -1;
ObjectModule *gCurrentModule;  // the module whose directives are read

// An archive member header is 60 bytes and ends in the two bytes 0x60 0x0A; the member's content
// follows directly.
constexpr uint32_t kMemberHeaderSize = 60;
// A library of 64 KiB or more gives up its bytes once its index is built, and its members are then
// read from the file one by one. Smaller libraries stay in memory.
constexpr uint32_t kHeldLibraryLimit = 0x10000;
// Sections below this many bytes are copied into the pool while the object is read, so using them
// later needs no lock on the module's data.
constexpr uint32_t kSmallSection = 64;

// Allocates zeroed records. No constructor runs, so this suits only types for which all-zero bytes
// are a valid start; the list code relies on next and the flags being zero afterwards.
template <typename T> T *New(uint32_t count = 1)
{
    T *record = static_cast<T *>(Mem_GlobalAlloc(uint32_t(sizeof(T) * count)));
    std::memset(record, 0, sizeof(T) * count);
    return record;
}

// Copies length characters and adds the terminator, so the source need not be NUL-terminated.
// Archive names need this, since the buffer they are cut from may be freed after indexing.
const char *PoolCopy(const char *text, size_t length)
{
    char *copy = static_cast<char *>(Mem_GlobalAlloc(uint32_t(length + 1)));
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

const uint8_t *PoolBytes(const uint8_t *bytes, uint32_t size)
{
    // An empty input still gets a one-byte block, and memcpy is skipped because bytes may then be
    // null.
    auto *copy = static_cast<uint8_t *>(Mem_GlobalAlloc(size ? size : 1));
    if (size)
        std::memcpy(copy, bytes, size);
    return copy;
}

DefaultLibEntry *Append(const char *name)
{
    DefaultLibEntry *entry = New<DefaultLibEntry>();
    entry->name = LinkUtil_DuplicateString(name);
    *gDefaultLibTail = entry;
    gDefaultLibTail = &entry->next;
    return entry;
}

// Drops the last extension, but only when the dot comes after the last slash of either kind.
// "libs.v2/crt.lib" becomes "libs.v2/crt", while "libs.v2/crt" stays whole because its only dot is
// in the directory.
std::string WithoutExtension(const char *name)
{
    std::string s = name;
    size_t slash = s.find_last_of("/\\");
    size_t dot = s.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        s.erase(dot);
    return s;
}

bool StartsNoCase(const char *text, const char *prefix)
{
    return LinkUtil_CompareNoCaseN(text, prefix, uint32_t(std::strlen(prefix))) == 0;
}

const char *FileOf(const char *path) { return path ? PluginOS_GetFileNamePtr(path) : ""; }

}  // namespace

// Starts a link with empty lists. The records of an earlier link are not freed here, only
// forgotten. Heads and tails must be reset together, or the first append would write into a record
// of the old list.
void LinkFile_Init()
{
    gLinkDefaultLibs = nullptr;
    gDefaultLibTail = &gLinkDefaultLibs;
    gLinkOrder = nullptr;
    gLinkOrderTail = &gLinkOrder;
    gLinkSectionFlags = nullptr;
    gSectionFlagsTail = &gLinkSectionFlags;
    gLinkLibraries = nullptr;
    gLibraryTail = &gLinkLibraries;
    gLinkModules = nullptr;
    gModuleTail = &gLinkModules;
    gLinkSections = nullptr;
    gSectionTail = &gLinkSections;
    gLibraryCount = 0;
    // The previous link closed its library file with its tracked files.
    gOpenDescriptor = -1;
    gOpenLibrary = nullptr;
    gCurrentModule = nullptr;
}

// ---- Default libraries and the requests of commands ----

DefaultLibEntry *LinkFile_FindDefaultLibrary(const char *name)
{
    // Both names lose their extension and case is ignored, so "LIBC.lib" and "libc" find the same
    // entry. The length limit of 0xFFFFFFFF makes the comparison cover the whole names.
    std::string wanted = WithoutExtension(name);
    for (DefaultLibEntry *e = gLinkDefaultLibs; e; e = e->next)
        if (LinkUtil_CompareNoCaseN(WithoutExtension(e->name).c_str(), wanted.c_str(), 0xFFFFFFFFu) == 0)
            return e;
    return nullptr;
}

// Looks a library up once and remembers the outcome, found or not. A null result means that it is
// not to be linked: either the search failed or LinkFile_AddLibraryEntry has cleared its found
// flag.
DefaultLibEntry *LinkFile_AddDefaultLibrary(const char *name, const char *referencedFrom)
{
    // A known name ends here, so a library that could not be found is searched for and warned
    // about only the first time, and one that was kept out stays out.
    if (DefaultLibEntry *known = LinkFile_FindDefaultLibrary(name))
        return known->found ? known : nullptr;
    std::string base = WithoutExtension(name);
    std::string file = base + ".lib";
    const char *found = nullptr;
    if (gLinkerRequest.context) {
        IDEFileInfo info{};
        // Only the path is wanted, so the search asks for no load. If file text comes back all the
        // same, it is released at once, after the path has been copied out of the local info.
        info.fullSearch = 1;
        info.isDependentOfFile = -1;
        info.suppressLoad = 1;
        if (KXFindAndLoadFile(gLinkerRequest.context, file.c_str(), &info) == kKXNoErr && info.fileSpec.path[0]) {
            found = LinkUtil_DuplicateString(info.fileSpec.path);
            if (info.fileData)
                KXReleaseFileText(gLinkerRequest.context, info.fileData);
        }
    }
    if (!found && !gLinkSettings.suppressWarnings)
        Linker_Report(1, 10, file.c_str(), referencedFrom ? referencedFrom : "");
    // The entry is added even when the search failed, with found left at 0; that is what the early
    // return above sees the next time.
    DefaultLibEntry *entry = Append(base.c_str());
    entry->directive = 1;
    entry->found = found != nullptr;
    entry->path = found;
    entry->referencedFrom = referencedFrom ? LinkUtil_DuplicateString(referencedFrom) : nullptr;
    return found ? entry : nullptr;
}

// Marks a library as one to keep out. A new entry is all zero, so its found flag makes a later
// LinkFile_AddDefaultLibrary of the same name return null without searching.
DefaultLibEntry *LinkFile_AddLibraryEntry(const char *name)
{
    // A library named again to be kept out is no longer linked, whoever
    // asked for it before.
    if (DefaultLibEntry *known = LinkFile_FindDefaultLibrary(name)) {
        known->directive = known->found = known->reported = known->fromProject = 0;
        return known;
    }
    return Append(name);
}

// The tail has to go back to the head along with the list; otherwise the next append would extend
// the dropped list and the head would stay null.
void LinkFile_ClearDefaultLibraries()
{
    gLinkDefaultLibs = nullptr;
    gDefaultLibTail = &gLinkDefaultLibs;
}

// True as soon as one entry did not come from the project. Entries made by
// LinkFile_AddLibraryEntry count as well, since their fromProject is 0.
bool LinkFile_HasDefaultLibDirectives()
{
    for (DefaultLibEntry *e = gLinkDefaultLibs; e; e = e->next)
        if (!e->fromProject)
            return true;
    return false;
}

void LinkFile_AddLinkOrder(const char *symbol)
{
    LinkOrderEntry *entry = New<LinkOrderEntry>();
    entry->symbol = LinkUtil_DuplicateString(symbol);
    *gLinkOrderTail = entry;
    gLinkOrderTail = &entry->next;
}

void LinkFile_AddSectionFlags(const char *section, uint32_t flags)
{
    SectionFlagsEntry *entry = New<SectionFlagsEntry>();
    entry->section = LinkUtil_DuplicateString(section);
    entry->flags = flags;
    *gSectionFlagsTail = entry;
    gSectionFlagsTail = &entry->next;
}

// ---- Output sections, groups and contributions ----

OutputSection *LinkFile_FindOutputSection(const char *name, OutputSection **predecessor)
{
    OutputSection *before = nullptr;
    for (OutputSection *s = gLinkSections; s; before = s, s = s->next)
        if (std::strcmp(s->name, name) == 0) {
            if (predecessor)
                *predecessor = before;
            return s;
        }
    if (predecessor)
        *predecessor = before;
    return nullptr;
}

// Returns the section of that name and creates it at the end of the list if needed. It does not
// follow mergeTarget, so a caller can receive a section that has already been merged away.
OutputSection *LinkFile_GetOutputSection(const char *name)
{
    if (OutputSection *s = LinkFile_FindOutputSection(name))
        return s;
    OutputSection *s = New<OutputSection>();
    s->name = LinkUtil_DuplicateString(name);
    // The marker tells MergeCharacteristics that no contribution has set the flags yet, so the
    // first one is taken over whole instead of being combined with a default.
    s->characteristics = kCharacteristicsUnset;
    *gSectionTail = s;
    gSectionTail = &s->next;
    return s;
}

SectionGroup *LinkFile_FindGroup(OutputSection *section, const char *suffix, SectionGroup **predecessor)
{
    // Groups are kept in strcmp order of their suffix, so the search can stop at the first larger
    // one. The predecessor is then the place to insert: with groups "", "$a" and "$c", looking for
    // "$b" stops at "$c" and gives "$a".
    SectionGroup *before = nullptr;
    for (SectionGroup *g = section->groups; g; before = g, g = g->next) {
        int order = std::strcmp(g->suffix, suffix);
        if (order == 0) {
            if (predecessor)
                *predecessor = before;
            return g;
        }
        if (order > 0)
            break;
    }
    if (predecessor)
        *predecessor = before;
    return nullptr;
}

SectionGroup *LinkFile_GetGroup(OutputSection *section, const char *suffix)
{
    SectionGroup *before = nullptr;
    if (SectionGroup *g = LinkFile_FindGroup(section, suffix, &before))
        return g;
    SectionGroup *g = New<SectionGroup>();
    g->suffix = LinkUtil_DuplicateString(suffix);
    g->section = section;
    // With no predecessor the new group becomes the head; otherwise it goes right after it. The
    // sorted order that LinkFile_FindGroup depends on is kept either way.
    SectionGroup **link = before ? &before->next : &section->groups;
    g->next = *link;
    *link = g;
    return g;
}

// Finds the contribution for a full name such as ".text$mn", which splits at the first '$' into
// section ".text" and suffix "$mn". With a module, only a kept contribution from a module of the
// same name matches. Without one, the result is the first contribution of the group, or of the
// section's first group if the suffix is unknown.
SectionContrib *LinkFile_FindContribution(const char *fullName, ObjectModule *module)
{
    const char *dollar = std::strchr(fullName, '$');
    std::string base = dollar ? std::string(fullName, dollar) : std::string(fullName);
    const char *suffix = dollar ? dollar : "";
    // This creates the output section when the name is new, so a lookup can add an empty section
    // to the list.
    OutputSection *section = LinkFile_GetOutputSection(base.c_str());
    // After MergeSections the groups live in the target, and a target may itself have been merged,
    // so the chain is followed to its end.
    while (section->mergeTarget)
        section = section->mergeTarget;
    SectionGroup *group = LinkFile_FindGroup(section, suffix);
    if (!module) {
        if (!group)
            group = section->groups;
        return group ? group->first : nullptr;
    }
    if (!group)
        return nullptr;
    for (SectionContrib *c = group->first; c; c = c->next)
        if (c->kept && c->module && std::strcmp(c->module->name, module->name) == 0)
            return c;
    return nullptr;
}

// Gives the raw bytes: the held copy if there is one, otherwise the module's cached data at the
// section's file position. Null means there are none, as for uninitialized sections (flag 0x80).
// Data from the cache must be locked with LinkFile_LockContribData before the call and stay locked
// while the pointer is in use.
const uint8_t *LinkFile_ContribData(SectionContrib *c)
{
    if (c->heldData || (c->section->characteristics & 0x80) || !c->module || !c->module->data)
        return c->heldData;
    const uint8_t *base = data_handle_locked_data(c->module->data);
    return base ? base + c->section->rawPointer : nullptr;
}

// Locks only when the bytes come from the cache. The test is the same as in
// LinkFile_UnlockContribData, so heldData, the section flags and the module data must not change
// between the two calls, or the lock count would no longer balance.
void LinkFile_LockContribData(SectionContrib *c)
{
    if (!c->heldData && !(c->section->characteristics & 0x80) && c->module && c->module->data)
        data_handle_lock(c->module->data);
}

void LinkFile_UnlockContribData(SectionContrib *c)
{
    if (!c->heldData && !(c->section->characteristics & 0x80) && c->module && c->module->data)
        data_handle_unlock(c->module->data);
}

bool LinkFile_IsContribDataReady(SectionContrib *c) { return !c->module || data_handle_is_resident(c->module->data); }

void LinkFile_ReleaseModuleData(ObjectModule *module)
{
    if (module->data)
        data_handle_pin(module->data);
}

// ---- Duplicates ----

void LinkFile_ReportDuplicate(bool isError, int32_t number, const char *name, const char *fileA, const char *libraryA,
                              const char *fileB, const char *libraryB)
{
    // Only warnings can be suppressed. An error goes on to set linkError, which marks the link as
    // failed.
    if (!isError && gLinkSettings.suppressWarnings)
        return;
    char line[512];
    if (libraryA && libraryB)
        std::snprintf(line, sizeof line, "files %s (%s), %s (%s)", fileA, libraryA, fileB, libraryB);
    else if (libraryA)
        std::snprintf(line, sizeof line, "files %s (%s), %s", fileA, libraryA, fileB);
    else if (libraryB)
        std::snprintf(line, sizeof line, "files %s, %s (%s)", fileA, fileB, libraryB);
    else
        std::snprintf(line, sizeof line, "files %s, %s", fileA, fileB);
    if (isError) {
        linkError = 1;
        Linker_ReportWithLine(2, number, line, name);
        return;
    }
    // When both files have the same name, the file name would not tell them apart, so the library
    // is named instead. For "init.obj" in a.lib against "init.obj" in b.lib, the text ends with
    // "b.lib".
    const char *kept = libraryB && LinkUtil_CompareNoCaseN(fileA, fileB, 0xFFFFFFFFu) == 0 ? libraryB : fileB;
    // snprintf has cut the line to at most 511 characters, so at least one byte of room is left
    // and the size passed on cannot wrap around.
    size_t used = std::strlen(line);
    std::snprintf(line + used, sizeof line - used, ",\nkeeping definition in %s", kept);
    Linker_ReportWithLine(1, number, line, name);
}

namespace {

void Duplicate(bool isError, int32_t number, const char *name, const ObjectModule *now, const ObjectModule *earlier)
{
    LinkFile_ReportDuplicate(isError, number, name, now->name, now->libraryName, earlier->name, earlier->libraryName);
}

// ---- Directives ----

const char *const kDirectiveNames[] = {"MERGE", "DEFAULTLIB", "DISALLOWLIB", "INCLUDE", "EXPORT"};
// The order of the names is the index that handle_directive switches on, so a new directive needs
// its name, this count and a case there changed together.
const LinkCmdKeywords kDirectiveKeywords = {kDirectiveNames, 5};

void ProcessDirectives(ObjectModule *module, const uint8_t *bytes, uint32_t size)
{
    TokenReader reader;
    std::string text(reinterpret_cast<const char *>(bytes), size);
    // The section may be padded with zero bytes; the text ends at the first one.
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    const char *pooled = PoolCopy(text.data(), text.size());
    if (TokenReader_OpenText(&reader, module->name, pooled, uint32_t(text.size())) != 0)
        Linker_InternalError(1, 0, __FILE__, "ProcessDirectives", __LINE__);
    // The current module is saved and put back, so a nested call would leave the outer module in
    // place.
    ObjectModule *outer = gCurrentModule;
    gCurrentModule = module;
    LinkCmd_ParseCommands(&reader, kDirectiveKeywords, handle_directive, true);
    gCurrentModule = outer;
    TokenReader_Close(&reader);
}

// ---- COMDAT selection ----

bool ExcludeBySelection(ObjectModule *module, SectionContrib *earlier, uint8_t selection, const char *key,
                        COFFReadSection *section, const char *sectionName)
{
    ObjectModule *old = earlier->module;
    const bool bothObjects = !module->library && !old->library;
    const bool bothLibraries = module->library && old->library;
    // Two libraries that form a runtime pair are expected to define the same names, so their
    // duplicates are reported only in verbose mode.
    const bool tolerated = module->library && old->library &&
                           LinkFile_IsRuntimePair(module->library->name, old->library->name) &&
                           !gLinkSettings.verboseMessages;
    // Retires the earlier copy. Its symbol must lose contribution and value here, or it would go
    // on pointing into a section that is no longer kept when the new definition is entered.
    auto earlierLoses = [&](bool warn) {
        earlier->kept = 0;
        earlier->selection = 0xFF;  // no longer a definition
        if (LinkSymbol *s = LinkSYM_FindSymbol(key)) {
            s->contribution = nullptr;
            s->value = 0;
        }
        if (warn && !tolerated)
            Duplicate(false, 43, key, module, old);
        return false;
    };
    switch (selection) {
    // Selection 1 allows no duplicates. An earlier copy with another selection gives way. Between
    // two strict definitions, two plain objects are an error, and an object against a library
    // keeps the earlier one with a warning.
    case 1:
        if (earlier->selection != 1)
            return earlierLoses(true);
        if (bothObjects) {
            Duplicate(true, 40, key, module, old);
            return true;
        }
        if (!bothLibraries) {
            Duplicate(false, 40, key, module, old);
            return true;
        }
        // Between two libraries the one opened first wins, since numbers are given out in that
        // order. The member with the higher number can have been read earlier, and then the
        // earlier copy has to give way.
        if (module->library->number < old->library->number)
            return earlierLoses(true);
        if (!tolerated)
            Duplicate(false, 40, key, module, old);
        return true;
    // Selection 2 accepts any copy, so the earlier one stays. A warning comes only between two
    // plain objects, when the sizes differ from a same-size definition or the earlier selection is
    // something other than 1, 2 or 3.
    case 2:
        if (earlier->selection == 1 || earlier->selection == 2)
            return true;
        if (earlier->selection == 3) {
            if (section->rawSize != earlier->section->rawSize && bothObjects)
                Duplicate(false, 41, sectionName, module, old);
            return true;
        }
        if (bothObjects)
            Duplicate(false, 43, key, module, old);
        return true;
    case 3:
        if (section->rawSize != earlier->section->rawSize && bothObjects)
            Duplicate(false, 41, sectionName, module, old);
        return true;
    // Selection 4 asks for identical content. Sizes are compared first, so memcmp runs over equal
    // lengths; the earlier bytes may live in the cache and are locked for the comparison. The
    // earlier copy is kept even if they differ.
    case 4: {
        bool differ = section->rawSize != earlier->section->rawSize;
        if (!differ && section->rawSize && section->data) {
            LinkFile_LockContribData(earlier);
            const uint8_t *before = LinkFile_ContribData(earlier);
            differ = !before || std::memcmp(before, section->data, section->rawSize) != 0;
            LinkFile_UnlockContribData(earlier);
        }
        if (differ && bothObjects)
            Duplicate(false, 42, sectionName, module, old);
        return true;
    }
    case 6:
        // The larger copy wins; an equal or smaller one is dropped silently.
        if (section->rawSize > earlier->section->rawSize)
            return earlierLoses(false);
        return true;
    default: return false;
    }
}

void MergeCharacteristics(OutputSection *out, uint32_t characteristics)
{
    if ((out->characteristics & 0x0FFFFFFF) == kCharacteristicsUnset) {
        out->characteristics = characteristics;
        return;
    }
    // The alignment field holds a number, not separate bits, so the larger value is chosen. ORing
    // 0x00300000 (4 bytes) with 0x00500000 (16 bytes) would give 0x00700000, which means 64 bytes.
    uint32_t alignment = std::max(out->characteristics & 0x00F00000, characteristics & 0x00F00000);
    out->characteristics = (out->characteristics & ~0x00F00000u) | alignment;
    // Only the content bits (code, initialized, uninitialized) and the top four memory bits are
    // collected. Other flags of later contributions, such as 0x800 for removal, do not reach the
    // output section.
    out->characteristics |= characteristics & 0xF00000E0;
}

// Links a contribution into its group. Normally it goes to the end, which keeps the order in which
// modules were read. Import sections are sorted by module name instead, so that pieces with the
// same module name end up side by side.
void InsertContribution(SectionGroup *group, SectionContrib *c, bool importSection)
{
    c->group = group;
    SectionContrib *at = nullptr;
    if (importSection) {
        c->flags |= kContribNoFold;
        for (SectionContrib *o = group->first; o; o = o->next) {
            int order = std::strcmp(o->module ? o->module->name : "", c->module->name);
            // Among equal module names a COMDAT piece goes before the first piece that is not one;
            // otherwise a new piece follows its equals.
            if (order > 0 || (order == 0 && c->selection && !o->selection)) {
                at = o;
                break;
            }
        }
    }
    if (!at) {
        c->previous = group->last;
        if (group->last)
            group->last->next = c;
        else
            group->first = c;
        group->last = c;
        return;
    }
    c->next = at;
    c->previous = at->previous;
    if (at->previous)
        at->previous->next = c;
    else
        group->first = c;
    at->previous = c;
}

const char *SymbolName(const COFFReadSymbol *s) { return s && s->name ? s->name->text : ""; }

// A short import member becomes the long-form import object it stands for.
bool ExpandShortImport(ObjectModule *m, const uint8_t *data, uint32_t size)
{
    COFFReader &r = m->reader;
    // The header takes 20 bytes, followed by the symbol name and the DLL name, each ending in a
    // NUL. The sum is made in 64 bits so that a huge importDataSize cannot wrap, and the end never
    // passes the bytes at hand.
    const uint32_t end = std::min<uint64_t>(size, 20 + uint64_t(r.importDataSize));
    const char *symbol = reinterpret_cast<const char *>(data + 20);
    const void *nul = std::memchr(symbol, 0, end > 20 ? end - 20 : 0);
    if (!nul) {
        linkError = 1;
        Linker_Report(2, 88, m->name);
        return false;
    }
    const char *dll = static_cast<const char *>(nul) + 1;
    size_t left = data + end - reinterpret_cast<const uint8_t *>(dll);
    size_t dllLength = 0;
    while (dllLength < left && dllLength < 256 && dll[dllLength])
        dllLength++;
    // The extension is dropped, so "KERNEL32.dll" is passed on as "KERNEL32".
    std::string base(dll, dllLength);
    if (size_t dot = base.rfind('.'); dot != std::string::npos)
        base.erase(dot);

    ExportEntry entry{};
    entry.internalName = symbol;
    entry.ordinal = r.importOrdinalOrHint;
    // The two low bits of importType give the kind, where 1 is data, and the next three give the
    // name type, where 0 means import by ordinal. A value of 4 is thus code (4 & 3 = 0) with name
    // type 1, imported by name.
    entry.isData = (r.importType & 3) == 1;
    uint32_t nameType = (r.importType >> 2) & 7;
    entry.noName = nameType == 0;
    entry.fromDirective = 1;
    entry.exportName = LinkSYM_ImportNameOfType(symbol, nameType);

    HandleBuffer buffer{};
    if (HandleBuffer_Init(&buffer, 1000) != 0)
        return true;  // read as it is
    LinkLib_MakeImportMember(&entry, &buffer, base.c_str());
    HandleBuffer_Lock(&buffer);
    // The new object has to outlive the buffer, so it is copied into the pool before the buffer is
    // freed, and its size is read before that too.
    const uint8_t *copy = PoolBytes(HandleBuffer_Data(&buffer), buffer.used);
    uint32_t copySize = buffer.used;
    HandleBuffer_Free(&buffer);
    // The same reader is started over on the expanded object. The import fields it held are gone
    // after this, so they must have been copied into the export entry by now.
    COFFRead_Init(&r, Linker_ReaderError, Linker_ReaderWarning, m->name, copy, copySize);
    m->expandedImport = 1;
    m->size = copySize;
    return COFFRead_ReadHeaders(&r);
}

void ObjectLoader(void *context, uint32_t size, int load, const uint8_t **data);

}  // namespace

void handle_directive(TokenReader *reader, int32_t index)
{
    switch (index) {
    case 0: LinkCmd_ParseMerge(reader); break;
    case 1: LinkCmd_ParseDefaultLibs(reader); break;
    case 2: LinkCmd_ParseNoDefaultLib(reader); break;
    case 3: LinkCmd_ParseIncludes(reader); break;
    case 4: LinkCmd_ParseExport(reader, true); break;
    default: Linker_InternalError(1, 0, __FILE__, "handle_directive", __LINE__);
    }
}

// Reads one object into a new module. Sections are handled first and symbols second, because the
// symbol pass needs to know which contributions were kept. Null means that the object could not be
// used. On success the reader's section data pointers no longer refer to the caller's buffer, so
// the caller may free it.
ObjectModule *ProcessObjectModule(const uint8_t *data, const char *name, uint32_t modTime, NameNode *, uint32_t size,
                                  ProjectFileEntry *entry, LibraryFile *library, uint16_t memberNumber,
                                  const char *libraryName)
{
    if (!data || !name || !size)
        Linker_InternalError(1, 0, __FILE__, "ProcessObjectModule", __LINE__);
    ObjectModule *m = New<ObjectModule>();
    m->name = NameTable_GetName(name)->text;
    COFFRead_Init(&m->reader, Linker_ReaderError, Linker_ReaderWarning, m->name, data, size);
    m->modTime = modTime;
    m->entry = entry;
    m->library = library;
    m->memberNumber = memberNumber;
    m->libraryName = libraryName;
    m->size = size;
    *gModuleTail = m;
    gModuleTail = &m->next;
    COFFReader &r = m->reader;
    if (!COFFRead_ReadHeaders(&r))
        return nullptr;
    if (r.headerKind == kCOFFHeaderImportObject) {
        if (r.machine != 0x14C) {
            linkError = 1;
            Linker_Report(2, 88, m->name);
            return nullptr;
        }
        if (!ExpandShortImport(m, data, size))
            return nullptr;
    }
    if (r.headerKind != kCOFFHeaderObjectOrImage || r.isImage) {
        linkError = 1;
        Linker_Report(2, 88, m->name);
        return nullptr;
    }
    if (!COFFRead_ReadDataDirectories(&r) || !COFFRead_ReadSymbols(&r) || !COFFRead_ReadSections(&r))
        return nullptr;
    const uint32_t sectionCount = r.sections ? r.sectionsRead : 0;
    // Contributions and section symbols are indexed from 0, while COFF section numbers and
    // r.sections count from 1. Hence n - 1 in the lookups below.
    m->contributions = New<SectionContrib *>(sectionCount + 1);
    m->sectionSymbols = New<COFFReadSymbol *>(sectionCount + 1);
    m->symbols = New<LinkSymbol *>(r.symbolEntries + 1);

    bool cplusplus = false;
    for (COFFReadSymbol *s = r.firstSymbol; s; s = s->next) {
        // A static symbol with value 0, type 0 and one auxiliary record is taken as the section's
        // definition, which carries its COMDAT selection. The first such symbol of a section is
        // used.
        if (s->storageClass == 3 && s->value == 0 && s->section > 0 && uint32_t(s->section) <= sectionCount &&
            s->type == 0 && s->auxCount == 1 && !m->sectionSymbols[s->section - 1])
            m->sectionSymbols[s->section - 1] = s;
        if (s->storageClass == 103 && !m->sourceName && s->aux && s->aux->kind == kCOFFAuxFile && s->aux->fileName)
            m->sourceName = LinkUtil_DuplicateString(s->aux->fileName);
        // A leading '?' marks a decorated C++ name and type 0x20 a function. This only picks the
        // extension of the guessed source name: "foo.obj" becomes "foo.cpp", or "foo.c" without
        // such a symbol.
        if (s->name && s->name->text[0] == '?' && s->type == 0x20)
            cplusplus = true;
    }
    if (!m->sourceName) {
        std::string source = WithoutExtension(name) + (cplusplus ? ".cpp" : ".c");
        if (source.size() > 256)
            source.resize(256);
        m->sourceName = LinkUtil_DuplicateString(source.c_str());
    }

    for (uint32_t n = 1; n <= sectionCount; n++) {
        COFFReadSection *section = r.sections[n];
        if (!section)
            continue;
        char sectionName[256];
        std::snprintf(sectionName, sizeof sectionName, "%s", section->name ? section->name->text : "");
        if (std::strcmp(sectionName, ".idata$2") == 0) {
            m->importDescriptor = 1;
            if (gLinkSettings.exportAll && m->library)
                LinkSYM_ExcludeLibraryFromExport(m->library->name);
        }
        // Directives are carried out at once and the section makes no contribution, so its text
        // does not reach the image.
        if ((section->characteristics & 0x200) && std::strcmp(sectionName, ".drectve") == 0) {
            if (section->data && section->rawSize)
                ProcessDirectives(m, section->data, section->rawSize);
            continue;
        }
        const uint8_t *held = nullptr;
        bool symSection = std::strcmp(sectionName, ".SYM$DBG") == 0 || std::strcmp(sectionName, ".SYM$NAM") == 0;
        if (symSection) {
            if (gLinkSettings.writeSymFile && section->data) {
                // These bytes are wanted after the object's buffer is gone, so they are copied.
                // The character at index 5 tells the two names apart: 'D' in ".SYM$DBG", 'N' in
                // ".SYM$NAM".
                held = PoolBytes(section->data, section->rawSize);
                if (sectionName[5] == 'D') {
                    m->symDbg = held;
                    m->symDbgSize = section->rawSize;
                } else {
                    m->symNam = held;
                    m->symNamSize = section->rawSize;
                }
            }
        } else if (std::strncmp(sectionName, ".idata$", 7) == 0) {
            section->characteristics |= 0x40;
            if (std::strcmp(sectionName, ".idata$2") == 0 || std::strcmp(sectionName, ".idata$3") == 0) {
                // The descriptors are 4-byte aligned: the alignment field is
                // set, never ORed into what the object had.
                section->characteristics &= ~0x8u;
                section->characteristics = (section->characteristics & ~0x00F00000u) | 0x00300000;
            }
        }
        char *dollar = std::strchr(sectionName, '$');
        // ".text$mn" gives output section ".text" and group suffix "$mn"; the '$' stays in the
        // suffix. A name without '$' goes to the group with the empty suffix, which sorts first.
        std::string base = dollar ? std::string(sectionName, dollar) : std::string(sectionName);
        std::string suffix = dollar ? std::string(dollar) : std::string();
        if (base == ".debug") {
            section->characteristics |= 0x800;
            if (suffix == "$T" && (section->characteristics & 0x42000040) == 0x42000040)
                m->debugTypesSection = uint16_t(n);
        }
        OutputSection *out = LinkFile_GetOutputSection(base.c_str());

        uint8_t selection = 0;
        const char *key = nullptr;
        COFFReadSymbol *keySymbol = nullptr;
        uint32_t associated = 0;
        COFFReadSymbol *definition = m->sectionSymbols[n - 1];
        if ((section->characteristics & 0x1000) && definition) {
            if (!definition->aux || definition->aux->kind != kCOFFAuxSection) {
                linkError = 1;
                Linker_Report(2, 88, m->name);
            } else {
                selection = definition->aux->selection;
                // Selection 5 ties this section to another one and has no key of its own, so it
                // takes no part in the duplicate check.
                if (selection == 5) {
                    associated = definition->aux->number;
                    // The section takes the suffix of the section it belongs to, so both kinds
                    // sort alike. This works only for a lower section number, because
                    // contributions are filled in ascending order, and only if that section was
                    // kept.
                    if (std::strcmp(sectionName, ".exc$BBB") == 0 && associated && associated < n &&
                        m->contributions[associated - 1])
                        suffix = m->contributions[associated - 1]->group->suffix;
                } else {
                    // The key is the first symbol after the section definition that lies in this
                    // section. The search starts behind the definition's auxiliary records, which
                    // take up symbol indexes too. With no such symbol the section name serves as
                    // the key.
                    for (uint32_t i = uint32_t(definition->index) + 1 + definition->auxCount; i < r.symbolEntries;
                         i++) {
                        COFFReadSymbol *s = r.symbols[i];
                        if (s && s->section == int16_t(n)) {
                            keySymbol = s;
                            break;
                        }
                    }
                    key = keySymbol ? SymbolName(keySymbol) : sectionName;
                    // Only external keys can clash with another module; a static key names a
                    // section private to this object.
                    if (keySymbol && keySymbol->storageClass == 2) {
                        LinkSymbol *known = LinkSYM_FindSymbol(key);
                        SectionContrib *earlier = known ? known->contribution : nullptr;
                        // A section that loses is skipped here and its slot in contributions stays
                        // null. The symbol pass below takes that null as the sign to enter the
                        // section's external symbols as plain references.
                        if (earlier && earlier != kLinkAbsolute && earlier->module &&
                            ExcludeBySelection(m, earlier, selection, key, section, sectionName))
                            continue;
                    }
                }
            }
        }

        SectionContrib *c = New<SectionContrib>();
        c->section = section;
        c->module = m;
        c->comdatKey = key;
        c->associatedSection = associated;
        c->selection = selection;
        // Bytes are copied for small sections and for expanded imports, whose modules are not
        // registered with the data cache. Other contributions keep heldData null and read through
        // the cache.
        if (symSection)
            c->heldData = held;
        else if ((m->expandedImport || section->rawSize < kSmallSection) && section->data && section->rawSize)
            c->heldData = PoolBytes(section->data, section->rawSize);
        SectionGroup *group = LinkFile_GetGroup(out, suffix.c_str());
        InsertContribution(group, c, base == ".idata");
        MergeCharacteristics(out, section->characteristics);
        m->contributions[n - 1] = c;
        // The key is entered as soon as its contribution exists, so a later section with the same
        // key finds this one as the earlier definition.
        if (keySymbol && keySymbol->storageClass == 2)
            LinkSYM_AddSymbol(key, c, nullptr, keySymbol->value, 0, libraryName ? libraryName : "");
    }

    for (COFFReadSymbol *s = r.firstSymbol; s; s = s->next) {
        const char *symbolName = SymbolName(s);
        // As an unsigned 16-bit number the special values -1 (absolute) and -2 (debug) become
        // 0xFFFF and 0xFFFE, which lie above the normal section numbers.
        uint16_t sectionNumber = uint16_t(s->section);
        SectionContrib *c =
            sectionNumber >= 1 && sectionNumber <= sectionCount ? m->contributions[sectionNumber - 1] : nullptr;
        if (s->storageClass == 2) {
            LinkSymbol *entered = nullptr;
            // Section 0 means undefined. A nonzero value then makes it a common symbol with the
            // value as its size, so it is not entered as a reference.
            if (sectionNumber == 0)
                entered = LinkSYM_AddSymbol(symbolName, nullptr, nullptr, s->value, s->value ? 0 : kSymReference,
                                            libraryName ? libraryName : "");
            else if (sectionNumber <= sectionCount) {
                // A COMDAT that lost keeps its symbols out of the table, as
                // references.
                if (c)
                    entered = LinkSYM_AddSymbol(symbolName, c, nullptr, s->value, s->value ? 0 : kSymReference,
                                                libraryName ? libraryName : "");
                else
                    entered = LinkSYM_AddSymbol(symbolName, nullptr, nullptr, 0, kSymReference,
                                                libraryName ? libraryName : "");
            } else if (sectionNumber == 0xFFFF)
                entered = LinkSYM_AddSymbol(symbolName, kLinkAbsolute, nullptr, s->value, kSymAbsolute,
                                            libraryName ? libraryName : "");
            else if (sectionNumber != 0xFFFE) {
                linkError = 1;
                Linker_Report(2, 88, m->name);
                continue;
            }
            if (entered && s->index >= 0 && uint32_t(s->index) < r.symbolEntries)
                m->symbols[s->index] = entered;
        } else if (s->storageClass == 3 && c) {
            // The object writer gives these compiler names the C prefix.
            const char *plain = symbolName[0] == '_' && symbolName[1] == '.' ? symbolName + 1 : symbolName;
            // The marker symbol flags the whole contribution it lies in, not a single address.
            if (std::strcmp(plain, ".exc$T") == 0)
                c->flags |= kContribExceptionData;
            else if (std::strncmp(plain, ".sw$", 4) == 0)
                c->flags |= kContribSwitchTable;
        } else if (s->storageClass == 105) {
            if (!s->aux || s->aux->kind != kCOFFAuxWeakExternal) {
                linkError = 1;
                Linker_Report(2, 88, m->name);
                break;
            }
            // A weak external names its fallback by symbol index, which comes from the file and is
            // checked against the table first.
            COFFReadSymbol *tag = s->aux->tagIndex < r.symbolEntries ? r.symbols[s->aux->tagIndex] : nullptr;
            if (!tag) {
                linkError = 1;
                Linker_Report(2, 88, m->name);
                continue;
            }
            // Characteristics 1 (no library search) and 3 (alias) have the low bit set and give a
            // plain alias. With 2 (search libraries) the symbol is also a reference.
            uint16_t flags = (s->aux->characteristics & 1) ? uint16_t(kSymAlias) : uint16_t(kSymAlias | kSymReference);
            LinkSymbol *entered =
                LinkSYM_AddSymbol(symbolName, nullptr, SymbolName(tag), 0, flags, libraryName ? libraryName : "");
            if (s->index >= 0 && uint32_t(s->index) < r.symbolEntries)
                m->symbols[s->index] = entered;
        }
        if ((s->storageClass == 2 || s->storageClass == 3) && c)
            for (uint8_t a = 0; a < s->auxCount; a++) {
                const COFFReadAux &aux = s->aux[a];
                // For an associated section the auxiliary number is the 1-based section it depends
                // on. The dependent contribution is hung on that target, so that whoever visits
                // the target can reach its dependents. If the target was dropped, nothing is
                // recorded.
                if (aux.kind != kCOFFAuxSection || aux.selection != 5 || !aux.number || aux.number > sectionCount)
                    continue;
                if (SectionContrib *target = m->contributions[aux.number - 1]) {
                    auto *node = New<ComdatAssociation>();
                    node->contribution = c;
                    node->next = target->associations;
                    target->associations = node;
                }
            }
    }

    // The module's bytes now go to the data cache. They are handed over as already loaded only for
    // a project object in fast-link mode; otherwise the cache gets null and must load them through
    // ObjectLoader. The small-section copies above had to be made before the project data is
    // released here.
    if (!m->expandedImport) {
        bool resident = entry && entry->data && gLinkSettings.fastLink;
        m->data = data_cache_add(gLinkDataCache, ObjectLoader, m, resident ? data : nullptr, size);
        if (entry && !resident)
            Linker_ReleaseObjectData(entry);
        // The pointers into the caller's buffer are cleared, since that buffer may be freed or
        // reloaded elsewhere. From now on the bytes are reached through LinkFile_ContribData.
        for (uint32_t n = 1; n <= sectionCount; n++)
            if (r.sections[n])
                r.sections[n]->data = nullptr;
        r.data = nullptr;
    } else
        for (uint32_t n = 1; n <= sectionCount; n++)
            if (r.sections[n] && m->contributions[n - 1])
                r.sections[n]->data = m->contributions[n - 1]->heldData;
    return m;
}

// Moves the groups of one output section into another and leaves the first pointing at the second
// through mergeTarget. If the sections are unknown, equal, already merged or would form a loop, or
// if the groups do not fit into the order, nothing changes and nothing is reported.
void MergeSections(const char *fromName, const char *toName)
{
    OutputSection *from = LinkFile_FindOutputSection(fromName);
    OutputSection *to = LinkFile_FindOutputSection(toName);
    if (!from || !to || from == to || from->mergeTarget)
        return;
    // If the target already leads back to the source, the merge would make mergeTarget a circle,
    // and the loops that follow it would never end.
    for (OutputSection *t = to; t->mergeTarget; t = t->mergeTarget)
        if (t->mergeTarget == from)
            return;
    while (to->mergeTarget)
        to = to->mergeTarget;
    if (to == from || !from->groups)
        return;
    SectionGroup *g1 = from->groups, *gn = g1;
    while (gn->next && gn->next->section == from)
        gn = gn->next;
    // Finds the target group after which the source groups belong. A target group with the same
    // non-empty suffix as the first source group stops the merge; an empty suffix may be shared.
    SectionGroup *p = nullptr;
    for (SectionGroup *g = to->groups; g; g = g->next) {
        int order = std::strcmp(g->suffix, g1->suffix);
        if (order == 0 && g1->suffix[0])
            return;
        if (order < 0)
            p = g;
    }
    if (p && std::strcmp(p->suffix, g1->suffix) >= 0)
        Linker_InternalError(1, 0, __FILE__, "MergeSections", __LINE__);
    // The source groups have to fit between p and its successor. With "$a" and "$z" in the target,
    // "$b" to "$c" fits after "$a", but "$b" to "$zz" does not, since "$z" would fall inside the
    // range.
    if (p && p->next && std::strcmp(p->next->suffix, gn->suffix) <= 0)
        return;
    // A section that has initialized data (0x40) takes up file space, so the uninitialized flag
    // (0x80) cannot stay set beside it.
    uint32_t merged = from->characteristics | to->characteristics;
    if (merged & 0x40)
        merged &= ~0x80u;
    to->characteristics = merged;
    // The target's own range is noted before the first foreign group arrives, and only once, so
    // later merges do not widen it.
    if (!to->firstOwnGroup) {
        to->firstOwnGroup = to->groups;
        SectionGroup *last = to->groups;
        while (last && last->next && last->next->section == to)
            last = last->next;
        to->lastOwnGroup = last;
    }
    SectionGroup *end = gn->next;
    SectionGroup *first = nullptr, *last = nullptr;
    for (SectionGroup *g = g1; g != end;) {
        // The contributions move to the target's group of that suffix, which LinkFile_GetGroup
        // creates if needed. Each one must point at its new group, and an existing chain is
        // extended at its end, so the target's own pieces come first.
        SectionGroup *next = g->next;
        SectionGroup *target = LinkFile_GetGroup(to, g->suffix);
        for (SectionContrib *c = g->first; c; c = c->next)
            c->group = target;
        if (g->first) {
            if (target->last) {
                target->last->next = g->first;
                g->first->previous = target->last;
            } else
                target->first = g->first;
            target->last = g->last;
        }
        g->first = g->last = nullptr;
        g->section = to;
        if (!first)
            first = target;
        last = target;
        g = next;
    }
    // The emptied section stays in the list as a forwarder, flagged for removal with 0x800. Its
    // own group range now names the target's groups that took its contributions.
    from->mergeTarget = to;
    from->characteristics |= 0x800;
    from->groups = nullptr;
    from->firstOwnGroup = first;
    from->lastOwnGroup = last;
}

// ---- Libraries ----

namespace {

LibraryFile *gIndexLibrary;
void (*gIndexError)(const char *format, ...);
struct IndexFailure {};

[[noreturn]] void IndexFail(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Reports the message and leaves ReadIndex by an exception, which LinkFile_ReadArchiveIndex
// catches. gIndexError must be set, and the call must come from within that try block.
void IndexFail(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gIndexError("%s", text);
    throw IndexFailure{};
}

// Reads the decimal size field at bytes 48 to 57, stopping at the first non-digit. Ten digits can
// reach 9999999999, more than 32 bits hold, so the sum is made in 64 bits and capped at
// 0xFFFFFFFF.
uint32_t HeaderSize(const uint8_t *header)
{
    uint64_t size = 0;
    for (int i = 48; i < 58 && header[i] >= '0' && header[i] <= '9'; i++)
        size = size * 10 + uint32_t(header[i] - '0');
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
}

uint32_t GetBE32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Checks a table of count entries from start; cuts it back to what fits.
uint32_t ArVerifyAndAdjust(LibraryFile *library, uint32_t start, uint32_t count, uint32_t entrySize, const char *table)
{
    if (start > library->size)
        IndexFail("Start point of %s (%d) is past end of library '%s'!\n", table, int(start), library->name);
    // A table that is too long is reported but still used as far as it fits. With start 100, 10
    // entries of 4 bytes and a library of 120 bytes, 140 exceeds 120 and the count becomes 20 / 4
    // = 5. If not even one entry fits, reading fails.
    if (uint64_t(start) + uint64_t(count) * entrySize > library->size) {
        gIndexError("Extent of %s (%u entries, %u bytes) exceeds size of library %s (%u bytes)\n", table, count,
                    unsigned(uint64_t(count) * entrySize), library->name, library->size);
        count = (library->size - start) / entrySize;
        if (!count)
            IndexFail("Could not fix up %s in library '%s' (now %d entries?)\n", table, library->name, int(count));
    }
    return count;
}

// Reads the archive's symbol index and member headers into the library record. The bytes, size and
// name must be set. Failure does not come back as false but as an IndexFailure exception.
bool ReadIndex(LibraryFile *lib)
{
    const uint8_t *d = lib->data;
    const uint32_t size = lib->size;
    if (size < 8 || std::memcmp(d, "!<arch>\n", 8) != 0)
        IndexFail("Library '%s' is not a SysV archive\n", lib->name);
    uint32_t first = 0, second = 0, longNames = 0, longSize = 0;
    uint32_t firstSize = 0, secondSize = 0;
    uint32_t pos = 8;
    uint32_t firstMember = 0;
    while (uint64_t(pos) + kMemberHeaderSize <= size) {
        const uint8_t *h = d + pos;
        if (h[58] != 0x60 || h[59] != 0x0A)
            IndexFail("Library '%s' is not a current SysV archive\n", lib->name);
        uint32_t memberSize = HeaderSize(h);
        uint32_t body = pos + kMemberHeaderSize;
        // A member named "/" is a linker member: the first holds big-endian member offsets, the
        // second a little-endian member table with 16-bit indexes. "//" holds the long names. The
        // first member with another name ends the walk.
        if (std::memcmp(h, "/               ", 16) == 0) {
            if (!first) {
                first = body;
                firstSize = memberSize;
            } else {
                second = body;
                secondSize = memberSize;
            }
        } else if (std::memcmp(h, "//              ", 16) == 0) {
            longNames = body;
            longSize = memberSize;
        } else {
            firstMember = pos;
            break;
        }
        uint64_t next = uint64_t(body) + memberSize;
        // Members start at even offsets, so an odd size is followed by one byte of padding.
        next += next & 1;
        if (next > size)
            break;
        pos = uint32_t(next);
    }
    if (!first && !second)
        IndexFail("Could not find symbol index in library '%s'\n", lib->name);
    std::vector<uint32_t> offsets;
    std::vector<uint16_t> members;
    std::vector<const char *> names;
    const uint8_t *nameStart = nullptr;
    uint32_t nameLimit = 0;
    // The second linker member is preferred when there is one, since it already lists the members
    // and refers to them by number.
    if (second) {
        uint32_t end = std::min<uint64_t>(size, uint64_t(second) + secondSize);
        if (second + 4 > end)
            IndexFail("Library '%s' is not a current SysV archive\n", lib->name);
        uint32_t count = ArVerifyAndAdjust(lib, second + 4, COFFRead_GetU32(d + second), 4, "AR member offset table");
        for (uint32_t i = 0; i < count; i++)
            offsets.push_back(COFFRead_GetU32(d + second + 4 + 4 * i));
        uint32_t at = second + 4 + 4 * count;
        if (at + 4 > size)
            IndexFail("Symbol name table (at %d) extends beyond end of library '%s'", int(at), lib->name);
        uint32_t symbols = ArVerifyAndAdjust(lib, at + 4, COFFRead_GetU32(d + at), 2, "AR index table");
        at += 4;
        for (uint32_t i = 0; i < symbols; i++) {
            uint16_t member = COFFRead_GetU16(d + at + 2 * i);
            if (member > count)
                IndexFail("Symbol %d refers to nonexistent member %d in library '%s'\n", int(i), int(member),
                          lib->name);
            // Member numbers count from 1 here, and the first-member branch below produces the
            // same form, so a user of symbolMembers has to subtract 1 to index memberOffsets.
            members.push_back(member);
        }
        nameStart = d + at + 2 * symbols;
        nameLimit = uint32_t(std::min<uint64_t>(end, size) - (at + 2 * symbols));
    } else {
        uint32_t end = std::min<uint64_t>(size, uint64_t(first) + firstSize);
        if (first + 4 > end)
            IndexFail("Library '%s' is not a current SysV archive\n", lib->name);
        uint32_t symbols = ArVerifyAndAdjust(lib, first + 4, GetBE32(d + first), 4, "index table");
        std::vector<uint32_t> symbolOffsets;
        for (uint32_t i = 0; i < symbols; i++) {
            uint32_t offset = GetBE32(d + first + 4 + 4 * i);
            // Offsets from the file are checked for alignment, range and the header's end bytes,
            // so that a symbol cannot lead to something that is not a member.
            if (offset & 1)
                IndexFail("Invalid archive structure (members not aligned) in library '%s'", lib->name);
            if (uint64_t(offset) + kMemberHeaderSize > size)
                IndexFail("Symbol %d refers to member at offset %d past end of library '%s'\n", int(i), int(offset),
                          lib->name);
            if (d[offset + 58] != 0x60 || d[offset + 59] != 0x0A)
                IndexFail("Symbol %d at offset %d does not correspond to a member in library '%s'\n", int(i),
                          int(offset), lib->name);
            symbolOffsets.push_back(offset);
        }
        // Without a second linker member the member table is every member
        // after the special ones, so that a dump of the archive also shows
        // the members that define no symbol; a damaged header ends the walk.
        offsets = symbolOffsets;
        for (uint64_t at = firstMember; firstMember && at + kMemberHeaderSize <= size;) {
            const uint8_t *h = d + at;
            if (h[58] != 0x60 || h[59] != 0x0A)
                break;
            offsets.push_back(uint32_t(at));
            at += kMemberHeaderSize + uint64_t(HeaderSize(h));
            at += at & 1;
        }
        // Members named by several symbols, or found both by a symbol and by the walk, appear more
        // than once; sorting and removing repeats leaves one entry each.
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        // The position in the sorted table plus 1 is the member number. With offsets 100, 200 and
        // 300, a symbol at 200 has lower-bound position 1 and gets member 2.
        for (uint32_t o : symbolOffsets)
            members.push_back(uint16_t(std::lower_bound(offsets.begin(), offsets.end(), o) - offsets.begin() + 1));
        nameStart = d + first + 4 + 4 * symbols;
        nameLimit = end - (first + 4 + 4 * symbols);
    }
    lib->memberCount = uint32_t(offsets.size());
    lib->memberOffsets = New<uint32_t>(lib->memberCount + 1);
    lib->memberSizes = New<uint32_t>(lib->memberCount + 1);
    lib->memberNames = New<const char *>(lib->memberCount + 1);
    for (uint32_t i = 0; i < lib->memberCount; i++) {
        uint32_t o = offsets[i];
        if (uint64_t(o) + kMemberHeaderSize > size)
            IndexFail("Member %d starts past end of library '%s'\n", int(i + 1), lib->name);
        const uint8_t *h = d + o;
        lib->memberOffsets[i] = o;
        // A size that runs past the end of the file is cut to what is there. The check above
        // guarantees that the subtraction does not wrap.
        lib->memberSizes[i] = std::min<uint64_t>(HeaderSize(h), size - o - kMemberHeaderSize);
        // A slash followed by digits is an offset into the long-name table: "/25" means the name
        // that starts at byte 25 of the "//" member.
        if (h[0] == '/' && h[1] >= '0' && h[1] <= '9') {
            uint32_t at = 0;
            for (int k = 1; k < 16 && h[k] >= '0' && h[k] <= '9'; k++)
                at = at * 10 + uint32_t(h[k] - '0');
            if (!longNames || uint64_t(longNames) + longSize > size)
                IndexFail("String table extends beyond end of library '%s'\n", lib->name);
            if (at >= longSize)
                IndexFail("Long name entry '%.*s' points past end of string table in '%s'\n", 16,
                          reinterpret_cast<const char *>(h), lib->name);
            // A name ends at a NUL, or at "/\n" in GNU and LLVM archives.
            const char *p = reinterpret_cast<const char *>(d + longNames + at);
            size_t n = 0, limit = longSize - at;
            while (n < limit && p[n] && p[n] != '\n' && !(p[n] == '/' && (n + 1 == limit || p[n + 1] == '\n')))
                n++;
            lib->memberNames[i] = PoolCopy(p, n);
        } else {
            // A short name fills 16 bytes, padded with spaces and possibly closed by a slash:
            // "foo.obj/" becomes "foo.obj". A lone "/" is kept.
            size_t n = 16;
            while (n && h[n - 1] == ' ')
                n--;
            if (n > 1 && h[n - 1] == '/')
                n--;
            lib->memberNames[i] = PoolCopy(reinterpret_cast<const char *>(h), n);
        }
    }
    lib->symbolCount = uint32_t(members.size());
    lib->symbolMembers = New<uint16_t>(lib->symbolCount + 1);
    lib->symbolNames = New<const char *>(lib->symbolCount + 1);
    // The names lie one after another, each ending in a NUL, in the same order as the index
    // entries, so the i-th name goes with the i-th member. nameLimit keeps memchr inside the
    // table.
    uint32_t used = 0;
    for (uint32_t i = 0; i < lib->symbolCount; i++) {
        const void *nul = used < nameLimit ? std::memchr(nameStart + used, 0, nameLimit - used) : nullptr;
        if (!nul)
            IndexFail("Symbol name table (at %d) extends beyond end of library '%s'", int(nameStart - d), lib->name);
        size_t n = static_cast<const uint8_t *>(nul) - (nameStart + used);
        lib->symbolNames[i] = PoolCopy(reinterpret_cast<const char *>(nameStart + used), n);
        lib->symbolMembers[i] = members[i];
        used += uint32_t(n + 1);
    }
    return true;
}

void IndexErrorToLink(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Passes an index message to the linker's report without its trailing newlines. It sets linkError
// even for a table that is merely cut back and still read, so the link counts as failed in that
// case too.
void IndexErrorToLink(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    size_t n = std::strlen(text);
    while (n && text[n - 1] == '\n')
        text[--n] = 0;
    linkError = 1;
    Linker_Report(2, kLinkMsgInvalidObjectReason, gIndexLibrary ? gIndexLibrary->name : "", text);
}

void CloseOpenLibrary()
{
    if (gOpenDescriptor >= 0)
        LinkUtil_CloseTrackedFile(gOpenDescriptor);
    gOpenDescriptor = -1;
    gOpenLibrary = nullptr;
}

// The member's bytes after its header: in place when the library is held,
// else read from its file into `owned`.
const uint8_t *MemberBytes(LibraryFile *lib, uint32_t member, uint8_t **owned)
{
    uint32_t offset = lib->memberOffsets[member];
    uint32_t size = lib->memberSizes[member];
    *owned = nullptr;
    if (lib->data)
        return lib->data + offset + kMemberHeaderSize;
    auto *buffer = static_cast<uint8_t *>(PluginOS_NewPtr(size + kMemberHeaderSize));
    if (!buffer) {
        // If memory is short, the data cache is asked to give some back and the allocation is
        // tried once more before the link stops.
        data_cache_unreserve(gLinkDataCache, 0);
        buffer = static_cast<uint8_t *>(PluginOS_NewPtr(size + kMemberHeaderSize));
        if (!buffer)
            Link_OutOfMemory();
    }
    if (gOpenLibrary != lib) {
        CloseOpenLibrary();
        // The descriptor is reset on failure, so that a later CloseOpenLibrary does not close a
        // file that was never opened.
        if (LinkUtil_OpenTrackedFile(lib->path, &gOpenDescriptor) != 0) {
            gOpenDescriptor = -1;
            PluginOS_DisposePtr(buffer);
            linkError = 1;
            Linker_Report(2, kLinkMsgErrorOpening, lib->path);
            throw LinkerAbort{1};
        }
        gOpenLibrary = lib;
    }
    // The read starts at the member header, so the buffer has 60 extra bytes in front. The
    // returned pointer lies behind them; only the pointer in owned may be given to
    // PluginOS_DisposePtr.
    if (PluginOS_ReadAt(gOpenDescriptor, int32_t(offset), buffer, int32_t(size + kMemberHeaderSize)) != 0) {
        PluginOS_DisposePtr(buffer);
        linkError = 1;
        Linker_Report(2, kLinkMsgErrorReading, lib->path);
        throw LinkerAbort{1};
    }
    *owned = buffer;
    return buffer + kMemberHeaderSize;
}

// The data cache's callback: load nonzero fetches a module's bytes, zero lets them go. Library
// members are read by their zero-based number into memberData, and project objects go through
// their project entry.
void ObjectLoader(void *context, uint32_t, int load, const uint8_t **data)
{
    auto *m = static_cast<ObjectModule *>(context);
    if (m->library) {
        if (load) {
            *data = MemberBytes(m->library, m->memberNumber, &m->memberData);
        } else {
            PluginOS_DisposePtr(m->memberData);
            m->memberData = nullptr;
        }
        return;
    }
    if (!m->entry)
        Linker_InternalError(1, 0, __FILE__, "link_obj_loader", __LINE__);
    if (!load) {
        Linker_ReleaseObjectData(m->entry);
        return;
    }
    KXResult result = Linker_LoadObjectData(m->entry);
    // Result 7 leads to one more try after the cache has been asked to free memory; anything but
    // success after that ends the link as out of memory.
    if (result == 7) {
        data_cache_unreserve(gLinkDataCache, 0);
        result = Linker_LoadObjectData(m->entry);
    }
    if (result != kKXNoErr || !m->entry->data)
        Link_OutOfMemory();
    *data = m->entry->data;
}

}  // namespace

void link_obj_loader(ObjectModule *module, uint32_t size, int load, const uint8_t **data)
{
    ObjectLoader(module, size, load, data);
}

// Reads the index of a library whose data, size and name are already set, and sorts it. The
// callback receives the messages; false means the index is unusable, and fields filled before the
// failure may remain in the record.
bool LinkFile_ReadArchiveIndex(LibraryFile *library, void (*error)(const char *format, ...))
{
    gIndexError = error;
    try {
        ReadIndex(library);
    } catch (const IndexFailure &) {
        return false;
    }
    LinkFile_SortIndex(library);
    return true;
}

// Puts the symbol names in strcmp order and moves the member numbers along with them. The sort is
// stable, so a symbol defined by several members keeps them in index order.
void LinkFile_SortIndex(LibraryFile *lib)
{
    std::vector<uint32_t> order(lib->symbolCount);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [lib](uint32_t a, uint32_t b) {
        return std::strcmp(lib->symbolNames[a], lib->symbolNames[b]) < 0;
    });
    std::vector<const char *> names(lib->symbolCount);
    std::vector<uint16_t> members(lib->symbolCount);
    // The permutation is applied into separate arrays, because writing in place would overwrite
    // entries that are still to be read.
    for (uint32_t i = 0; i < lib->symbolCount; i++) {
        names[i] = lib->symbolNames[order[i]];
        members[i] = lib->symbolMembers[order[i]];
    }
    std::copy(names.begin(), names.end(), lib->symbolNames);
    std::copy(members.begin(), members.end(), lib->symbolMembers);
}

// Only the file name counts, not the directory and not the case, so two libraries of the same name
// in different folders are taken for one.
LibraryFile *LinkFile_FindLibrary(const char *path)
{
    const char *name = FileOf(path);
    for (LibraryFile *l = gLinkLibraries; l; l = l->next)
        if (LinkUtil_CompareNoCaseN(l->name, name, 0xFFFFFFFFu) == 0)
            return l;
    return nullptr;
}

bool LinkFile_IsLibraryOpen(const char *name) { return LinkFile_FindLibrary(name) != nullptr; }

// Loads a library, indexes it and appends it to the list. The whole file is read even if its bytes
// are not kept, because the index is built from memory. On failure the result stays null and the
// record does not join the list.
bool LinkFile_OpenLibrary(const char *path, LibraryFile **result)
{
    *result = nullptr;
    LibraryFile *lib = New<LibraryFile>();
    int fd = -1;
    if (LinkUtil_OpenTrackedFile(path, &fd) != 0) {
        linkError = 1;
        Linker_Report(2, kLinkMsgErrorOpening, path);
        return false;
    }
    uint32_t size = 0;
    PluginOS_GetSize(fd, &size);
    auto *data = static_cast<uint8_t *>(PluginOS_NewPtr(size ? size : 1));
    if (!data) {
        LinkUtil_CloseTrackedFile(fd);
        linkError = 1;
        Linker_Report(2, kLinkMsgOutOfMemory);
        return false;
    }
    if (size && PluginOS_ReadAt(fd, 0, data, int32_t(size)) != 0) {
        LinkUtil_CloseTrackedFile(fd);
        PluginOS_DisposePtr(data);
        linkError = 1;
        Linker_Report(2, kLinkMsgErrorReading, path);
        return false;
    }
    LinkUtil_CloseTrackedFile(fd);
    lib->number = ++gLibraryCount;
    lib->name = LinkUtil_DuplicateString(FileOf(path));
    lib->path = LinkUtil_DuplicateString(path);
    lib->size = size;
    lib->data = lib->ownData = data;
    // An archive with no members is just its 8-byte signature, so anything below 9 bytes counts as
    // an empty library. It succeeds without joining the list and has no modules array.
    if (size < 9) {
        PluginOS_DisposePtr(data);
        lib->data = lib->ownData = nullptr;
        *result = lib;
        return true;
    }
    gIndexLibrary = lib;
    bool ok = LinkFile_ReadArchiveIndex(lib, IndexErrorToLink);
    gIndexLibrary = nullptr;
    if (!ok) {
        PluginOS_DisposePtr(data);
        lib->data = lib->ownData = nullptr;
        linkError = 1;
        return false;
    }
    lib->modules = New<ObjectModule *>(lib->memberCount + 1);
    // The index holds its own copies of names, offsets and sizes, so the bytes can go. A null data
    // pointer is what makes MemberBytes read from the file.
    if (size >= kHeldLibraryLimit) {
        PluginOS_DisposePtr(data);
        lib->data = lib->ownData = nullptr;
    }
    *gLibraryTail = lib;
    gLibraryTail = &lib->next;
    *result = lib;
    return true;
}

// Frees the library bytes and any member buffers still loaded, and clears the pointers. The
// records stay in the list, but contribution data that came from those buffers must not be used
// after this.
void LinkFile_ReleaseLibraries()
{
    CloseOpenLibrary();
    for (LibraryFile *l = gLinkLibraries; l; l = l->next) {
        for (uint32_t i = 0; l->modules && i < l->memberCount; i++)
            if (l->modules[i] && l->modules[i]->memberData) {
                PluginOS_DisposePtr(l->modules[i]->memberData);
                l->modules[i]->memberData = nullptr;
            }
        PluginOS_DisposePtr(l->ownData);
        l->ownData = nullptr;
        l->data = nullptr;
    }
}

const uint8_t *LinkFile_MemberBytes(LibraryFile *library, uint32_t member, uint8_t **owned)
{
    return MemberBytes(library, member, owned);
}

ObjectModule *AddLibModule(LibraryFile *lib, uint32_t member)
{
    if (member >= lib->memberCount)
        Linker_InternalError(1, 0, __FILE__, "AddLibModule", __LINE__);
    // A member is read once; asking again gives the same module. A member that failed is not
    // remembered, so another request would process it again.
    if (lib->modules[member])
        return lib->modules[member];
    Linker_CheckUserBreak();
    uint8_t *owned = nullptr;
    const uint8_t *bytes = MemberBytes(lib, member, &owned);
    const char *memberName = lib->memberNames[member][0] ? lib->memberNames[member] : lib->name;
    ObjectModule *m = ProcessObjectModule(bytes, memberName, uint32_t(std::time(nullptr)),
                                          NameTable_GetName(memberName), lib->memberSizes[member], nullptr, lib,
                                          uint16_t(member), NameTable_GetName(lib->name)->text);
    // The buffer can go now because ProcessObjectModule has copied what it keeps and registered
    // the module with the cache, which reloads the member when its bytes are needed.
    PluginOS_DisposePtr(owned);
    if (!m)
        return nullptr;
    lib->modules[member] = m;
    // The library is announced once, with its first linked member. A request that has not been
    // reported yet is marked as reported and gets message 13 instead of 14.
    if (!lib->membersLinked) {
        lib->membersLinked = 1;
        int32_t number = 14;
        if (lib->request && !lib->request->reported) {
            lib->request->reported = 1;
            number = 13;
        }
        Msg_ShowStatus(gLinkerRequest.messages, number, lib->name);
        if (gLinkSettings.verboseMessages)
            Linker_Report(0, number, lib->name);
    }
    return m;
}

// True when other is a library whose name starts with "QSL_" and contains one of the three
// spellings tested, and candidate is one of the five listed runtime libraries. The prefix and the
// runtime names ignore case.
bool LinkFile_PreferPlatformRuntime(const char *candidate, const char *other)
{
    if (!candidate || !other || !StartsNoCase(other, "QSL_"))
        return false;
    if (!std::strstr(other, "Orvantis") && !std::strstr(other, "orvantis") && !std::strstr(other, "ORVANTIS"))
        return false;
    for (const char *runtime : {"rtposix.lib", "libc.lib", "rtappstart.lib", "rtdllstart.lib", "rtbase.lib"})
        if (LinkUtil_CompareNoCaseN(candidate, runtime, 0xFFFFFFFFu) == 0)
            return true;
    return false;
}

// The same test for either order of the two names. If both start with "QSL_", only the first is
// treated as such, and the result is false because the second is none of the listed runtimes.
bool LinkFile_IsRuntimePair(const char *a, const char *b)
{
    if (!a || !b)
        return false;
    if (StartsNoCase(a, "QSL_"))
        return LinkFile_PreferPlatformRuntime(b, a);
    if (StartsNoCase(b, "QSL_"))
        return LinkFile_PreferPlatformRuntime(a, b);
    return false;
}

// True for a symbol defined by a member of a "QSL_" library that has not been rechecked.
// LinkFile_MarkRechecked turns the answer to false for good, so a loop over such symbols handles
// each one once. The kLinkAbsolute marker is sorted out before the contribution is followed.
bool LinkFile_IsQslDefinition(const LinkSymbol *symbol)
{
    SectionContrib *c = symbol->contribution;
    return c && c != kLinkAbsolute && c->module && c->module->library &&
           StartsNoCase(c->module->library->name, "QSL_") && !(symbol->flags & kSymRechecked);
}

void LinkFile_MarkRechecked(LinkSymbol *symbol) { symbol->flags |= kSymRechecked; }

bool LinkFile_IsArchive(const char *path)
{
    int fd = -1;
    if (PluginOS_OpenRead(path, &fd) != 0)
        return false;
    char head[8] = {};
    bool ok = PluginOS_ReadAt(fd, 0, head, 8) == 0 && std::memcmp(head, "!<arch>\n", 8) == 0;
    PluginOS_Close(fd);
    return ok;
}

// ---- DLLs in the project ------------------------------------------------

namespace {

// The export names of a DLL as the plain C symbols a program imports.
ExportEntry *ExportEntriesOf(const COFFExportEntry *list)
{
    ExportEntry *head = nullptr, **tail = &head;
    for (const COFFExportEntry *x = list; x; x = x->next) {
        ExportEntry *e = New<ExportEntry>();
        if (x->name) {
            e->exportName = LinkUtil_DuplicateString(x->name);
            // Names that start with '?' or '@' are already decorated and are used as they are.
            // Others get the C prefix: "Open" is imported as "_Open". An export without a name
            // becomes "_ordinal" plus its number, such as "_ordinal12".
            bool decorated = x->name[0] == '?' || x->name[0] == '@';
            e->internalName =
                decorated ? e->exportName : LinkUtil_DuplicateString((std::string("_") + x->name).c_str());
        } else {
            e->noName = 1;
            e->internalName = LinkUtil_DuplicateString(("_ordinal" + std::to_string(x->ordinal)).c_str());
        }
        e->ordinal = x->ordinal;
        *tail = e;
        tail = &e->next;
    }
    return head;
}

}  // namespace

bool LinkFile_ReadImageExports(const char *path, ExportEntry **exports)
{
    *exports = nullptr;
    int fd = -1;
    if (LinkUtil_OpenTrackedFile(path, &fd) != 0) {
        linkError = 1;
        Linker_Report(2, kLinkMsgErrorOpening, path);
        return false;
    }
    uint32_t size = 0;
    PluginOS_GetSize(fd, &size);
    std::vector<uint8_t> bytes(size ? size : 1);
    bool read = !size || PluginOS_ReadAt(fd, 0, bytes.data(), int32_t(size)) == 0;
    LinkUtil_CloseTrackedFile(fd);
    if (!read) {
        linkError = 1;
        Linker_Report(2, kLinkMsgErrorReading, path);
        return false;
    }
    COFFReader r;
    COFFRead_Init(&r, Linker_ReaderError, Linker_ReaderWarning, FileOf(path), bytes.data(), size);
    bool ok = COFFRead_ReadHeaders(&r) && COFFRead_ReadDataDirectories(&r) && COFFRead_ReadSections(&r);
    const COFFDataDirectory *dir = ok && r.dataDirectoryCount ? &r.dataDirectories[0] : nullptr;
    const uint8_t *at = dir && dir->size ? COFFRead_RVAToOffset(&r, dir->rva) : nullptr;
    // The directory's stated size may reach past the bytes the file has for it. The size is
    // lowered until the range can be read: 200 falls to 40, the length of the fixed directory, and
    // then by one at a time.
    COFFExportDirectory directory{};
    uint32_t available = dir ? dir->size : 0;
    while (at && available && !COFFRead_RVAToBytes(&r, dir->rva, available))
        available = available > 40 ? 40 : available - 1;
    if (!at || !COFFRead_ReadExports(&r, &directory, at, available)) {
        COFFRead_Clear(&r);
        linkError = 1;
        Linker_Report(2, kLinkMsgInvalidObjectReason, FileOf(path), "no export directory");
        return false;
    }
    *exports = ExportEntriesOf(COFFRead_BuildExportList(&r, &directory));
    COFFRead_Clear(&r);
    return true;
}

// Enters the exports of a DLL image in the link's own export table. They are marked as decorated
// because their internal names already have the final form.
bool LinkFile_AddImageExports(ProjectFileEntry *entry)
{
    ExportEntry *list = nullptr;
    if (!LinkFile_ReadImageExports(entry->path ? entry->path->text : entry->name->text, &list))
        return false;
    for (ExportEntry *e = list; e; e = e->next)
        LinkSYM_AddExport(e->exportName, e->internalName, e->ordinal, e->isData, e->noName, e->isPrivate)->decorated =
            1;
    return true;
}

// Makes a DLL in the project linkable through an import library of the same base name in the
// output directory, so "bin/foo.dll" uses "foo.lib" there. The library is built only if the one on
// disk is out of date, and then opened like any other or added to the library being built.
bool LinkFile_OpenImportSource(ProjectFileEntry *entry, bool forLibraryBuild)
{
    const char *dll = entry->path ? entry->path->text : entry->name->text;
    std::string name = FileOf(dll);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    char libraryPath[kLinkPathSize];
    if (!Linker_JoinPath(libraryPath, gLinkerRequest.outputDirectory.path, (name + ".lib").c_str())) {
        linkError = 1;
        Linker_Report(2, kLinkMsgErrorCreating, (name + ".lib").c_str());
        return false;
    }
    uint32_t libraryTime = 0, dllTime = 0;
    // The library must be strictly newer than both the DLL and the project entry. Equal times, or
    // a time that cannot be read, lead to a rebuild.
    bool current = PluginOS_GetModTime(libraryPath, &libraryTime) == 0 && PluginOS_GetModTime(dll, &dllTime) == 0 &&
                   libraryTime > dllTime && libraryTime > entry->modDate;
    if (!current) {
        ExportEntry *list = nullptr;
        // The import library is kept beside the outputs for the next link
        // and read back at once, so it is finished here.
        if (!LinkFile_ReadImageExports(dll, &list) ||
            !LinkLib_BuildImportLibrary(dll, libraryPath, list, gLinkSettings.compactImportLib) ||
            !LinkUtil_FinishOutput(libraryPath))
            return false;
    }
    if (forLibraryBuild)
        return LinkLib_AddLibraryMembers(libraryPath);
    LibraryFile *library = nullptr;
    return LinkFile_OpenLibrary(libraryPath, &library);
}
