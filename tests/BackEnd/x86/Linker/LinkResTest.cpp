// The .res importer: the tree and the COFF object it writes, checked field
// by field on hand-made .res files and, for .res files of qzwinrc, llvm-rc
// and windres, against lld-link's own image of the same .res; damaged files
// are refused; and the plug-in under a real import request.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "BackEnd/x86/Linker/LinkRes.h"
#include "Plugin_Tools/Win32/WinRC/ResFormat/ResData.h"
#include "Src/OSLib/MacFileTypes.h"
#include "tests/Src/Envir/ChildRun.h"
#include "tests/support/FrameworkFixture.h"

namespace {

// Writes little-endian and grows the string with zeros when the field lies past its end, so the
// builders below can start from an empty string.
void Put16(std::string &s, size_t at, uint16_t v)
{
    if (s.size() < at + 2)
        s.resize(at + 2, '\0');
    s[at] = char(v & 0xff);
    s[at + 1] = char(v >> 8);
}

void Put32(std::string &s, size_t at, uint32_t v)
{
    Put16(s, at, uint16_t(v));
    Put16(s, at + 2, uint16_t(v >> 16));
}

// at() throws on an offset outside the object, so a wrong offset in a header fails the test
// instead of reading stray memory.
uint16_t Get16(const std::vector<uint8_t> &s, size_t at) { return uint16_t(s.at(at) | s.at(at + 1) << 8); }

uint32_t Get32(const std::vector<uint8_t> &s, size_t at) { return Get16(s, at) | uint32_t(Get16(s, at + 2)) << 16; }

// A TYPE or NAME field: an ordinal, or a string (already upper-cased).
struct Field {
    // Selects which of the other two members counts: `id` when true, `text` when false.
    bool ordinal;
    uint16_t id;
    std::string text;
};
Field Id(uint16_t id) { return {true, id, ""}; }
Field Str(const std::string &text) { return {false, 0, text}; }

std::string FieldBytes(const Field &f)
{
    std::string b;
    if (f.ordinal) {
        // The word 0xFFFF in place of a first character marks an ordinal, so Id(10) becomes FF FF
        // 0A 00.
        Put16(b, 0, 0xFFFF);
        Put16(b, 2, f.id);
        return b;
    }
    // Each character is widened to a 16-bit unit and a zero unit ends the string: "B" becomes 42
    // 00 00 00. Only single-byte characters can be expressed this way.
    for (size_t i = 0; i < f.text.size(); ++i)
        Put16(b, 2 * i, uint8_t(f.text[i]));
    Put16(b, 2 * f.text.size(), 0);
    return b;
}

// One .res entry: header, data and padding to 4.
std::string Entry(const Field &type, const Field &name, uint16_t language, const std::string &data)
{
    // Room for the data size and the header size, which are filled in once both are known.
    std::string h(8, '\0');
    h += FieldBytes(type) + FieldBytes(name);
    // The fields are made of 16-bit units, so the size can only be off by 2. Id(10) with "NAME"
    // gives 8 + 4 + 10 = 22, padded to 24.
    if (h.size() % 4)
        h.append(2, '\0');
    h.append(16, '\0');
    Put32(h, 0, uint32_t(data.size()));
    Put32(h, 4, uint32_t(h.size()));
    // The last 16 bytes of the header are the data version, memory flags, language, version and
    // characteristics. Counted from the end, the flags are at 12 and the language at 10, however
    // long the names are.
    Put16(h, h.size() - 12, 0x1030);
    Put16(h, h.size() - 10, language);
    std::string e = h + data;
    // The data size field keeps the unpadded length; the padding only brings the next entry to a
    // multiple of 4.
    e.append((4 - e.size() % 4) % 4, '\0');
    return e;
}

// The explicit length is needed because the literal contains NULs. The entry has no data, a header
// size of 0x20 and ordinal 0 for both type and name, 32 bytes in all.
const std::string kEmptyEntry = std::string("\0\0\0\0\x20\0\0\0\xFF\xFF\0\0\xFF\xFF\0\0", 16) + std::string(16, '\0');

std::string Res(const std::vector<std::string> &entries)
{
    std::string r = kEmptyEntry;
    for (const std::string &e : entries)
        r += e;
    return r;
}

// Imports `res`; the error code, and the object when it is 0.
int16_t Import(const std::string &res, std::vector<uint8_t> *object)
{
    // The tree is state shared by all LinkRes calls: it is set up first, filled by the reader,
    // measured, written out and then freed, on failure too.
    LinkRes_InitTree();
    int16_t err = LinkRes_ReadResData(reinterpret_cast<const uint8_t *>(res.data()), uint32_t(res.size()));
    if (err == 0) {
        // The buffer is filled with 0xCC so that a byte the writer skips does not pass for a zero
        // it wrote. The tests of zero padding and of the empty directory depend on it. After an
        // error `object` is left as it was.
        object->assign(LinkRes_ObjectSize(), 0xCC);
        LinkRes_WriteRsrcSections(object->data());
    }
    LinkRes_FreeTree();
    return err;
}

// The object's .rsrc$01 and .rsrc$02 as read back through their headers.
struct Sections {
    // A copy of the object, so the offsets below stay valid whatever becomes of the caller's
    // vector.
    std::vector<uint8_t> obj;
    uint32_t s1, s1Size, s2, s2Size;
    // Reads a 32-bit field at an offset within .rsrc$01. It serves data entries as well, where
    // field 0 is the data's offset and field 4 its size.
    uint32_t Dir(uint32_t at, uint32_t field) const { return Get32(obj, s1 + at + field); }
    // A directory header is 16 bytes, with the count of named entries at 12 and of ID entries at
    // 14. The entries follow, 8 bytes each.
    uint16_t Named(uint32_t at) const { return Get16(obj, s1 + at + 12); }
    uint16_t Ids(uint32_t at) const { return Get16(obj, s1 + at + 14); }
    // Entry i of the directory at `at`: name word and offset word.
    uint32_t Name(uint32_t at, int i) const { return Get32(obj, s1 + at + 16 + 8 * i); }
    // The top bit tells a subdirectory from a data entry. It is masked off here, so the caller
    // must know which of the two the level holds.
    uint32_t Target(uint32_t at, int i) const { return Get32(obj, s1 + at + 20 + 8 * i) & 0x7FFFFFFF; }
    std::string NameText(uint32_t word) const
    {
        // The top bit of a name word marks a string. The rest is the offset of a 16-bit length
        // followed by that many 16-bit characters, without a terminator.
        uint32_t at = s1 + (word & 0x7FFFFFFF);
        std::string t;
        for (uint16_t i = 0, n = Get16(obj, at); i < n; ++i)
            t += char(Get16(obj, at + 2 + 2 * i));
        return t;
    }
};

Sections Split(const std::vector<uint8_t> &obj)
{
    // The section headers follow the 20-byte file header and take 40 bytes each, so they start at
    // 20 and 60. In each one the raw size is at 16 and the file offset at 20.
    Sections s{obj, Get32(obj, 20 + 20), Get32(obj, 20 + 16), Get32(obj, 60 + 20), Get32(obj, 60 + 16)};
    return s;
}

TEST(LinkResObject, OnlyTheEmptyEntryGivesTheEmptyRootDirectory)
{
    std::vector<uint8_t> obj;
    ASSERT_EQ(Import(kEmptyEntry, &obj), 0);
    // The sum is 20 for the file header, 80 for two section headers, 16 for the root directory, 18
    // for one symbol and 4 for the string table length.
    ASSERT_EQ(obj.size(), 138u);
    EXPECT_EQ(Get16(obj, 0), 0);     // machine
    EXPECT_EQ(Get16(obj, 2), 2);     // sections
    EXPECT_EQ(Get32(obj, 8), 116u);  // symbol table
    EXPECT_EQ(Get32(obj, 12), 1u);
    EXPECT_EQ(Get16(obj, 18), 0x100);
    Sections s = Split(obj);
    EXPECT_EQ(std::string(obj.begin() + 20, obj.begin() + 28), ".rsrc$01");
    EXPECT_EQ(std::string(obj.begin() + 60, obj.begin() + 68), ".rsrc$02");
    EXPECT_EQ(s.s1, 100u);
    EXPECT_EQ(s.s1Size, 16u);
    EXPECT_EQ(s.s2Size, 0u);
    // Initialized data that can be read and written.
    EXPECT_EQ(Get32(obj, 20 + 36), 0xC0000040u);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(obj[100 + i], 0) << i;
    // The symbol, then the string table's length word, which counts itself.
    EXPECT_EQ(std::string(obj.begin() + 116, obj.begin() + 124), ".rsrc$02");
    EXPECT_EQ(Get16(obj, 116 + 12), 2);
    // Storage class 3 is static. The section number checked before it is 2, for .rsrc$02.
    EXPECT_EQ(obj[116 + 16], 3);
    EXPECT_EQ(Get32(obj, 134), 4u);
}

TEST(LinkResObject, NamedEntriesComeFirstInNameOrderThenIdsAscending)
{
    std::vector<uint8_t> obj;
    // The entries are given out of order on purpose, with one name in two languages, one name
    // under two types, and IDs above 0x7FFF.
    ASSERT_EQ(Import(Res({Entry(Id(4), Str("B"), 1033, "b"), Entry(Id(3), Id(1), 1033, "c"),
                          Entry(Id(4), Str("A"), 1033, "a"), Entry(Str("ZZ"), Id(2), 0, "z"),
                          Entry(Id(4), Str("AB"), 1033, "ab"), Entry(Id(0x9000), Id(0x8001), 0, "h"),
                          Entry(Id(4), Str("A"), 7, "a7"), Entry(Str("ZZ"), Str("A"), 0, "za")}),
                     &obj),
              0);
    Sections s = Split(obj);
    // Root: "ZZ", then 3, 4 and 0x9000 (IDs are unsigned: Windows looks
    // them up by binary search).
    ASSERT_EQ(s.Named(0), 1);
    ASSERT_EQ(s.Ids(0), 3);
    EXPECT_EQ(s.NameText(s.Name(0, 0)), "ZZ");
    EXPECT_EQ(s.Name(0, 1), 3u);
    EXPECT_EQ(s.Name(0, 2), 4u);
    // Compared as a signed 16-bit number, 0x9000 would be negative and come before 3.
    EXPECT_EQ(s.Name(0, 3), 0x9000u);
    // The root has one named and three ID entries, so it ends at 16 + 8 * 4 = 48.
    EXPECT_EQ(s.Target(0, 0), 16u + 8 * 4);  // type directories behind the root
    uint32_t type4 = s.Target(0, 2);
    ASSERT_EQ(s.Named(type4), 3);
    EXPECT_EQ(s.NameText(s.Name(type4, 0)), "A");
    // A name that is the start of another comes first, so "A" is followed by "AB" and then "B".
    EXPECT_EQ(s.NameText(s.Name(type4, 1)), "AB");
    EXPECT_EQ(s.NameText(s.Name(type4, 2)), "B");
    // "A" is stored once for both types that use it.
    EXPECT_EQ(s.Name(type4, 0), s.Name(s.Target(0, 0), 0));
    uint32_t nameA = s.Target(type4, 0);
    // Languages are the third level and are sorted as well: 7 comes before 1033 although the file
    // has them the other way round.
    ASSERT_EQ(s.Ids(nameA), 2);
    EXPECT_EQ(s.Name(nameA, 0), 7u);
    EXPECT_EQ(s.Name(nameA, 1), 1033u);
    // The language entry leads to a data entry with the resource's size
    // and its offset in .rsrc$02.
    uint32_t data = s.Target(nameA, 1);
    EXPECT_EQ(s.Dir(data, 4), 1u);
    EXPECT_EQ(s.obj[s.s2 + s.Dir(data, 0)], 'a');
    data = s.Target(nameA, 0);
    EXPECT_EQ(s.Dir(data, 4), 2u);
    EXPECT_EQ(std::string(s.obj.begin() + s.s2 + s.Dir(data, 0), s.obj.begin() + s.s2 + s.Dir(data, 0) + 2), "a7");
    uint32_t type9000 = s.Target(0, 3);
    EXPECT_EQ(s.Name(type9000, 0), 0x8001u);
}

TEST(LinkResObject, DataIsPaddedAndEveryDataEntryIsRelocatedInDataOrder)
{
    std::vector<uint8_t> obj;
    ASSERT_EQ(
        Import(Res({Entry(Id(10), Id(2), 0, "12345"), Entry(Id(10), Id(1), 0, "abc"), Entry(Id(5), Id(1), 0, "")}),
               &obj),
        0);
    Sections s = Split(obj);
    EXPECT_EQ(s.s2Size, 12u);  // 5 bytes take 8, 3 take 4, none take none
    // Three relocations of 10 bytes are 30, padded to 32 so that the data starts at a multiple of
    // 4 behind .rsrc$01.
    EXPECT_EQ(s.s2, 100 + s.s1Size + 32);
    // The data keeps the order of the .res file, while the directories are sorted: name 2 comes
    // first here but second in its directory.
    EXPECT_EQ(std::string(obj.begin() + s.s2, obj.begin() + s.s2 + 12), std::string("12345\0\0\0abc\0", 12));
    EXPECT_EQ(Get16(obj, 20 + 32), 3);  // relocations
    uint32_t relocs = Get32(obj, 20 + 24);
    EXPECT_EQ(relocs, 100 + s.s1Size);
    uint32_t previous = 0;
    for (int i = 0; i < 3; ++i) {
        // A relocation holds the offset of a data entry within .rsrc$01, then a symbol index and a
        // type. Symbol 0 is .rsrc$02, so the linker turns the entry's section offset into an image
        // address.
        uint32_t field = Get32(obj, relocs + 10 * i);
        EXPECT_EQ(Get32(obj, relocs + 10 * i + 4), 0u);
        EXPECT_EQ(Get16(obj, relocs + 10 * i + 8), 7);  // image-relative
        uint32_t dataOffset = s.Dir(field, 0);
        // Equality must be allowed, because the first resource is at offset 0, which is also the
        // starting value.
        EXPECT_GE(dataOffset, previous);
        previous = dataOffset;
    }
    // The 5-byte resource keeps its size in its data entry.
    uint32_t type10 = s.Target(0, 1);
    uint32_t name2 = s.Target(type10, 1);
    EXPECT_EQ(s.Dir(s.Target(name2, 0), 4), 5u);
    EXPECT_EQ(s.Dir(s.Target(name2, 0), 0), 0u);
    // The zero padding of the odd relocation count, then the symbol.
    EXPECT_EQ(Get16(obj, relocs + 30), 0);
    EXPECT_EQ(Get32(obj, 8), s.s2 + s.s2Size);
}

TEST(LinkResObject, DuplicatesAndDialogIncludesAreLeftOut)
{
    std::vector<uint8_t> obj;
    // The first and third entries agree in type, name and language, so only the first is kept.
    // Type 17 is a dialog include, which is of use to resource editors but not to an image.
    ASSERT_EQ(Import(Res({Entry(Id(10), Str("X"), 9, "first"), Entry(Id(17), Id(1), 0, "a.h"),
                          Entry(Id(10), Str("X"), 9, "second")}),
                     &obj),
              0);
    Sections s = Split(obj);
    ASSERT_EQ(s.Ids(0), 1);
    EXPECT_EQ(s.Name(0, 0), 10u);
    // "first" takes 5 bytes, padded to 8. Keeping "second" as well would make it 16.
    EXPECT_EQ(s.s2Size, 8u);
    EXPECT_EQ(std::string(obj.begin() + s.s2, obj.begin() + s.s2 + 5), "first");
}

TEST(LinkResObject, DamagedFilesAreRefused)
{
    // The offsets used below: sizes at 0, type at 8, name at 12 with its NUL at 20, padding at 22,
    // fixed fields from 24, data at 40, and 44 bytes in all.
    std::string good = Entry(Id(10), Str("NAME"), 0, "data");
    std::string unterminated = good;
    // The next zero word is now at 24, inside the fixed fields. A reader that takes it as the end
    // needs a header of 28 + 16 = 44 bytes, more than the 40 it states.
    Put16(unterminated, 12 + 8, 'X');  // the NAME's NUL and the padding behind it
    Put16(unterminated, 12 + 10, 'X');
    std::string noTypeEnd(8, '\0');
    // Sixteen characters fill the header up to its stated 40 bytes, without a zero word anywhere
    // behind the sizes.
    for (int i = 0; i < 16; ++i)
        Put16(noTypeEnd, 8 + 2 * i, 'T');
    Put32(noTypeEnd, 4, uint32_t(noTypeEnd.size()));
    std::string small = good;
    // The type and name alone reach byte 22, so a header size of 20 ends inside the name.
    Put32(small, 4, 20);
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"no empty entry", good},
        {"first entry with data",
         [] {
             std::string r = kEmptyEntry;
             Put32(r, 0, 4);
             return r + "abcd";
         }()},
        {"shorter than the empty entry", kEmptyEntry.substr(0, 31)},
        {"truncated sizes", kEmptyEntry + good.substr(0, 6)},
        {"truncated header", kEmptyEntry + good.substr(0, 24)},
        {"data past the end", kEmptyEntry + good.substr(0, good.size() - 4)},
        {"header size past the end",
         [&] {
             std::string e = good;
             Put32(e, 4, 4000);
             return kEmptyEntry + e;
         }()},
        {"data size past the end",
         [&] {
             std::string e = good;
             // In 32 bits, 0xFFFFFFF0 plus the 40-byte header wraps round to 24, which would seem
             // to fit the file. The bounds check must hold up against that.
             Put32(e, 0, 0xFFFFFFF0u);
             return kEmptyEntry + e;
         }()},
        {"name without a terminator", kEmptyEntry + unterminated},
        {"type without a terminator", kEmptyEntry + noTypeEnd},
        {"header too small for its fields", kEmptyEntry + small},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> obj;
        EXPECT_EQ(Import(c.bytes, &obj), kLinkResEof);
    }
    std::vector<uint8_t> obj;
    // The undamaged entry is accepted, so each refusal above is due to the damage and not to the
    // entry it was made from.
    EXPECT_EQ(Import(kEmptyEntry + good, &obj), 0);
}

