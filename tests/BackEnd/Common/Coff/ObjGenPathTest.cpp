// The object generator's references, relocation queue and sections, read
// back from the object image.
#include <cstring>

#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/Common/Coff/COFF.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPreprocessor.h"

namespace {

// Field readers over the image.
struct Image {
    std::vector<uint8_t> bytes;
    uint32_t u16(size_t at) const { return uint32_t(bytes[at] | bytes[at + 1] << 8); }
    uint32_t u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }
    uint32_t sections() const { return u16(2); }
    uint32_t symbolTable() const { return u32(8); }
    uint32_t symbolCount() const { return u32(12); }
    size_t header(uint32_t n) const { return 20 + 40 * size_t(n - 1); }  // 1-based section number
    std::string sectionName(uint32_t n) const
    {
        std::string name(reinterpret_cast<const char *>(&bytes[header(n)]), 8);
        name.resize(std::strlen(name.c_str()));
        if (name[0] == '/')
            name = stringAt(uint32_t(std::stoul(name.substr(1))));
        return name;
    }
    uint32_t characteristics(uint32_t n) const { return u32(header(n) + 36); }
    uint32_t relocCount(uint32_t n) const { return u16(header(n) + 32); }
    uint32_t relocTable(uint32_t n) const { return u32(header(n) + 24); }
    uint32_t rawData(uint32_t n) const { return u32(header(n) + 20); }
    std::string stringAt(uint32_t offset) const
    {
        size_t table = symbolTable() + 18 * size_t(symbolCount());
        return reinterpret_cast<const char *>(&bytes[table + offset]);
    }
    size_t symbol(uint32_t index) const { return symbolTable() + 18 * size_t(index); }
    std::string symbolName(uint32_t index) const
    {
        size_t at = symbol(index);
        if (u32(at) == 0)
            return stringAt(u32(at + 4));
        std::string name(reinterpret_cast<const char *>(&bytes[at]), 8);
        name.resize(std::strlen(name.c_str()));
        return name;
    }
    uint32_t findSection(const std::string &name, uint32_t after = 0) const
    {
        for (uint32_t n = after + 1; n <= sections(); ++n)
            if (sectionName(n) == name)
                return n;
        return 0;
    }
};

class ObjGenPathTest : public CodeGenMessagesTest {};

TEST_F(ObjGenPathTest, ImportNamesBringTheirPlainNameAlong)
{
    uint32_t imp = ObjGen_AddNameRef("__imp__GetTickCount@0");
    EXPECT_EQ(ObjGen_GetRef(imp)->kind, 2);
    EXPECT_STREQ(ObjGen_GetRef(imp)->name, "__imp__GetTickCount@0");
    EXPECT_STREQ(ObjGen_GetRef(imp + 1)->name, "_GetTickCount@0");
    uint32_t plain = ObjGen_AddNameRef("_f");
    EXPECT_EQ(plain, imp + 2);
    EXPECT_EQ(ObjGen_GetRef(plain + 1), nullptr);
    EXPECT_EQ(ObjGen_GetRef(ObjGen_AddExternRef("_d"))->kind, 3);
    EXPECT_EQ(ObjGen_GetRef(ObjGen_AddCommonRef("_c", 12))->value, 12u);
}

