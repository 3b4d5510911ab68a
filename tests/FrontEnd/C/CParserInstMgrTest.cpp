// The template instance database through its interface: images written to
// a file given by a full path, read back field by field; damaged and cut
// images; the decisions for inline functions against what other units
// define.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParserInstMgr.h"
#include "FrontEndFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes *b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t get32(const Bytes &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

struct Entry {
    uint32_t name, file;
    uint8_t hasDef;
};

// A database image: the current header, the strings, the entries.
Bytes Image(const std::vector<std::string> &strings, const std::vector<Entry> &entries,
            uint32_t version = kInstMgrVersion)
{
    Bytes b;
    put32(&b, kInstMgrMagic);
    put32(&b, version);
    put32(&b, kInstMgrMagicSum);
    put32(&b, 0);
    put32(&b, static_cast<uint32_t>(strings.size()));
    for (const std::string &s : strings) {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
    }
    for (const Entry &e : entries) {
        put32(&b, e.name);
        put32(&b, e.file);
        b.push_back(e.hasDef);
    }
    return b;
}

class InstMgrTest : public FrontEndTest {
protected:
    std::string path;

    void SetUp() override
    {
        FrontEndTest::SetUp();
        char dir[] = "/tmp/qz-instmgr-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        path = std::string(dir) + "/kxinst.db";
        copts.instance_manager = 1;
        copts.cplusplus = 1;
        CParser_InstMgrFileName = N(path.c_str());
        CParser_InstMgrNoteLevel = 1;
    }
    void TearDown() override
    {
        std::remove(path.c_str());
        rmdir(path.substr(0, path.rfind('/')).c_str());
        copts.instance_manager = 0;
        copts.cplusplus = 0;
        CParser_InstMgrInit();
        FrontEndTest::TearDown();
    }

    void Store(const Bytes &b)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), b.size());
    }
    Bytes Load()
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // The entries read, as {name, file, has_def} texts.
    static std::vector<std::string> Table()
    {
        std::vector<std::string> out;
        InstanceEntry *const *table = CParser_InstMgrTable();
        for (uint32_t b = 0; b < kInstMgrBuckets; ++b)
            for (InstanceEntry *e = table[b]; e; e = e->next)
                out.push_back(std::string(e->name ? e->name->text : "?") + "|" + (e->file ? e->file->text : "?") + "|" +
                              std::to_string(e->has_def));
        return out;
    }

    static bool Noted(const std::string &text)
    {
        for (const HostReport &r : Reports())
            if (r.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    // An inline function with a shared definition, as the inliner asks about.
    Object *InlineFunction(const char *name)
    {
        Object *f = Func(CScope_GlobalNamespace, name, FuncType({}, &stsignedint));
        f->qual |= Q_INLINE | Q_SELECTANY;
        f->sclass = SCLASS_NONE;
        return f;
    }
};

TEST_F(InstMgrTest, AnImageIsReadEntryByEntry)
{
    Store(Image({"f", "/src/a.cpp", "g"}, {{0, 1, 1}, {2, 1, 0}}));
    CParser_InstMgrOpen(false);
    EXPECT_FALSE(CParser_InstMgrWasReset());
    EXPECT_FALSE(CParser_InstMgrIsDirty());
    std::vector<std::string> table = Table();
    std::sort(table.begin(), table.end());
    EXPECT_EQ(table, (std::vector<std::string>{"f|/src/a.cpp|1", "g|/src/a.cpp|0"}));
    EXPECT_TRUE(Reports().empty());
}

// Each of these images is damaged: the whole database counts as corrupt
// and starts over empty, to be written again.
TEST_F(InstMgrTest, DamagedOrCutImagesStartOver)
{
    Bytes good = Image({"f", "/src/a.cpp"}, {{0, 1, 1}});
    struct Row {
        const char *what;
        Bytes image;
    } rows[] = {
        {"a name index equal to the string count", Image({"f", "/src/a.cpp"}, {{2, 1, 1}})},
        {"a file index past the strings", Image({"f", "/src/a.cpp"}, {{0, 7, 1}})},
        {"an entry cut short", Bytes(good.begin(), good.end() - 3)},
        {"a string without its end", Bytes(good.begin(), good.begin() + 24)},
        {"a string count larger than the file", Image({"f"}, {})},
        {"a header cut short", Bytes(good.begin(), good.begin() + 12)},
        {"an empty file", Bytes()},
    };
    put32(&rows[4].image, 0);  // keeps the file long enough to be read
    rows[4].image[16] = 0xFF;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ClearReports();
        Store(row.image);
        CParser_InstMgrOpen(false);
        EXPECT_TRUE(CParser_InstMgrWasReset());
        EXPECT_TRUE(CParser_InstMgrIsDirty());
        EXPECT_TRUE(Table().empty());
        EXPECT_TRUE(Noted("database was corrupt, starting over"));
    }
}

TEST_F(InstMgrTest, AnotherVersionOrProjectStartsOverWithItsOwnNote)
{
    Bytes other = Image({"f", "/src/a.cpp"}, {{0, 1, 1}}, 1);
    Bytes project = Image({"f", "/src/a.cpp"}, {{0, 1, 1}});
    project[12] = 7;
    for (const Bytes &image : {other, project}) {
        ClearReports();
        Store(image);
        CParser_InstMgrOpen(false);
        EXPECT_TRUE(CParser_InstMgrWasReset());
        EXPECT_TRUE(Table().empty());
        EXPECT_TRUE(Noted("database format or project layout changed; starting over"));
    }
}

