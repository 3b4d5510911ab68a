/*
 * Reads resource forks made by Build, looks resources up in them, writes them back and finds the
 * running program's own fork. The list of forks and the current fork are shared by the whole
 * process, so the fixture empties them before and after each of its tests. A typical test enters
 * an image with ReadResourceFork under a reference number, makes it current with UseNewestFork and
 * then calls GetResource. ForkFileTest adds a temporary directory for the tests in which reference
 * numbers belong to open files or the program's own fork is searched for.
 */
#include "Src/MacEmul/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "Src/MacEmul/Files.h"
#include "Src/OSLib/MacSpecs.h"
#include "tests/Src/MacEmul/ForkImage.h"

using namespace forktest;

namespace {

constexpr uint32_t kSTR = FourCC("STR#");
constexpr uint32_t kTEXT = FourCC("TEXT");

OSSpec SpecOf(const std::string &path)
{
    OSSpec spec;
    EXPECT_EQ(OS_MakeSpec(path.c_str(), &spec, nullptr), 0) << path;
    return spec;
}

FSSpec FSSpecOf(const std::string &path)
{
    OSSpec spec = SpecOf(path);
    FSSpec fss;
    EXPECT_EQ(OS_OSSpecToFSSpec(&spec, &fss), 0);
    return fss;
}

// Empties the fork list: the program "itself" has no fork anywhere.
void ResetForks()
{
    OSSpec none;
    std::strcpy(none.path.s, "/nonexistent-qz-dir/");
    std::strcpy(none.name.s, "tool");
    Resources_Initialize(&none);
}

// Makes the most recently read fork the current one (CloseResFile of a
// number no fork has only resets the current fork to the first).
void UseNewestFork() { CloseResFile(0); }

// Copies the contents out. HLock refreshes the master pointer before it is read. The handle must
// not be null, since HLock would only record an error and *h would still be read.
std::vector<uint8_t> HandleBytes(Handle h)
{
    HLock(h);
    auto *p = reinterpret_cast<const uint8_t *>(*h);
    return std::vector<uint8_t>(p, p + GetHandleSize(h));
}

std::vector<Type> SampleTypes()
{
    // Covers two types, a type with more than one resource, a negative ID, and resources with and
    // without a name and attributes.
    return {
        {kSTR, {{128, "", 0, StrList({"one", "two"})}, {-5, "neg", 0x20, Bytes("negative")}}},
        {kTEXT, {{1, "", 0, Bytes("text body")}}},
    };
}

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetForks(); }
    void TearDown() override { ResetForks(); }
};

TEST_F(ResourcesTest, ReadsTypesInFileOrderAndFindsResourcesById)
{
    std::vector<uint8_t> image = Build(SampleTypes());
    ReadResourceFork(900, true, image.data(), uint32_t(image.size()));
    ASSERT_EQ(ResError(), 0);
    ResourceFork *fork = Resources_FindFork(900);
    ASSERT_NE(fork, nullptr);
    // The map written by Build has no attributes, so both bits come from reading: 0x80 for the
    // read-only argument and 0x40, which a writable fork gets as well.
    EXPECT_EQ(fork->attributes, 0xC0);
    ASSERT_NE(fork->types, nullptr);
    EXPECT_EQ(fork->types->type, kSTR);
    ASSERT_NE(fork->types->next, nullptr);
    EXPECT_EQ(fork->types->next->type, kTEXT);
    EXPECT_EQ(fork->types->next->next, nullptr);

    const ResourceEntry *neg = fork->types->entries->next;
    ASSERT_NE(neg, nullptr);
    EXPECT_EQ(neg->id, -5);
    EXPECT_EQ(neg->type, kSTR);
    EXPECT_EQ(neg->attributes, 0x20);
    ASSERT_NE(neg->name, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(neg->name + 1), neg->name[0]), "neg");
    EXPECT_EQ(fork->types->entries->name, nullptr);

    // Reading a fork does not make it the current one, so this has to come before the lookups.
    UseNewestFork();
    EXPECT_EQ(CurResFile(), 900);
    Handle h = GetResource(kSTR, 128);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ResError(), 0);
    EXPECT_EQ(HandleBytes(h), StrList({"one", "two"}));
    Handle n = GetResource(kSTR, -5);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(HandleBytes(n), Bytes("negative"));
    EXPECT_EQ(HandleBytes(GetResource(kTEXT, 1)), Bytes("text body"));

    // A resource that is not there gives a null handle but leaves ResError at 0, so callers have
    // to test the handle.
    EXPECT_EQ(GetResource(kTEXT, 128), nullptr);
    EXPECT_EQ(ResError(), 0);
    EXPECT_EQ(GetResource(FourCC("CODE"), 1), nullptr);
    LoadResource(h);
    EXPECT_EQ(ResError(), 0);
}

