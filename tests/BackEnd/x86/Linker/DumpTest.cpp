// The dump of objects, archives and images through the driver's entry, over
// inputs the Windows tools make at run time, checked against llvm-readobj
// value by value; hand-made inputs for the edge cases.
#include "BackEnd/x86/Linker/Dump.h"
#include "BackEnd/x86/Linker/Disasm.h"
#include "BackEnd/x86/Linker/DumpParts.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerPanels.h"
#include "FrontEnd/Common/DumpUtils.h"
#include "Src/OSLib/Posix.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/BackEnd/Common/Import/ImportTestSupport.h"
#include "tests/Src/Library/FakeFramework.h"

namespace {

using importtest::ReadFile;
using importtest::RunTool;
using importtest::WriteFile;

const char kHello[] = R"(int puts(const char *);
__declspec(dllimport) void __stdcall ExitProcess(unsigned);
static int counter = 5;
int add(int a, int b) { return a + b + counter; }
int main(void) { puts("hi"); return add(1, 2); }
void __stdcall mainCRTStartup(void) { ExitProcess(main()); }
int puts(const char *s) { return s[0]; }
#pragma comment(linker, "/include:_add")
)";

// Supplies C++ names for the unmangling tests, a member function in a namespace among them.
// Floating-point code for this target refers to _fltused, which is defined here because no C
// runtime is linked.
const char kCpp[] = R"(namespace ns { struct S { int f(int); }; int S::f(int x) { return x * 2; } }
int g(double d) { return (int)d; }
int h(void) { return ns::S().f(3) + g(1.5); }
extern "C" int _fltused = 0;
)";

// Takes its argument by value, so callers get their own copy of the document's handle pointer and
// not a reference into the fake's record.
template <typename T> T Copy(T value) { return value; }

// Runs the dump against a fake host. A test sets options on the panel with Show, then takes the
// text from DumpFile or DumpBytes; both open a stream, run the request, close the stream and read
// the document the fake host received.
class DumpTest : public importtest::ReaderTest {
protected:
    void SetUp() override
    {
        // The context in force before the test is kept so that TearDown can put it back. The time
        // zone set further down makes printed times independent of the machine.
        previous_ = KXGetCurrentPluginContext();
        KXSetCurrentPluginContext(fake.Context());
        importtest::ReaderTest::SetUp();
        ::setenv("TZ", "UTC", 1);
        Dump_DefaultPanel(&panel);
        // These callbacks are plain function pointers, so the lambdas cannot capture the fixture.
        // They reach the fake through FakeFramework::Current() and record their calls there for
        // the tests to look up.
        fake.base.ShowStatus = [](KXCtx, const char *, const char *) -> KXCB {
            FakeFramework::Current().calls.emplace_back("ShowStatus");
            return kKXNoErr;
        };
        fake.base.UserBreak = [](KXCtx) -> KXCB { return kKXNoErr; };
        fake.clTable.DisplayLines = [](KXCtx, std::int32_t) -> KXCB {
            FakeFramework::Current().calls.emplace_back("DisplayLines");
            return displayAnswer;
        };
        // The answer is static and outlives a test, so a stop left by an earlier one would
        // otherwise end the dumps of this one.
        displayAnswer = kKXNoErr;
    }
    // Undoes SetUp in reverse: the base fixture is taken down while the fake context is still the
    // current one.
    void TearDown() override
    {
        importtest::ReaderTest::TearDown();
        KXSetCurrentPluginContext(previous_);
    }

    // Applies the comma-separated words from left to right, so "only,headers" first clears the
    // options and then sets one. The panel keeps its state between calls: a later Show("norelocs")
    // changes just that option. A failed assertion here leaves Show, not the test that called it.
    void Show(const char *keywords)
    {
        std::stringstream list(keywords);
        std::string word;
        while (std::getline(list, word, ','))
            ASSERT_TRUE(Dump_ApplyShowKeyword(&panel, word.c_str())) << word;
    }

    // The dump of a file as the disassemble request makes it: without data,
    // so the driver tests for an archive and reads the file itself.
    std::string DumpFile(const std::string &path)
    {
        // The options come from the panel at this moment, so a Show takes effect with the next
        // dump.
        Dump_SetOptions(&panel);
        DumpStream *stream = Dump_New(fake.Context());
        EXPECT_EQ(Dump_Open(stream, "dump.txt"), stream);
        // A null pointer and a size of 0 leave the path as the one source of the contents.
        DumpObjectDescription description{nullptr, 0, 1234, nullptr, path.c_str(), 0, 0, nullptr};
        Dump_DisassembleProjectFile(fake.Context(), &description, stream);
        // The text is read from the fake's document after the close, which is the step that hands
        // it over. The stream can be disposed of before the text is read.
        EXPECT_EQ(Dump_Close(stream, 1), kKXNoErr);
        Dump_Dispose(stream);
        OSHandle *h = Copy(fake.seenDocument.text);
        // Without a document the result is an empty string, which is what the test of a missing
        // file expects.
        return h ? std::string(static_cast<const char *>(h->data), h->size) : std::string();
    }

    // The dump of bytes the caller holds.
    std::string DumpBytes(const std::string &bytes, const char *path = "made.obj", uint32_t time = 0)
    {
        Dump_SetOptions(&panel);
        DumpStream *stream = Dump_New(fake.Context());
        EXPECT_EQ(Dump_Open(stream, "dump.txt"), stream);
        // The description points into the caller's string, which must stay unchanged until the
        // request has returned. The path serves for titles and messages, and the time is what the
        // date of a source file is compared with.
        DumpObjectDescription description{reinterpret_cast<const uint8_t *>(bytes.data()),
                                          uint32_t(bytes.size()),
                                          1234,
                                          nullptr,
                                          path,
                                          time,
                                          0,
                                          nullptr};
        Dump_DisassembleObjectData(fake.Context(), &description, stream);
        EXPECT_EQ(Dump_Close(stream, 1), kKXNoErr);
        Dump_Dispose(stream);
        OSHandle *h = Copy(fake.seenDocument.text);
        return h ? std::string(static_cast<const char *>(h->data), h->size) : std::string();
    }

    // Writes the inputs into the test's directory. The steps build on each other: the library and
    // the program need the objects first. Putting hello.obj before cpp.obj in the library makes
    // them members 0 and 1 in the dump.
    void MakeInputs()
    {
        WriteFile("hello.c", kHello);
        WriteFile("cpp.cpp", kCpp);
        RunTool("clang --target=i686-pc-windows-msvc -c hello.c -o hello.obj");
        RunTool("clang --target=i686-pc-windows-msvc -c cpp.cpp -o cpp.obj");
        RunTool("llvm-lib /out:both.lib hello.obj cpp.obj");
        // The entry point is named outright because the program has no C runtime to supply one.
        RunTool("lld-link /out:hello.exe /entry:mainCRTStartup /subsystem:console /safeseh:no hello.obj "
                "/usr/i686-w64-mingw32/lib/libkernel32.a");
    }

    FakeFramework fake{FakeFramework::kLink};
    X86DisassemblerPanel panel{};
    // Static, so that the DisplayLines callback, which captures nothing, can read it.
    static inline KXResult displayAnswer = kKXNoErr;

private:
    KXPluginPrivateContext *previous_ = nullptr;
};

// Base 0 lets the prefix decide: "0x14c" is read as hexadecimal and "332" as decimal, both giving
// 332. Text that does not begin with a number throws.
uint64_t Number(const std::string &text) { return std::stoull(text, nullptr, 0); }

using Values = std::map<std::string, uint64_t>;

// llvm-readobj's fields, one map per file (an archive gives one per
// member); fields inside a block are named after it ("Section3.RawDataSize").
std::vector<Values> ReadobjValues(const std::string &text)
{
    std::vector<Values> files;
    std::istringstream in(text);
    std::string line, block;
    int section = 0;
    // The optional " [" lets a flag list count as a field, so "Characteristics [ (0x102)" yields a
    // value and does not open a block.
    std::regex field(R"(^\s*(\w+)( \[)?:? (.*)$)");
    std::regex open(R"(^\s*(\w+) \{$)");
    std::regex paren(R"(\((0x[0-9A-Fa-f]+)\))");
    std::regex number(R"(^(0x[0-9A-Fa-f]+|\d+)$)");
    while (std::getline(in, line)) {
        std::smatch m;
        // Each "File: " line starts a new map; whatever comes before the first one is skipped.
        if (line.rfind("File: ", 0) == 0) {
            files.emplace_back();
            continue;
        }
        if (files.empty())
            continue;
        // Block openings are tested before fields, because "Section {" would match the field
        // pattern too and the block name would not change. A closing brace is not tracked, so a
        // name stays in force until the next block opens.
        if (std::regex_match(line, m, open)) {
            block = m[1];
            continue;
        }
        if (!std::regex_match(line, m, field))
            continue;
        std::string key = m[1], value = m[3];
        // The section number is read before the fields that follow it in the block, so they are
        // filed under the right section.
        if (key == "Number" && block == "Section")
            section = int(Number(value));
        std::smatch v;
        uint64_t n;
        // A hexadecimal value in parentheses comes first: "IMAGE_FILE_MACHINE_I386 (0x14C)" gives
        // 0x14C. A plain number is taken whole, and a line with neither, such as a section name,
        // is left out.
        if (std::regex_search(value, v, paren))
            n = Number(v[1]);
        else if (std::regex_match(value, v, number))
            n = Number(value);
        else
            continue;
        std::string name = block == "Section" ? "Section" + std::to_string(section) + "." + key : block + "." + key;
        files.back()[name] = n;
    }
    return files;
}

