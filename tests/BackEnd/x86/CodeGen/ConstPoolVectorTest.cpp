// Replicated MMX and XMM constants: their images, names, types and
// alignment, and their sharing with other pooled constants of equal bytes.
#include <functional>
#include <string>

#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "BackEnd/x86/CodeGen/ConstPool.h"

namespace {

// Element type of sixteen bytes, as wide as the whole XMM constant. With it the constructor keeps
// both quadwords apart instead of repeating a smaller element.
IntegralType kElement16 = {{TK_INT, 16}, 16};

class ConstPoolVectorTest : public CodeGenMessagesTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the pool and torn down after it, so the pool's
        // lifetime lies inside the fixture's.
        CodeGenMessagesTest::SetUp();
        ConstPool_Init();
    }
    void TearDown() override
    {
        ConstPool_Term();
        CodeGenMessagesTest::TearDown();
    }
    static std::string Image(const Oper &op)
    {
        uint32_t size = 0;
        const uint8_t *bytes = ConstPool_GetConstOpMem(&op, &size);
        return Hex(std::vector<uint8_t>(bytes, bytes + size));
    }
    // The part of the object's name after the unique "@n".
    static std::string NameValue(const Oper &op)
    {
        std::string name = op.ref->name->text;
        // Cuts at the first '$', so a name made of two quadwords such as "$0$0" keeps both parts.
        // A name without '$' would make substr throw.
        return name.substr(name.find('$'));
    }
};

TEST_F(ConstPoolVectorTest, ImagesNamesAndAlignment)
{
    struct Row {
        const char *what;
        std::function<void(Oper *)> make;
        const char *image;
        const char *name;
    };
    // Integer arguments come as low word, then high word, and the XMM form takes the high quadword
    // before the low one. So (2, 1, 0xAB, 0) puts AB at offset 0 and 2, 1 at offset 8, while the
    // name prints the high quadword first: "$100000002$AB".
    const Row rows[] = {
        {"two floats", [](Oper *o) { ConstPool_MMFloatConstOp(o, 1.5, &stfloat, 8); }, "00 00 c0 3f 00 00 c0 3f",
         "$1_5"},
        {"two doubles", [](Oper *o) { ConstPool_XMMFloatConstOp(o, -2.5e-05, &stdouble, 16); },
         "2d 43 1c eb e2 36 fa be 2d 43 1c eb e2 36 fa be", "$_2_5e_05"},
        {"four floats", [](Oper *o) { ConstPool_XMMFloatConstOp(o, 1e20, &stfloat, 16); },
         "ec 78 ad 60 ec 78 ad 60 ec 78 ad 60 ec 78 ad 60", "$1e20"},
        {"four shorts", [](Oper *o) { ConstPool_MMIntConstOp(o, 0x1234, 0, &stsignedshort, 8); },
         "34 12 34 12 34 12 34 12", "$1234"},
        {"one quadword", [](Oper *o) { ConstPool_MMIntConstOp(o, 0x8000000F, 0xFEDCBA98, &stsignedlonglong, 8); },
         "0f 00 00 80 98 ba dc fe", "$FEDCBA988000000F"},
        {"the low word of the low quadword four times",
         [](Oper *o) { ConstPool_XMMIntConstOp(o, 0x11111111, 0x22222222, 0x7FFFFFFF, 0x33333333, &stsignedint, 16); },
         "ff ff ff 7f ff ff ff 7f ff ff ff 7f ff ff ff 7f", "$333333337FFFFFFF"},
        {"two different quadwords", [](Oper *o) { ConstPool_XMMIntConstOp(o, 2, 1, 0xAB, 0, &kElement16, 16); },
         "ab 00 00 00 00 00 00 00 02 00 00 00 01 00 00 00", "$100000002$AB"},
        {"sixteen zero bytes", [](Oper *o) { ConstPool_XMMIntConstOp(o, 0, 0, 0, 0, &kElement16, 16); },
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "$0$0"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Oper op;
        row.make(&op);
        // Fatal on purpose: the checks below follow op.ref, which needs a pooled constant.
        ASSERT_EQ(op.mode, OmPoolConst);
        EXPECT_EQ(Image(op), row.image);
        EXPECT_EQ(NameValue(op), row.name);
        uint32_t size = op.ref->type->size;
        // The image text takes three characters a byte except the last, which has no space: 23 / 3
        // + 1 = 8 and 47 / 3 + 1 = 16.
        EXPECT_EQ(size, std::string(row.image).size() / 3 + 1);
        // Aligned to its own size: alignment codes 4 (8 bytes) and 5 (16).
        EXPECT_EQ(op.ref->qual >> Q_ALIGNED_SHIFT & 15, size == 8 ? 4u : 5u);
    }
}

TEST_F(ConstPoolVectorTest, EqualBytesShareOneObject)
{
    Oper a, b, c, d, e;
    // Three element types, int, float and long long, all give eight zero bytes, so the pointers
    // must match.
    ConstPool_MMIntConstOp(&a, 0, 0, &stsignedint, 8);
    ConstPool_MMFloatConstOp(&b, 0.0, &stfloat, 8);
    ConstPool_LongConstOp(&c, 0, 0, &stsignedlonglong);
    EXPECT_EQ(a.ref, b.ref);
    EXPECT_EQ(a.ref, c.ref);
    // The sign mask of four floats is the same bytes as two quadwords.
    ConstPool_XMMIntConstOp(&d, 0x80000000, 0x80000000, 0x80000000, 0x80000000, &stunsignedlonglong, 16);
    // Here the low word 0x80000000 is repeated four times; above, the quadword 0x8000000080000000
    // is repeated twice. Both give 00 00 00 80 four times over.
    ConstPool_XMMIntConstOp(&e, 0, 0, 0x80000000, 0, &stsignedint, 16);
    EXPECT_EQ(d.ref, e.ref);
    // The entry keeps the value of the latest constructor that reached it.
    ConstPool_MMFloatConstOp(&b, 2.0, &stfloat, 8);
    EXPECT_EQ(ConstPool_ReadFloatConstOp(&b), 2.0L);
}

TEST_F(ConstPoolVectorTest, SixteenByteElementFillsSixteenBytesOnly)
{
    Oper op;
    // The element needs sixteen bytes but the requested constant has eight, so the constructor
    // reports an internal error and throws.
    EXPECT_ANY_THROW(ConstPool_XMMIntConstOp(&op, 1, 2, 3, 4, &kElement16, 8));
    // Stops the test before back() is called on an empty list.
    ASSERT_FALSE(Reports().empty());
    EXPECT_TRUE(LastReportNames("ConstPool_XMMIntConstOp", 1)) << Reports().back().text;
}

}  // namespace