TEST_F(ResourcesTest, LaterResourceWithSameIdIsFoundFirst)
{
    std::vector<uint8_t> image =
        Build({{kTEXT, {{7, "", 0, Bytes("first")}, {8, "", 0, Bytes("other")}, {7, "", 0, Bytes("second")}}}});
    ReadResourceFork(901, false, image.data(), uint32_t(image.size()));
    ASSERT_EQ(ResError(), 0);
    EXPECT_EQ(Resources_FindFork(901)->attributes, 0x40);
    UseNewestFork();
    // The file holds 7, 8, 7. The second 7 is put in front of the first one, so the list runs 7,
    // 7, 8 and the search meets "second" before "first".
    EXPECT_EQ(HandleBytes(GetResource(kTEXT, 7)), Bytes("second"));
    const ResourceEntry *e = Resources_FindFork(901)->types->entries;
    std::vector<int16_t> order;
    for (; e; e = e->next)
        order.push_back(e->id);
    EXPECT_EQ(order, (std::vector<int16_t>{7, 7, 8}));
}

TEST_F(ResourcesTest, SearchRunsFromTheCurrentForkToOlderOnes)
{
    std::vector<uint8_t> older = Build({{kTEXT, {{1, "", 0, Bytes("older")}, {2, "", 0, Bytes("only old")}}}});
    std::vector<uint8_t> newer = Build({{kTEXT, {{1, "", 0, Bytes("newer")}}}, {kSTR, {{3, "", 0, Bytes("x")}}}});
    ReadResourceFork(910, true, older.data(), uint32_t(older.size()));
    ReadResourceFork(911, true, newer.data(), uint32_t(newer.size()));
    // Fork 911 was read last and becomes current. TEXT 1 is in both forks and is taken from 911;
    // TEXT 2 is missing there, so the search goes on to 910.
    UseNewestFork();
    EXPECT_EQ(HandleBytes(GetResource(kTEXT, 1)), Bytes("newer"));
    EXPECT_EQ(HandleBytes(GetResource(kTEXT, 2)), Bytes("only old"));
    EXPECT_NE(GetResource(kSTR, 3), nullptr);
}

TEST_F(ResourcesTest, CloseResFileOfUnknownNumberOnlyResetsCurrentFork)
{
    EXPECT_EQ(CurResFile(), 0);
    CloseResFile(1234);
    EXPECT_EQ(CurResFile(), 0);
    std::vector<uint8_t> image = Build(SampleTypes());
    ReadResourceFork(920, true, image.data(), uint32_t(image.size()));
    // No fork has this number, so nothing is closed, but the current fork changes from 0 to the
    // one read last.
    CloseResFile(1234);
    EXPECT_EQ(CurResFile(), 920);
    EXPECT_NE(Resources_FindFork(920), nullptr);
}