// The same fields from our dump: one map per object (an archive's members
// follow their "Dump of member" banners).
std::vector<Values> DumpValues(const std::string &text)
{
    // Maps the names our dump prints to the keys ReadobjValues builds, so that two maps can be
    // compared key by key. A field missing here is not compared at all.
    static const std::map<std::string, std::string> kFields = {
        {"machine", "ImageFileHeader.Machine"},
        {"numsections", "ImageFileHeader.SectionCount"},
        {"timestamp", "ImageFileHeader.TimeDateStamp"},
        {"symboltableoffset", "ImageFileHeader.PointerToSymbolTable"},
        {"numberofsymbols", "ImageFileHeader.SymbolCount"},
        {"optionalheadersize", "ImageFileHeader.OptionalHeaderSize"},
        {"characteristics", "ImageFileHeader.Characteristics"},
        {"magic", "ImageOptionalHeader.Magic"},
        {"codesize", "ImageOptionalHeader.SizeOfCode"},
        {"initdatasize", "ImageOptionalHeader.SizeOfInitializedData"},
        {"uninitdatasize", "ImageOptionalHeader.SizeOfUninitializedData"},
        {"entrypointRVA", "ImageOptionalHeader.AddressOfEntryPoint"},
        {"baseofcode", "ImageOptionalHeader.BaseOfCode"},
        {"baseofdata", "ImageOptionalHeader.BaseOfData"},
        {"imagebase", "ImageOptionalHeader.ImageBase"},
        {"sectionalignment", "ImageOptionalHeader.SectionAlignment"},
        {"filealignment", "ImageOptionalHeader.FileAlignment"},
        {"imagesize", "ImageOptionalHeader.SizeOfImage"},
        {"headersize", "ImageOptionalHeader.SizeOfHeaders"},
        {"subsystem", "ImageOptionalHeader.Subsystem"},
        {"dllflags", "ImageOptionalHeader.Characteristics"},
        {"stackreservesize", "ImageOptionalHeader.SizeOfStackReserve"},
        {"stackcommitsize", "ImageOptionalHeader.SizeOfStackCommit"},
        {"heapreservesize", "ImageOptionalHeader.SizeOfHeapReserve"},
        {"heapcommitsize", "ImageOptionalHeader.SizeOfHeapCommit"},
    };
    // The same for the data directories. The suffixes "RVA" and "Size" are added when a row is
    // read, and rows with other titles are passed over.
    static const std::map<std::string, std::string> kDirectories = {
        {"Export Table", "ExportTable"},
        {"Import Table", "ImportTable"},
        {"Base Relocation Table", "BaseRelocationTable"},
        {"Debug", "Debug"},
        {"Import Address Table", "IAT"},
        {"TLS Table", "TLSTable"},
    };
    std::vector<Values> files;
    std::istringstream in(text);
    std::string line, pending;
    std::regex field(R"(^(\w+)\s+= (0x[0-9a-f]+|\d+)( .*)?$)");
    std::regex version(R"(^(\w+) version\s+= (\d+)\.(\d+)$)");
    std::regex directory(R"(^(.+?)\s+(0x[0-9a-f]{8})  (0x[0-9a-f]{8})$)");
    // A section takes two lines in our table. The first has the number, raw data pointer, raw
    // size, address, virtual size and flags; the second, indented by five blanks, has the pointers
    // and counts of line numbers and relocations.
    std::regex section1(
        R"(^(\d+)\s+(0x[0-9a-f]{8})  (0x[0-9a-f]{8})  (0x[0-9a-f]{8})  (0x[0-9a-f]{8})  (0x[0-9a-f]{8})  .*$)");
    std::regex section2(R"(^     (0x[0-9a-f]{8})  (\d+)\s+(0x[0-9a-f]{8})  (\d+)\s*$)");
    bool inDirectories = false, inSections = false;
    int section = 0;
    while (std::getline(in, line)) {
        std::smatch m;
        // This test must precede the one for any banner, since it also starts a new map. "COFF
        // OPTIONAL HEADER" does not match it, so an image stays in one map.
        if (line.find("*** COFF HEADER") != std::string::npos) {
            files.emplace_back();
            inDirectories = inSections = false;
            continue;
        }
        if (files.empty())
            continue;
        // Any other banner decides which table the following lines belong to and ends the one
        // before it.
        if (line.find("***") != std::string::npos) {
            inDirectories = line.find("DATA DIRECTORIES") != std::string::npos;
            inSections = line.find("SECTION HEADER TABLE") != std::string::npos;
            continue;
        }
        Values &v = files.back();
        if (inSections) {
            if (std::regex_match(line, m, section1)) {
                section = std::stoi(m[1]);
                std::string p = "Section" + std::to_string(section) + ".";
                v[p + "PointerToRawData"] = Number(m[2]);
                v[p + "RawDataSize"] = Number(m[3]);
                v[p + "VirtualAddress"] = Number(m[4]);
                v[p + "VirtualSize"] = Number(m[5]);
                v[p + "Characteristics"] = Number(m[6]);
            } else if (std::regex_match(line, m, section2)) {
                // The second line carries no section number, so it uses the one remembered from
                // the first.
                std::string p = "Section" + std::to_string(section) + ".";
                v[p + "PointerToLineNumbers"] = Number(m[1]);
                v[p + "LineNumberCount"] = Number(m[2]);
                v[p + "PointerToRelocations"] = Number(m[3]);
                v[p + "RelocationCount"] = Number(m[4]);
            }
            continue;
        }
        if (inDirectories) {
            if (std::regex_match(line, m, directory)) {
                auto d = kDirectories.find(m[1]);
                if (d != kDirectories.end()) {
                    v["DataDirectory." + d->second + "RVA"] = Number(m[2]);
                    v["DataDirectory." + d->second + "Size"] = Number(m[3]);
                }
            }
            continue;
        }
        if (std::regex_match(line, m, version)) {
            std::string which = m[1];
            // Three version names are told apart, and whatever else matches the pattern counts as
            // the subsystem's version.
            std::string major = which == "linker"  ? "MajorLinkerVersion"
                                : which == "opsys" ? "MajorOperatingSystemVersion"
                                : which == "user"  ? "MajorImageVersion"
                                                   : "MajorSubsystemVersion";
            // Cuts "Major" off the key: "MajorLinkerVersion" becomes "LinkerVersion", and so
            // "MinorLinkerVersion".
            std::string minor = "Minor" + major.substr(5);
            v["ImageOptionalHeader." + major] = Number(m[2]);
            v["ImageOptionalHeader." + minor] = Number(m[3]);
            continue;
        }
        if (std::regex_match(line, m, field)) {
            // The first value of a field stays, so a later table that prints a line of the same
            // name cannot replace the header's value.
            auto f = kFields.find(m[1]);
            if (f != kFields.end() && !v.count(f->second))
                v[f->second] = Number(m[2]);
        }
    }
    return files;
}