TEST_F(ObjGenPathTest, FinishResolvesReferencesAndRelocations)
{
    Object *main = Obj("main", DATA_KIND_FUNCTION);
    COFFSection *code = ObjGen_BeginFunction(main);
    uint8_t bytes[16] = {};
    bytes[4] = 3;  // an addend already in the code
    ObjGen_AppendSectionData(code, bytes, sizeof bytes);
    // A position in a data section: its offset is added into the code and
    // the relocation names the section's symbol.
    uint32_t literal = ObjGen_AddLiteralData(4, "abc", 4);
    ObjGen_AddLiteralData(4, "xyz", 4);
    uint32_t second = ObjGen_AddLiteralData(2, "q", 8);
    ObjGen_AddReloc(code, 0, literal, 4, 0);
    ObjGen_AddReloc(code, 4, second, 4, 0);
    ObjGen_AddReloc(code, 8, ObjGen_AddNameRef("_puts"), 4, 1);
    ObjGen_AddReloc(code, 12, ObjGen_AddExternRef("_errno"), 4, 0);
    ObjGen_EndFunction(main);
    Image image{ObjGen_Finish()};

    uint32_t text = image.findSection(".text"), data = image.findSection(".data");
    ASSERT_NE(text, 0u);
    ASSERT_NE(data, 0u);
    EXPECT_EQ(image.characteristics(text), 0x60501020u);  // code, 16-byte aligned, COMDAT
    EXPECT_EQ(image.characteristics(data), 0xC0400040u);
    uint32_t raw = image.rawData(text);
    EXPECT_EQ(image.u32(raw + 0), 0u);
    EXPECT_EQ(image.u32(raw + 4), 8u + 3u);  // "q" sits at 8 after two aligned words
    ASSERT_EQ(image.relocCount(text), 4u);
    uint32_t relocs = image.relocTable(text);
    const uint16_t types[4] = {6, 6, 20, 6};
    const char *targets[4] = {".data", ".data", "_puts", "_errno"};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(image.u32(relocs + 10 * i), i * 4);
        EXPECT_EQ(image.u16(relocs + 10 * i + 8), types[i]);
        EXPECT_EQ(image.symbolName(image.u32(relocs + 10 * i + 4)), targets[i]);
    }
    // The first symbol is the file record; undefined externals follow.
    EXPECT_EQ(image.symbolName(0), ".file");
}

// A debug record's address into a section position: the offset goes into
// the SECREL slot only; the 16-bit SECTION slot and the bytes after it keep
// their values.
TEST_F(ObjGenPathTest, SectionRelocationsTakeNoOffset)
{
    Object *main = Obj("main", DATA_KIND_FUNCTION);
    COFFSection *code = ObjGen_BeginFunction(main);
    ObjGen_AppendSectionData(code, "\x90\x90\x90\x90", 4);
    uint32_t position = ObjGen_AddObjectRef(code);  // offset 4
    uint8_t record[8] = {0, 0, 0, 0, 0, 0, 0x41, 0x42};
    ObjGen_AppendSectionData(code, record, sizeof record);
    ObjGen_AddReloc(code, 4, position, 4, 2);
    ObjGen_AddReloc(code, 8, position, 2, 3);
    ObjGen_EndFunction(main);
    Image image{ObjGen_Finish()};
    uint32_t text = image.findSection(".text");
    ASSERT_NE(text, 0u);
    uint32_t raw = image.rawData(text);
    EXPECT_EQ(image.u32(raw + 4), 4u);
    EXPECT_EQ(image.u16(raw + 8), 0u);
    EXPECT_EQ(image.u16(raw + 10), 0x4241u);
    ASSERT_EQ(image.relocCount(text), 2u);
    uint32_t relocs = image.relocTable(text);
    EXPECT_EQ(image.u16(relocs + 8), 11u);
    EXPECT_EQ(image.u16(relocs + 18), 10u);
}