// A corrupt or hostile fork is refused as a whole and leaves the fork list
// as it was; nothing outside the image or the map is ever read (the
// sanitizer build checks the latter).
TEST_F(ResourcesTest, RefusesInconsistentForks)
{
    Layout lay;
    const std::vector<uint8_t> good =
        Build({{kSTR, {{128, "name", 0, StrList({"a"})}}}, {kTEXT, {{1, "", 0, Bytes("0123456789")}}}}, &lay);
    const size_t map = lay.mapOffs;
    const size_t typeList = map + lay.typeList;
    // The first reference follows the two-byte count and the two 8-byte type entries.
    const size_t firstRef = typeList + 2 + 8 * 2;
    // Each case damages one thing in a copy of the good image. In the map, bytes 24 and 26 hold
    // the offsets of the type list and the name list. In a type entry, byte 4 holds the resource
    // count less one and byte 6 the offset of the references. In a reference, byte 2 holds the
    // name offset and byte 5 the three-byte data offset. A type count of 200, for example, claims
    // 201 entries or 1608 bytes, far more than this map has.
    struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> corrupt;
    } cases[] = {
        {"89 bytes", [](std::vector<uint8_t> &v) { v.resize(89); }},
        {"map overlaps data", [&](std::vector<uint8_t> &v) { Put(v, 4, lay.mapOffs - 4, 4); }},
        {"data overlaps map", [&](std::vector<uint8_t> &v) { Put(v, 8, lay.dataLen + 1, 4); }},
        {"map beyond end", [&](std::vector<uint8_t> &v) { Put(v, 12, lay.mapLen + 1, 4); }},
        {"map offset beyond end", [&](std::vector<uint8_t> &v) { Put(v, 4, v.size() + 1, 4); }},
        {"data offset beyond end", [&](std::vector<uint8_t> &v) { Put(v, 0, 0xFFFFFFF0u, 4); }},
        {"map too short for its header", [&](std::vector<uint8_t> &v) { Put(v, 12, 20, 4); }},
        {"type list outside map", [&](std::vector<uint8_t> &v) { Put(v, map + 24, lay.mapLen - 1, 2); }},
        {"type entries past map end", [&](std::vector<uint8_t> &v) { Put(v, typeList, 200, 2); }},
        {"reference list outside map", [&](std::vector<uint8_t> &v) { Put(v, typeList + 2 + 6, 0xFFF0, 2); }},
        {"reference entries past map end", [&](std::vector<uint8_t> &v) { Put(v, typeList + 2 + 4, 100, 2); }},
        {"name outside map", [&](std::vector<uint8_t> &v) { Put(v, firstRef + 2, 0x7000, 2); }},
        {"name list offset outside map", [&](std::vector<uint8_t> &v) { Put(v, map + 26, lay.mapLen + 10, 2); }},
        {"name runs past map end", [&](std::vector<uint8_t> &v) { v[map + lay.nameList] = 250; }},
        {"length word beyond end", [&](std::vector<uint8_t> &v) { Put(v, firstRef + 5, 0xFFFFF0, 3); }},
        {"data beyond end", [&](std::vector<uint8_t> &v) { Put(v, lay.dataOffs, 0x7FFFFFFF, 4); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetForks();
        // The good fork is entered first so that the checks below can tell whether a refused fork
        // disturbed the list.
        ReadResourceFork(930, true, good.data(), uint32_t(good.size()));
        ASSERT_EQ(ResError(), 0);
        std::vector<uint8_t> bad = good;
        c.corrupt(bad);
        ReadResourceFork(931, true, bad.data(), uint32_t(bad.size()));
        EXPECT_EQ(ResError(), mapReadErr);
        EXPECT_EQ(Resources_FindFork(931), nullptr);
        ASSERT_NE(Resources_FindFork(930), nullptr);
        // Had the refused fork stayed in the list as the newest, it would become current here
        // instead of 930.
        UseNewestFork();
        EXPECT_EQ(CurResFile(), 930);
        EXPECT_EQ(HandleBytes(GetResource(kTEXT, 1)), Bytes("0123456789"));
    }
}

TEST_F(ResourcesTest, RandomlyDamagedForksAreReadOrRefusedNeverOverrun)
{
    const std::vector<uint8_t> good = Build(SampleTypes());
    // The fixed seed makes every run produce the same damage, so a failing round can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bad = good;
        int flips = 1 + int(rng() % 6);
        for (int i = 0; i < flips; ++i)
            bad[rng() % bad.size()] = uint8_t(rng());
        // About one round in four also cuts the image, to a length between 90 and one byte less
        // than the original.
        if (rng() % 4 == 0)
            bad.resize(90 + rng() % (bad.size() - 90));
        ReadResourceFork(940, true, bad.data(), uint32_t(bad.size()));
        ASSERT_TRUE(ResError() == 0 || ResError() == mapReadErr) << ResError();
        // Some damaged images are still accepted, so the list is emptied before the next round.
        ResetForks();
    }
}

