// The object importer under a real import request from the framework: the
// object's bytes become the file's object data unchanged, and a file that
// cannot be read is the importer's message 3 and a failed request.
//
// Each run happens in a forked child so that the console, the plug-in list
// and the project start fresh.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "BackEnd/Common/Import/ObjImport.h"
#include "Src/OSLib/MacFileTypes.h"
#include "tests/Src/Envir/ChildRun.h"
#include "tests/support/FrameworkFixture.h"

namespace {

// Child exit codes: 0 request done and data as expected, 1 request failed,
// 2 request done but the stored data differs, 3 set-up failed.
constexpr int kDataDiffers = 2;

const ObjectFlags kImportFlags = {
    2, kObjectFlagsGeneratesResources, nullptr, nullptr, nullptr, "asm", nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0};

int16_t GetImportFlags(const ObjectFlags **flags)
{
    *flags = &kImportFlags;
    return 0;
}

// Files that start like a COFF object are typed 'iOBJ', not text.
const FileTypeMapping kObjectTypes[] = {{MakeOSType('i', 'O', 'B', 'J'), "\x4C\x01", 2, 0, nullptr}};
const FileTypeMappingList kObjectTypeList = {1, kObjectTypes};

int16_t GetObjectTypes(const FileTypeMappingList **mappings)
{
    *mappings = &kObjectTypeList;
    return 0;
}

const BasePluginCallbacks kBase = {
    ObjImport_Main,
    ObjImport_GetDropInFlags,
    ObjImport_GetDisplayName,
    ObjImport_GetDropInName,
    ObjImport_GetPanelList,
    nullptr,
    nullptr,
    nullptr,
    GetObjectTypes,
};
const CompilerLinkerPluginCallbacks kCompilerLinker = {
    ObjImport_GetTargetList, ObjImport_GetExtMapList, nullptr, nullptr, GetImportFlags, nullptr,
};

// Adds x.obj holding `bytes` to a one-target project, removes it again when
// `removeFirst`, and sends the importer the compile request.
void ImportInChild(const std::string &bytes, bool removeFirst)
{
    FrameworkChild_Start(messagestyleGCC);
    Plugin *importer = FrameworkChild_Register(&kBase, &kCompilerLinker);
    Plugins_AddFileTypeMappingsForTarget(nullptr, kFrameworkCpu, kFrameworkWin);
    File *file = FrameworkChild_AddFile(importer, "x.obj", bytes);
    if (removeFirst)
        std::remove("x.obj");

    bool imported = SendCompilerRequest(importer, file, kCompileCompile);
    std::fflush(stdout);
    std::fflush(stderr);
    if (!imported)
        ::_exit(1);
    uint32_t size = 0;
    if (!file->objectdata || OS_GetHandleSize(file->objectdata, &size) != 0)
        ::_exit(kDataDiffers);
    const std::string expected = bytes.empty() ? std::string(1, '\0') : bytes;
    const void *data = OS_LockHandle(file->objectdata);
    bool same = size == expected.size() && std::memcmp(data, expected.data(), size) == 0;
    ::_exit(same ? 0 : kDataDiffers);
}

class ObjImportRequest : public ScratchDirTest {
protected:
    ObjImportRequest() : ScratchDirTest("qzobjimp") {}
};

// A COFF header followed by `sections` section headers with the given raw
// sizes and flags.
std::string ObjectWith(uint16_t machine, std::initializer_list<std::pair<uint32_t, uint32_t>> sections)
{
    std::string bytes(20, '\0');
    bytes[0] = char(machine & 0xff);
    bytes[1] = char(machine >> 8);
    bytes[2] = char(sections.size());
    for (auto [raw, flags] : sections) {
        std::string header(40, '\0');
        for (int i = 0; i < 4; i++) {
            header[16 + i] = char(raw >> (8 * i));
            header[36 + i] = char(flags >> (8 * i));
        }
        bytes += header;
    }
    return bytes;
}

TEST_F(ObjImportRequest, TheFileBecomesTheObjectDataUnchanged)
{
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"coff header", std::string("\x4c\x01\x00\x00", 4) + std::string(16, '\0')},
        {"machine 0", ObjectWith(0, {})},
        {"code, data and a debug section", ObjectWith(0x14c, {{16, 0x60000020}, {8, 0xC0000040}, {99, 0x42000040}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChildResult result = RunInChild([&] { ImportInChild(c.bytes, false); });
        EXPECT_EQ(result.Signal(), 0);
        EXPECT_EQ(result.ExitCode(), 0) << result.err << result.out;
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(ObjImportRequest, AFileThatIsNoObjectIsMessageFiveWithTheReason)
{
    struct Case {
        const char *name;
        std::string bytes;
        const char *reason;
    } cases[] = {
        {"five bytes", std::string("\x4c\x01\x00\xff\xfe", 5),
         "object data is too small to include the COFF header (5 < 20)"},
        {"empty", "", "object data is too small to include the COFF header (0 < 20)"},
        {"x64 object", ObjectWith(0x8664, {}), "unknown machine (0x8664)"},
        {"section table past the end", ObjectWith(0x14c, {{1, 0x20}}).substr(0, 40),
         "section header table exceeds size of object data (40 bytes)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChildResult result = RunInChild([&] { ImportInChild(c.bytes, false); });
        EXPECT_EQ(result.ExitCode(), 1);
        EXPECT_NE(result.err.find("Invalid object file 'x.obj' or format not recognized"), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    }
}

TEST_F(ObjImportRequest, AnUnreadableFileIsMessageThreeAndFailsTheRequest)
{
    ChildResult result = RunInChild([&] { ImportInChild("L\x01", true); });
    EXPECT_EQ(result.Signal(), 0);
    EXPECT_EQ(result.ExitCode(), 1);
    EXPECT_NE(result.err.find("Cannot read object file 'x.obj'"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("No such file or directory"), std::string::npos) << result.err << result.out;
}

}  // namespace