TEST_F(ObjGenPathTest, SectionsOfTheCodePath)
{
    Object *f = Obj("f", DATA_KIND_FUNCTION);
    f->qual = 0x10;  // inline: any of the duplicates
    COFFSection *code = ObjGen_BeginFunction(f);
    uint8_t ret = 0xC3;
    ObjGen_AppendSectionData(code, &ret, 1);
    // A label symbol in the function's section.
    Object *label = Obj("$L1", DATA_KIND_DATA);
    uint32_t ref = ObjGen_DeclareCodeLabel(nullptr, 0, label);
    EXPECT_EQ(ObjGen_GetRef(ref)->kind, 1);
    COFFSection *xdata = ObjGen_CreateAssociatedSection(".xdata$x", code, "$xdata", 4, false);
    uint32_t word = 0;
    ObjGen_AppendSectionData(xdata, &word, 4);
    uint32_t aligned = ObjGen_AddAlignedData(16, "0123456789abcdef", 16);
    EXPECT_EQ(ObjGen_GetRef(aligned)->kind, 0);
    // A switch table in a COMDAT section of its own.
    Object *table = Obj(".sw$1", DATA_KIND_DATA, &stunsignedlong);
    table->sclass = SCLASS_STATIC;
    uint32_t entries[2] = {0, 0};
    ObjGenDataReloc second{nullptr, 4, f, 0};
    ObjGenDataReloc first{&second, 0, f, 0};
    ObjGen_WriteConstDataComdat(table, entries, &first, sizeof entries);
    ObjGen_EndFunction(f);
    Image image{ObjGen_Finish()};

    uint32_t text = image.findSection(".text");
    ASSERT_NE(text, 0u);
    uint32_t x = image.findSection(".xdata$x");
    ASSERT_NE(x, 0u);
    EXPECT_EQ(image.characteristics(x), 0x40301040u);
    uint32_t big = image.findSection(".data");
    ASSERT_NE(big, 0u);
    EXPECT_EQ(image.characteristics(big), 0xC0500040u);
    uint32_t rdata = image.findSection(".rdata");
    ASSERT_NE(rdata, 0u);
    EXPECT_EQ(image.characteristics(rdata) & 0x1000u, 0x1000u);
    EXPECT_EQ(image.relocCount(rdata), 2u);
    // Section symbols carry the COMDAT selection and the associated section.
    bool sawText = false, sawAssociated = false, sawLabel = false;
    for (uint32_t i = 0; i < image.symbolCount(); ++i) {
        size_t at = image.symbol(i);
        std::string name = image.symbolName(i);
        uint8_t aux = image.bytes[at + 17];
        int16_t section = int16_t(image.u16(at + 12));
        if (name == ".text" && aux == 1 && section == int16_t(text)) {
            EXPECT_EQ(image.bytes[at + 18 + 14], 2);  // any
            sawText = true;
        }
        if (name == "$xdata") {
            EXPECT_EQ(image.bytes[at + 18 + 14], 5);  // associative
            EXPECT_EQ(image.u16(at + 18 + 12), text);
            sawAssociated = true;
        }
        if (name == "_$L1") {
            EXPECT_EQ(image.bytes[at + 16], 6);  // label
            EXPECT_EQ(image.u16(at + 14), 0x20u);
            sawLabel = true;
        }
        i += aux;
    }
    EXPECT_TRUE(sawText);
    EXPECT_TRUE(sawAssociated);
    EXPECT_TRUE(sawLabel);
}

TEST_F(ObjGenPathTest, StaticInitializerRegistersItsPointer)
{
    Object *init = Obj("$static_initializer$0", DATA_KIND_FUNCTION);
    init->sclass = SCLASS_STATIC;
    COFFSection *code = ObjGen_BeginFunction(init);
    uint8_t ret = 0xC3;
    ObjGen_AppendSectionData(code, &ret, 1);
    ObjGen_EndFunction(init);
    Image image{ObjGen_Finish()};
    uint32_t crt = image.findSection(".CRT$XCU");
    ASSERT_NE(crt, 0u);
    EXPECT_EQ(image.characteristics(crt), 0xC0300040u);
    ASSERT_EQ(image.relocCount(crt), 1u);
    uint32_t relocs = image.relocTable(crt);
    EXPECT_EQ(image.u16(relocs + 8), 6u);
    EXPECT_EQ(image.symbolName(image.u32(relocs + 4)), ".text");
}