class ForkFileTest : public ResourcesTest {
protected:
    TempDir dir;
};

TEST_F(ForkFileTest, WritingAChangedForkOfOneSmallResource)
{
    std::string path = dir / "one.rsrc";
    // The file has to exist before it can be opened, and it is empty so that all its later
    // contents come from the write.
    WriteFile(path, {});
    FSSpec fss = FSSpecOf(path);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&fss, fsRdWrPerm, &ref), 0);
    // Attribute 0x02 marks the resource as changed and must be gone from the file, while 0x20 has
    // to survive.
    std::vector<uint8_t> image = Build({{kTEXT, {{5, "", 0x02 | 0x20, Bytes("0123456789")}}}});
    // The contents come from memory but the reference number belongs to the open file, so closing
    // the fork writes to that file.
    ReadResourceFork(ref, false, image.data(), uint32_t(image.size()));
    ASSERT_EQ(ResError(), 0);
    ResourceFork *fork = Resources_FindFork(ref);
    ASSERT_NE(fork, nullptr);
    // Gives the 240-byte header area a recognisable pattern, to show that it is carried through to
    // the file and back.
    for (int i = 0; i < 240; ++i)
        fork->header[i] = uint8_t(i);
    // Without this bit CloseResFile would take the fork as unchanged and write nothing.
    fork->attributes |= mapChanged;
    CloseResFile(ref);
    EXPECT_EQ(ResError(), 0);
    EXPECT_EQ(Resources_FindFork(ref), nullptr);

    std::vector<uint8_t> file = ReadFile(path);
    // 256 bytes up to the data, 4 + 10 for the length word and data, and 50 for the map make 320.
    ASSERT_EQ(file.size(), 320u);
    EXPECT_EQ(Get(file, 0, 4), 256u);  // data_offs
    EXPECT_EQ(Get(file, 4, 4), 270u);  // map_offs
    EXPECT_EQ(Get(file, 8, 4), 14u);   // data_len
    EXPECT_EQ(Get(file, 12, 4), 50u);  // map length: 30 + 8 + 12
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(file[16 + i], uint8_t(i)) << i;
    EXPECT_EQ(Get(file, 256, 4), 10u);
    EXPECT_EQ(std::string(file.begin() + 260, file.begin() + 270), "0123456789");
    const size_t map = 270;
    // The map begins with a copy of the 16-byte image header.
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 16, file.begin() + map));
    EXPECT_EQ(Get(file, map + 16, 4), 0u);
    EXPECT_EQ(Get(file, map + 20, 2), 0u);
    // 0x40 from reading and 0x20 for mapChanged. The fork's own changed bit is written out, unlike
    // that of the resource.
    EXPECT_EQ(Get(file, map + 22, 2), 0x60u);  // the fork's attributes
    EXPECT_EQ(Get(file, map + 24, 2), 28u);
    // The name list would start where the map ends, as this resource has no name; its name offset
    // is 0xFFFF for the same reason.
    EXPECT_EQ(Get(file, map + 26, 2), 50u);
    EXPECT_EQ(Get(file, map + 28, 2), 0u);  // one type
    EXPECT_EQ(Get(file, map + 30, 4), kTEXT);
    EXPECT_EQ(Get(file, map + 34, 2), 0u);   // one resource
    EXPECT_EQ(Get(file, map + 36, 2), 10u);  // reference list from the type list
    EXPECT_EQ(Get(file, map + 38, 2), 5u);   // id
    EXPECT_EQ(Get(file, map + 40, 2), 0xFFFFu);
    EXPECT_EQ(file[map + 42], 0x20);  // changed bit cleared
    EXPECT_EQ(Get(file, map + 43, 3), 0u);
    EXPECT_EQ(Get(file, map + 46, 4), 0u);

    // The written fork reads back through the File Manager.
    ASSERT_EQ(FSpOpenDF(&fss, fsRdPerm, &ref), 0);
    // With no image given, the fork is read from the open file itself.
    ReadResourceFork(ref, true, nullptr, 0);
    ASSERT_EQ(ResError(), 0);
    UseNewestFork();
    EXPECT_EQ(HandleBytes(GetResource(kTEXT, 5)), Bytes("0123456789"));
    EXPECT_EQ(Resources_FindFork(ref)->header[100], 100);
    CloseResFile(ref);
}

