#include "Src/CLPrefs.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/Envir/CLIO.h"
#include "Src/MacEmul/StringTables.h"
#include "tests/Src/Envir/ChildRun.h"

namespace {

std::string Bytes(PrefPanel *panel)
{
    OSHandle copy{};
    if (!PrefPanel_GetData(panel, &copy))
        return "<none>";
    uint32_t size = 0;
    OS_GetHandleSize(&copy, &size);
    std::string bytes(static_cast<const char *>(OS_LockHandle(&copy)), size);
    OS_FreeHandle(&copy);
    return bytes;
}

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override { Prefs_Initialize(); }
    void TearDown() override { Prefs_Terminate(); }
};

TEST_F(PrefsTest, PanelWithoutInitialDataIsZeros)
{
    PrefPanel *panel = PrefPanel_New("CmdLine Compiler Panel", nullptr, 724);
    ASSERT_TRUE(Prefs_AddPanel(panel));
    EXPECT_EQ(Bytes(panel), std::string(724, '\0'));
    EXPECT_EQ(panel->data.capacity, 768u);
}

TEST_F(PrefsTest, LookupIgnoresCaseAndFindsTheFirst)
{
    PrefPanel *upper = PrefPanel_New("X", "1", 1);
    PrefPanel *lower = PrefPanel_New("x", "2", 1);
    PrefPanel *cmdline = PrefPanel_New("CmdLine Panel", "abcd", 4);
    EXPECT_TRUE(Prefs_AddPanel(upper));
    EXPECT_TRUE(Prefs_AddPanel(lower));
    EXPECT_TRUE(Prefs_AddPanel(cmdline));
    EXPECT_EQ(Prefs_FindPanel("x"), upper);
    EXPECT_EQ(Prefs_FindPanel("X"), upper);
    EXPECT_EQ(Prefs_FindPanel("cmdline panel"), cmdline);
    EXPECT_EQ(Prefs_FindPanel("CmdLine Linker Panel"), nullptr);
}

TEST_F(PrefsTest, DataIsCopiedInAndOut)
{
    const char initial[] = "abcdef";
    PrefPanel *panel = PrefPanel_New("P", initial, 6);
    ASSERT_TRUE(Prefs_AddPanel(panel));
    EXPECT_EQ(Bytes(panel), "abcdef");

    OSHandle replacement{};
    ASSERT_EQ(OS_NewHandle(3, &replacement), 0);
    std::memcpy(OS_LockHandle(&replacement), "xyz", 3);
    EXPECT_TRUE(PrefPanel_PutData(panel, &replacement));
    std::memcpy(OS_LockHandle(&replacement), "!!!", 3);  // the panel keeps its own copy
    OS_FreeHandle(&replacement);
    EXPECT_EQ(Bytes(Prefs_FindPanel("p")), "xyz");

    OSHandle out{};
    ASSERT_EQ(PrefPanel_GetData(panel, &out), &out);
    static_cast<char *>(OS_LockHandle(&out))[0] = 'Q';
    OS_FreeHandle(&out);
    EXPECT_EQ(Bytes(panel), "xyz");
}

TEST(Prefs, DuplicateNameIsRefusedWithError90)
{
    ChildResult r = RunInChild([] {
        gMain.programName = "qzcomp";
        gPanels = MainDriverPanels{};
        gPanels.environment.cols = 80;
        StaticStrings_Add(kCommandLineStringsName, kCommandLineStringsID, CLCommandLineStrings);
        Prefs_Initialize();
        PrefPanel *first = PrefPanel_New("CmdLine Panel", nullptr, 28);
        PrefPanel *second = PrefPanel_New("CmdLine Panel", nullptr, 28);
        bool addedFirst = Prefs_AddPanel(first);
        bool addedSecond = Prefs_AddPanel(second);
        std::printf("%d %d %d\n", addedFirst, addedSecond, Prefs_FindPanel("CmdLine Panel") == first);
        // The refused panel still belongs to the caller.
        std::printf("%s\n", second->name);
        Prefs_Terminate();
    });
    EXPECT_EQ(r.out, "1 0 1\nCmdLine Panel\n");
    EXPECT_EQ(r.err, "### qzcomp Driver Error:\n#   Preferences for 'CmdLine Panel' have already been registered\n");
}

TEST(Prefs, PluginDebugTracesEachPanel)
{
    ChildResult r = RunInChild([] {
        gMain.pluginDebug = 1;
        Prefs_Initialize();
        Prefs_AddPanel(PrefPanel_New("CmdLine Environment", nullptr, 8));
        Prefs_Terminate();
    });
    EXPECT_EQ(r.out, "Defining/adding pref panel 'CmdLine Environment'\n");
}

}  // namespace