// Data in the shared resource data buffer is copied from there; a buffer
// that cannot give it fails the import through the error hook.
TEST(LinkResObject, DataFromTheResourceBufferAndItsErrors)
{
    ASSERT_EQ(ResData_Init(), 0);
    ResData_Write(0, "buffered", 8);
    // The entry is built without data and its size field is then set to 8, so the eight bytes can
    // only come from the pointer passed to LinkRes_AddResource.
    std::string header = Entry(Id(10), Id(1), 0, "");
    Put32(header, 0, 8);
    ResData_SetErrorHook(LinkRes_Error);
    LinkRes_InitTree();
    EXPECT_EQ(LinkRes_AddResource(reinterpret_cast<const uint8_t *>(header.data()), ResData_Base()), 0);
    std::vector<uint8_t> obj(LinkRes_ObjectSize());
    LinkRes_WriteRsrcSections(obj.data());
    Sections s = Split(obj);
    EXPECT_EQ(std::string(obj.begin() + s.s2, obj.begin() + s.s2 + 8), "buffered");
    EXPECT_EQ(LinkRes_PendingError(), 0);

    // A failure the buffer reported through the hook fails the import
    // instead of leaving a resource cut short; the next import starts clean.
    LinkRes_InitTree();
    // Called directly, this stands in for the buffer reporting error 2 through the hook. The .res
    // read next is valid, so the 2 it returns can only be the pending error.
    LinkRes_Error(2);
    std::string res = Res({Entry(Id(10), Id(1), 0, "abc")});
    EXPECT_EQ(LinkRes_ReadResData(reinterpret_cast<const uint8_t *>(res.data()), uint32_t(res.size())), 2);
    EXPECT_EQ(LinkRes_PendingError(), 2);
    // Reading does not clear the pending error; setting up the tree does.
    LinkRes_InitTree();
    EXPECT_EQ(LinkRes_PendingError(), 0);
    EXPECT_EQ(LinkRes_ReadResData(reinterpret_cast<const uint8_t *>(res.data()), uint32_t(res.size())), 0);
    // The hook is global, so it is removed before the buffer is freed and later tests do not
    // inherit it.
    ResData_SetErrorHook(nullptr);
    ResData_Free();
    LinkRes_FreeTree();
}

