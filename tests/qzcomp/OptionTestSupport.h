// Fixture of the compiler option table tests: the parser runs over the
// compiler's lists as the compiler tool, starting from the panels' defaults.
#pragma once

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Src/Plugin/ParserTestSupport.h"
#include "qzcomp/CompGlueHandlers.h"
#include "qzcomp/CompilerOptionTables.h"
#include "qzcomp/CompilerPanels.h"

namespace qzcomptest {

// The panels' names, as the option tables store into them.
constexpr const char *CC = "C/C++ Compiler";
constexpr const char *PP = "C/C++ Preprocessor";
constexpr const char *CG = "x86 CodeGen";
constexpr const char *GO = "x86 Global Optimizer";
constexpr const char *EX = "x86 CmdLine Extras";
constexpr const char *LK = "x86 Linker";
constexpr const char *PJ = "x86 Project";
constexpr const char *CF = "x86 COFF";
constexpr const char *DS = "x86 Disassembler";
constexpr const char *CL = "CmdLine Panel";
constexpr const char *CLC = "CmdLine Compiler Panel";
constexpr const char *WN = "C/C++ Warnings";

// A byte field of a panel copy, found by panel name.
struct Field {
    const char *panel;
    size_t offset;
    int width;  // 1, 2 or 4 bytes, little-endian
};

// One row of an option table's cases: the words given, the field they set
// and its value afterwards.
struct Row {
    std::vector<std::string> args;
    Field field;
    int64_t value;
};

// A row's test name: its index and its words, letters and digits only.
inline std::string rowName(const ::testing::TestParamInfo<Row> &info)
{
    std::string name = std::to_string(info.index) + "_";
    for (const std::string &a : info.param.args)
        for (char c : a)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

inline uint8_t *panelBase(const std::string &name)
{
    if (name == "C/C++ Compiler")
        return reinterpret_cast<uint8_t *>(&gCompPanels.compiler);
    if (name == "C/C++ Warnings")
        return reinterpret_cast<uint8_t *>(&gCompPanels.warnings);
    if (name == "C/C++ Preprocessor")
        return reinterpret_cast<uint8_t *>(&gCompPanels.preprocessor);
    if (name == "x86 CodeGen")
        return reinterpret_cast<uint8_t *>(&gCompPanels.codegen);
    if (name == "x86 Global Optimizer")
        return reinterpret_cast<uint8_t *>(&gCompPanels.optimizer);
    if (name == "x86 CmdLine Extras")
        return reinterpret_cast<uint8_t *>(&gCompPanels.extras);
    if (name == "x86 Linker")
        return reinterpret_cast<uint8_t *>(&gCompPanels.linker);
    if (name == "x86 Project")
        return reinterpret_cast<uint8_t *>(&gCompPanels.project);
    if (name == "x86 COFF")
        return reinterpret_cast<uint8_t *>(&gCompPanels.coff);
    if (name == "x86 Disassembler")
        return reinterpret_cast<uint8_t *>(&gCompPanels.disassembler);
    if (name == "CmdLine Panel")
        return reinterpret_cast<uint8_t *>(&pCmdLine);
    if (name == "CmdLine Compiler Panel")
        return reinterpret_cast<uint8_t *>(&pCmdLineCompiler);
    return nullptr;
}

inline int64_t readField(const Field &f)
{
    const uint8_t *p = panelBase(f.panel) + f.offset;
    uint32_t v = 0;
    for (int i = f.width - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    if (f.width == 2)
        return int16_t(v);
    return v;
}

class OptionTableTest : public parsertest::ParserTest {
protected:
    void SetUp() override
    {
        ParserTest::SetUp();
        beCompiler();
        tool.language = 0x632B2B20;  // 'c++ '
        CompPanels_InitAll();
        CompPanels_ResetCompilerPanels();
        pCmdLine = {};
        pCmdLineCompiler = {};
        parseopts = {};
        gCompGlue_NoEnvironmentPaths = 0;
        gCompGlue_StandardPaths = 1;
        gCompGlue_WinCESubsystem = 0;
        gCompGlue_LocalScopesSet = 0;
        gCompGlue_LocalScopesValue = 0;
        gCompGlue_DebugFormatChosen = 0;
    }

    std::vector<OptionList *> lists(OptionList *const *set) const
    {
        return std::vector<OptionList *>(set, set + kCompilerOptionListCount);
    }

    std::string parseNative(const std::vector<std::string> &words)
    {
        ArgCompatMode = SYNTAX_NATIVE;
        return parse(lists(gNativeOptionLists), words);
    }

    std::string parseVC(const std::vector<std::string> &words)
    {
        ArgCompatMode = SYNTAX_VCSTYLE;
        return parse(lists(gVCOptionLists), words);
    }
};

}  // namespace qzcomptest