TEST_F(InstMgrTest, NoDatabaseIsAnEmptyOneThatNeedsNoWriting)
{
    CParser_InstMgrOpen(false);
    EXPECT_FALSE(CParser_InstMgrIsDirty());
    EXPECT_FALSE(CParser_InstMgrWasReset());
    CParser_InstMgrWrite();
    EXPECT_TRUE(Load().empty());
}

// A function another unit defines is left to it: this unit records that it
// needs it, and the object is marked as defined elsewhere.
TEST_F(InstMgrTest, AFunctionDefinedElsewhereIsOnlyNeeded)
{
    Object *f = InlineFunction("f");
    std::string link = CMangler_GetLinkName(f)->text;
    Store(Image({link, "/src/a.cpp"}, {{0, 1, 1}}));
    CParser_InstMgrOpen(false);
    EXPECT_FALSE(CParser_InstMgrMustGenerate(f));
    EXPECT_TRUE(f->flags & OBJECT_FLAGS_DEFINED);
    EXPECT_TRUE(CParser_InstMgrIsDirty());

    // The second question of this unit gets the same answer from its entry.
    EXPECT_FALSE(CParser_InstMgrMustGenerate(f));
    CParser_InstMgrWrite();
    Bytes b = Load();
    ASSERT_GE(b.size(), 20u);
    EXPECT_EQ(get32(b, 0), kInstMgrMagic);
    EXPECT_EQ(get32(b, 4), kInstMgrVersion);
    EXPECT_EQ(get32(b, 8), kInstMgrMagicSum);
    EXPECT_EQ(get32(b, 12), 0u);
    ASSERT_EQ(get32(b, 16), 3u);  // the name, this unit, the other unit
    size_t at = 20;
    std::vector<std::string> strings;
    for (int i = 0; i < 3; ++i) {
        strings.emplace_back(reinterpret_cast<const char *>(b.data() + at));
        at += strings.back().size() + 1;
    }
    EXPECT_EQ(strings[0], link);
    EXPECT_NE(strings[1], strings[2]);
    EXPECT_EQ(strings[2], "/src/a.cpp");
    ASSERT_EQ(b.size() - at, 18u);
    // In the walk order: this unit's new entry heads the bucket.
    EXPECT_EQ(get32(b, at), 0u);
    EXPECT_EQ(get32(b, at + 4), 1u);
    EXPECT_EQ(b[at + 8], 0);
    EXPECT_EQ(get32(b, at + 9), 0u);
    EXPECT_EQ(get32(b, at + 13), 2u);
    EXPECT_EQ(b[at + 17], 1);
    EXPECT_FALSE(CParser_InstMgrIsDirty());
}

TEST_F(InstMgrTest, TheFirstUnitToAskDefinesIt)
{
    Object *f = InlineFunction("f");
    CParser_InstMgrOpen(false);
    EXPECT_TRUE(CParser_InstMgrMustGenerate(f));
    EXPECT_FALSE(f->flags & OBJECT_FLAGS_DEFINED);
    EXPECT_EQ(Table().size(), 1u);
    EXPECT_EQ(Table()[0].back(), '1');
}

TEST_F(InstMgrTest, WhatTheDatabaseDoesNotDecide)
{
    Object *f = InlineFunction("f");
    Store(Image({CMangler_GetLinkName(f)->text, "/src/a.cpp"}, {{0, 1, 1}}));
    CParser_InstMgrOpen(false);
    Object *internal = InlineFunction("s");
    internal->sclass = SCLASS_STATIC;
    internal->qual &= ~uint32_t(Q_SELECTANY);
    Object *plain = Func(CScope_GlobalNamespace, "p", FuncType({}));
    EXPECT_TRUE(CParser_InstMgrMustGenerate(internal));
    EXPECT_TRUE(CParser_InstMgrMustGenerate(plain));
    EXPECT_TRUE(CParser_InstMgrMustGenerate(nullptr));
    copts.instance_manager = 0;
    EXPECT_TRUE(CParser_InstMgrMustGenerate(f));
    EXPECT_EQ(Table().size(), 1u);
}

TEST_F(InstMgrTest, AnInstanceLeftToAnotherUnitIsMarkedInItsType)
{
    Object *f = Func(CScope_GlobalNamespace, "t", FuncType({}));
    Store(Image({CMangler_GetLinkName(f)->text, "/src/a.cpp"}, {{0, 1, 1}}));
    CParser_InstMgrOpen(false);
    EXPECT_FALSE(CParser_InstMgrMustGenerateInst(f));
    EXPECT_TRUE(static_cast<FunctionType *>(f->type)->flags & FUNC_FLAGS_DEFINED);
    Object *inlined = Func(CScope_GlobalNamespace, "t2", FuncType({}));
    inlined->qual |= Q_INLINE;
    EXPECT_TRUE(CParser_InstMgrMustGenerateInst(inlined));
}

// Without a host nothing can be marked dirty: the build step finds work
// (a unit needs a function nobody defines) but reports none done.
TEST_F(InstMgrTest, TheBuildStepCountsOnlyFilesItMarked)
{
    Store(Image({"f", "/src/b.cpp"}, {{0, 1, 0}}));
    CParser_InstMgrNoteLevel = 1;
    EXPECT_FALSE(CParser_InstMgrBuildStep(true));
    EXPECT_TRUE(Noted("need instance for 'f'"));
    EXPECT_TRUE(Noted("need to recompile '/src/b.cpp'"));
    EXPECT_TRUE(Noted("can't dirty file '/src/b.cpp'"));
}

}  // namespace
