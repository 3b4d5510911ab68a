// Object loading, the data cache, the symbol table, libraries and
// resolution, over the linker's records: objects and archives made by the
// Windows tools, loaded as a link loads them.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BackEnd/x86/Linker/LinkCache.h"
#include "BackEnd/x86/Linker/LinkFile.h"
#include "BackEnd/x86/Linker/LinkSYM.h"
#include "BackEnd/x86/Linker/Linki86.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "FrontEnd/Common/NameTable.h"
#include "tests/BackEnd/Common/Import/ImportTestSupport.h"
#include "tests/Src/Library/FakeFramework.h"

using namespace importtest;

namespace {

// ---- The data cache ----

struct Item {
    uint32_t size;
    // Values 0 and 1 both end with no lock held; a value n above 1 leaves n - 1 locks held.
    uint32_t locks;
    bool pinned;
};

// Every item is given this same megabyte, so an item's size is only a number to the cache; the
// sizes used below all stay under it.
std::vector<uint8_t> gBytes(1 << 20);
// Ids in the order of unloading. It is global because the loader callback fills it, so each test
// has to clear it first.
std::vector<int> gUnloaded;

// Serves both directions: a nonzero load hands out the shared bytes, and zero records the id. The
// context pointer is no address but the item's index cast to a pointer.
void Loader(void *context, uint32_t, int load, const uint8_t **data)
{
    if (load)
        *data = gBytes.data();
    else
        gUnloaded.push_back(int(reinterpret_cast<intptr_t>(context)));
}

TEST(DataCacheTest, TrimmingAndBudgets)
{
    // Budgets and trim targets are in bytes. For the budget of 0 the two expected unloads happen
    // at different times, item 0 while item 1 loads and item 1 on the trim, so the loop checks
    // them apart. With equal weights, 100 + 200 bytes trimmed to 299 lose item 0 and keep 200.
    struct Case {
        const char *name;
        int64_t budget;
        std::vector<Item> items;  // loaded in order, then locked `locks` times in all
        int64_t trimTo;
        std::vector<int> unloaded;  // in order
        int64_t limitAtLeast;
    } cases[] = {
        {"locked twice, unlocked once, stays", 1 << 20, {{100, 2, false}, {100, 0, false}}, 0, {1}, 0},
        {"a budget of 0 grows to each load", 0, {{5000, 0, false}, {3000, 0, false}}, 0, {0, 1}, 5000},
        {"a pinned item is passed over", 1 << 20, {{100, 0, true}, {100, 0, false}}, 0, {1}, 0},
        // weights after the trim's ageing: 2, 2 * 2, 10 * 2; eight times
        // the missing byte releases the lightest one only.
        {"the lightest goes first",
         1 << 20,
         {{40960, 0, false}, {8192, 0, false}, {100, 0, false}},
         40960 + 8192 + 100 - 1,
         {2},
         0},
        {"equal weights go by id", 1 << 20, {{100, 0, false}, {200, 0, false}}, 299, {0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gUnloaded.clear();
        DataCache *cache = LinkFile_CreateDataCache(c.budget, "test");
        std::vector<DataHandle *> handles;
        for (size_t i = 0; i < c.items.size(); i++) {
            // The index doubles as the context, so the ids in gUnloaded can be compared with
            // positions in the case's list.
            DataHandle *h =
                data_cache_add(cache, Loader, reinterpret_cast<void *>(intptr_t(i)), nullptr, c.items[i].size);
            // The first lock is what loads the item; adding it only registers the loader and the
            // size.
            data_handle_lock(h);
            // One more lock than asked for is taken and the asked-for
            // number of unlocks is left out: lock twice, unlock once.
            for (uint32_t k = 1; k < c.items[i].locks; k++)
                data_handle_lock(h);
            data_handle_unlock(h);
            // Pinning follows the load, since loading an item again clears its pin, as the next
            // test shows.
            if (c.items[i].pinned)
                data_handle_pin(h);
            handles.push_back(h);
        }
        // With a budget of 0 the limit must have grown to at least 5000, the larger of the two
        // loads, rather than the load being refused.
        EXPECT_GE(cache->limit, c.limitAtLeast);
        if (c.budget == 0) {
            // Every load fitted by raising the budget, and unloaded what it could.
            EXPECT_EQ(gUnloaded, std::vector<int>{0});
            gUnloaded.clear();
            data_cache_unreserve(cache, c.trimTo);
            EXPECT_EQ(gUnloaded, std::vector<int>{1});
        } else {
            data_cache_unreserve(cache, c.trimTo);
            EXPECT_EQ(gUnloaded, c.unloaded);
        }
        // Skipped for a budget of 0, because gUnloaded was cleared halfway there and no longer
        // lists every unloaded item.
        for (size_t i = 0; c.budget && i < handles.size(); i++) {
            bool unloaded = std::find(gUnloaded.begin(), gUnloaded.end(), int(i)) != gUnloaded.end();
            EXPECT_EQ(data_handle_is_resident(handles[i]), !unloaded) << i;
        }
        data_cache_dispose(cache);
    }
}

// A pin holds only for the load it was set on: it survives a trim and a resize, but not a fresh
// load.
TEST(DataCacheTest, APinnedItemLoadedAgainCanBeTrimmed)
{
    gUnloaded.clear();
    DataCache *cache = LinkFile_CreateDataCache(1 << 20, "test");
    DataHandle *h = data_cache_add(cache, Loader, nullptr, nullptr, 100);
    data_handle_lock(h);
    data_handle_unlock(h);
    data_handle_pin(h);
    // The target of 0 cannot be reached while the pinned item stays, and the result reports that.
    EXPECT_FALSE(data_cache_unreserve(cache, 0));
    EXPECT_TRUE(data_handle_is_resident(h));
    data_cache_resize(cache, 1 << 20);
    EXPECT_TRUE(h->pinned);
    // Imitates the unload by hand, as a pinned item is not trimmed. The data pointer and the
    // cache's resident count are reset together, so that the next lock loads the item anew and the
    // count starts from nothing.
    h->data = nullptr;  // as after an unload
    cache->resident = 0;
    data_handle_lock(h);
    data_handle_unlock(h);
    EXPECT_FALSE(h->pinned);
    EXPECT_TRUE(data_cache_unreserve(cache, 0));
    data_cache_dispose(cache);
}

// ---- The linker's records ----

class LinkFileTest : public ReaderTest {
protected:
    void SetUp() override
    {
        // The pools get their memory through the current plug-in context.
        KXSetCurrentPluginContext(fake_.Context());
        ReaderTest::SetUp();
        // The settings are zeroed before the modules start, and two of them are then switched on;
        // tests change others as they need.
        std::memset(&gLinkSettings, 0, sizeof gLinkSettings);
        std::memset(&gLinkerRequest, 0, sizeof gLinkerRequest);
        gLinkSettings.useDefaultLibs = 1;
        gLinkSettings.fastLink = 1;
        Linker_InitModules();
        // Large enough for these small objects; the budget test puts its own caches in its place.
        gLinkDataCache = LinkFile_CreateDataCache(64 << 20, "linker");
    }
    void TearDown() override
    {
        // The cache goes first, while the libraries, modules and pools are still there, and the
        // global is cleared so that it does not keep a dangling pointer.
        data_cache_dispose(gLinkDataCache);
        gLinkDataCache = nullptr;
        LinkFile_ReleaseLibraries();
        Linker_TermModules();
        ReaderTest::TearDown();
        KXClearCurrentPluginContext();
    }

    FakeFramework fake_;

    // Writes the source and runs clang for 32-bit Windows, so names carry the i386 decorations the
    // tests expect, such as _f@4. The last extension decides between C and assembly and is
    // replaced: "g.s" gives "g.obj". Returns the object's name for Load.
    std::string Compile(const std::string &name, const std::string &source, const std::string &flags = "")
    {
        WriteFile(name, source);
        std::string object = name.substr(0, name.rfind('.')) + ".obj";
        RunTool("clang --target=i686-pc-windows-msvc -c " + flags + " " + name + " -o " + object);
        return object;
    }

    // Loads an object file as a project object whose bytes stay held.
    ObjectModule *Load(const std::string &object)
    {
        // The module and its entry point into these bytes, so the string is owned by the fixture
        // and not by this call.
        auto *text = new std::string(ReadFile(object));
        kept_.emplace_back(text);
        auto *entry = static_cast<ProjectFileEntry *>(Mem_GlobalAlloc(sizeof(ProjectFileEntry)));
        // Zeroed first, so that every field not set below is 0 or null.
        std::memset(entry, 0, sizeof *entry);
        entry->data = reinterpret_cast<const uint8_t *>(text->data());
        entry->dataSize = uint32_t(text->size());
        entry->name = NameTable_GetName(object.c_str());
        // The result can be null when the object is not accepted, so tests that use the module
        // check it first.
        return ProcessObjectModule(entry->data, object.c_str(), 0, entry->name, entry->dataSize, entry, nullptr, 0,
                                   nullptr);
    }

    // A failed open is recorded but does not stop the test, and the pointer may then still be
    // null; tests that read the library assert on it.
    LibraryFile *Library(const std::string &path)
    {
        LibraryFile *library = nullptr;
        EXPECT_TRUE(LinkFile_OpenLibrary(path.c_str(), &library)) << path;
        return library;
    }

    // Uses the lookup that follows aliases, so a weak name counts as defined when its target is. A
    // symbol that exists but has no contribution, such as a plain reference, does not count.
    static bool IsDefined(const char *name)
    {
        LinkSymbol *s = LinkSYM_Lookup(name);
        return s && s->contribution;
    }

    // A member's slot in modules stays null until that member is loaded, so this tells what
    // resolution really pulled in. Names come in the order of the member table, not of loading.
    static std::vector<std::string> LoadedMembers(const LibraryFile *library)
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < library->memberCount; i++)
            if (library->modules[i])
                names.push_back(library->memberNames[i]);
        return names;
    }

    // Each string is held through a pointer, so that growth of the vector does not move a string
    // whose bytes a module is using.
    std::vector<std::unique_ptr<std::string>> kept_;
};

// The sections arrive as $b, $a and plain, and must end as plain, $a, $b: the order comes from the
// suffix and not from the input.
TEST_F(LinkFileTest, GroupsSortBySuffix)
{
    Load(Compile("g.s", ".section .text$b,\"xr\"\n.byte 1\n.section .text$a,\"xr\"\n.byte 2\n.text\n.byte 3\n"));
    OutputSection *text = LinkFile_FindOutputSection(".text");
    ASSERT_NE(text, nullptr);
    std::vector<std::string> suffixes;
    for (SectionGroup *g = text->groups; g; g = g->next)
        suffixes.push_back(g->suffix);
    EXPECT_EQ(suffixes, (std::vector<std::string>{"", "$a", "$b"}));
}

// The group taken over from .rdata is sorted in among those of .text by its suffix, so $z lands
// after $a.
TEST_F(LinkFileTest, MergedSectionsMoveTheirGroups)
{
    Load(Compile("m.s", ".section .rdata$z,\"dr\"\n.byte 1\n.section .text$a,\"xr\"\n.byte 2\n"));
    MergeSections(".rdata", ".text");
    OutputSection *rdata = LinkFile_FindOutputSection(".rdata");
    OutputSection *text = LinkFile_FindOutputSection(".text");
    EXPECT_EQ(rdata->mergeTarget, text);
    // Bit 0x800 is the PE flag for a section left out of the image: the merged section stays in
    // the table as an empty shell.
    EXPECT_TRUE(rdata->characteristics & 0x800);
    std::vector<std::string> suffixes;
    for (SectionGroup *g = text->groups; g; g = g->next)
        suffixes.push_back(g->suffix);
    EXPECT_EQ(suffixes, (std::vector<std::string>{"", "$a", "$z"}));
    // The contribution is still found under its original name, yet its group now belongs to .text.
    EXPECT_EQ(LinkFile_FindContribution(".rdata$z", nullptr)->group->section, text);
    MergeSections(".text", ".rdata");  // back into what was merged: nothing
    EXPECT_EQ(text->mergeTarget, nullptr);
}

// The first object spells its directives by hand, and the second leaves them to the compiler.
// Exports _a, _b and _v lose the leading underscore in the export name, while the stdcall _f@4
// keeps its full decoration.
TEST_F(LinkFileTest, DirectivesInBothSpellings)
{
    Load(Compile("d1.s", ".section .drectve,\"yn\"\n.ascii \"-export:_a,data -export:_b -defaultlib:x \"\n"));
    Load(Compile("d2.c", "__declspec(dllexport) int __stdcall f(int a) { return a; }\n"
                         "__declspec(dllexport) int v;\n#pragma comment(lib, \"y\")\n"));
    std::vector<std::string> exports;
    for (ExportEntry *e = gLinkExports; e; e = e->next)
        exports.push_back(std::string(e->exportName) + " " + e->internalName + (e->isData ? " DATA" : "") +
                          (e->fromDirective ? " directive" : ""));
    EXPECT_EQ(exports, (std::vector<std::string>{"a _a DATA directive", "b _b directive", "_f@4 _f@4 directive",
                                                 "v _v DATA directive"}));
    std::vector<std::string> libraries;
    for (DefaultLibEntry *d = gLinkDefaultLibs; d; d = d->next)
        libraries.push_back(d->name + std::string(d->directive ? " directive" : ""));
    EXPECT_EQ(libraries, (std::vector<std::string>{"x directive", "y directive"}));
}

TEST_F(LinkFileTest, ComdatSelections)
{
    // 6, largest: the larger copy is kept, silently, whichever comes first.
    const char *largest = ".section .data$v,\"dw\",largest,_v\n.globl _v\n_v: .fill %d,1,0\n";
    char small[200], large[200];
    // The template's %d is the number of bytes filled, so the copies are 4 and 12 bytes long.
    std::snprintf(small, sizeof small, largest, 4);
    std::snprintf(large, sizeof large, largest, 12);
    // Small, large, small: the second load has to replace a kept copy and the third has to be
    // dropped, which covers both orders.
    ObjectModule *a = Load(Compile("l1.s", small));
    ObjectModule *b = Load(Compile("l2.s", large));
    ObjectModule *c = Load(Compile("l3.s", small));
    ASSERT_TRUE(a && b && c);
    // linkError is checked after each group that must pass, so that the error expected at the end
    // can only come from the duplicate function.
    EXPECT_FALSE(linkError);
    LinkSymbol *v = LinkSYM_FindSymbol("_v");
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->contribution);
    EXPECT_EQ(v->contribution->module, b);