// Line numbers: the encoder records a line where the source line changes;
// the first record names the function's symbol.
TEST_F(ObjGenPathTest, LineNumbersOfAFunction)
{
    copts.coff_debug = 1;
    CodeGen_HasSourcePositions = true;
    static SourceFile file{};
    SourceRef five{&file, 0, 5, 1, 0};
    SourceRef fiveAgain = five;
    SourceRef seven{&file, 0, 7, 1, 0};
    Object *f = Obj("lines", DATA_KIND_FUNCTION);
    COFFSection *code = ObjGen_BeginFunction(f);
    ObjGen_AddLineNumber(nullptr, 5, 0, 0xFFFFFFFF);  // the base line
    CodeGen_CurrentFunctionRef = int32_t(ObjGen_AddObjectRef(code));
    ResetInsts();
    AppendInst(X(OP_MOV, SZ_DWORD, R(0), I(1)))->srcPos = &five;
    AppendInst(X(OP_INC, SZ_DWORD, R(0)))->srcPos = &fiveAgain;
    AppendInst(X(OP_RETN, SZ_NONE))->srcPos = &seven;
    Asm_SetStartAddr(0);
    Asm_GetInstLengthsAndLabels();
    ObjGen_EndFunction(f);
    CodeGen_HasSourcePositions = false;
    Image image{ObjGen_Finish()};
    uint32_t text = image.findSection(".text");
    ASSERT_NE(text, 0u);
    ASSERT_EQ(image.u16(image.header(text) + 34), 2u);
    uint32_t lines = image.u32(image.header(text) + 28);
    EXPECT_EQ(image.symbolName(image.u32(lines)), "_lines");
    EXPECT_EQ(image.u16(lines + 4), 0u);
    EXPECT_EQ(image.u32(lines + 6), 6u);   // RETN after MOV (5) and INC (1)
    EXPECT_EQ(image.u16(lines + 10), 3u);  // relative to the base line 5
}

TEST_F(ObjGenPathTest, CleanupForgetsTheFile)
{
    Object *f = Obj("g", DATA_KIND_FUNCTION);
    ObjGen_BeginFunction(f);
    EXPECT_GE(CMangler_GetLinkName(f)->number, 0);
    ObjGen_Cleanup();
    EXPECT_EQ(CMangler_GetLinkName(f)->number, -1);
    EXPECT_EQ(ObjGen_CurrentCodeSection(), nullptr);
    ObjGen_Setup();
}

}  // namespace

namespace {

// The symbol record of a name in the image (its byte offset), or 0.
size_t FindSymbol(const Image &image, const std::string &name)
{
    for (uint32_t i = 0; i < image.symbolCount(); i += 1 + image.bytes[image.symbol(i) + 17])
        if (image.symbolName(i) == name)
            return image.symbol(i);
    return 0;
}

}  // namespace

// Each kind of data object lands where the linker expects it.
TEST_F(ObjGenPathTest, DataObjectsByKind)
{
    Object *fixed = Obj("port", DATA_KIND_ABSOLUTE, &stsignedint);
    fixed->word2 = 0x100;
    ObjGen_WriteDataObject(fixed, nullptr, nullptr, 4);
    Object *imported = Obj("shared", DATA_KIND_DATA, &stsignedint);
    imported->qual = Q_DLLIMPORT;
    ObjGen_WriteDataObject(imported, nullptr, nullptr, 4);
    Object *common = Obj("t", DATA_KIND_DATA, &stsignedint);
    ObjGen_WriteDataObject(common, nullptr, nullptr, 4);
    Object *local = Obj("z", DATA_KIND_DATA, &stsignedint);
    local->sclass = SCLASS_STATIC;
    ObjGen_WriteDataObject(local, nullptr, nullptr, 4);
    uint32_t five = 5;
    Object *g = Obj("g", DATA_KIND_DATA, &stsignedint);
    ObjGen_WriteDataObject(g, &five, nullptr, 4);
    // A second definition of a name that has its symbol writes nothing.
    uint32_t six = 6;
    ObjGen_WriteDataObject(g, &six, nullptr, 4);
    Image image{ObjGen_Finish()};

    size_t port = FindSymbol(image, "port");
    ASSERT_NE(port, 0u);
    EXPECT_EQ(image.u32(port + 8), 0x100u);
    EXPECT_EQ(image.u16(port + 12), 0xFFFFu);  // absolute
    size_t imp = FindSymbol(image, "__imp__shared");
    ASSERT_NE(imp, 0u);
    EXPECT_EQ(image.u16(imp + 12), 0u);  // undefined
    size_t t = FindSymbol(image, "_t");
    ASSERT_NE(t, 0u);
    EXPECT_EQ(image.u16(t + 12), 0u);
    EXPECT_EQ(image.u32(t + 8), 4u);  // a common of four bytes
    size_t z = FindSymbol(image, "_z");
    ASSERT_NE(z, 0u);
    EXPECT_EQ(image.sectionName(image.u16(z + 12)), ".bss");
    EXPECT_EQ(image.bytes[z + 16], 3u);
    size_t gs = FindSymbol(image, "_g");
    ASSERT_NE(gs, 0u);
    uint32_t data = image.u16(gs + 12);
    EXPECT_EQ(image.sectionName(data), ".data");
    EXPECT_EQ(image.characteristics(data), 0xC0400040u);
    EXPECT_EQ(image.u32(image.rawData(data) + image.u32(gs + 8)), 5u);
}

