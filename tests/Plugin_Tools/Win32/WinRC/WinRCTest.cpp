/*
 * Drives the resource compiler plug-in through its request entry point, with a fake framework in
 * place of the real one. The fixture puts request codes and source text into the fake's context,
 * and the plug-in answers through callbacks that record messages and object bytes. Each test runs
 * between an initial request -2 and a closing request -1, both of which must succeed. The tests
 * then compare the returned code, the recorded reports and whether object data was stored: a clean
 * or merely warned script stores an image, while errors or a preprocess request store none.
 */
#include "Plugin_Tools/Win32/WinRC/WinRC.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Src/Library/PluginAPI.h"
#include "tests/Src/Library/FakeFramework.h"

namespace {

// One message as the plug-in reported it. In the tests below a redefinition warning arrives with
// kind 1 and a syntax error with kind 2.
struct Report {
    std::int16_t kind;
    std::int32_t number;
    std::string text;
};

// Requests of the fake framework to the resource compiler plug-in.
class WinRCEntryTest : public ::testing::Test {
protected:
    // Static because the callbacks set in SetUp are lambdas without captures and can't reach the
    // fixture object. They outlive a single test for the same reason, so SetUp must clear them.
    static inline std::vector<Report> reports;
    static inline std::vector<std::uint8_t> stored;

    void SetUp() override
    {
        // Saved before the first request so that TearDown can put it back; otherwise a context
        // belonging to this fixture could stay current after the fixture is gone.
        previousContext = KXGetCurrentPluginContext();
        reports.clear();
        stored.clear();
        ASSERT_EQ(OS_MakeFileSpec("/src/main.rc", &fake.cl.sourceFile), 0);
        fake.cl.whichFile = 3;
        fake.base.ReportMessage = [](KXCtx, const KXMessageRefOS *, const char *text, const char *, std::int16_t kind,
                                     std::int32_t number) -> KXResult {
            // The text is copied into a string, with null turned into "", so a report stays
            // readable after the callback returns.
            reports.push_back({kind, number, text ? text : ""});
            return kKXNoErr;
        };
        fake.clTable.DisplayLines = [](KXCtx, std::int32_t) -> KXResult { return kKXNoErr; };
        fake.clTable.StoreObjectData = [](KXCtx, std::int32_t, const KXObjectDataOS *data) -> KXResult {
            FakeFramework::Current().calls.emplace_back("StoreObjectData");
            // The record is copied whole because the tests look at it only after the request has
            // ended.
            std::memcpy(&FakeFramework::Current().seenObject, data, sizeof *data);
            // The bytes behind the handle are copied as well. Without a handle, stored keeps what
            // it had before.
            if (data->objectData)
                stored.assign(static_cast<const std::uint8_t *>(data->objectData->data),
                              static_cast<const std::uint8_t *>(data->objectData->data) + data->objectData->size);
            return kKXNoErr;
        };
        ASSERT_EQ(Request(-2), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(Request(-1), 0);
        KXSetCurrentPluginContext(previousContext);
    }

    std::int16_t Request(std::int32_t code)
    {
        fake.cl.base.request = code;
        return WinRC_PluginMain(fake.Context());
    }
    // Runs one compile request on the text. The text goes into a member first, so that the pointer
    // in the context stays valid for later requests too. The call log is cleared, which makes
    // Stored() speak of this compile alone, but reports keep adding up within a test.
    std::int16_t Compile(const std::string &text)
    {
        script = text;
        fake.cl.sourceText = script.c_str();
        fake.cl.sourceTextSize = static_cast<std::int32_t>(script.size());
        fake.calls.clear();
        return Request(0);
    }
    bool Stored() const { return fake.Called("StoreObjectData"); }

    FakeFramework fake;
    std::string script;
    KXPluginPrivateContext *previousContext = nullptr;
};

TEST_F(WinRCEntryTest, CompiledScriptIsStoredAsObjectData)
{
    EXPECT_EQ(Compile("1 RCDATA { 1 }\r"), 0);
    ASSERT_TRUE(Stored());
    std::uint32_t idata = fake.seenObject.idataSize, code = fake.seenObject.codeSize;
    // A leading empty entry of 32 bytes, a 32-byte header, 2 bytes for the number and 2 of padding
    // make 68.
    EXPECT_EQ(idata, 68u);
    EXPECT_EQ(code, 0u);
    ASSERT_EQ(stored.size(), 68u);
    // Offset 4 holds the header size of the leading entry, 0x20 = 32. Offset 64 is the first data
    // byte after both headers.
    EXPECT_EQ(stored[4], 0x20);
    EXPECT_EQ(stored[64], 1);
    EXPECT_TRUE(reports.empty());
}

TEST_F(WinRCEntryTest, WarningsAloneStillStore)
{
    // Defining X twice with different values gives a warning, yet the request still returns 0.
    EXPECT_EQ(Compile("#define X 1\r#define X 2\r1 RCDATA { X }\r"), 0);
    EXPECT_TRUE(Stored());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, 1);
    EXPECT_EQ(reports[0].number, 108);
}

TEST_F(WinRCEntryTest, ErrorsFailTheRequestAndStoreNothing)
{
    // Errors win over anything that did compile: the request returns 2 and no part of the script
    // reaches StoreObjectData.
    EXPECT_EQ(Compile("\"a\" RCDATA { 1 }\r( RCDATA { 2 }\r"), 2);
    EXPECT_FALSE(Stored());
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[0].kind, 2);
    EXPECT_EQ(reports[0].text, "unexpected token");
    // The next request starts without the earlier errors.
    EXPECT_EQ(Compile("1 RCDATA { 1 }\r"), 0);
    EXPECT_TRUE(Stored());
}

// A null source text is not treated as an empty script; it gives an error and the same failure
// code 2.
TEST_F(WinRCEntryTest, WithoutMainTextTheMainFileCannotBeOpened)
{
    fake.cl.sourceText = nullptr;
    fake.cl.sourceTextSize = 0;
    fake.calls.clear();
    EXPECT_EQ(Request(0), 2);
    EXPECT_FALSE(Stored());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "Cannot open main file");
    EXPECT_EQ(reports[0].number, 1);
}

TEST_F(WinRCEntryTest, PreprocessRequestHandsTheImageOverAsADocument)
{
    fake.cl.preprocess = 1;
    EXPECT_EQ(Compile("1 RCDATA { 1 }\r"), 0);
    EXPECT_FALSE(Stored());
    EXPECT_TRUE(fake.Called("CreateNewTextDocument"));
    // A packed record: its fields are read by value.
    const char *name = fake.seenDocument.name;
    EXPECT_EQ(name, nullptr);
}

}  // namespace