    // 2, any: the second copy is dropped and the first defines the symbol.
    ObjectModule *s1 = Load(Compile("s1.c", "__declspec(selectany) int s = 1;\n"));
    Load(Compile("s2.c", "__declspec(selectany) int s = 1;\n"));
    EXPECT_FALSE(linkError);
    EXPECT_EQ(LinkSYM_FindSymbol("_s")->contribution->module, s1);

    // 1, no duplicates, in two objects: an error.
    Load(Compile("n1.c", "int f1(void) { return 1; }\n", "-ffunction-sections"));
    Load(Compile("n2.c", "int f1(void) { return 1; }\n", "-ffunction-sections"));
    EXPECT_TRUE(linkError);
}

// Import descriptors from many objects form one array that the loader walks in steps of 20 bytes,
// so padding between contributions would break it. The test asks for 64-byte alignment in
// .idata$2, which would leave 44 bytes after a descriptor, and expects it to be overruled.
TEST_F(LinkFileTest, ImportDescriptorSectionsGetTheirAlignmentSet)
{
    ObjectModule *m = Load(Compile("i.s", ".section .idata$2,\"dw\"\n.p2align 6\n.long 0\n"
                                          ".section .idata$3,\"dw\"\n.long 0\n"));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->importDescriptor);
    // Sections that gave no contribution have a null slot and are passed over.
    for (uint32_t n = 0; n < m->reader.sectionsRead; n++)
        if (m->contributions[n]) {
            // The mask selects the alignment field of the characteristics; 3 in it means 4 bytes.
            // .idata$3, which asks for nothing, must get the same value.
            EXPECT_EQ(m->contributions[n]->section->characteristics & 0x00F00000, 0x00300000u) << n;
        }
    EXPECT_EQ(LinkFile_FindOutputSection(".idata")->characteristics & 0x00F00000, 0x00300000u);
}