TEST_F(ForkFileTest, WrittenForkKeepsTypesNamesAndOrder)
{
    std::string path = dir / "many.rsrc";
    WriteFile(path, {});
    FSSpec fss = FSSpecOf(path);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&fss, fsRdWrPerm, &ref), 0);
    std::vector<uint8_t> image = Build(SampleTypes());
    ReadResourceFork(ref, false, image.data(), uint32_t(image.size()));
    Resources_FindFork(ref)->attributes |= mapChanged;
    CloseResFile(ref);
    ASSERT_EQ(ResError(), 0);
    // The same layout as the builder's, which follows the Mac format.
    std::vector<uint8_t> file = ReadFile(path);
    const size_t map = Get(image, 4, 4);
    // Build leaves the start of the map zero where the writer puts a copy of the header. With that
    // and the attributes filled in, the whole file can be compared byte for byte.
    std::copy(image.begin(), image.begin() + 16, image.begin() + map);
    Put(image, map + 22, 0x60, 2);  // the fork's attributes
    EXPECT_EQ(file, image);
}

TEST_F(ForkFileTest, WriteRefusals)
{
    std::vector<uint8_t> image = Build(SampleTypes());
    WriteResourceFork(777);
    EXPECT_EQ(ResError(), resFNotFound);
    // -1 is the number used for a fork embedded in the program. It has no file behind it, so
    // writing fails even though the fork is in the list.
    ReadResourceFork(-1, false, image.data(), uint32_t(image.size()));
    Resources_FindFork(-1)->attributes |= mapChanged;
    WriteResourceFork(-1);
    EXPECT_EQ(ResError(), resFNotFound);
    // Found in the list and marked as changed, but entered as read-only, which gives a different
    // error from a missing file.
    ReadResourceFork(778, true, image.data(), uint32_t(image.size()));
    Resources_FindFork(778)->attributes |= mapChanged;
    WriteResourceFork(778);
    EXPECT_EQ(ResError(), resAttrErr);

    // An unchanged fork is not written and ResError stays.
    std::string path = dir / "same.rsrc";
    WriteFile(path, image);
    FSSpec fss = FSSpecOf(path);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&fss, fsRdWrPerm, &ref), 0);
    ReadResourceFork(ref, false, nullptr, 0);
    ASSERT_EQ(ResError(), 0);
    std::vector<uint8_t> other = Build({{kTEXT, {{9, "", 0, Bytes("z")}}}});
    // Only 10 bytes are offered, so the read is sure to fail. The error it leaves would be
    // replaced if the next call did set one.
    ReadResourceFork(779, true, other.data(), 10);  // fails: -199
    WriteResourceFork(ref);
    EXPECT_EQ(ResError(), mapReadErr);
    CloseResFile(ref);
    EXPECT_EQ(ReadFile(path), image);
}

TEST_F(ForkFileTest, SideFileOpensAndAnEmptyOneIsRemovedOnClose)
{
    std::string file = dir / "tool";
    WriteFile(file, Bytes("data fork"));
    FSSpec fss = FSSpecOf(file);
    int16_t ref = 0;
    // No side file: nothing opens, and read permission makes no folder.
    EXPECT_EQ(FSpOpenRF(&fss, fsRdPerm, &ref), fnfErr);
    EXPECT_EQ(ref, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "resource.frk"));

    std::filesystem::create_directory(dir.path() / "resource.frk");
    WriteFile(dir / "resource.frk/tool", {});
    // Opening an empty side file succeeds, and the record made for it keeps the file's path, which
    // is what a later removal needs.
    ASSERT_EQ(FSpOpenRF(&fss, fsRdWrPerm, &ref), 0);
    ASSERT_NE(ref, 0);
    ForkFile *record = ForkFiles_Find(OS_FdFromRefNum(ref));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->spec.name.s, "tool");
    EXPECT_EQ(std::string(record->spec.path.s), dir.path().string() + "/resource.frk/");
    EXPECT_EQ(FSClose(ref), 0);
    // The system may give the same descriptor to the next file opened, so the record must not
    // outlive the close.
    EXPECT_EQ(ForkFiles_Find(OS_FdFromRefNum(ref)), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "resource.frk"));
}