// ---- against lld-link --------------------------------------------------------------

class LinkResImage : public ScratchDirTest {
protected:
    LinkResImage() : ScratchDirTest("qzlinkres") {}

    static std::string Run(const std::string &command)
    {
        std::string out;
        // Standard error is merged into the output, so a failing command's messages appear in the
        // test's report.
        FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
        if (!pipe)
            return "cannot run " + command;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        int status = ::pclose(pipe);
        // A failed command is recorded without ending the test, and its output is still returned,
        // so the later steps run and add their own messages.
        if (status != 0)
            ADD_FAILURE() << command << " failed:\n" << out;
        return out;
    }

    static std::string ReadAll(const std::string &path)
    {
        std::string bytes;
        if (FILE *f = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                bytes.append(buffer, n);
            std::fclose(f);
        }
        return bytes;
    }

    // The resource listing without what depends on the image's layout.
    static std::string Listing(const std::string &image)
    {
        std::string text = Run("llvm-readobj --coff-resources " + image);
        std::string kept;
        // Everything before the resource section, such as the file name, differs between the two
        // images and is dropped. If the section is missing, the loop does not run and the listing
        // is empty.
        size_t start = text.find("Resources [");
        EXPECT_NE(start, std::string::npos) << text;
        for (size_t at = start; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(at, end - at);
            // Offsets and addresses may differ between two correct images; names, IDs, sizes and
            // data bytes remain to be compared.
            if (line.find("Table Offset") == std::string::npos && line.find("Entry Offset") == std::string::npos &&
                line.find("DataRVA") == std::string::npos && line.find("Base Table Address") == std::string::npos)
                kept += line + "\n";
            at = end + 1;
        }
        return kept;
    }