TEST_F(LinkFileTest, SectionNumbersOutsideTheObject)
{
    // @feat.00 is absolute, a debug symbol has section -2.
    ObjectModule *m = Load(Compile("f.c", "int f(void) { return 1; }\n", "-g"));
    ASSERT_NE(m, nullptr);
    // The unchanged object must load without error, so that the failure below is due to the
    // patched section number.
    EXPECT_FALSE(linkError);
    std::string bytes = ReadFile("f.obj");
    // A symbol in section 0x7FFF of an object with a handful of sections.
    uint32_t symbols = uint8_t(bytes[8]) | uint8_t(bytes[9]) << 8 | uint8_t(bytes[10]) << 16;
    for (uint32_t i = 0; i < 40; i++) {
        // Symbol records are 18 bytes long, with the section number at offset 12 and the storage
        // class at offset 16.
        size_t at = symbols + 18 * i;
        if (at + 18 > bytes.size())
            break;
        // Class 2 is external, and a nonzero section number means that the symbol is defined here.
        // The first such symbol is patched and the search ends.
        if (bytes[at + 16] == 2 && uint8_t(bytes[at + 12]) != 0) {
            Put16(bytes, at + 12, 0x7FFF);
            break;
        }
    }
    WriteFile("bad.obj", bytes);
    Load("bad.obj");
    EXPECT_TRUE(linkError);
}

