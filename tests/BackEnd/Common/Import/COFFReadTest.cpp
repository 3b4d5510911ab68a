// The COFF and PE reader over files the Windows tools make and over
// hand-made broken ones: what it reads, the exact complaints, and that no
// table is trusted beyond the data.
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BackEnd/Common/Import/COFFRead.h"
#include "BackEnd/Common/Import/DLLImport.h"
#include "FrontEnd/Common/NameTable.h"
#include "tests/BackEnd/Common/Import/ImportTestSupport.h"

namespace {

using namespace importtest;

// Runs the reader over byte strings in memory and compares the decoded fields and the exact text
// of its complaints. ReadAll clears this shared list and runs the read steps in order, while
// Collect appends whatever the reader reports. Inputs come from clang and lld-link, or are built
// by hand with sizes and offsets that don't fit. Section data points into the caller's bytes, so a
// test's byte string has to outlive the use of its reader.
std::vector<std::string> gErrors;

// Passed to COFFRead_Init for both callbacks, so reports through either one land in a single list
// in the order they were made.
void Collect(COFFReader *, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gErrors.push_back(text);
}

// Reads the whole file as a linker would; false at the first failing step.
bool ReadAll(COFFReader &reader, const std::string &bytes)
{
    gErrors.clear();
    COFFRead_Init(&reader, Collect, Collect, "x", bytes.data(), uint32_t(bytes.size()));
    // The chain stops at the first step that returns false, so no later step runs on headers that
    // were refused.
    return COFFRead_ReadHeaders(&reader) && COFFRead_ReadDataDirectories(&reader) && COFFRead_ReadSymbols(&reader) &&
           COFFRead_ReadSections(&reader);
}

const char kSource[] = "int data_var = 5;\n"
                       "int bss_var;\n"
                       "__declspec(dllexport) int exported_data = 1;\n"
                       "__declspec(dllexport) int __stdcall f(int x) { return x + data_var; }\n"
                       "__declspec(dllexport) void g(void) {}\n"
                       "int main(void) { return f(bss_var); }\n";

class COFFReadTest : public ReaderTest {
protected:
    std::string Object()
    {
        WriteFile("a.c", kSource);
        RunTool("clang --target=i686-pc-windows-msvc -c a.c -o a.obj");
        return ReadFile("a.obj");
    }
};

const COFFReadSymbol *FindSymbol(const COFFReader &reader, const char *name)
{
    for (const COFFReadSymbol *s = reader.firstSymbol; s; s = s->next)
        if (std::strcmp(s->name->text, name) == 0)
            return s;
    return nullptr;
}

// Section numbers in COFF start at 1, so the loop skips entry 0 and includes sectionsRead itself.
const COFFReadSection *FindSection(const COFFReader &reader, const char *name)
{
    for (uint32_t n = 1; n <= reader.sectionsRead; n++)
        if (std::strcmp(reader.sections[n]->name->text, name) == 0)
            return reader.sections[n];
    return nullptr;
}

TEST_F(COFFReadTest, ReadsAClangObject)
{
    std::string bytes = Object();
    COFFReader reader;
    ASSERT_TRUE(ReadAll(reader, bytes));
    // The streamed gErrors[0] is evaluated only when the expectation fails, and then the list has
    // an entry to show.
    EXPECT_TRUE(gErrors.empty()) << gErrors[0];
    EXPECT_EQ(reader.machine, 0x14c);
    EXPECT_EQ(reader.headerKind, kCOFFHeaderObjectOrImage);
    EXPECT_FALSE(reader.isImage);
    EXPECT_FALSE(reader.clamped);

    const COFFReadSection *text = FindSection(reader, ".text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->data, reinterpret_cast<const uint8_t *>(bytes.data()) + text->rawPointer);
    EXPECT_GT(text->relocCount, 0u);
    // relocOrder lists indexes into relocs by rising address, so relocs itself need not be sorted.
    // Equal neighbours are accepted.
    for (uint32_t i = 1; i < text->relocCount; i++)
        EXPECT_LE(text->relocs[text->relocOrder[i - 1]].virtualAddress,
                  text->relocs[text->relocOrder[i]].virtualAddress);

    // On 32-bit x86 a __stdcall name gets a leading underscore and the byte count of its
    // arguments; f takes one int, hence 4. Storage class 2 is external and type 0x20 marks a
    // function.
    const COFFReadSymbol *f = FindSymbol(reader, "_f@4");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->storageClass, 2);
    EXPECT_EQ(f->type, 0x20);
    ASSERT_NE(FindSymbol(reader, "_main"), nullptr);
    const COFFReadSymbol *bss = FindSymbol(reader, "_bss_var");
    ASSERT_NE(bss, nullptr);

    // Section symbols carry their section definition.
    const COFFReadSymbol *textSymbol = FindSymbol(reader, ".text");
    ASSERT_NE(textSymbol, nullptr);
    ASSERT_GE(textSymbol->auxCount, 1);
    EXPECT_EQ(textSymbol->aux[0].kind, kCOFFAuxSection);
    EXPECT_EQ(textSymbol->aux[0].length, text->rawSize);

    // The call needs a non-const section, fetched again here by the section's own number. Its
    // symbol list holds indexes into reader.symbols ordered by value, not pointers.
    COFFReadSection *mutableText = reader.sections[text->number];
    COFFRead_SectionSymbols(&reader, mutableText);
    ASSERT_GT(mutableText->symbolCount, 0u);
    for (uint32_t i = 1; i < mutableText->symbolCount; i++)
        EXPECT_LE(reader.symbols[mutableText->symbols[i - 1]]->value, reader.symbols[mutableText->symbols[i]]->value);
}

TEST_F(COFFReadTest, ReadsAnLldLinkedDllAndItsExportFile)
{
    WriteFile("a.c", kSource);
    RunTool("clang --target=i686-pc-windows-msvc -c a.c -o a.obj");
    // /noentry lets the DLL link without an entry point, so no runtime library is needed. g is
    // exported both by its declaration and by /export:g, yet counts once among the three names
    // expected below.
    RunTool("lld-link /dll /noentry /out:a.dll a.obj /export:g");
    std::string bytes = ReadFile("a.dll");
    COFFReader reader;
    ASSERT_TRUE(ReadAll(reader, bytes));
    EXPECT_TRUE(gErrors.empty()) << gErrors[0];
    EXPECT_TRUE(reader.isImage);
    EXPECT_EQ(reader.magic, 0x10b);
    ASSERT_GE(reader.dataDirectoryCount, 1u);
    const COFFDataDirectory &dir = reader.dataDirectories[0];
    const uint8_t *at = COFFRead_RVAToOffset(&reader, dir.rva);
    ASSERT_NE(at, nullptr);
    COFFExportDirectory exports{};
    ASSERT_TRUE(COFFRead_ReadExports(&reader, &exports, at, dir.size));
    EXPECT_EQ(exports.nameCount, 3u);

    std::string text = DLLImport_ExportText(&reader, COFFRead_BuildExportList(&reader, &exports), "a.dll");
    // Names are padded to a column of 50 characters: 4 for _f@4 plus 46 spaces, 13 for
    // exported_data plus 37, and 1 for g plus 49.
    const std::string pad = std::string(46, ' ');
    EXPECT_EQ(text, "; export file generated from a.dll\n"
                    ";\n"
                    "; to remove enumerations, use Find/Replace to replace\n"
                    "; this regular expression with an empty string: [ ]+@ [0-9]+\n"
                    ";\n"
                    "EXPORTS\n"
                    "\t_f@4" +
                        pad +
                        "\t@ 1   \t\n"
                        "\texported_data" +
                        std::string(37, ' ') +
                        "\t@ 2   \tDATA\n"
                        "\tg" +
                        std::string(49, ' ') + "\t@ 3   \t\n");

    // An address beyond the last section, or inside one but past its raw
    // data, maps to nothing.
    const COFFReadSection *last = reader.sections[reader.sectionsRead];
    EXPECT_EQ(COFFRead_RVAToOffset(&reader, last->virtualAddress + 0x100000), nullptr);
    // Only a section that is larger in memory than in the file has a tail with no file bytes
    // behind it, so this check depends on what the linker produced.
    if (last->virtualSize > last->rawSize) {
        EXPECT_EQ(COFFRead_RVAToOffset(&reader, last->virtualAddress + last->rawSize), nullptr);
    }
    EXPECT_EQ(COFFRead_ExportName(&reader, &exports, 3), nullptr);
    // An index equal to functionCount is the first invalid one, which is why the same number
    // appears twice in the message.
    const uint32_t past = exports.functionCount;
    EXPECT_EQ(COFFRead_ExportAddress(&reader, &exports, past), 0u);
    ASSERT_FALSE(gErrors.empty());
    EXPECT_EQ(gErrors.back(), "export index " + std::to_string(past) + " out of range (" + std::to_string(past) + ")");
}

TEST_F(COFFReadTest, RefusesWhatIsNoObjectWithTheExactReason)
{
    // Forty bytes are too few to hold the DOS header field at offset 60 that locates the new
    // header. The data is taken for a COFF object instead, and the letters M and Z, 0x4d and 0x5a,
    // read as the little-endian machine 0x5a4d.
    std::string mz40(40, '\0');
    mz40[0] = 'M';
    mz40[1] = 'Z';
    std::string ne(128, '\0');
    ne[0] = 'M';
    ne[1] = 'Z';
    Put32(ne, 60, 64);
    ne[64] = 'N';
    ne[65] = 'E';
    std::string x64(20, '\0');
    Put16(x64, 0, 0x8664);
    struct Case {
        const char *name;
        std::string bytes;
        const char *error;
    } cases[] = {
        {"10 bytes", std::string(10, 'x'), "object data is too small to include the COFF header (10 < 20)"},
        {"empty", "", "object data is too small to include the COFF header (0 < 20)"},
        {"40 bytes starting MZ", mz40, "unknown machine (0x5a4d)"},
        {"16-bit executable", ne, "unsupported COFF variant (NE)"},
        {"x64 object", x64, "unknown machine (0x8664)"},
        {"x64 short import", ShortImport(0x8664, "f"), "unknown machine (0x8664)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        COFFReader reader;
        EXPECT_FALSE(ReadAll(reader, c.bytes));
        ASSERT_EQ(gErrors.size(), 1u);
        EXPECT_EQ(gErrors[0], c.error);
    }
}

TEST_F(COFFReadTest, ShortImportRecordHasNoSectionsOrSymbols)
{
    std::string bytes = ShortImport(0x14c, "_f@4");
    COFFReader reader;
    ASSERT_TRUE(ReadAll(reader, bytes));
    EXPECT_EQ(reader.headerKind, kCOFFHeaderImportObject);
    EXPECT_EQ(reader.machine, 0x14c);
    // The data size counts both terminated names: 5 bytes for _f@4 and 6 for x.dll.
    EXPECT_EQ(reader.importDataSize, 11u);
    EXPECT_EQ(reader.importType, 1 << 2);
    EXPECT_EQ(reader.sectionsRead, 0u);
    EXPECT_EQ(reader.firstSymbol, nullptr);

    // A data size beyond the record is cut back to what is there.
    Put32(bytes, 12, 1000);
    ASSERT_TRUE(ReadAll(reader, bytes));
    EXPECT_EQ(reader.importDataSize, 11u);
    EXPECT_TRUE(reader.clamped);
}

TEST_F(COFFReadTest, ATruncatedSymbolTableIsCutToTheEntriesThatFit)
{
    std::string bytes = Object();
    uint32_t symbols = Get32(bytes, 8);
    uint32_t count = Get32(bytes, 12);
    ASSERT_GT(count, 4u);
    // Keep the first three entries and half of the fourth.
    bytes.resize(symbols + 3 * 18 + 9);
    COFFReader reader;
    gErrors.clear();
    COFFRead_Init(&reader, Collect, Collect, "x", bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(COFFRead_ReadHeaders(&reader));
    ASSERT_TRUE(COFFRead_ReadSymbols(&reader));
    ASSERT_FALSE(gErrors.empty());
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "extent of symbol table (%u entries, %u bytes) exceeds size of object data (%u bytes)",
                  unsigned(count), unsigned(count * 18), unsigned(bytes.size()));
    // The complaint quotes the announced count, whereas symbolEntries holds the reduced one: 63
    // bytes remain, and at 18 bytes an entry only 3 are whole.
    EXPECT_EQ(gErrors[0], expected);
    EXPECT_EQ(reader.symbolEntries, 3u);
    EXPECT_TRUE(reader.clamped);
    // The string table comes right after the announced symbol entries, a place that now lies
    // beyond the data.
    EXPECT_EQ(reader.stringTableSize, 0u);
}

// A one-section object whose section header is given, with `extra` bytes of
// data after the header table.
std::string OneSection(uint32_t rawSize, uint32_t rawPointer, uint32_t relocPointer, uint16_t relocCount,
                       uint32_t flags, size_t extra)
{
    // 20 bytes of file header and 40 of section header. Section fields are therefore written at 20
    // plus their offset in the section header, such as the raw size at 20 + 16 = 36.
    std::string s(60, '\0');
    Put16(s, 0, 0x14c);
    Put16(s, 2, 1);
    std::memcpy(&s[20], ".text\0\0\0", 8);
    Put32(s, 36, rawSize);
    Put32(s, 40, rawPointer);
    Put32(s, 44, relocPointer);
    Put16(s, 52, relocCount);
    Put32(s, 56, flags);
    s.resize(60 + extra, '\0');
    return s;
}

TEST_F(COFFReadTest, EveryTableIsBoundedByTheData)
{
    struct Case {
        const char *name;
        std::string bytes;
        bool reads;
        const char *error;  // the first complaint
    } cases[] = {
        {"raw data past the end", OneSection(100, 60, 0, 0, 0x60000020, 10), true,
         "extent of section data (100 entries, 100 bytes) exceeds size of object data (70 bytes) in section 1"},
        {"raw data starting past the end", OneSection(4, 500, 0, 0, 0x60000020, 0), false,
         "start point of section data (500) is past end of object data (60) in section 1"},
        {"relocations past the end", OneSection(0, 0, 60, 3, 0x60000020, 12), true,
         "extent of relocation table (3 entries, 30 bytes) exceeds size of object data (72 bytes) in section 1"},
        {"overflow flag with a header count other than 65535", OneSection(0, 0, 60, 3, 0x61000020, 30), false,
         "inconsitency for MS extension of nrelocs > 65535"},
        {"section table past the end", OneSection(0, 0, 0, 0, 0x20, 0).substr(0, 50), true,
         "extent of section header table (1 entries, 40 bytes) exceeds size of object data (50 bytes)"},
    };
    // A table that starts inside the data but runs over its end is cut and the read succeeds,
    // while raw data that starts beyond the end fails it. For the relocations, 3 entries of 10
    // bytes are announced but only 12 bytes follow offset 60.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        COFFReader reader;
        EXPECT_EQ(ReadAll(reader, c.bytes), c.reads);
        ASSERT_FALSE(gErrors.empty());
        EXPECT_EQ(gErrors[0], c.error);
        // Cutting the file to 50 bytes leaves 30 of the only section header's 40, so section 1
        // can't be taken for granted. Raw data announced as 100 bytes at offset 60 must have
        // shrunk to 10 in a file of 70.
        if (c.reads && reader.sectionsRead && reader.sections[1]->data) {
            const COFFReadSection *s = reader.sections[1];
            EXPECT_LE(s->rawPointer + s->rawSize, c.bytes.size());
        }
    }
}

TEST_F(COFFReadTest, SeventyThousandRelocationsUseTheOverflowForm)
{
    const uint32_t count = 70000;
    // The header's count field is 16 bits wide. The value 65535 together with the flag 0x01000000
    // sends the reader to the address field of the first relocation for the real count.
    std::string bytes = OneSection(0, 0, 60, 65535, 0x61000020, size_t(count) * 10);
    Put32(bytes, 60, count);  // the first entry holds the true count, type 0
    COFFReader reader;
    ASSERT_TRUE(ReadAll(reader, bytes));
    EXPECT_TRUE(gErrors.empty());
    // The count includes the entry that carries it, so 70000 entries of 10 bytes fill the data
    // exactly.
    EXPECT_EQ(reader.sections[1]->relocCount, count);
}

TEST_F(COFFReadTest, NamesFromTheStringTable)
{
    // One symbol named through the string table, one of exactly eight
    // characters, one pointing past the table.
    std::string s(20, '\0');
    Put16(s, 0, 0x14c);
    Put32(s, 8, 20);
    Put32(s, 12, 3);
    std::string symbols(54, '\0');
    // A name whose first four bytes are zero is an offset into the string table, held in the next
    // four. Offset 4 is the first string, because the table begins with its own size: 4 + 18 + 1 =
    // 23 bytes here.
    Put32(symbols, 4, 4);
    std::memcpy(&symbols[18], "eightchr", 8);
    Put32(symbols, 36 + 4, 400);
    std::string strings = std::string(4, '\0') + "a_long_symbol_name" + '\0';
    Put32(strings, 0, uint32_t(strings.size()));
    std::string bytes = s + symbols + strings;
    COFFReader reader;
    ASSERT_TRUE(ReadAll(reader, bytes));
    ASSERT_EQ(reader.symbolEntries, 3u);
    EXPECT_STREQ(reader.symbols[0]->name->text, "a_long_symbol_name");
    EXPECT_STREQ(reader.symbols[1]->name->text, "eightchr");
    EXPECT_STREQ(reader.symbols[2]->name->text, "<invalid>");
    ASSERT_EQ(gErrors.size(), 1u);
    char expected[128];
    std::snprintf(expected, sizeof expected, "string table offset (400) points beyond end of the string table (%u)",
                  unsigned(strings.size()));
    EXPECT_EQ(gErrors[0], expected);
}

TEST_F(COFFReadTest, AnExportDirectoryOf39BytesIsIgnored)
{
    COFFReader reader;
    gErrors.clear();
    // No headers are read, since the check looks at the directory size that is passed in. The
    // buffer really has 40 bytes; only that size is one short.
    COFFRead_Init(&reader, Collect, Collect, "x", nullptr, 0);
    uint8_t bytes[40] = {};
    COFFExportDirectory directory{};
    EXPECT_FALSE(COFFRead_ReadExports(&reader, &directory, bytes, 39));
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_EQ(gErrors[0], "image export directory is smaller than expected (39 < 40), ignoring");
}

}  // namespace