    // Links `res` once as it is and once through the importer's object; the
    // two resource listings must agree.
    void Compare(const std::string &res)
    {
        // An ASSERT in here ends only this function, so the caller's loop goes on with the next
        // file.
        std::vector<uint8_t> obj;
        ASSERT_EQ(Import(ReadAll(res), &obj), 0);
        FILE *f = std::fopen("rsrc.obj", "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(obj.data(), 1, obj.size(), f);
        std::fclose(f);
        // The object carries no @feat.00 symbol, so it does not claim to be
        // safe for structured exception handling.
        const std::string link = "lld-link /nodefaultlib /entry:mainCRTStartup /subsystem:console /safeseh:no m.obj ";
        Run(link + "/out:theirs.exe " + res);
        Run(link + "/out:mine.exe rsrc.obj");
        std::string theirs = Listing("theirs.exe");
        // Without this check, two empty listings would count as equal.
        EXPECT_NE(theirs.find("Data ("), std::string::npos) << theirs;
        EXPECT_EQ(Listing("mine.exe"), theirs);
    }

    void SetUp() override
    {
        // The base class goes first, since the files below are written under relative names.
        // Compare needs the m.obj made here, and the test needs a.rc.
        ScratchDirTest::SetUp();
        std::FILE *m = std::fopen("m.c", "w");
        ASSERT_NE(m, nullptr);
        std::fputs("int mainCRTStartup(void) { return 0; }\n", m);
        std::fclose(m);
        Run("clang --target=i686-pc-windows-msvc -c m.c -o m.obj");
        std::FILE *rc = std::fopen("a.rc", "w");
        ASSERT_NE(rc, nullptr);
        std::fputs(kScript, rc);
        std::fclose(rc);
    }

    // Strings are stored in blocks of 16, so 1 and 2 share block 1 and 17 falls in block 2. Beta
    // stands before Alpha, Alpha has two languages, and 40000 is above 0x7FFF, which exercises the
    // sorting. A language is the primary part plus the second part times 1024: "9, 1" is 1033, and
    // "0x1F, 0x3F" is 0xFC1F, with the top bit set.
    static constexpr const char *kScript = "LANGUAGE 9, 1\n"
                                           "STRINGTABLE\nBEGIN\n  1 \"Hello\"\n  2 \"World\"\n  17 \"Seventeen\"\nEND\n"
                                           "1 RCDATA { \"abc\", 1, 2 }\n"
                                           "Beta RCDATA { 5L }\n"
                                           "Alpha RCDATA { 6L, 7L }\n"
                                           "Hello MyType { \"xyz\" }\n"
                                           "LANGUAGE 7, 1\n"
                                           "Alpha RCDATA { 8L }\n"
                                           "7 MyType { \"odd\" }\n"
                                           "2 ACCELERATORS { \"a\", 1\n \"b\", 2, VIRTKEY, CONTROL }\n"
                                           "4 RCDATA { 1, 2, 3 }\n"
                                           "40000 RCDATA { 9L }\n"
                                           "LANGUAGE 0x1F, 0x3F\n"
                                           "40000 MyType { \"high\" }\n";
};

TEST_F(LinkResImage, ResFilesOfThreeCompilersListAsLldLinkListsThem)
{
    // The same script goes through each compiler, so the importer has to cope with the way each of
    // them writes a .res file.
    Run(std::string(QZ_BINARY_DIR) + "/qzwinrc -o qz.res a.rc");
    Run("llvm-rc -fo llvm.res a.rc");
    Run("i686-w64-mingw32-windres --preprocessor=cpp -O res -o gnu.res a.rc");
    for (const char *res : {"qz.res", "llvm.res", "gnu.res"}) {
        SCOPED_TRACE(res);
        Compare(res);
    }
}

// A program that loads a string of two string blocks, a named RCDATA and an
// icon from its own image; its exit code has one bit per failed look-up.
constexpr const char *kLoaderProgram = R"(
typedef void* HANDLE;
__declspec(dllimport) HANDLE __stdcall GetModuleHandleA(const char*);
__declspec(dllimport) int __stdcall LoadStringA(HANDLE, unsigned, char*, int);
__declspec(dllimport) HANDLE __stdcall FindResourceA(HANDLE, const char*, const char*);
__declspec(dllimport) HANDLE __stdcall LoadResource(HANDLE, HANDLE);
__declspec(dllimport) void* __stdcall LockResource(HANDLE);
__declspec(dllimport) unsigned long __stdcall SizeofResource(HANDLE, HANDLE);
__declspec(dllimport) HANDLE __stdcall LoadIconA(HANDLE, const char*);
__declspec(dllimport) void __stdcall ExitProcess(unsigned);
static int Same(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return 0;
    return 1;
}
int mainCRTStartup(void)
{
    HANDLE self = GetModuleHandleA(0);
    unsigned failed = 0;
    char text[64];
    if (LoadStringA(self, 1, text, sizeof text) != 5 || !Same(text, "Hello", 6))
        failed |= 1;
    if (LoadStringA(self, 17, text, sizeof text) != 9 || !Same(text, "Seventeen", 10))
        failed |= 2;
    HANDLE found = FindResourceA(self, "MYDATA", (const char*)10);
    if (!found || SizeofResource(self, found) != 7)
        failed |= 4;
    else {
        const char* data = (const char*)LockResource(LoadResource(self, found));
        if (!data || !Same(data, "payload", 7))
            failed |= 8;
    }
    if (!LoadIconA(self, (const char*)1))
        failed |= 16;
    ExitProcess(failed);
    return 0;
}
)";