TEST_F(LinkFileTest, SymbolTableRules)
{
    // The C, stdcall, fastcall, C++ and import spellings of one name have to share a slot, since
    // an export given as plain f is matched against its decorated definitions through it.
    EXPECT_EQ(LinkSYM_CoreSlot("f"), LinkSYM_CoreSlot("_f@8"));
    EXPECT_EQ(LinkSYM_CoreSlot("f"), LinkSYM_CoreSlot("?f@@YAHH@Z"));
    EXPECT_EQ(LinkSYM_CoreSlot("f"), LinkSYM_CoreSlot("@f@8"));
    EXPECT_EQ(LinkSYM_CoreSlot("f"), LinkSYM_CoreSlot("__imp__f@8"));

    COFFReadSection record{};
    // Symbol values come in as addresses and are stored relative to their section: 0x18 in a
    // section at 0x10 is kept as 8.
    record.virtualAddress = 0x10;
    SectionContrib section{};
    section.section = &record;

    // With no contribution, a nonzero value is the size of a common. The larger of two sizes wins,
    // so 4 and then 16 leave 16.
    LinkSYM_AddSymbol("_c", nullptr, nullptr, 4, 0, "");
    LinkSYM_AddSymbol("_c", nullptr, nullptr, 16, 0, "");
    EXPECT_EQ(LinkSYM_FindSymbol("_c")->value, 16u);
    // A real definition takes over the common, and the value changes from a size to an offset.
    LinkSYM_AddSymbol("_c", &section, nullptr, 0x18, 0, "");
    EXPECT_EQ(LinkSYM_FindSymbol("_c")->contribution, &section);
    EXPECT_EQ(LinkSYM_FindSymbol("_c")->value, 8u);

    // Repeating an absolute symbol with the same value is harmless; only a different value is an
    // error.
    LinkSYM_AddSymbol("_abs", kLinkAbsolute, nullptr, 5, kSymAbsolute, "");
    LinkSYM_AddSymbol("_abs", kLinkAbsolute, nullptr, 5, kSymAbsolute, "");
    EXPECT_FALSE(linkError);
    LinkSYM_AddSymbol("_abs", kLinkAbsolute, nullptr, 6, kSymAbsolute, "");
    EXPECT_TRUE(linkError);
    // Cleared by hand, since the error would otherwise still be set and the next check would prove
    // nothing.
    linkError = 0;
    // An absolute value may not replace a definition in a section, but the reverse, tested last,
    // does replace the absolute symbol.
    LinkSYM_AddSymbol("_c", kLinkAbsolute, nullptr, 1, kSymAbsolute, "");
    EXPECT_TRUE(linkError);
    linkError = 0;
    LinkSYM_AddSymbol("_abs", &section, nullptr, 0x10, 0, "");
    EXPECT_EQ(LinkSYM_FindSymbol("_abs")->contribution, &section);
}