TEST_F(ForkFileTest, NonEmptySideFileStaysWithItsFolder)
{
    std::string file = dir / "tool";
    WriteFile(file, {});
    std::filesystem::create_directory(dir.path() / "resource.frk");
    // A single byte is enough to keep the side file, and with it the folder, when the file is
    // closed.
    WriteFile(dir / "resource.frk/tool", Bytes("x"));
    WriteFile(dir / "resource.frk/other", {});
    FSSpec fss = FSSpecOf(file);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenRF(&fss, fsRdPerm, &ref), 0);
    EXPECT_EQ(FSClose(ref), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "resource.frk/tool"));
}

TEST_F(ForkFileTest, OwnForkFromTheSideFile)
{
    std::string tool = dir / "tool";
    // Begins like an ELF file but holds no usable section, so the fork can come only from the side
    // file. The literal is split because the 'E' would otherwise be read as part of the hex
    // escape.
    WriteFile(tool, Bytes("\x7f"
                          "ELF but not really"));
    std::filesystem::create_directory(dir.path() / "resource.frk");
    WriteFile(dir / "resource.frk/tool", Build(SampleTypes()));
    OSSpec self = SpecOf(tool);
    Resources_Initialize(&self);
    EXPECT_EQ(ResError(), 0);
    // A fork from a side file has the positive reference number of an open file, unlike an
    // embedded one, which has -1.
    ASSERT_GT(CurResFile(), 0);
    EXPECT_EQ(HandleBytes(GetResource(kSTR, 128)), StrList({"one", "two"}));
    ForkFile *record = ForkFiles_Find(OS_FdFromRefNum(CurResFile()));
    ASSERT_NE(record, nullptr);
    int16_t ref = CurResFile();
    CloseResFile(ref);
}

TEST_F(ForkFileTest, OwnForkMissingEverywhere)
{
    std::string tool = dir / "tool";
    WriteFile(tool, Bytes("plain"));
    OSSpec self = SpecOf(tool);
    Resources_Initialize(&self);
    // With neither a section nor a side file there is no current fork, and ResError says so.
    EXPECT_EQ(ResError(), fnfErr);
    EXPECT_EQ(CurResFile(), 0);
}

TEST_F(ForkFileTest, UnreadableOwnSideFileIsClosed)
{
    std::string tool = dir / "tool";
    WriteFile(tool, Bytes("plain"));
    std::filesystem::create_directory(dir.path() / "resource.frk");
    // 50 bytes are too few for a fork, so the side file is opened but refused.
    WriteFile(dir / "resource.frk/tool", std::vector<uint8_t>(50, 0xEE));
    OSSpec self = SpecOf(tool);
    Resources_Initialize(&self);
    // A current number of -1 does not prove that there is an embedded fork: here no fork with that
    // number is in the list.
    EXPECT_EQ(CurResFile(), -1);
    EXPECT_EQ(Resources_FindFork(-1), nullptr);
    EXPECT_EQ(Resources_FindFork(CurResFile()), nullptr);
}