TEST_F(DumpTest, HeaderDumpOfAnObject)
{
    MakeInputs();
    Show("only,headers");
    // The dump is given a full path, while the banner checked below shows just the last part of
    // it.
    std::string text = DumpFile(dir_ + "/hello.obj");
    EXPECT_NE(text.find("\n\n\t\t\t*** COFF HEADER (hello.obj) ***\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("machine            = 0x014c (i386)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("*** SECTION HEADER TABLE ***"), std::string::npos);
    // "only" has switched off the other parts, so their banners must be missing.
    EXPECT_EQ(text.find("*** SYMBOL TABLE"), std::string::npos);
    EXPECT_EQ(text.find("EXECUTABLE CODE"), std::string::npos);
}

// Every header, optional-header, data-directory and section-table value
// our dump prints is the value llvm-readobj reads from the same file.
TEST_F(DumpTest, ValuesAgreeWithLlvmReadobj)
{
    MakeInputs();
    Show("only,headers");
    // leastFields guards against a comparison that passes because the patterns have stopped
    // matching our text: with empty maps the loop below would check nothing.
    struct Case {
        const char *file;
        size_t objects;
        size_t leastFields;
    } cases[] = {
        {"hello.obj", 1, 30},
        {"cpp.obj", 1, 30},
        {"both.lib", 2, 60},
        {"hello.exe", 1, 70},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string ours = DumpFile(dir_ + "/" + c.file);
        // The shell is there for the redirection; the output is read back from the file.
        RunTool(std::string("sh -c 'llvm-readobj --file-headers --sections ") + c.file + " >readobj.txt'");
        std::vector<Values> mine = DumpValues(ours);
        std::vector<Values> theirs = ReadobjValues(ReadFile("readobj.txt"));
        // The counts are asserted before the loop, which uses one index for both lists.
        ASSERT_EQ(mine.size(), c.objects) << ours;
        ASSERT_EQ(theirs.size(), c.objects);
        size_t compared = 0;
        // The comparison starts from our values: each key of ours must exist on the other side,
        // while fields that llvm-readobj alone prints are ignored.
        for (size_t i = 0; i < mine.size(); i++)
            for (const auto &[key, value] : mine[i]) {
                auto other = theirs[i].find(key);
                if (other == theirs[i].end()) {
                    ADD_FAILURE() << "llvm-readobj has no " << key;
                    continue;
                }
                EXPECT_EQ(value, other->second) << key;
                compared++;
            }
        EXPECT_GE(compared, c.leastFields);
    }
}

TEST_F(DumpTest, ImageShowsOptionalHeaderDirectoriesAndImports)
{
    MakeInputs();
    // The options combine: headers and syms choose the parts, and verbose adds detail to them.
    Show("only,headers,syms,verbose");
    std::string text = DumpFile(dir_ + "/hello.exe");
    EXPECT_NE(text.find("*** COFF OPTIONAL HEADER ***"), std::string::npos) << text;
    EXPECT_NE(text.find("*** DATA DIRECTORIES ***"), std::string::npos);
    EXPECT_NE(text.find("subsystem          = 0x0003 (Windows CUI (Console))"), std::string::npos);
    EXPECT_NE(text.find("*** IMPORT DIRECTORY ***"), std::string::npos);
    EXPECT_NE(text.find("(KERNEL32.dll)\n"), std::string::npos);
    EXPECT_NE(text.find("*** Import Table (KERNEL32.dll) ***"), std::string::npos);
    EXPECT_NE(text.find("  ExitProcess\n"), std::string::npos) << text;
    EXPECT_NE(text.find("(not loaded)"), std::string::npos);
    EXPECT_EQ(text.find("*** STRING TABLE"), std::string::npos);

    // The import descriptor's fields are llvm-readobj's.
    RunTool("sh -c 'llvm-readobj --coff-imports hello.exe >imports.txt'");
    std::string imports = ReadFile("imports.txt");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(imports, m, std::regex(R"(ImportLookupTableRVA: (0x[0-9A-F]+))")));
    char line[64];
    // llvm-readobj prints hexadecimal digits in upper case and without padding, so the value is
    // parsed and printed again in our form before the search.
    std::snprintf(line, sizeof line, "originalfirstthunk    = 0x%08x\n", unsigned(Number(m[1])));
    EXPECT_NE(text.find(line), std::string::npos) << line;
    ASSERT_TRUE(std::regex_search(imports, m, std::regex(R"(ImportAddressTableRVA: (0x[0-9A-F]+))")));
    std::snprintf(line, sizeof line, "firstthunk            = 0x%08x\n", unsigned(Number(m[1])));
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(DumpTest, ArchivesAreDumpedMemberByMember)
{
    MakeInputs();
    Show("only,headers,syms");
    std::string text = DumpFile(dir_ + "/both.lib");
    EXPECT_NE(text.find("*** ARCHIVE HEADER (both.lib) ***"), std::string::npos) << text;
    EXPECT_NE(text.find("*** ARCHIVE SYMBOL TABLE (both.lib) ***"), std::string::npos);
    EXPECT_NE(text.find("(hello.obj       )  _main\n"), std::string::npos) << text;
    // The positions of the two member banners are kept, because each object's header is then
    // searched for from its own banner onwards.
    size_t first = text.find("\n\nDump of member hello.obj (0)\n");
    size_t second = text.find("\n\nDump of member cpp.obj (1)\n");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_NE(text.find("*** COFF HEADER (hello.obj) ***", first), std::string::npos);
    EXPECT_NE(text.find("*** COFF HEADER (cpp.obj) ***", second), std::string::npos);
    EXPECT_TRUE(fake.Called("ShowStatus"));

    // A GNU archive has no second linker member: a member that defines no
    // symbol is in no index entry and is dumped all the same.
    WriteFile("nosyms.c", "static const char kept[] __attribute__((used)) = \"kept\";\n");
    // The static array is marked as used, so the compiler keeps it, yet it puts no name into the
    // archive's index.
    RunTool("clang --target=i686-pc-windows-msvc -c nosyms.c -o nosyms.obj");
    RunTool("llvm-ar rcs --format=gnu gnu.a hello.obj nosyms.obj");
    text = DumpFile(dir_ + "/gnu.a");
    EXPECT_NE(text.find("(hello.obj       )  _main\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\nDump of member hello.obj (0)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\nDump of member nosyms.obj (1)\n"), std::string::npos) << text;
}

TEST_F(DumpTest, ListingNamesOperandsAndUnmangles)
{
    MakeInputs();
    // defs brings the labels, relocs the names of relocated operands, and unmangled the readable
    // form behind both.
    Show("only,code,defs,relocs,unmangled");
    std::string text = DumpFile(dir_ + "/cpp.obj");
    EXPECT_NE(text.find("*** EXECUTABLE CODE (.text #"), std::string::npos) << text;
    // The label of the member function carries its readable form.
    EXPECT_NE(text.find("\t?f@S@ns@@QAEHH@Z 'int ns::S::f(int)':\n"), std::string::npos) << text;
    // A call through a relocation names its target, unmangled.
    EXPECT_NE(text.find("call      ?f@S@ns@@QAEHH@Z 'int ns::S::f(int)'"), std::string::npos) << text;
    EXPECT_NE(text.find("*** RELOCATIONS (.text #"), std::string::npos);
    EXPECT_NE(text.find("I386_REL32"), std::string::npos);

    // Without relocs the call shows its plain target.
    Show("norelocs");
    // The panel still holds the options from above apart from relocs. That keyword covers the
    // relocation table as well as the operand names, so both checks below expect nothing.
    text = DumpFile(dir_ + "/cpp.obj");
    EXPECT_EQ(text.find("call      ?f@S@ns@@"), std::string::npos) << text;
    EXPECT_EQ(text.find("*** RELOCATIONS"), std::string::npos);
}

TEST_F(DumpTest, HexColumnsOfACodeLine)
{
    // mov eax, 0x11223344 / mov dword ptr [eax+0x10], 0x55667788 (7 bytes)
    // / an 11-byte instruction: mov dword ptr [eax+eax*1+0x12345678], 0x9abcdef0
    const char bytes[] = "\xB8\x44\x33\x22\x11"
                         "\xC7\x40\x10\x88\x77\x66\x55"
                         "\xC7\x84\x00\x78\x56\x34\x12\xF0\xDE\xBC\x9A";
    // The length is passed because the code contains a zero byte, at which a constructor taking
    // just the pointer would stop. The 1 taken off is the literal's own NUL.
    std::string code(bytes, sizeof bytes - 1);
    std::string obj;
    auto u16 = [&](uint16_t v) {
        obj += char(v & 0xFF);
        obj += char(v >> 8);
    };
    auto u32 = [&](uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    };
    // A COFF file header of 20 bytes for an i386 object with one section, no symbols and no
    // optional header. The fields are little-endian, as the lambdas above write them.
    u16(0x14c);
    u16(1);
    u32(0);
    u32(0);
    u32(0);
    u16(0);
    u16(0);
    obj += std::string(".text\0\0\0", 8);
    u32(0);
    u32(0);
    u32(uint32_t(code.size()));
    // The raw data begins right behind the headers: 20 bytes of file header and 40 of section
    // header make 60.
    u32(60);
    u32(0);
    u32(0);
    u16(0);
    u16(0);
    u32(0x60000020);
    obj += code;
    Show("only,code,hex");
    std::string text = DumpBytes(obj);
    // Instructions of 5, 7 and 11 bytes put the third at 0x0c. The hex column holds 8 bytes, so
    // its last 3 go to a line of their own at 0x0c + 8 = 0x14.
    EXPECT_NE(text.find("0x00000000: B844332211       mov       eax,0x11223344\n"), std::string::npos) << text;
    EXPECT_NE(text.find("0x0000000c: C784007856341"
                        "2F0 mov"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n0x00000014: DEBC9A          \n"), std::string::npos) << text;
}

TEST_F(DumpTest, BrokenAndEmptyInputs)
{
    Show("only,headers");
    // No bytes: the warning and nothing else.
    std::string text = DumpBytes(std::string("x", 1).substr(0, 0), "empty.obj");
    EXPECT_EQ(text, "*** WARNING: Empty object data in 'empty.obj'\n\n\n");

    // A header whose section table runs past the data: the reader's error and the abort banner.
    std::string obj;
    auto u16 = [&](uint16_t v) {
        obj += char(v & 0xFF);
        obj += char(v >> 8);
    };
    auto u32 = [&](uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    };
    // The header announces 3 sections, which would take 120 bytes, but the data ends after its own
    // 20 bytes.
    u16(0x14c);
    u16(3);
    u32(0);
    u32(0);
    u32(0);
    u16(0);
    u16(0);
    text = DumpBytes(obj, "cut.obj");
    EXPECT_NE(text.find("*** ERROR in 'cut.obj': "), std::string::npos) << text;
    EXPECT_NE(text.find("\n***\n*** Aborted disassembly of object file 'cut.obj'\n***\n"), std::string::npos);

    // A library of 8 bytes prints a single line end.
    WriteFile("tiny.lib", "!<arch>\n");
    // The 8 bytes are the archive signature alone, with no member behind it.
    EXPECT_EQ(DumpFile(dir_ + "/tiny.lib"), "\n");
}

TEST_F(DumpTest, HexDumpLayout)
{
    DumpStream *stream = Dump_New(fake.Context());
    ASSERT_EQ(Dump_Open(stream, "hex.txt"), stream);
    DumpObjectDescription none{nullptr, 0, 0, nullptr, "x", 0, 0, nullptr};
    // The hex dump writes to the running dump, so the test sets up the global state that a request
    // would otherwise fill in.
    gDump.stream = stream;
    gDump.context = fake.Context();
    gDump.object = &none;
    // Eighteen bytes make one full row and one of two bytes. The zero, the 0x80 and the control
    // values check that unprintable bytes show as dots.
    const uint8_t bytes[] = {'A', 'B', 0, 0x80, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 'z'};
    Dump_HexDump(bytes, sizeof bytes, 0x10, 0);
    // A length of 0 still prints a line, with the offset and no bytes.
    Dump_HexDump(bytes, 0, 0x20, 0);
    // The description is a local variable, so the global pointer to it is cleared before the test
    // ends.
    gDump.object = nullptr;
    ASSERT_EQ(Dump_Close(stream, 1), kKXNoErr);
    Dump_Dispose(stream);
    OSHandle *h = Copy(fake.seenDocument.text);
    ASSERT_NE(h, nullptr);
    std::string text(static_cast<const char *>(h->data), h->size);
    // The offset starts at the given 0x10 and grows by 16 a row. In the short row 14 missing bytes
    // of 3 columns each leave 42 blanks, which keeps the text column aligned.
    EXPECT_EQ(text, "0x00000010: 41 42 00 80 01 02 03 04.05 06 07 08 09 0A 0B 0C. 'AB..............'\n"
                    "0x00000020: 0D 7A " +
                        std::string(42, ' ') +
                        " '.z'\n"
                        "0x00000020: \n")
        << text;
}

TEST_F(DumpTest, FlagNames)
{
    // The alignment is a 4-bit number n that stands for 2 to the power n - 1: 5 gives 16 and 15
    // gives 16384. Flags with the lowest bits set print as one hexadecimal number, padded to four
    // digits, and 0x00020000 has two names.
    struct Case {
        uint32_t flags;
        const char *text;
    } cases[] = {
        {0x00000003, "0x0003"},
        {0x00500000, "ALIGN_16BYTES "},
        {0x00F00000, "ALIGN_16384BYTES "},
        {0x60000020, "CNT_CODE MEM_EXECUTE MEM_READ "},
        {0x00004000, ""},
        {0x00020000, "MEM_PURGEABLE MEM_16BIT "},
        {0x00010001, "0x10001"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(Dump_SectionFlagNames(c.flags), c.text) << std::hex << c.flags;
    // 0x2102 is 0x0002, 0x0100 and 0x2000 together, and the names come in the order of rising
    // bits.
    EXPECT_STREQ(Dump_FileHeaderFlagNames(0x2102), "EXECUTABLE_IMAGE 32BIT_MACHINE DLL ");
    EXPECT_STREQ(Dump_FileHeaderFlagNames(0), "");
}

// Every sub-option of "show" and its "no" form set exactly their bytes.
TEST_F(DumpTest, ShowKeywords)
{
    // The offsets are byte positions in the panel, so the test pins down the layout as well as the
    // keywords. Several words share a byte, such as code and text, and some set two, such as
    // headers.
    struct Case {
        const char *keyword;
        std::vector<int> offsets;
    } cases[] = {
        {"code", {5}},        {"text", {5}},       {"comments", {14}}, {"data", {6}},    {"debug", {7}},
        {"exceptions", {8}},  {"headers", {2, 3}}, {"sheaders", {3}},  {"hex", {13}},    {"names", {4, 15}},
        {"syms", {4}},        {"symbols", {4}},    {"defs", {15}},     {"raw", {9}},     {"allraw", {9, 10}},
        {"relocs", {12, 18}}, {"reloctabs", {12}}, {"source", {11}},   {"locals", {19}}, {"xtables", {8}},
        {"unmangled", {16}},  {"verbose", {17}},
    };
    for (const Case &c : cases) {
        for (bool no : {false, true}) {
            SCOPED_TRACE(std::string(no ? "no" : "") + c.keyword);
            // A fresh panel starts with the opposite of what the keyword writes, all 0 for the
            // plain form and all 1 for the "no" form, so a byte changed by mistake shows up as
            // clearly as one left out.
            X86DisassemblerPanel p{};
            uint8_t *bytes = reinterpret_cast<uint8_t *>(&p);
            for (int i = 2; i < 20; i++)
                bytes[i] = no ? 1 : 0;
            ASSERT_TRUE(Dump_ApplyShowKeyword(&p, (std::string(no ? "no" : "") + c.keyword).c_str()));
            for (int i = 2; i < 20; i++) {
                bool listed = std::find(c.offsets.begin(), c.offsets.end(), i) != c.offsets.end();
                // A listed byte must have the keyword's value, and the others must still have the
                // starting value.
                EXPECT_EQ(bytes[i], listed ? (no ? 0 : 1) : (no ? 1 : 0)) << "offset " << i;
            }
        }
    }
    // Every entry of the table is met by the cases above or below.
    EXPECT_EQ(kDumpShowKeywordCount, 22u);
    X86DisassemblerPanel p{};
    uint8_t *bytes = reinterpret_cast<uint8_t *>(&p);
    // The words are applied to one panel in turn, so each starts from what the last one left.
    // "NONE" shows that case does not matter and also that a whole word wins over its "no" prefix;
    // "noall" clears and "nonone" sets.
    for (const char *word : {"all", "NONE", "only", "noall", "nonone"}) {
        ASSERT_TRUE(Dump_ApplyShowKeyword(&p, word)) << word;
        bool set = std::string(word) == "all" || std::string(word) == "nonone";
        for (int i = 2; i < 20; i++)
            EXPECT_EQ(bytes[i], set ? 1 : 0) << word << " " << i;
    }
    // Bytes 0, 1 and 20 lie outside the options, and no keyword may touch them.
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[20], 0);
    // "nothing" begins with "no", but "thing" is no keyword, and "no" leaves an empty word; both
    // are refused.
    EXPECT_FALSE(Dump_ApplyShowKeyword(&p, "nothing"));
    EXPECT_FALSE(Dump_ApplyShowKeyword(&p, "no"));
}

}  // namespace

namespace {

// With every option on, each kind of input is dumped whole: every part it
// has appears, and nothing breaks off.
TEST_F(DumpTest, EverythingOfEveryInput)
{
    MakeInputs();
    // The library has no entry point and exports h twice, under its name with ordinal 7 and
    // without a name with ordinal 9. That yields gaps between the ordinals and an entry listed as
    // <NONAME>.
    RunTool("lld-link /dll /noentry /out:cpp.dll cpp.obj /export:?g@@YAHN@Z /export:h,@7 /export:byord=h,@9,NONAME");
    Show("all,nosource");
    // The parts are searched for separately and not in order, so the list says what must appear
    // and not where.
    struct Case {
        const char *file;
        std::vector<std::string> parts;
    } cases[] = {
        {"hello.obj",
         {"*** COFF HEADER (hello.obj) ***", "*** RAW DATA (object header) ***", "*** SECTION HEADER TABLE ***",
          "*** SYMBOL TABLE ***", "*** Auxiliary Symbols ***", "*** STRING TABLE ***", "*** EXECUTABLE CODE (.text #",
          "*** INITIALIZED DATA (.data #", "*** LINKER DIRECTIVES (.drectve #", "*** RELOCATIONS (.text #",
          "*** RAW DATA (relocation table #", "GLOBAL_CODE \"_main\""}},
        {"cpp.obj", {"*** Unmangled Symbols ***", "GLOBAL_CODE \"int g(double)\""}},
        {"both.lib",
         {"*** ARCHIVE HEADER (both.lib) ***", "*** RAW DATA (archive header) ***", "*** RAW DATA (archive names) ***",
          "Dump of member hello.obj (0)", "Dump of member cpp.obj (1)"}},
        {"hello.exe",
         {"*** COFF OPTIONAL HEADER ***", "*** DATA DIRECTORIES ***", "*** RAW DATA (data directories) ***",
          "*** IMPORT DIRECTORY ***", "*** Import Lookup Table (KERNEL32.dll) ***",
          "*** Hint/Name Table (KERNEL32.dll) ***", "*** RELOCATIONS (.reloc #", "HIGHLOW",
          "*** RAW DATA (import directory) ***"}},
        {"cpp.dll",
         {"*** EXPORT DIRECTORY ***", "*** Export Address Table ***", "*** Export Name Pointer Table ***",
          "*** Exports ***", "cpp.dll", "?g@@YAHN@Z", "<NONAME>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string text = DumpFile(dir_ + "/" + c.file);
        for (const std::string &part : c.parts)
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        // The abort banner would mean that the reader gave up partway, even if the parts above had
        // been printed by then.
        EXPECT_EQ(text.find("Aborted disassembly"), std::string::npos) << text;
    }
}

}  // namespace

namespace {

// Cut and scrambled inputs never make a dump read outside its data (the
// sanitizer build checks every read) and always end.
TEST_F(DumpTest, DamagedInputsAreDumpedSafely)
{
    MakeInputs();
    RunTool("lld-link /dll /noentry /out:cpp.dll cpp.obj /export:h");
    Show("all,nosource");
    // The fixed seed makes each run damage the same bytes, so a failure can be repeated. The
    // sequence runs on from one file to the next, so a change in the list of files changes the
    // damage to those after it.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        // A linear congruential step modulo 2 to the power 32. The lowest 8 bits are dropped
        // because the low bits of such a generator repeat after a short period.
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (const char *file : {"hello.obj", "cpp.obj", "hello.exe", "cpp.dll"}) {
        SCOPED_TRACE(file);
        std::string original = ReadFile(file);
        ASSERT_FALSE(original.empty());
        for (int round = 0; round < 120; round++) {
            std::string bytes = original;
            // One round in three cuts the file, down to nothing at the shortest; the others
            // overwrite 1 to 8 bytes at places that may coincide.
            if (round % 3 == 0)
                bytes.resize(next() % bytes.size());
            else
                for (int k = 0, n = 1 + int(next() % 8); k < n; k++)
                    bytes[next() % bytes.size()] = char(next());
            std::string text = DumpBytes(bytes, file);
            // Even an input cut to 0 bytes gives text, namely the warning about empty data.
            EXPECT_FALSE(text.empty());
        }
    }
}

}  // namespace

namespace {

// Stands in for the dump's own operand naming. It answers just for branch targets, with a mangled
// name, and returns null for the other operands, which leaves them as they are.
const char *NameEveryBranch(void *, const uint8_t *, uint32_t, int kind, uint32_t, uint32_t, char *text)
{
    if (kind != kDisasmKindBranch)
        return nullptr;
    std::snprintf(text, kDisasmTextSize, "?h@@YAHXZ");
    return text;
}

// The disassembler's readable names and column settings come from the dump
// only while a dump runs.
TEST_F(DumpTest, DisassemblerHooksEndWithTheRequest)
{
    // A call with a displacement of 0, a branch whose operand the callback above will name.
    const uint8_t call[] = {0xE8, 0, 0, 0, 0};
    char mnemonic[kDisasmTextSize], operands[kDisasmTextSize], comment[kDisasmTextSize];
    uint32_t length = 0;
    Show("unmangled");
    Dump_SetOptions(&panel);
    DumpStream *stream = Dump_New(fake.Context());
    ASSERT_EQ(Dump_Open(stream, "dump.txt"), stream);
    DumpObjectDescription none{nullptr, 0, 1234, nullptr, "none.obj", 0, 0, nullptr};
    Dump_DisassembleObjectData(fake.Context(), &none, stream);
    // Closes without a check of the result, as the text does not matter here; the dump was run for
    // its effect on the disassembler.
    Dump_CloseQuiet(stream);
    Dump_Dispose(stream);
    // Decodes after the request has ended. If the dump's unmangling were still in force, the
    // operand would carry the readable form behind the mangled name.
    Disasm_DecodeInstruction(call, sizeof call, 0, 0, mnemonic, operands, comment, nullptr, &length, NameEveryBranch);
    EXPECT_STREQ(operands, "?h@@YAHXZ");
    EXPECT_STREQ(comment, "");
}

// A symbol that would switch on the hidden display mode changes nothing.
TEST_F(DumpTest, HiddenModeStaysInert)
{
    // The two sources differ in one word, and both words have seven letters, so the sizes and
    // offsets printed for the two objects are the same.
    WriteFile("p.c", "int __I_choose_you_Pikachu;\nint f(int x) { return x + 1; }\n");
    WriteFile("q.c", "int __I_choose_you_Psyduck;\nint f(int x) { return x + 1; }\n");
    RunTool("clang --target=i686-pc-windows-msvc -c p.c -o p.obj");
    RunTool("clang --target=i686-pc-windows-msvc -c q.c -o q.obj");
    Show("only,syms,code,hex");
    std::string hidden = DumpFile(dir_ + "/p.obj");
    std::string plain = DumpFile(dir_ + "/q.obj");
    // The third underscore is the one this target puts before C names.
    EXPECT_NE(hidden.find("___I_choose_you_Pikachu\n"), std::string::npos) << hidden;
    // Asserted, because if the name were missing the replacement below would change nothing and
    // the comparison would mean little.
    ASSERT_NE(plain.find("Psyduck"), std::string::npos);
    plain = std::regex_replace(plain, std::regex("Psyduck"), "Pikachu");
    // The symbol's name is the only difference (the time stamps aside).
    std::regex stamp("timestamp.*\n");
    EXPECT_EQ(std::regex_replace(hidden, stamp, ""), std::regex_replace(plain, stamp, ""));
    EXPECT_EQ(hidden.find("Pika Pika"), std::string::npos);
}

}  // namespace

namespace {

// A COFF object put together field by field, for the cases the tools do
// not make.
struct MadeSection {
    // At most 8 characters: MakeObject fills up with 8 - size zero bytes, and that difference
    // would wrap around for a longer name.
    std::string name;
    uint32_t flags;
    std::string data;
    std::vector<std::array<uint32_t, 3>> relocs;  // offset, symbol, type
};
struct MadeSymbol {
    std::string name;  // at most 8 characters
    uint32_t value;
    // Counts sections from 1; 0 marks a symbol defined elsewhere, and negative numbers have
    // special meanings.
    int16_t section;
    // 0x20 marks a function and 0 a symbol without a type. The storage classes used here are 2 for
    // external, 3 for static and 6 for a label.
    uint16_t type;
    uint8_t storage;
};

// Works in two passes, since the headers hold the positions of data that comes after them. The
// first pass adds up the offsets; the second writes the header, the section table, each section's
// data and relocations, the symbols and the string table.
std::string MakeObject(const std::vector<MadeSection> &sections, const std::vector<MadeSymbol> &symbols)
{
    std::string out;
    auto u16 = [&](uint32_t v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // The data starts behind the 20-byte file header and one 40-byte header per section. With one
    // section of 11 bytes and 3 relocations, the data lies at 60, the relocations at 71 and the
    // symbols at 71 + 30 = 101.
    uint32_t at = 20 + 40 * uint32_t(sections.size());
    std::vector<uint32_t> dataAt, relocAt;
    for (const MadeSection &s : sections) {
        // A section without data or relocations gets the position 0 and not the place where they
        // would have been.
        dataAt.push_back(s.data.empty() ? 0 : at);
        at += uint32_t(s.data.size());
        relocAt.push_back(s.relocs.empty() ? 0 : at);
        at += 10 * uint32_t(s.relocs.size());
    }
    u16(0x14c);
    u16(uint32_t(sections.size()));
    u32(0);
    // The running position has passed the last relocation by now, which is where the symbols
    // begin.
    u32(at);
    u32(uint32_t(symbols.size()));
    u16(0);
    u16(0);
    for (size_t i = 0; i < sections.size(); i++) {
        const MadeSection &s = sections[i];
        out += s.name;
        out.append(8 - s.name.size(), '\0');
        u32(0);
        u32(0);
        // An uninitialized section has a size but no bytes in the file, so it is given 16 here
        // whatever its data.
        u32(s.flags & 0x80 ? 16 : uint32_t(s.data.size()));
        u32(dataAt[i]);
        u32(relocAt[i]);
        u32(0);
        u16(uint32_t(s.relocs.size()));
        u16(0);
        u32(s.flags);
    }
    // The order of writing must match the first pass: for each section its data, then its
    // relocations of 10 bytes each.
    for (const MadeSection &s : sections) {
        out += s.data;
        for (const auto &r : s.relocs) {
            u32(r[0]);
            u32(r[1]);
            u16(r[2]);
        }
    }
    for (const MadeSymbol &s : symbols) {
        out += s.name;
        out.append(8 - s.name.size(), '\0');
        u32(s.value);
        u16(uint16_t(s.section));
        u16(s.type);
        out += char(s.storage);
        // The count of auxiliary entries is 0 for each symbol, so indices in relocations are plain
        // positions in the list.
        out += '\0';
    }
    // An empty string table consists of its own length, which counts these 4 bytes.
    u32(4);
    return out;
}

constexpr uint32_t kText = 0x60000020, kData = 0xC0000040, kBss = 0xC0000080, kInfo = 0x00000A00;

TEST_F(DumpTest, SectionContentEdgeCases)
{
    std::string words;
    // Each word takes 10 characters with its blank. Seven fill 70 columns and an eighth would
    // reach 80, past the limit of 79, so the expected line breaks before /word1007.
    for (int i = 0; i < 20; i++)
        words += "/word" + std::to_string(1000 + i) + " ";  // 200 characters
    // In the first row the relocation at 0 falls on a nop, which has no operand to take it, so it
    // is still pending when the operand at 2 is reached; that gives the error, and names stop. In
    // the branch row EB 01 ends at 2 and jumps one byte on, to $LN3 at 3. The base relocation
    // block has a size of 8, its own header, and so no entries.
    struct Case {
        const char *name;
        const char *show;
        std::vector<MadeSection> sections;
        std::vector<MadeSymbol> symbols;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"a relocation no operand covers gives one error and no names after it",
         "only,code,relocs",
         {{".text", kText, std::string("\x90\xB8\0\0\0\0\xB8\0\0\0\0", 11), {{0, 0, 6}, {2, 0, 6}, {7, 0, 6}}}},
         {{"_x", 0, 1, 0, 2}},
         {"*** ERROR: Skipped a valid relocation (0x0002 > 0x0000)\n", "mov       eax,0x0\n"},
         {"Skipped a valid relocation (0x0007", "eax,_x"}},
        {"relocations met in order name their symbols",
         "only,code,relocs",
         {{".text", kText, std::string("\xB8\0\0\0\0\xB8\4\0\0\0", 10), {{1, 0, 6}, {6, 0, 6}}}},
         {{"_x", 0, 1, 0, 2}},
         {"mov       eax,offset _x\n", "mov       eax,offset _x+0x4\n"},
         {"Skipped"}},
        {"a branch to a label names it",
         "only,code,defs",
         {{".text", kText, std::string("\xEB\x01\x90\xC3", 4), {}}},
         {{"$LN2", 2, 1, 0, 6}, {"$LN3", 3, 1, 0, 6}},
         {"jmp       $LN3\n"},
         {}},
        {"a symbol inside an instruction is labelled at the next one",
         "only,code,defs",
         {{".text", kText, std::string("\xB8\0\0\0\0\x90", 6), {}}},
         {{"_in", 2, 1, 0x20, 2}},
         {"\t\t\tmov       eax,0x0\n\n\t_in:\n\n\t\t\tnop"},
         {}},
        {"directives wrap at 79 columns",
         "only,data",
         {{".drectve", kInfo, words, {}}},
         {},
         {"*** LINKER DIRECTIVES (.drectve #1) ***",
          "\n/word1000 /word1001 /word1002 /word1003 /word1004 /word1005 /word1006 \n/word1007 "},
         {}},
        {"a base relocation block of 8 bytes prints its column line only",
         "only,reloctabs",
         {{".reloc", 0x42000040, std::string("\0\x10\0\0\x08\0\0\0\0\0\0\0\0\0\0\0", 16), {}}},
         {},
         {"*** RELOCATIONS (.reloc #1) ***\n\nnum  RVA         type\n\n\n"},
         {"ABSOLUTE"}},
        {"uninitialized data never gets a raw block",
         "only,allraw",
         {{".bss", kBss, "", {}}, {".data", kData, "abcd", {}}},
         {},
         {"*** RAW DATA (.data #2) ***"},
         {"RAW DATA (.bss"}},
        {"SYM debug data without its name section: the error and the raw bytes",
         "only,debug",
         {{".SYM$DBG", 0x42000040, "xyz", {}}},
         {},
         {"*** ERROR: Could not find SYM name section (.SYM$NAM)\n\n", "*** RAW DATA (.SYM$DBG #1) ***", "'xyz'"},
         {"SYM DEBUG DATA"}},
        {"data runs end at the next symbol",
         "only,data,defs",
         {{".data", kData, "0123456789", {}}},
         {{"_a", 0, 1, 0, 2}, {"_b", 4, 1, 0, 2}},
         {"\t_a:\n\n0x00000000: 30 31 32 33", "\t_b:\n\n0x00000004: 34 35 36 37 38 39"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The panel starts afresh for each row, because the options of the row before would
        // otherwise stay on.
        Dump_DefaultPanel(&panel);
        Show(c.show);
        std::string text = DumpBytes(MakeObject(c.sections, c.symbols));
        for (const std::string &s : c.present)
            EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
        for (const std::string &s : c.absent)
            EXPECT_EQ(text.find(s), std::string::npos) << s << "\n" << text;
    }
}

TEST_F(DumpTest, SectionSymbolNames)
{
    WriteFile("fs.c", "int f(int x) { return x + 1; }\nint g(int x) { return x + 2; }\n");
    // Each function gets a .text section of its own beside the default one, so three sections
    // share the name.
    RunTool("clang --target=i686-pc-windows-msvc -ffunction-sections -c fs.c -o fs.obj");
    Show("only,syms");
    std::string text = DumpFile(dir_ + "/fs.obj");
    // A section whose name is shared is told apart by the function it holds, or by its number when
    // it holds none. The name .data occurs once and stays bare.
    EXPECT_NE(text.find("STATIC    1      1    .text (#1)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("STATIC    4      1    .text (_f)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("STATIC    5      1    .text (_g)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("STATIC    2      1    .data\n"), std::string::npos) << text;
}

TEST_F(DumpTest, ShortImportMembers)
{
    WriteFile("foo.def", "LIBRARY foo.dll\nEXPORTS\n  fn\n  dat DATA\n");
    // Builds an import library whose members for the symbols are short import records, not full
    // COFF objects.
    RunTool("llvm-dlltool -d foo.def -l foo.lib -m i386");
    Show("only,headers");
    std::string text = DumpFile(dir_ + "/foo.lib");
    EXPECT_NE(text.find("*** IMPORT HEADER (foo.dll) ***"), std::string::npos) << text;
    EXPECT_NE(text.find("sig2       = 0xffff\n"), std::string::npos);
    // The value packs two fields: the low two bits hold the kind, 1 for data and 0 for code, and
    // the name type 2 sits above them as 8. So data gives 9 and code gives 8.
    EXPECT_NE(text.find("importtype = 0x0009 (DATA + NAME_NOPREFIX)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("importtype = 0x0008 (CODE + NAME_NOPREFIX)\n"), std::string::npos) << text;
    // The import record comes whatever the options.
    EXPECT_NE(text.find("*** IMPORT RECORD ***\n\nDLL base filename                 symbol\n\n"
                        "foo.dll                           _fn\n"),
              std::string::npos)
        << text;
}

}  // namespace

namespace {

// The directory dumps over one section of made-up image bytes at RVA 0x1000.
class DirectoryDumpTest : public DumpTest {
protected:
    // Sets up the global dump state as a request would, calls one directory dump on the image and
    // returns its text. The byte at offset n of the image has the address 0x1000 + n, and `at` and
    // `size` say which bytes are passed as the directory.
    std::string Run(void (*dump)(const uint8_t *, uint32_t), const std::string &image, uint32_t at, uint32_t size,
                    COFFDataDirectory *directories = nullptr, uint32_t directoryCount = 0)
    {
        Dump_SetOptions(&panel);
        DumpStream *stream = Dump_New(fake.Context());
        EXPECT_EQ(Dump_Open(stream, "dir.txt"), stream);
        DumpObjectDescription object{reinterpret_cast<const uint8_t *>(image.data()),
                                     uint32_t(image.size()),
                                     0,
                                     nullptr,
                                     "img.dll",
                                     0,
                                     0,
                                     nullptr};
        COFFReadSection section{};
        section.virtualAddress = 0x1000;
        section.virtualSize = section.rawSize = uint32_t(image.size());
        section.data = reinterpret_cast<const uint8_t *>(image.data());
        section.number = 1;
        // Sections are counted from 1, so entry 0 stays null and the one section sits at index 1.
        COFFReadSection *table[2] = {nullptr, &section};
        gDump.stream = stream;
        gDump.context = fake.Context();
        gDump.object = &object;
        COFFRead_Init(&gDump.reader, Dump_ReaderError, Dump_ReaderWarning, "img.dll", image.data(),
                      uint32_t(image.size()));
        // The reader is initialized first and then given the section table and directories by
        // hand, in place of what it would read from a real file's headers.
        gDump.reader.sections = table;
        gDump.reader.sectionsRead = 1;
        gDump.reader.dataDirectories = directories;
        gDump.reader.dataDirectoryCount = directoryCount;
        dump(reinterpret_cast<const uint8_t *>(image.data()) + at, size);
        // The reader and the object pointer refer to local variables of this method, so both are
        // reset before it returns.
        COFFRead_Clear(&gDump.reader);
        gDump.object = nullptr;
        EXPECT_EQ(Dump_Close(stream, 1), kKXNoErr);
        Dump_Dispose(stream);
        OSHandle *h = Copy(fake.seenDocument.text);
        return h ? std::string(static_cast<const char *>(h->data), h->size) : std::string();
    }
    // Overwrites four bytes in place, low byte first. The string does not grow, so at + 4 must lie
    // within it.
    static void Put32(std::string &bytes, uint32_t at, uint32_t value)
    {
        for (int i = 0; i < 4; i++)
            bytes[at + i] = char(value >> (8 * i));
    }
};

// Moves on by one character after each match, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

TEST_F(DirectoryDumpTest, DebugDirectoryEntriesOf28Bytes)
{
    // Two entries of 28 bytes. The type lies at offset 12 of each: 2 in the first and 13, a number
    // without a name here, in the second.
    std::string image(56, '\0');
    Put32(image, 12, 2);
    Put32(image, 28 + 12, 13);
    EXPECT_EQ(Count(Run(Dump_DumpDebugDirectory, image, 0, 56), "*** DEBUG DIRECTORY ENTRY ***"), 2u);
    // 55 bytes hold one whole entry and 27 bytes of another; the incomplete one must not be
    // printed.
    std::string one = Run(Dump_DumpDebugDirectory, image, 0, 55);
    EXPECT_EQ(Count(one, "*** DEBUG DIRECTORY ENTRY ***"), 1u);
    EXPECT_NE(one.find("debugtype             = 2 (CODEVIEW)\n"), std::string::npos) << one;
    EXPECT_NE(Run(Dump_DumpDebugDirectory, image, 0, 56).find("debugtype             = 13 (0x0000000d)\n"),
              std::string::npos);
}

TEST_F(DirectoryDumpTest, ImportDirectoryEndsAtAZeroLookupTable)
{
    // One descriptor, then one whose lookup RVA is 0 but whose other fields are set.
    std::string image(0x100, '\0');
    // Addresses lie 0x1000 above the offsets in the string, so the lookup table at 0x1080 is
    // written at 0x80 below.
    Put32(image, 0, 0x1080);   // lookup table
    Put32(image, 12, 0x10C0);  // DLL name
    Put32(image, 16, 0x1090);  // address table
    // The second descriptor starts at 20. Its lookup address stays 0, and that alone must end the
    // list although a name and an address table are set.
    Put32(image, 20 + 12, 0x10C0);
    Put32(image, 20 + 16, 0x1090);
    Put32(image, 0x80, 0x10A0);      // by name
    // The top bit marks an import by ordinal, with the number in the low bits. The zero word
    // behind it ends the table.
    Put32(image, 0x84, 0x80000007);  // by ordinal 7
    // A two-byte hint of 5, then the name and its NUL.
    image.replace(0xA0, 6, std::string("\x05\0Fn\0", 6));
    image.replace(0xC0, 8, std::string("dll.dll\0", 8));
    Show("verbose");
    // 60 bytes leave room for three descriptors, so it is the zero lookup address and not the size
    // that stops the dump after one.
    std::string text = Run(Dump_DumpImportDirectory, image, 0, 60);
    EXPECT_EQ(Count(text, "*** IMPORT DIRECTORY ***"), 1u) << text;
    EXPECT_NE(text.find("timedatestamp         = 0x00000000 (not loaded)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("num  ordinal   hint RVA    name\n\n0              0x000010a0  Fn\n1    7" +
                        std::string(19, ' ') + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("0    0x0005   Fn\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("address     name"), std::string::npos);
}

TEST_F(DirectoryDumpTest, ExportsByOrdinalOnlyAndForwarders)
{
    // Two functions and no names, so both can be listed by ordinal alone: the base 5 plus the
    // index gives 5 and 6.
    std::string image(0x100, '\0');
    Put32(image, 12, 0x10E0);    // name
    Put32(image, 16, 5);         // ordinal base
    Put32(image, 20, 2);         // functions
    Put32(image, 24, 0);         // names
    Put32(image, 28, 0x1040);    // address table
    Put32(image, 0x40, 0x1800);  // an address outside the directory
    // The directory covers 0x1000 to 0x103F. An address inside it points to the text of a
    // forwarder and not to code, so 0x1030 prints as (X.Fwd) while 0x1800 stays a plain address.
    Put32(image, 0x44, 0x1030);  // inside it: a forwarder text
    image.replace(0x30, 8, std::string("X.Fwd\0\0\0", 8));
    image.replace(0xE0, 6, std::string("e.dll\0", 6));
    Show("verbose");
    // The data directory entry says where the export directory lies.
    COFFDataDirectory directories[1] = {{0x1000, 0x40}};
    std::string text = Run(Dump_DumpExportDirectory, image, 0, 0x40, directories, 1);
    EXPECT_NE(text.find("DLL name              = 0x000010e0 (e.dll)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("0    0x00001800\n1    0x00001030 (X.Fwd)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("              5  0x00001800  <NONAME>\n              6  0x00001030  <NONAME>\n"),
              std::string::npos)
        << text;
}

}  // namespace

namespace {

TEST_F(DumpTest, HostPollingAndUnreadableFiles)
{
    MakeInputs();
    Show("only,headers");
    // The first output polls the host; a host that says stop ends the dump there.
    displayAnswer = kKXUserBreak;
    std::string text = DumpFile(dir_ + "/both.lib");
    EXPECT_TRUE(fake.Called("DisplayLines"));
    // The text ends right after the first banner: the stop is honoured before any field of the
    // archive header is printed.
    EXPECT_EQ(text, "\n\n\t\t\t*** ARCHIVE HEADER (both.lib) ***\n\n");
    // Back to normal, so that the next dump fails for its missing file and not because the host
    // said stop.
    displayAnswer = kKXNoErr;

    // Forgets the calls so far, so that the message found below belongs to the missing file.
    fake.calls.clear();
    EXPECT_EQ(DumpFile(dir_ + "/missing.obj"), "");
    EXPECT_TRUE(fake.Called("ReportMessage"));
}

// A user break between archive members leaves for the request's recovery
// point (the disassemble request's), and the dump resets its state on the
// way out: the next dump is whole.
TEST_F(DumpTest, AUserBreakLeavesForTheRequestsRecoveryPoint)
{
    MakeInputs();
    Show("only,headers");
    fake.base.UserBreak = [](KXCtx) -> KXCB { return kKXUserBreak; };
    // The request is global state, so it is saved here and put back once the abort has been
    // caught.
    LinkerRequest saved = gLinkerRequest;
    gLinkerRequest.context = fake.Context();
    Dump_SetOptions(&panel);
    DumpStream *stream = Dump_New(fake.Context());
    ASSERT_EQ(Dump_Open(stream, "dump.txt"), stream);
    DumpObjectDescription description{nullptr, 0, 1234, nullptr, nullptr, 0, 0, nullptr};
    std::string path = dir_ + "/both.lib";
    description.path = path.c_str();
    // Stays 0 if the dump returns normally, so the check for 46 also fails when no abort was
    // raised.
    int left = 0;
    // The break arrives as an exception that passes through the dump's own functions. Catching it
    // here takes the place of the request's recovery point.
    try {
        Dump_DisassembleProjectFile(fake.Context(), &description, stream);
    } catch (const LinkerAbort &abort) {
        left = abort.value;
    }
    // The request and the stream are tidied up before the checks.
    gLinkerRequest = saved;
    Dump_CloseQuiet(stream);
    Dump_Dispose(stream);
    EXPECT_EQ(left, 46);
    EXPECT_EQ(linkError, 1);
    // Clears the error mark the abort left behind, so that later dumps and tests do not start with
    // it.
    linkError = 0;

    fake.base.UserBreak = [](KXCtx) -> KXCB { return kKXNoErr; };
    std::string text = DumpFile(path);
    EXPECT_NE(text.find("\n\nDump of member cpp.obj (1)\n"), std::string::npos) << text;
}

}  // namespace

namespace {

// One text per symbol: name, value, section, storage class, auxiliary
// count, and for a section definition its length, relocation and line
// counts, checksum, number and selection.
std::vector<std::vector<std::string>> ReadobjSymbols(const std::string &text)
{
    std::vector<std::vector<std::string>> files;
    std::istringstream in(text);
    std::string line;
    std::regex field(R"(^\s*(\w+): (.*)$)");
    // Takes a number in parentheses at the end of the line, which may be negative or decimal, as
    // in "IMAGE_SYM_ABSOLUTE (-1)".
    std::regex paren(R"(\((-?(0x[0-9A-Fa-f]+|\d+))\)$)");
    std::map<std::string, std::string> fields;
    // Turns the collected fields of one symbol into a row. A symbol has no end mark that is looked
    // for, so this runs when the next symbol or file begins and once more after the last line.
    auto flush = [&]() {
        if (fields.empty() || files.empty())
            return;
        std::string row = fields["Name"] + "|" + fields["Value"] + "|" + fields["Section"] + "|" +
                          fields["StorageClass"] + "|" + fields["AuxSymbolCount"];
        // A length is present just for section definitions; the other symbols end with their
        // auxiliary count.
        if (fields.count("Length"))
            row += "|" + fields["Length"] + "|" + fields["RelocationCount"] + "|" + fields["LineNumberCount"] + "|" +
                   fields["Checksum"] + "|" + fields["Number"] + "|" + fields["Selection"];
        files.back().push_back(row);
        fields.clear();
    };
    while (std::getline(in, line)) {
        std::smatch m;
        if (line.rfind("File: ", 0) == 0) {
            flush();
            files.emplace_back();
            continue;
        }
        if (line.find("Symbol {") != std::string::npos) {
            flush();
            continue;
        }
        if (!std::regex_match(line, m, field))
            continue;
        std::string key = m[1], value = m[2];
        static const std::set<std::string> kKeys = {"Name",           "Value",  "Section",         "StorageClass",
                                                    "AuxSymbolCount", "Length", "RelocationCount", "LineNumberCount",
                                                    "Checksum",       "Number", "Selection"};
        if (!kKeys.count(key))
            continue;
        std::smatch p;
        // A name is left whole, since it could itself end in parentheses.
        if (key != "Name" && std::regex_search(value, p, paren))
            value = p[1];
        if (key == "Name")
            fields[key] = value;
        else {
            long long n = std::stoll(value, nullptr, 0);
            // Section numbers are brought to 16 unsigned bits, the form our dump prints: -1
            // becomes 65535.
            fields[key] = std::to_string(key == "Section" ? (n & 0xFFFF) : n);
        }
    }
    flush();
    return files;
}

// Builds the same rows from our dump. The symbol table gives the first five values, and the
// section definitions come later under a banner of their own, so they are added to rows that
// already exist.
std::vector<std::vector<std::string>> DumpSymbols(const std::string &text)
{
    std::vector<std::vector<std::string>> files;
    std::istringstream in(text);
    std::string line;
    // The columns are index, value, type, storage class, section, auxiliary count and name. The
    // name ends at the first blank, which drops additions such as "(#1)" after .text.
    std::regex row(R"(^(\d+)\s+(0x[0-9a-f]{8})  (\S+)\s+(\S+)\s+(\d+)\s+(\d+)\s+(\S+).*$)");
    std::regex aux(R"(^\s+number: (\d+), length: (\d+), nrelocs: (\d+), nlines: (\d+),$)");
    std::regex csum(R"(^\s+csum: (0x[0-9a-f]+), comdat selection: (\d+) .*$)");
    // Auxiliary entries take up indices as well, so an index is not a position: if symbol 0 has
    // one auxiliary entry, the next symbol has index 2 but is row 1.
    std::map<int, size_t> byIndex;
    bool inTable = false;
    int owner = -1;
    std::string pending, number;
    // Our dump prints storage classes by name and llvm-readobj's numbers are compared, so the
    // names are turned back. A class not listed here has to be printed as a number, or the
    // conversion throws.
    static const std::map<std::string, int> kStorage = {{"EXTERNAL", 2},       {"STATIC", 3}, {"LABEL", 6},
                                                        {"FUNCTION", 101},     {"FILE", 103}, {"SECTION", 104},
                                                        {"WEAK_EXTERNAL", 105}};
    std::regex ownerLine(R"(^(\d+)\s+\S.*:$)");
    while (std::getline(in, line)) {
        std::smatch m;
        if (line.find("*** SYMBOL TABLE") != std::string::npos) {
            files.emplace_back();
            byIndex.clear();
            inTable = true;
            continue;
        }
        // Another banner ends the table, but the index map stays for the auxiliary lines that
        // follow.
        if (line.find("***") != std::string::npos) {
            inTable = false;
            continue;
        }
        if (files.empty())
            continue;
        if (inTable && std::regex_match(line, m, row)) {
            std::string storage = m[4];
            auto s = kStorage.find(storage);
            int storageNumber = s != kStorage.end() ? s->second : int(std::stoi(storage, nullptr, 0));
            byIndex[std::stoi(m[1])] = files.back().size();
            files.back().push_back(std::string(m[7]) + "|" + std::to_string(Number(m[2])) + "|" + std::string(m[5]) +
                                   "|" + std::to_string(storageNumber) + "|" + std::string(m[6]));
            continue;
        }
        // An auxiliary record begins with a line naming its symbol by index; the lines after it
        // belong to that owner until the next such line.
        if (std::regex_match(line, m, ownerLine))
            owner = std::stoi(m[1]);
        else if (std::regex_match(line, m, aux))
            pending = "|" + std::string(m[2]) + "|" + std::string(m[3]) + "|" + std::string(m[4]) + "|";
        // The section number is printed first but comes after the checksum in the other reader's
        // rows, so it waits here until the checksum line completes the row.
        if (std::regex_match(line, m, aux))
            number = m[1];
        else if (std::regex_match(line, m, csum) && owner >= 0 && byIndex.count(owner))
            files.back()[byIndex[owner]] +=
                pending + std::to_string(Number(m[1])) + "|" + number + "|" + std::string(m[2]);
    }
    return files;
}

// Symbol values, sections, storage classes, auxiliary counts and section
// definitions agree with llvm-readobj's.
TEST_F(DumpTest, SymbolsAgreeWithLlvmReadobj)
{
    MakeInputs();
    Show("only,syms,verbose");
    for (const char *file : {"hello.obj", "cpp.obj", "both.lib"}) {
        SCOPED_TRACE(file);
        std::string ours = DumpFile(dir_ + "/" + file);
        RunTool(std::string("sh -c 'llvm-readobj --symbols ") + file + " >symbols.txt'");
        std::vector<std::vector<std::string>> mine = DumpSymbols(ours);
        std::vector<std::vector<std::string>> theirs = ReadobjSymbols(ReadFile("symbols.txt"));
        ASSERT_EQ(mine.size(), theirs.size()) << ours;
        for (size_t f = 0; f < mine.size(); f++) {
            ASSERT_EQ(mine[f].size(), theirs[f].size());
            // Guards against a pattern that matches nothing on either side, which would make the
            // loop below pass without a comparison.
            ASSERT_GT(mine[f].size(), 5u);
            for (size_t i = 0; i < mine[f].size(); i++)
                EXPECT_EQ(mine[f][i], theirs[f][i]);
        }
    }
}

}  // namespace

namespace {

TEST_F(DumpTest, SeparateDebugFile)
{
    std::string dbg;
    auto u16 = [&](uint32_t v) {
        dbg += char(v & 0xFF);
        dbg += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // The header of a separate debug file takes 48 bytes: four 16-bit fields, then ten 32-bit
    // ones. Its signature shows as "DI" in the dump, and there is no COFF file header.
    u16(0x4944);
    u16(0);
    u16(0x14c);
    u16(0x0102);
    u32(0);
    u32(0x1234);
    u32(0x400000);
    u32(0x3000);
    u32(1);
    // Four bytes of exported names, then a debug directory of 28 bytes, the size of one entry.
    // Both follow the section table in this order, so the two sizes must match what is written
    // below.
    u32(4);
    u32(28);
    u32(0x1000);
    u32(0);
    u32(0);
    dbg += std::string(".text\0\0\0", 8);
    // Virtual size, address, raw size and raw pointer. The dump prints them in another order, the
    // pointer first, so the expected line is not a copy of this one.
    u32(0x10);
    u32(0x1000);
    u32(0x200);
    u32(0x400);
    u32(0);
    u32(0);
    u16(0);
    u16(0);
    u32(0x60000020);
    dbg += std::string("\0\0\0\0", 4);  // exported names
    u32(0);
    u32(0);
    u16(0);
    u16(0);
    u32(4);
    u32(0);
    u32(0);
    u32(0);  // one MISC entry
    Show("only,headers");
    std::string text = DumpBytes(dbg, "prog.dbg");
    EXPECT_NE(text.find("*** DEBUG HEADER (prog.dbg) ***"), std::string::npos) << text;
    EXPECT_NE(text.find("signature          = 0x4944 (DI)\n"), std::string::npos);
    EXPECT_NE(text.find("checksum           = 0x00001234\n"), std::string::npos);
    EXPECT_NE(text.find("numsections        = 1\n"), std::string::npos);
    EXPECT_NE(text.find("1    0x00000400  0x00000200  0x00001000  0x00000010  0x60000020  .text\n"), std::string::npos)
        << text;
    EXPECT_EQ(Count(text, "*** DEBUG DIRECTORY ENTRY ***"), 1u);
    EXPECT_NE(text.find("debugtype             = 4 (MISC)\n"), std::string::npos);
    EXPECT_EQ(text.find("COFF HEADER"), std::string::npos);
}

}  // namespace

namespace {

// The dumps not built yet say so where their output would stand.
TEST_F(DumpTest, UnbuiltDumpsSayNotImplementedAndBuiltOnesDoNot)
{
    // The panel has its default options here, which include source; it is narrowed just for the
    // later parts.
    WriteFile("g.c", "int f(int x) { return x + 1; }\n");
    RunTool("clang --target=i686-pc-windows-msvc -g -gcodeview -c g.c -o g.obj");
    // CodeView line information is no COFF line table: the defaults (source
    // on) list the code without source.
    std::string text = DumpFile(dir_ + "/g.obj");
    EXPECT_NE(text.find("*** EXECUTABLE CODE (.text"), std::string::npos);
    EXPECT_EQ(text.find(";    1:"), std::string::npos) << text;

    Show("only,debug");
    text = DumpFile(dir_ + "/g.obj");
    EXPECT_NE(text.find("*** CODEVIEW DEBUG SYMBOLS (.debug$S #"), std::string::npos) << text;
    EXPECT_NE(text.find("Local Symbols Signature: 0x00000004 (CodeView (rev 4))\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Local Types Signature: 0x00000004 (CodeView (rev 4))\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("not implemented"), std::string::npos) << text;

    Show("only,exceptions");
    // Four bytes in the section are no valid pair of words, and they are shown as plain hex under
    // the banner.
    text = DumpBytes(MakeObject({{".exc$BBB", 0x40000040, "abcd", {}}}, {}));
    EXPECT_NE(text.find("*** EXCEPTION TABLE (.exc$BBB #1) ***\n\n0x00000000: 61 62 63 64"), std::string::npos) << text;

    // Without line information the source option adds nothing.
    Dump_DefaultPanel(&panel);
    MakeInputs();
    EXPECT_EQ(DumpFile(dir_ + "/hello.obj").find("not implemented"), std::string::npos);
}

}  // namespace

namespace {

// An object with a COFF line-number table and the symbols that lead to it
// (file, function, ".bf", ".lf", ".ef"), put together field by field.
struct LinedSymbol {
    std::string name;  // at most 8 characters
    uint32_t value;
    int16_t section;
    uint16_t type;
    uint8_t storage;
    // Its size divided by 18 becomes the symbol's auxiliary count, so a partial record would be
    // written without being counted.
    std::string aux;  // whole 18-byte records
};

// Makes one auxiliary record of zeros with the given values placed at their offsets, low byte
// first: {4, 1} among the 16-bit words sets bytes 4 and 5 to 1 and 0.
std::string Aux(std::initializer_list<std::pair<size_t, uint32_t>> words32,
                std::initializer_list<std::pair<size_t, uint16_t>> words16 = {})
{
    std::string a(18, '\0');
    for (auto [at, v] : words32)
        for (int i = 0; i < 4; i++)
            a[at + i] = char(v >> (8 * i));
    for (auto [at, v] : words16)
        for (int i = 0; i < 2; i++)
            a[at + i] = char(v >> (8 * i));
    return a;
}

// A file name fills as many whole records as it needs: "f.c" takes one, since (3 + 17) / 18 is 1,
// and a name of 19 characters takes two.
std::string FileAux(const std::string &name)
{
    std::string a = name;
    a.resize((name.size() + 17) / 18 * 18, '\0');
    return a;
}

// The header, one code section, its line table and the symbols; the line
// table begins at kLineTableAt.
constexpr uint32_t kLineTableAt = 20 + 40 + 9;

// Lays out the object like MakeObject, with line entries of 6 bytes in place of relocations. The
// function symbols name kLineTableAt as the table's position, which is right just for code of 9
// bytes.
std::string MakeLinedObject(const std::string &code, const std::vector<std::pair<uint32_t, uint16_t>> &lines,
                            const std::vector<LinedSymbol> &symbols)
{
    std::string out;
    auto u16 = [&](uint32_t v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    uint32_t codeAt = 20 + 40;
    uint32_t linesAt = codeAt + uint32_t(code.size());
    uint32_t symbolsAt = linesAt + 6 * uint32_t(lines.size());
    uint32_t entries = 0;
    // The header counts auxiliary records as symbols too, so each symbol adds one plus its own
    // records.
    for (const LinedSymbol &s : symbols)
        entries += 1 + uint32_t(s.aux.size() / 18);
    u16(0x14c);
    u16(1);
    u32(0);
    u32(symbolsAt);
    u32(entries);
    u16(0);
    u16(0);
    out += std::string(".text\0\0\0", 8);
    u32(0);
    u32(0);
    u32(uint32_t(code.size()));
    u32(codeAt);
    u32(0);
    u32(linesAt);
    u16(0);
    u16(uint32_t(lines.size()));
    u32(0x60000020);
    out += code;
    for (auto [address, line] : lines) {
        u32(address);
        u16(line);
    }
    for (const LinedSymbol &s : symbols) {
        out += s.name;
        out.append(8 - s.name.size(), '\0');
        u32(s.value);
        u16(uint16_t(s.section));
        u16(s.type);
        out += char(s.storage);
        out += char(s.aux.size() / 18);
        out += s.aux;
    }
    u32(4);
    return out;
}

// Five lines; the third and fourth are the ones the line table assigns to instructions.
const char kLinedSource[] = "int f(int a)\n{\n    int b = a + 1;\n    return b;\n}\n";
// push ebp; mov ebp,esp | mov eax,[ebp+8] | inc eax; pop ebp; ret
const std::string kLinedCode("\x55\x89\xE5\x8B\x45\x08\x40\x5D\xC3", 9);

// The symbols of f: file, function, .bf (line 1), .lf (3 entries), .ef.
std::vector<LinedSymbol> LinedSymbols(const std::string &file)
{
    // Symbol indices count auxiliary records. For "f.c" the file takes 0 and 1, the function 2 and
    // 3, and .bf is 4, which is the index the function's record must hold.
    uint32_t fileEntries = 1 + uint32_t(FileAux(file).size() / 18);
    uint32_t bf = fileEntries + 2;
    return {
        {".file", 0, -2, 0, 103, FileAux(file)},  {"_f", 0, 1, 0x20, 2, Aux({{0, bf}, {4, 9}, {8, kLineTableAt}})},
        {".bf", 0, 1, 0, 101, Aux({}, {{4, 1}})}, {".lf", 3, 1, 0, 101, ""},
        {".ef", 9, 1, 0, 101, Aux({}, {{4, 5}})},
    };
}

const std::vector<std::pair<uint32_t, uint16_t>> kLinedTable = {{1, 0}, {3, 2}, {6, 3}};

// Files the fake host finds: the name asked for, the text, and the name it
// was found under.
struct HostFile {
    std::string text;
    // When empty, the file specification is left as the caller passed it in.
    std::string foundAs;
};
// Global because the host callback is a plain function without room for a target. The dump is
// handed pointers into these strings, so a test must not change the map while a dump runs.
std::map<std::string, HostFile> gHostFiles;

KXResult FindHostFile(KXCtx, const char *name, IDEFileInfoOS *info)
{
    auto it = gHostFiles.find(name);
    if (it == gHostFiles.end())
        return 1;  // not found
    // The text is lent and not copied, so the release callback of the fixture has nothing to free.
    info->fileData = it->second.text.data();
    info->fileDataLength = uint32_t(it->second.text.size());
    info->fileDataType = 1;
    if (!it->second.foundAs.empty()) {
        uint32_t kind = 0;
        OS_MakeSpec(it->second.foundAs.c_str(), &info->fileSpec, &kind);
    }
    return kKXNoErr;
}

// Adds a host that finds source files. A test fills gHostFiles and asks for source with Show; the
// map is emptied before and after each test, so no file carries over.
class SourceDumpTest : public DumpTest {
protected:
    void SetUp() override
    {
        DumpTest::SetUp();
        gHostFiles.clear();
        fake.base.FindAndLoadFile = FindHostFile;
        fake.base.ReleaseFileText = [](KXCtx, const char *) -> KXCB { return kKXNoErr; };
    }
    void TearDown() override
    {
        gHostFiles.clear();
        DumpTest::TearDown();
    }
};

TEST_F(SourceDumpTest, EachSourceLineBeforeItsFirstInstruction)
{
    gHostFiles["f.c"] = {kLinedSource, ""};
    Show("only,code,source");
    std::string text = DumpBytes(MakeLinedObject(kLinedCode, kLinedTable, LinedSymbols("f.c")));
    size_t header = text.find("\nSource file:          f.c\n\n;\n;    1: int f(int a)\n;    2: {\n;\n");
    size_t line3 = text.find(";\n;    3:     int b = a + 1;\n;\n");
    size_t line4 = text.find(";\n;    4:     return b;\n;\n");
    size_t push = text.find("push      ebp");
    size_t load = text.find("mov       eax,");
    size_t inc = text.find("inc       eax");
    ASSERT_NE(header, std::string::npos) << text;
    ASSERT_NE(line3, std::string::npos) << text;
    ASSERT_NE(line4, std::string::npos) << text;
    EXPECT_LT(header, push);
    EXPECT_LT(push, line3);
    EXPECT_LT(line3, load);
    EXPECT_LT(load, line4);
    EXPECT_LT(line4, inc);
    // Instructions that start no statement get no block.
    EXPECT_EQ(Count(text, "\n;\n"), 6u) << text;  // each block opens and closes with ";"
    EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;
}

TEST_F(SourceDumpTest, SourceFileCases)
{
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, HostFile>> files;
        std::vector<LinedSymbol> symbols;
        std::vector<std::pair<std::string, size_t>> counts;  // text, times it appears
    };
    // The second .file symbol names the same missing file, so the warning is expected twice and
    // not once per name.
    std::vector<LinedSymbol> twice = LinedSymbols("gone.c");
    twice.push_back({".file", 0, -2, 0, 103, FileAux("gone.c")});
    std::string shortSource = "int f(int a)\n{\n";
    Case cases[] = {
        {"a file that is not found: one warning per file symbol naming it, and no source",
         {},
         twice,
         {{"*** WARNING: Source file 'gone.c' not found, cannot display source\n", 2}, {";    ", 0}}},
        {"found under another name: the object's and the found name",
         {{"f.c", {kLinedSource, "/src/real/f.c"}}},
         LinedSymbols("f.c"),
         {{"\nSource file (object): f.c\nSource file found:    /src/real/f.c\n\n", 1}, {"Source file:   ", 0}}},
        {"a source shorter than its lines: one warning, and nothing past its end",
         {{"f.c", {shortSource, ""}}},
         LinedSymbols("f.c"),
         {{"Source file 'f.c' has fewer lines than debugging information indicates\n", 1}, {"return b", 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Files of the row before must not be found in this one; the first row depends on an empty
        // map.
        gHostFiles.clear();
        for (const auto &[name, file] : c.files)
            gHostFiles[name] = file;
        Dump_DefaultPanel(&panel);
        Show("only,code,source");
        std::string text = DumpBytes(MakeLinedObject(kLinedCode, kLinedTable, c.symbols));
        for (const auto &[what, times] : c.counts)
            EXPECT_EQ(Count(text, what), times) << what << "\n" << text;
    }
}

TEST_F(SourceDumpTest, LineEntryEdgeCases)
{
    // Thirty lines: the two opening ones, "x = n" on each line n from 3 to 29, and the closing
    // brace. The text of a line thus shows its number.
    std::string longSource = "int f(int a)\n{\n";
    for (int line = 3; line < 30; line++)
        longSource += "    x = " + std::to_string(line) + ";\n";
    longSource += "}\n";
    struct Case {
        const char *name;
        std::vector<std::pair<uint32_t, uint16_t>> table;
        uint32_t blockCount;  // the .lf's value
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"entries more than 16 lines apart: the first shows only its own line",
         {{1, 0}, {3, 2}, {6, 25}},
         3,
         {";\n;    3:     x = 3;\n;\n", ";   26:     x = 26;\n"},
         {";    4:"}},
        {"entries at most 16 lines apart: the text between them too",
         {{1, 0}, {3, 2}, {6, 5}},
         3,
         {";    3:     x = 3;\n;    4:     x = 4;\n;    5:     x = 5;\n;\n"},
         {}},
        {"a block of 0 entries contributes none", {{1, 0}, {3, 2}, {6, 3}}, 0, {"push      ebp"}, {";    "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gHostFiles["f.c"] = {longSource, ""};
        std::vector<LinedSymbol> symbols = LinedSymbols("f.c");
        // Entry 3 of the symbols is the .lf and entry 4 the .ef. The end line moves to 30 to match
        // the longer source.
        symbols[3].value = c.blockCount;
        symbols[4].aux = Aux({}, {{4, 30}});
        Dump_DefaultPanel(&panel);
        Show("only,code,source");
        std::string text = DumpBytes(MakeLinedObject(kLinedCode, c.table, symbols));
        for (const std::string &s : c.present)
            EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
        for (const std::string &s : c.absent)
            EXPECT_EQ(text.find(s), std::string::npos) << s << "\n" << text;
    }
}

TEST_F(SourceDumpTest, SourceNewerThanItsObject)
{
    // The file is really written, because its date on disk is what the dump compares; the text
    // itself comes from the fake host.
    WriteFile("f.c", kLinedSource);
    std::string found = dir_ + "/f.c";
    struct stat st {};
    ASSERT_EQ(::stat(found.c_str(), &st), 0);
    uint32_t date = uint32_t(st.st_mtime);
    gHostFiles["f.c"] = {kLinedSource, found};
    Show("only,code,source");
    std::string object = MakeLinedObject(kLinedCode, kLinedTable, LinedSymbols("f.c"));
    const char *warning = "\n*** WARNING:  Source file 'f.c' is newer than its object file\n";
    // An object one second older than its source brings the warning, and an equal date does not,
    // so the comparison is strict.
    EXPECT_NE(DumpBytes(object, "made.obj", date - 1).find(warning), std::string::npos);
    std::string same = DumpBytes(object, "made.obj", date);
    EXPECT_EQ(same.find(warning), std::string::npos) << same;
    EXPECT_NE(same.find(";    3:     int b = a + 1;\n"), std::string::npos) << same;
}

TEST_F(SourceDumpTest, CorruptLineStructures)
{
    gHostFiles["f.c"] = {kLinedSource, ""};
    struct Case {
        const char *name;
        // Changes the healthy symbols in place. The positions in the vector are file, function,
        // .bf, .lf and .ef, while the messages count auxiliary records too: the function at
        // position 1 is symbol 2, and .bf at position 2 is symbol 4.
        void (*damage)(std::vector<LinedSymbol> &symbols);
        std::vector<std::string> present;
    } cases[] = {
        {"a function in a section that does not exist",
         [](std::vector<LinedSymbol> &s) { s[1].section = 7; },
         {"section 7 for symbol 2 invalid when looking up source info for 'f.c'",
          "COFF structure in 'f.c' is corrupt or esoteric (1532)"}},
        {"a .bf index beyond the symbol table",
         [](std::vector<LinedSymbol> &s) {
             s[1].aux = Aux({{0, 99}, {4, 9}, {8, kLineTableAt}});
         },
         {"COFF structure in 'f.c' is corrupt or esoteric (1559)"}},
        {"a .bf line of 0",
         [](std::vector<LinedSymbol> &s) { s[2].aux = Aux({}); },
         {"line number 0 unexpected at symbol 4 when decoding line info for 'f.c'",
          "COFF structure in 'f.c' is corrupt or esoteric (1602)"}},
        {"a symbol of another class between .bf and .ef",
         [](std::vector<LinedSymbol> &s) { s[3] = {"_x", 0, 1, 0, 1, ""}; },
         {"COFF structure in 'f.c' is corrupt or esoteric (1676)"}},
        {"a .bf index that leads back to the function",
         [](std::vector<LinedSymbol> &s) {
             // Index 2 is the function itself, so a reader that followed it without checking the
             // symbol's class would start from the wrong one.
             s[1].aux = Aux({{0, 2}, {4, 9}, {8, kLineTableAt}});
         },
         {"COFF structure in 'f.c' is corrupt or esoteric (1676)"}},
        {"a .ef without its auxiliary entry",
         [](std::vector<LinedSymbol> &s) { s[4].aux.clear(); },
         {"COFF structure in 'f.c' is corrupt or esoteric (1676)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LinedSymbol> symbols = LinedSymbols("f.c");
        c.damage(symbols);
        Dump_DefaultPanel(&panel);
        Show("only,code,source");
        std::string text = DumpBytes(MakeLinedObject(kLinedCode, kLinedTable, symbols));
        for (const std::string &s : c.present)
            EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
        // The listing goes on to the last instruction: damaged line information costs the source
        // text but not the code.
        EXPECT_NE(text.find("ret"), std::string::npos) << text;
    }
}

TEST_F(SourceDumpTest, LineTablePastTheObjectIsDropped)
{
    gHostFiles["f.c"] = {kLinedSource, ""};
    std::vector<LinedSymbol> symbols = LinedSymbols("f.c");
    // The function's record is intact but for the line table's position, which lies far past the
    // end of the object.
    symbols[1].aux = Aux({{0, 4}, {4, 9}, {8, 0x7FFFFF00}});
    Show("only,code,source");
    std::string text = DumpBytes(MakeLinedObject(kLinedCode, kLinedTable, symbols));
    EXPECT_NE(text.find("Debugging information in 'made.obj' is corrupt or esoteric\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(";    "), std::string::npos) << text;
}

// Exception tables: a ".exc$BBB" section whose second word, relocated
// against ".rdata", is the offset of the table in it.
std::string LE32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[i] = char(v >> (8 * i));
    return s;
}

// The braces build a string of exactly two characters, so a zero byte is kept.
std::string LE16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

struct ExceptionObject {
    std::string rdata;
    std::vector<std::array<uint32_t, 3>> rdataRelocs;  // offset, symbol, type
    // Offset of the table in rdata. Action lists may lie before or after it.
    uint32_t tableAt;
    // Type 6 is the plain 32-bit address relocation that ties the word to .rdata; another value
    // tests that the table is then not found.
    uint32_t excRelocType = 6;
};

// Symbols: 0 ".rdata", 1 "_dtor", 2 "_ti" (a type name in .data).
std::string MakeExceptionObject(const ExceptionObject &e)
{
    // The order of the sections matters, since the symbols refer to them by number: .rdata is 2
    // and .data is 4. _dtor has section 0, so it is known by name alone.
    return MakeObject({{".text", kText, std::string("\xC3", 1), {}},
                       {".rdata", 0x40000040, e.rdata, e.rdataRelocs},
                       {".exc$BBB", 0x40000040, LE32(0) + LE32(e.tableAt), {{4, 0, e.excRelocType}}},
                       {".data", kData, std::string("int\0", 4), {}}},
                      {{".rdata", 0, 2, 0, 3}, {"_dtor", 0, 0, 0x20, 2}, {"_ti", 0, 4, 0, 2}});
}

TEST_F(DumpTest, ExceptionTableFieldByField)
{
    // Action list A at 0: DESTROYLOCAL, then DESTROYLOCALCOND (last).
    std::string rdata =
        LE16(0x0001) + LE32(0xFFFFFFF8) + LE32(0) + LE16(0x8002) + LE32(0x14) + LE32(0) + LE32(0x80000006);
    // List B at 24: a catch-all, and a destructor pointer held in EDI.
    rdata += LE16(0x0010) + LE32(0) + LE32(0x10) + LE32(0xFFFFFFF0);
    // The specification counts one type, whose word at offset 38 + 12 = 50 is relocated to _ti.
    // The text 'int' in the dump is read from .data through that symbol.
    rdata += LE16(0x8013) + LE16(1) + LE32(0x20) + LE32(0x80000007) + LE32(0);
    uint32_t table = uint32_t(rdata.size());
    // The mask byte, the offset of the actions, a count of 3 and three pairs of call site and
    // action offset. The first two pairs share list A, so the second prints <repeat>; the third
    // leads to list B at 24.
    rdata += std::string(1, '\x48') + LE32(0) + LE16(3) + LE32(5) + LE32(0) + LE32(9) + LE32(0) + LE32(12) + LE32(24);
    Show("only,exceptions");
    // The relocations hit the destructor words at 2 + 4 = 6 and 10 + 6 = 16, the catch block's
    // code offset at 24 + 6 = 30 and the type at 50. A word of 0x10 under a relocation shows as
    // _dtor+0x10.
    std::string text = DumpBytes(MakeExceptionObject({rdata, {{6, 1, 6}, {16, 1, 6}, {30, 1, 6}, {50, 2, 6}}, table}));
    for (const char *s : {
             "*** EXCEPTION TABLE (.exc$BBB #3) ***",
             "*** EXCEPTION TABLE (.rdata #2) ***",
             "register_mask  = 0x48 (EBX  ESI  )\nactions_offset = 0x00000000\nnum_offsets    = 0x0003\n",
             "\ncall site: 0x00000005  action offset: 0x00000000\n"
             "action: 0x0001 \t(DESTROYLOCAL)\n\tlocal: 0xfffffff8 ([ebp-0x08])\n\tdtor: 0x00000000 (_dtor)\n"
             "action: 0x8002 \t(DESTROYLOCALCOND)\n\tlocal: 0x00000014 ([ebp+0x14])  cond: 0x80000006 (ESI)\n"
             "\tdtor: 0x00000000 (_dtor)\n",
             "\ncall site: 0x00000009  action offset: 0x00000000\n\t<repeat>\n",
             "action: 0x0010 \t(CATCHBLOCK)\n\tcatch_type: 0x00000000 ('...')\n"
             "\tcatch_pcoffset: 0x00000010 (_dtor+0x10)\n\tcinfo_ref: 0xfffffff0 ([ebp-0x10])\n",
             "action: 0x8013 \t(SPECIFICATION)\n\tspecs: 0x00000001  pcoffset: 0x00000020\n"
             "\tcinfo_ref: 0x80000007 (EDI)\n\tspec[0]: 0x00000000 (_ti 'int')\n",
         })
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;
}

TEST_F(DumpTest, ExceptionActionsInTheCompilersFieldOrder)
{
    struct Case {
        const char *name;
        // The action is placed at offset 0 of the section, so the offsets of its relocations are
        // also offsets in the section.
        std::string action;
        std::vector<std::array<uint32_t, 3>> relocs;  // offsets within the action
        const char *expected;
    } cases[] = {
        {"destroy local on condition: local, destructor, flag",
         LE16(0x8002) + LE32(4) + LE32(0) + LE32(0xFFFFFFFC),
         {{6, 1, 6}},
         "\tlocal: 0x00000004 ([ebp+0x04])  cond: 0xfffffffc ([ebp-0x04])\n\tdtor: 0x00000000 (_dtor)\n"},
        {"delete pointer on condition: pointer, deallocation function, flag",
         LE16(0x800B) + LE32(0x80000003) + LE32(0) + LE32(8),
         {{6, 1, 6}},
         "\tpointerobject: 0x80000003 (EBX)  cond: 0x00000008 ([ebp+0x08])\n\tdeletefunc: 0x00000000 (_dtor)\n"},
        {"partial array: four locals, the third holding the destructor",
         LE16(0x8006) + LE32(0xFFFFFFF8) + LE32(0xFFFFFFF4) + LE32(0xFFFFFFF0) + LE32(0xFFFFFFEC),
         {},
         "\tarraypointer: 0xfffffff8 ([ebp-0x08])\n\tdtor: 0xfffffff0 ([ebp-0x10])\n"
         "\tarraycounter: 0xfffffff4 ([ebp-0x0c])  element_size: 0xffffffec ([ebp-0x14])\n"},
        {"a destructor without relocation shows its value, 0 as no-func",
         LE16(0x8001) + LE32(0) + LE32(0),
         {},
         "\tlocal: 0x00000000 (no-object)\n\tdtor: 0x00000000 (no-func)\n"},
        {"end of list, terminate and error carry no fields",
         LE16(0x0000) + LE16(0x0012) + LE16(0x80FF),
         {},
         "action: 0x0000 (ENDOFLIST)\naction: 0x0012 \t(TERMINATE)\naction: 0x80ff (ERROR)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string rdata = c.action;
        uint32_t table = uint32_t(rdata.size());
        // An empty mask, actions at 0 and a single call site that leads to the action at offset 0.
        rdata += std::string(1, '\0') + LE32(0) + LE16(1) + LE32(0) + LE32(0);
        Dump_DefaultPanel(&panel);
        Show("only,exceptions");
        std::string text = DumpBytes(MakeExceptionObject({rdata, c.relocs, table}));
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.expected << "\n" << text;
        EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;
    }
}

TEST_F(DumpTest, DamagedExceptionTables)
{
    // One call site of 8 bytes: address 0 and action offset 0.
    std::string site = LE32(0) + LE32(0);
    struct Case {
        const char *name;
        // The offset 15 in some rows is the size of a table with one call site, 1 + 4 + 2 + 8, so
        // the list there begins right behind the table. In the row for an address out of range,
        // 0x1000 is checked against the same size, 0x0f.
        ExceptionObject object;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"a section of only the mask byte",
         {std::string(1, '\x01'), {}, 0},
         {"register_mask  = 0x01 (no actions )\n"},
         {"WARNING", "actions_offset"}},
        {"a short table with more bytes",
         {std::string(3, '\0'), {}, 0},
         {"register_mask  = 0x00 (none)\n", "*** WARNING: Unexpected additional data in .rdata section\n"},
         {}},
        {"more call sites than the section holds",
         {LE16(0x8012) + std::string(1, '\0') + LE32(0) + LE16(4) + site, {}, 2},
         {"\t(TERMINATE)\n", "*** WARNING: Did not decode all actions in .rdata section\n"},
         {}},
        {"an action list outside the section",
         {std::string(1, '\0') + LE32(0) + LE16(1) + LE32(0) + LE32(0x1000), {}, 0},
         {"*** WARNING: Exception action list address (0x00001000) out of range (0x0000000f)\n",
          "Did not decode all actions"},
         {"action:"}},
        {"an unknown action",
         {LE16(0x8003) + std::string(1, '\0') + LE32(0) + LE16(1) + site, {}, 2},
         {"action: 0x8003 *** WARNING: Unknown action encountered (0x8003)\n", "Did not decode all actions"},
         {}},
        {"an action whose fields run past the section",
         {std::string(1, '\0') + LE32(0) + LE16(1) + LE32(0) + LE32(15) + LE16(0x8009) + LE32(0), {}, 0},
         {"action: 0x8009 ", "Did not decode all actions"},
         {"DESTROYMEMBERARRAY"}},
        {"a specification counting more types than there are",
         {std::string(1, '\0') + LE32(0) + LE16(1) + LE32(0) + LE32(15) + LE16(0x8013) + LE16(500) + LE32(0) + LE32(0),
          {},
          0},
         {"Did not decode all actions"},
         {"SPECIFICATION"}},
        {"a table offset outside the section",
         {std::string(4, '\0'), {}, 0x100},
         {"Did not decode all actions"},
         {"register_mask"}},
        {"referenced only by relocations of another type",
         {std::string(1, '\x01'), {}, 0, 20},
         {"*** EXCEPTION TABLE (.rdata #2) ***"},
         {"register_mask"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Dump_DefaultPanel(&panel);
        Show("only,exceptions");
        // The absent texts show how far the decoding went: an action whose fields do not fit
        // prints its number but not its name, and a table that cannot be reached prints no mask.
        std::string text = DumpBytes(MakeExceptionObject(c.object));
        for (const std::string &s : c.present)
            EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
        for (const std::string &s : c.absent)
            EXPECT_EQ(text.find(s), std::string::npos) << s << "\n" << text;
    }
}

}  // namespace