TEST_F(LinkFileTest, WeakExternals)
{
    COFFReadSection record{};
    SectionContrib section{};
    section.section = &record;

    // An undefined reference becomes an alias, and lookups answer the target.
    LinkSYM_AddSymbol("_w", nullptr, nullptr, 0, kSymReference, "");
    LinkSYM_AddSymbol("_t", &section, nullptr, 4, 0, "");
    LinkSYM_AddSymbol("_w", nullptr, "_t", 0, kSymAlias, "");
    // LinkSYM_Lookup follows the alias, while LinkSYM_FindSymbol returns the record of the very
    // name asked for; the test needs both to tell them apart.
    EXPECT_EQ(LinkSYM_Lookup("_w"), LinkSYM_FindSymbol("_t"));

    // A definition at offset 0 is not replaced by an alias.
    LinkSYM_AddSymbol("_d", &section, nullptr, 0, kSymReference, "");
    LinkSYM_AddSymbol("_d", nullptr, "_t", 0, kSymAlias, "");
    EXPECT_EQ(LinkSYM_Lookup("_d"), LinkSYM_FindSymbol("_d"));

    // A later definition ends the alias.
    LinkSYM_AddSymbol("_w", &section, nullptr, 8, 0, "");
    LinkSymbol *w = LinkSYM_FindSymbol("_w");
    EXPECT_FALSE(w->flags & kSymAlias);
    // The flag and the target must go together, or a lookup could still be led away from the new
    // definition.
    EXPECT_EQ(w->aliasTarget, nullptr);
    EXPECT_EQ(LinkSYM_Lookup("_w"), w);

    // Two aliases that name each other end as undefined, with an error.
    LinkSYM_AddSymbol("_p", nullptr, "_q", 0, kSymAlias | kSymReference, "");
    LinkSYM_AddSymbol("_q", nullptr, "_p", 0, kSymAlias | kSymReference, "");
    // The lookup has to notice the circle and answer null instead of following it without end.
    EXPECT_EQ(LinkSYM_Lookup("_p"), nullptr);
    // With no entry point wanted, the error must come from the two aliases and not from a missing
    // startup routine.
    gLinkSettings.noEntry = 1;
    LinkSYM_ResolveReferences();
    EXPECT_TRUE(linkError);
}