// A 16 x 16 icon of 32-bit pixels.
std::string Icon()
{
    // The 40-byte bitmap header gives a height of 32 for a 16-pixel icon, because it counts the
    // colour rows and the mask rows together.
    std::string image(40, '\0');
    Put32(image, 0, 40);
    Put32(image, 4, 16);
    Put32(image, 8, 32);
    Put16(image, 12, 1);
    Put16(image, 14, 32);
    for (int i = 0; i < 256; ++i)
        image += std::string("\0\0\xff\xff", 4);
    // The mask has one bit per pixel and rows padded to 4 bytes, so 16 rows take 64 bytes. All
    // zeros means every pixel is drawn.
    image.append(64, '\0');
    // A 6-byte file header and one 16-byte directory entry, which is why the image starts at
    // offset 22. Its size is 40 + 1024 + 64 = 1128.
    std::string ico(22, '\0');
    Put16(ico, 2, 1);
    Put16(ico, 4, 1);
    ico[6] = 16;
    ico[7] = 16;
    Put16(ico, 10, 1);
    Put16(ico, 12, 32);
    Put32(ico, 14, uint32_t(image.size()));
    Put32(ico, 18, 22);
    return ico + image;
}

TEST_F(LinkResImage, AProgramFindsItsStringsDataAndIconUnderWine)
{
    // Opened in binary mode, because the icon and the object are written this way too. A failed
    // ASSERT leaves only the lambda, not the test.
    auto write = [](const char *name, const std::string &text) {
        FILE *f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    write("w.c", kLoaderProgram);
    write("x.ico", Icon());
    write("w.rc", "STRINGTABLE\nBEGIN\n  1 \"Hello\"\n  17 \"Seventeen\"\nEND\n"
                  "MYDATA RCDATA { \"payload\" }\n1 ICON \"x.ico\"\n");
    Run("clang --target=i686-pc-windows-msvc -O1 -c w.c -o w.obj");
    Run("llvm-rc -fo w.res w.rc");
    std::vector<uint8_t> obj;
    ASSERT_EQ(Import(ReadAll("w.res"), &obj), 0);
    write("rsrc.obj", std::string(obj.begin(), obj.end()));
    Run("lld-link /nodefaultlib /entry:mainCRTStartup /subsystem:console /safeseh:no /out:w.exe w.obj rsrc.obj "
        "/usr/i686-w64-mingw32/lib/libuser32.a /usr/i686-w64-mingw32/lib/libkernel32.a");
    // The prefix lies in the scratch directory, so the run neither uses nor changes the user's own
    // Wine setup.
    const std::string wine = "WINEDEBUG=-all WINEPREFIX=" + dir_ + "/prefix ";
    int status = std::system((wine + "wine w.exe >wine.log 2>&1").c_str());
    // Stops the server of this prefix before the scratch directory goes away. It must come after
    // `status` is taken and does not affect it.
    std::system((wine + "wineserver -k >/dev/null 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll("wine.log");
    // A code of 5 would mean that string 1 and the data look-up failed. Bits 4 and 8 exclude each
    // other, since the bytes are compared only once the resource is found with the right size.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed look-ups (bits: 1 and 2 strings, 4 and 8 data, 16 icon)\n"
                                      << ReadAll("wine.log");
}

// ---- the plug-in under a real import request --------------------------------------

void ImportInChild(const std::string &bytes, bool expectObject)
{
    // Meant for a child process, as it ends in _exit and never returns. The exit code is 1 when
    // the request fails, 2 when it succeeds with an unexpected result and 0 when the object is as
    // expected.
    FrameworkChild_Start(messagestyleGCC);
    const BasePluginCallbacks *base = nullptr;
    const CompilerLinkerPluginCallbacks *compilerLinker = nullptr;
    LinkRes_GetPluginTables(&base, &compilerLinker);
    Plugin *importer = FrameworkChild_Register(base, compilerLinker);
    Plugins_AddFileTypeMappingsForTarget(nullptr, kFrameworkCpu, kFrameworkWin);
    File *file = FrameworkChild_AddFile(importer, "x.res", bytes);
    bool imported = SendCompilerRequest(importer, file, kCompileCompile);
    // _exit does not flush the stdio buffers, so without this the messages the parent looks for
    // could be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    if (!imported)
        ::_exit(1);
    uint32_t size = 0;
    // With expectObject false, reaching this line is itself the error: the request should have
    // failed above.
    if (!expectObject || !file->objectdata || OS_GetHandleSize(file->objectdata, &size) != 0)
        ::_exit(2);
    const uint8_t *data = static_cast<const uint8_t *>(OS_LockHandle(file->objectdata));
    // The object of a .res with one 3-byte resource.
    bool ok = size == 138 + 24 * 3 + 12 + 4 && std::memcmp(data + 20, ".rsrc$01", 8) == 0;
    ::_exit(ok ? 0 : 2);
}

// Needs only the scratch directory, since the framework is started inside the child and leaves no
// state behind in the test process.
class LinkResRequest : public ScratchDirTest {
protected:
    LinkResRequest() : ScratchDirTest("qzlinkresreq") {}
};

TEST_F(LinkResRequest, AGoodFileIsStoredAsTheObject)
{
    std::string res = Res({Entry(Id(10), Id(1), 0, "abc")});
    // No signal, exit code 0 and an empty error stream together mean that the file was imported
    // without a crash or a message.
    ChildResult result = RunInChild([&] { ImportInChild(res, true); });
    EXPECT_EQ(result.Signal(), 0);
    EXPECT_EQ(result.ExitCode(), 0) << result.err << result.out;
    EXPECT_EQ(result.err, "");
}

TEST_F(LinkResRequest, ADamagedFileIsInvalidAndFailsTheRequest)
{
    std::string res = Res({Entry(Id(10), Id(1), 0, "abc")});
    // The entry is 36 bytes, a 32-byte header and 4 of padded data. Cutting 8 removes the data and
    // the last 4 bytes of the header.
    res.resize(res.size() - 8);
    ChildResult result = RunInChild([&] { ImportInChild(res, false); });
    EXPECT_EQ(result.Signal(), 0);
    EXPECT_EQ(result.ExitCode(), 1) << result.err << result.out;
    // The two streams are searched together, so the test does not depend on which of them carries
    // the message. The file's name must be reported too.
    EXPECT_NE((result.err + result.out).find("invalid .RES file"), std::string::npos) << result.err << result.out;
    EXPECT_NE((result.err + result.out).find("x.res"), std::string::npos) << result.err << result.out;
}

}  // namespace