// The 65536th relocation of a section switches to the overflow form.
TEST_F(ObjGenPathTest, RelocationsPastTheCountLimit)
{
    COFFSection *data = COFF_CreateSection(".data", 0xC0300040, 0, 0);
    data->symbol = COFF_AddSymbol(3, NameTable_GetName(".data"), int16_t(data->number), 0, 1, false);
    std::vector<uint8_t> *bytes = COFF_GetSectionData(data);
    bytes->resize(4 * 65536);
    for (uint32_t i = 0; i < 65536; ++i)
        COFF_Relocate(data, 4 * i, data->symbol, 6);
    Image image{ObjGen_Finish()};
    uint32_t n = image.findSection(".data");
    ASSERT_NE(n, 0u);
    EXPECT_EQ(image.relocCount(n), 0xFFFFu);
    EXPECT_TRUE(image.characteristics(n) & 0x01000000u);
    uint32_t relocs = image.relocTable(n);
    EXPECT_EQ(image.u32(relocs), 65537u);
    EXPECT_EQ(image.u32(relocs + 4), 0u);
    EXPECT_EQ(image.u32(relocs + 10), 0u);  // the first real record
    EXPECT_EQ(image.u32(relocs + 10 * 65536), 4u * 65535);
}

// ".file" records: one per change of source file that symbols follow; a
// change without symbols in between leaves one record, and the first stays.
TEST_F(ObjGenPathTest, FileRecordsFollowTheSourceFiles)
{
    uint32_t one = 1;
    ObjGen_SetSourceFile(NameTable_GetName("/inc/a.h"), 0, false);
    ObjGen_SetSourceFile(NameTable_GetName("/inc/b.h"), 0, false);  // no symbol from a.h
    ObjGen_WriteDataObject(Obj("fromB", DATA_KIND_DATA, &stsignedint), &one, nullptr, 4);
    ObjGen_SetSourceFile(NameTable_GetName("/inc/b.h"), 0, false);  // the same file again
    ObjGen_SetSourceFile(nullptr, 0, false);
    Image image{ObjGen_Finish()};

    std::vector<uint32_t> files;
    for (uint32_t i = 0; i < image.symbolCount(); i += 1 + image.bytes[image.symbol(i) + 17])
        if (image.symbolName(i) == ".file")
            files.push_back(i);
    ASSERT_EQ(files.size(), 3u);  // the main file, b.h (a.h is gone) and the main file again
    EXPECT_EQ(files[0], 0u);
    EXPECT_EQ(image.u32(image.symbol(files[0]) + 8), files[1]);  // the chain
    EXPECT_EQ(image.u32(image.symbol(files[1]) + 8), files[2]);
    EXPECT_EQ(image.u32(image.symbol(files[2]) + 8), 0u);
    EXPECT_STREQ(reinterpret_cast<const char *>(&image.bytes[image.symbol(files[1]) + 18]), "b.h");
}