TEST_F(LinkFileTest, EntryPointAndSubsystem)
{
    // The program's main function picks the startup routine and, if none is set, the subsystem: 3
    // is console and 2 is windowed. With neither a main function nor a subsystem, the console
    // startup is assumed and the subsystem stays 0. A DLL takes its own startup name, whose
    // decoration depends on the subsystem: plain for 9, with @12 for 2.
    struct Case {
        const char *defines;
        uint8_t subsystem, dll;
        const char *entry;
        uint8_t subsystemAfter;
    } cases[] = {
        {"_main", 0, 0, "_mainCRTStartup", 3},        {"_WinMain@16", 0, 0, "_WinMainCRTStartup", 2},
        {"_wmain", 0, 0, "_wmainCRTStartup", 3},      {nullptr, 0, 0, "_mainCRTStartup", 0},
        {nullptr, 2, 0, "_WinMainCRTStartup", 2},     {nullptr, 9, 1, "__DllMainCRTStartup", 9},
        {nullptr, 2, 1, "__DllMainCRTStartup@12", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        // Drops the symbols of the previous row; a _main left over would decide the next row too.
        LinkSYM_InitTables();
        // Both are written by resolution, so they are set again for each row.
        gLinkSettings.entryName[0] = 0;
        gLinkSettings.subsystem = c.subsystem;
        gLinkSettings.isDLL = c.dll;
        if (c.defines)
            LinkSYM_AddSymbol(c.defines, kLinkAbsolute, nullptr, 0, kSymAbsolute, "");
        // No row defines the startup routine itself, so linkError is not looked at here.
        LinkSYM_ResolveReferences();
        EXPECT_STREQ(gLinkSettings.entryName, c.entry);
        EXPECT_EQ(gLinkSettings.subsystem, c.subsystemAfter);
    }
}

TEST_F(LinkFileTest, ExportsFindDecoratedDefinitions)
{
    COFFReadSection record{};
    record.characteristics = 0x60000020;
    SectionContrib code{};
    code.section = &record;
    gLinkSettings.noEntry = 1;

    LinkSYM_AddSymbol("_f@8", &code, nullptr, 0, 0, "");
    // The export asks for the plain name. Resolution must keep "f" as the public name and change
    // only the internal name to the definition found.
    ExportEntry *f = LinkSYM_AddExport("f", "f", 0, false, false, false);
    LinkSYM_ResolveReferences();
    EXPECT_FALSE(linkError);
    EXPECT_STREQ(f->exportName, "f");
    EXPECT_STREQ(f->internalName, "_f@8");
    EXPECT_EQ(f->resolved, LinkSYM_FindSymbol("_f@8"));
    EXPECT_TRUE(LinkSYM_FindSymbol("_f@8")->flags & kSymExported);
    // Type 3 of the import name types tells the reader to strip the prefix and everything from the
    // @ on, so that _f@8 gives f. Type 2 would strip only the prefix and leave f@8.
    EXPECT_EQ(LinkSYM_ExportNameType(f), 3u);

    // A C++ definition of the same core as well: not unique.
    LinkSYM_InitTables();
    LinkSYM_AddSymbol("_g@8", &code, nullptr, 0, 0, "");
    // Both definitions reduce to the core g, so neither may be chosen silently.
    LinkSYM_AddSymbol("?g@@YAHH@Z", &code, nullptr, 0, 0, "");
    LinkSYM_AddExport("g", "g", 0, false, false, false);
    LinkSYM_ResolveReferences();
    EXPECT_TRUE(linkError);

    // Nothing defines it.
    linkError = 0;
    LinkSYM_InitTables();
    LinkSYM_AddExport("h", "h", 0, false, false, false);
    LinkSYM_ResolveReferences();
    EXPECT_TRUE(linkError);

    // Export-all with every library excluded exports nothing.
    linkError = 0;
    LinkSYM_InitTables();
    LinkSYM_AddSymbol("_k", &code, nullptr, 0, 0, "");
    // The symbol _k belongs to no export list and would be a candidate for export-all.
    LinkSYM_ExcludeAllLibrariesFromExport();
    LinkSYM_ExportAllSymbols();
    // This also shows that LinkSYM_InitTables emptied the export list, as h was added before it.
    EXPECT_EQ(gLinkExports, nullptr);
}

// The expected layout runs from the strictest alignment to the loosest, with alignment following
// from the size: 8 gives 8, 12 gives 4, 6 gives 2 and 1 gives 1. So _b lies at 0, _a at 8, _c at
// 20 and _d at 26, with no padding. Sorting by size would have put _a first.
TEST_F(LinkFileTest, CommonsByAlignment)
{
    for (auto [name, size] : {std::pair{"_a", 12u}, {"_b", 8u}, {"_c", 6u}, {"_d", 1u}})
        LinkSYM_AddSymbol(name, nullptr, nullptr, size, 0, "");
    LinkSYM_ResolveCommons();
    EXPECT_EQ(LinkSYM_FindSymbol("_b")->value, 0u);
    EXPECT_EQ(LinkSYM_FindSymbol("_a")->value, 8u);
    EXPECT_EQ(LinkSYM_FindSymbol("_c")->value, 20u);
    EXPECT_EQ(LinkSYM_FindSymbol("_d")->value, 26u);
}

TEST_F(LinkFileTest, ArchivesLoadOnlyTheMembersNeeded)
{
    Compile("lx.c", "int xf(void) { return 3; }\n");
    // At 29 characters the member name does not fit the 16-byte name field of an archive header,
    // so it is stored in a separate table that the reader must consult.
    Compile("a_member_with_a_long_name.c", "int yf(void) { return 5; }\n");
    RunTool("llvm-lib /out:x.lib lx.obj a_member_with_a_long_name.obj");
    RunTool("llvm-ar rcs --format=gnu gnu.a lx.obj a_member_with_a_long_name.obj");
    for (const char *name : {"x.lib", "gnu.a"}) {
        SCOPED_TRACE(name);
        // Each round starts from empty tables, so that nothing loaded from the first archive can
        // satisfy the second.
        LinkFile_Init();
        LinkSYM_InitTables();
        LibraryFile *library = Library(name);
        ASSERT_NE(library, nullptr);
        std::set<std::string> members(library->memberNames, library->memberNames + library->memberCount);
        EXPECT_TRUE(members.count("a_member_with_a_long_name.obj")) << *members.begin();
        EXPECT_TRUE(members.count("lx.obj"));
        // A reference alone is what makes resolution search the library; opening it loads no
        // member.
        LinkSYM_AddReference("_yf");
        gLinkSettings.noEntry = 1;
        LinkSYM_ResolveReferences();
        EXPECT_TRUE(IsDefined("_yf"));
        // The other function must not even have an entry in the table, which shows that its member
        // was never read in.
        EXPECT_FALSE(LinkSYM_FindSymbol("_xf"));
        EXPECT_EQ(LoadedMembers(library), std::vector<std::string>{"a_member_with_a_long_name.obj"});
    }
}

// Runs the same checks over two kinds of import library: short import records made here, and the
// MinGW archive, whose members are ordinary objects. One reference must bring both the thunk and
// the __imp_ pointer, but no unrelated import.
TEST_F(LinkFileTest, ImportLibrariesDefineImportsAndThunks)
{
    WriteFile("k2.def", "LIBRARY k2.dll\nEXPORTS\nGetTickCount@0\nGetVersion@0\nvalue DATA\n");
    RunTool("llvm-dlltool -k -m i386 -d k2.def -l k2.lib");
    std::string mingw = "/usr/i686-w64-mingw32/lib/";
    for (std::string name : {std::string("k2.lib"), mingw + "libkernel32.a"}) {
        SCOPED_TRACE(name);
        LinkFile_Init();
        LinkSYM_InitTables();
        LibraryFile *library = Library(name);
        ASSERT_NE(library, nullptr);
        LinkSYM_AddReference("_GetTickCount@0");
        gLinkSettings.noEntry = 1;
        LinkSYM_ResolveReferences();
        EXPECT_FALSE(linkError);
        EXPECT_TRUE(IsDefined("_GetTickCount@0"));
        EXPECT_TRUE(IsDefined("__imp__GetTickCount@0"));
        EXPECT_FALSE(IsDefined("__imp__GetVersion@0"));
        // A loose bound: the import needs a few helper members besides its own, but nowhere near
        // the whole library.
        EXPECT_LT(LoadedMembers(library).size(), 8u);
        if (name == "k2.lib") {
            ObjectModule *import = nullptr;
            // Short imports are expanded into modules of their own, and this finds the one made
            // for the reference.
            for (ObjectModule *m = gLinkModules; m; m = m->next)
                if (m->expandedImport)
                    import = m;
            ASSERT_NE(import, nullptr);
            LinkSymbol *thunk = LinkSYM_FindSymbol("_GetTickCount@0");
            EXPECT_STREQ(thunk->contribution->section->name->text, ".text");
            // The import name of name type "undecorated".
            SectionContrib *names = LinkFile_FindContribution(".idata$6", nullptr);
            ASSERT_NE(names, nullptr);
            // An import name entry begins with a two-byte hint, so the text starts at offset 2.
            // The def file says GetTickCount@0, and the name must come out without the underscore
            // and the @0.
            EXPECT_STREQ(reinterpret_cast<const char *>(names->heldData + 2), "GetTickCount");
        }
    }
}

TEST_F(LinkFileTest, ShortImportsAreBounded)
{
    WriteFile("k3.def", "LIBRARY k3.dll\nEXPORTS\nf\n");
    RunTool("llvm-dlltool -m i386 -d k3.def -l k3.lib");
    std::string bytes = ReadFile("k3.lib");
    // Every short import's SizeOfData made to run past its member.
    for (size_t at = bytes.find(std::string("\0\0\xff\xff", 4)); at != std::string::npos;
         at = bytes.find(std::string("\0\0\xff\xff", 4), at + 1))
        Put32(bytes, at + 12, 0x7FFFFFF0);
    WriteFile("bad.lib", bytes);
    LibraryFile *library = Library("bad.lib");
    ASSERT_NE(library, nullptr);
    LinkSYM_AddReference("_f");
    gLinkSettings.noEntry = 1;
    LinkSYM_ResolveReferences();
    // Either outcome is accepted, an undefined import or a reported error; only an import defined
    // without complaint from the broken record fails.
    EXPECT_FALSE(IsDefined("__imp__f") && !linkError);
}

// A budget of 0 forces data out of the cache and back in during the link, whereas 64 MB holds
// everything; the set of defined symbols must not depend on that.
TEST_F(LinkFileTest, TheSmallestBudgetResolvesTheSame)
{
    Compile("k.c", "int __stdcall GetTickCount(void);\nint __stdcall GetVersion(void);\n"
                   "int main(void) { return GetTickCount() + GetVersion(); }\n");
    std::vector<std::set<std::string>> results;
    for (int64_t budget : {int64_t(0), int64_t(64) << 20}) {
        LinkFile_Init();
        LinkSYM_InitTables();
        // The first round disposes of the cache from SetUp, the second of the one from the first
        // round, and TearDown of the last.
        data_cache_dispose(gLinkDataCache);
        gLinkDataCache = LinkFile_CreateDataCache(budget, "linker");
        gLinkSettings.fastLink = 0;
        Load("k.obj");
        Library("/usr/i686-w64-mingw32/lib/libkernel32.a");
        gLinkSettings.noEntry = 1;
        LinkSYM_ResolveReferences();
        LinkSYM_ResolveCommons();
        std::set<std::string> defined;
        // Walks every chain of the symbol table. Collecting the names in a set makes the
        // comparison independent of the order in which symbols were added.
        for (LinkSymbol *slot : gLinkSymbolSlots)
            for (LinkSymbol *s = slot; s; s = s->nextFull)
                if (s->contribution)
                    defined.insert(s->name);
        results.push_back(defined);
        LinkFile_ReleaseLibraries();
    }
    EXPECT_EQ(results[0], results[1]);
    // Two empty sets would also be equal, so one import that has to be there is checked by name.
    EXPECT_TRUE(results[0].count("__imp__GetVersion@0"));
}

}  // namespace