// An ELF32 file whose ".macrsrc" section holds `fork`.
std::vector<uint8_t> ElfWithSection(const std::vector<uint8_t> &fork)
{
    // The length is given because the zero bytes inside would end the string early. ".shstrtab"
    // starts at 1 and ".macrsrc" at 11, the name offsets used in the section headers below.
    const std::string names("\0.shstrtab\0.macrsrc\0", 20);
    std::vector<uint8_t> elf(52);
    // The identification bytes: the ELF signature, then 1 for 32-bit, 1 for little-endian and 1
    // for the version.
    elf[0] = 0x7F, elf[1] = 'E', elf[2] = 'L', elf[3] = 'F';
    elf[4] = 1, elf[5] = 1, elf[6] = 1;
    // The counterpart of Put for this file format: it stores the lowest byte first and also grows
    // the vector when needed.
    auto le = [&](size_t at, uint32_t v, int bytes) {
        if (elf.size() < at + bytes)
            elf.resize(at + bytes);
        for (int i = 0; i < bytes; ++i)
            elf[at + i] = uint8_t(v >> (8 * i));
    };
    // File type, machine and version, then the sizes of the file header (52) and of one section
    // header (40).
    le(16, 2, 2), le(18, 3, 2), le(20, 1, 4), le(40, 52, 2), le(46, 40, 2);
    uint32_t namesAt = uint32_t(elf.size());
    elf.insert(elf.end(), names.begin(), names.end());
    uint32_t forkAt = uint32_t(elf.size());
    elf.insert(elf.end(), fork.begin(), fork.end());
    // Pads the file so that the section headers start at a multiple of four.
    while (elf.size() % 4)
        elf.push_back(0);
    uint32_t shoff = uint32_t(elf.size());
    // Filled in only now because the position of the section headers depends on the length of the
    // fork. There are three of them, and number 1 holds the names.
    le(32, shoff, 4), le(48, 3, 2), le(50, 1, 2);
    // The new bytes are zero, which leaves section 0 as the empty entry that ELF requires.
    elf.resize(shoff + 3 * 40);
    // Section 1 is the string table, type 3. Section 2, below, is plain program data, type 1, and
    // holds the fork; bytes 16 and 20 of a header give the offset in the file and the size.
    le(shoff + 40 + 0, 1, 4), le(shoff + 40 + 4, 3, 4), le(shoff + 40 + 16, namesAt, 4),
        le(shoff + 40 + 20, uint32_t(names.size()), 4);
    le(shoff + 80 + 0, 11, 4), le(shoff + 80 + 4, 1, 4), le(shoff + 80 + 16, forkAt, 4),
        le(shoff + 80 + 20, uint32_t(fork.size()), 4);
    return elf;
}

TEST_F(ForkFileTest, OwnForkFromTheExecutableSection)
{
    std::string tool = dir / "tool";
    WriteFile(tool, ElfWithSection(Build(SampleTypes())));
    OSSpec self = SpecOf(tool);
    Resources_Initialize(&self);
    EXPECT_EQ(ResError(), 0);
    // The embedded fork has no open file, so -1 takes the place of a reference number.
    EXPECT_EQ(CurResFile(), -1);
    ASSERT_NE(Resources_FindFork(-1), nullptr);
    EXPECT_EQ(HandleBytes(GetResource(kTEXT, 1)), Bytes("text body"));
    // A fork opened later is out of sight while the own fork is current.
    std::vector<uint8_t> newer = Build({{kTEXT, {{1, "", 0, Bytes("newer")}}}, {kSTR, {{3, "", 0, Bytes("x")}}}});
    ReadResourceFork(961, true, newer.data(), uint32_t(newer.size()));
    ASSERT_EQ(ResError(), 0);
    EXPECT_EQ(CurResFile(), -1);
    EXPECT_EQ(HandleBytes(GetResource(kTEXT, 1)), Bytes("text body"));
    // The search starts at the current fork and goes only to older ones, so a resource that exists
    // only in the newer fork is not found.
    EXPECT_EQ(GetResource(kSTR, 3), nullptr);
    // The embedded fork is never closed or written.
    CloseResFile(-1);
    EXPECT_NE(Resources_FindFork(-1), nullptr);
}

TEST(RemoveForkDirectoryTest, RemovesWithOrWithoutTrailingSlash)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "a");
    std::filesystem::create_directory(dir.path() / "b");
    EXPECT_EQ(RemoveForkDirectory((dir / "a/").c_str()), 0);
    EXPECT_EQ(RemoveForkDirectory((dir / "b").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "b"));
    // The results are system error numbers, not Mac error codes. On Linux 2 is ENOENT, as the
    // directory is already gone, and 36 is ENAMETOOLONG for the name of 256 characters.
    EXPECT_EQ(RemoveForkDirectory((dir / "a").c_str()), 2);
    EXPECT_EQ(RemoveForkDirectory(std::string(256, 'x').c_str()), 36);
    EXPECT_EQ(Res_FinderInfoInForks(), 0);
}

}  // namespace
