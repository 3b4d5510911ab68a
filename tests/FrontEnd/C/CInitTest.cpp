// Address constants, the pools of constant data and string literals, and the
// C link names that data and functions get in the object.
#include <gtest/gtest.h>

#include <cstring>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "FrontEnd/Common/NameTable.h"
#include "tests/FrontEnd/C/CompileDoubles.h"
#include "tests/FrontEnd/C/FrontEndFixture.h"

namespace {

class CInitTest : public FrontEndTest {
protected:
    // The node has a pointer type because it yields the object's address, not its value. That is
    // the form CInit_GetConstAddress takes apart in the first test.
    static ENode *Ref(Object *o)
    {
        ENode *e = CExpr_NewENode(EOBJREF);
        e->object = o;
        e->rtype = CDecl_NewPointerType(o->type);
        return e;
    }
    // The length is given by the caller and not measured, so it decides whether the terminating
    // zero belongs to the literal: "ab" with 3 includes it, "xyz" with 3 does not.
    static ENode *Str(const char *text, uint32_t length)
    {
        ENode *s = CExpr_NewENode(ESTRINGCONST);
        s->string = text;
        s->length = length;
        s->rtype = CDecl_NewPointerType(&stchar);
        return s;
    }
};

TEST_F(CInitTest, AddressConstants)
{
    Object *x = Var(CScope_GlobalNamespace, "x");
    Object *o = nullptr;
    CInt64 offset{};
    ENode *sum = CExpr_NewDiadicNode(Ref(x), CExpr_NewIntConst(&stunsignedlong, 4), EADD);
    // The sum is given its pointer type by hand; the second Ref node is built only to supply that
    // type.
    sum->rtype = Ref(x)->rtype;
    ASSERT_TRUE(CInit_GetConstAddress(sum, &o, &offset, false));
    EXPECT_EQ(o, x);
    EXPECT_EQ(offset.lo, 4u);
    ENode *diff = CExpr_NewDiadicNode(Ref(x), CExpr_NewIntConst(&stunsignedlong, 8), ESUB);
    ASSERT_TRUE(CInit_GetConstAddress(diff, &o, &offset, false));
    // The low word is unsigned, so an offset of 0 - 8 is held as 0xFFFFFFF8 and has to be cast
    // before it compares equal to -8.
    EXPECT_EQ(int32_t(offset.lo), -8);
    // Two objects, or an object on the right, are no address constant.
    Object *y = Var(CScope_GlobalNamespace, "y");
    EXPECT_FALSE(CInit_GetConstAddress(CExpr_NewDiadicNode(Ref(x), Ref(y), EADD), &o, &offset, false));
    EXPECT_FALSE(CInit_GetConstAddress(CExpr_NewDiadicNode(CExpr_NewIntConst(&stunsignedlong, 1), Ref(x), ESUB), &o,
                                       &offset, false));
    // A local only where locals are allowed (never in a static initializer).
    Object *local = Var(CScope_GlobalNamespace, "local");
    // The object is declared like the global ones and only its datatype is changed, so the two
    // calls below differ in nothing but the last argument.
    local->datatype = DATA_KIND_LOCAL;
    EXPECT_FALSE(CInit_GetConstAddress(Ref(local), &o, &offset, false));
    EXPECT_TRUE(CInit_GetConstAddress(Ref(local), &o, &offset, true));
    EXPECT_EQ(o, local);
}

TEST_F(CInitTest, PooledDataIsSharedAndPadded)
{
    Object *a = CInit_DeclarePooledData("abcde", 5, false, false);
    EXPECT_EQ(a->type->size, 8u);  // rounded up to words
    // These are the eight bytes that "abcde" has after rounding up, so the pool must return the
    // first object although the lengths passed, 5 and 8, differ.
    const char padded[8] = {'a', 'b', 'c', 'd', 'e', 0, 0, 0};
    EXPECT_EQ(CInit_DeclarePooledData(padded, 8, false, false), a);
    EXPECT_NE(CInit_DeclarePooledData("abcde", 5, true, false), a);  // a Pascal string stays apart
    // Either flag alone is enough to keep equal bytes out of the entry made with both flags false.
    EXPECT_NE(CInit_DeclarePooledData("abcde", 5, false, true), a);
    // With this option set even identical bytes with identical flags get a new object. The option
    // is put back afterwards because copts is not local to this test.
    copts.dont_reuse_strings = 1;
    EXPECT_NE(CInit_DeclarePooledData("abcde", 5, false, false), a);
    copts.dont_reuse_strings = 0;
}

TEST_F(CInitTest, StringLiteralsBecomeReferences)
{
    ENode *first = Str("ab", 3);
    // The rewrite changes the node in place: the caller keeps its pointer, and the node's type
    // turns from ESTRINGCONST into EOBJREF.
    CInit_RewriteStringLiteral(first);
    ASSERT_EQ(first->type, EOBJREF);
    // A separate node with the same bytes, so a shared object can come only from comparing
    // contents.
    ENode *again = Str("ab", 3);
    CInit_RewriteStringLiteral(again);
    EXPECT_EQ(again->object, first->object);

    // With pool_strings, literals are offsets into one object.
    copts.pool_strings = 1;
    // Length 3 leaves the terminating zero out, so this literal takes bytes 0 to 2 of the pool and
    // the next new one starts at 3.
    ENode *p1 = Str("xyz", 3);
    CInit_RewriteStringLiteral(p1);
    // A literal at offset 0 needs no addition and stays a plain reference; "uv" below becomes base
    // + 3.
    ASSERT_EQ(p1->type, EOBJREF);
    EXPECT_STREQ(p1->object->name->text, "@stringBase0");
    ENode *p2 = Str("uv", 2);
    CInit_RewriteStringLiteral(p2);
    ASSERT_EQ(p2->type, EADD);
    EXPECT_EQ(p2->left->object, p1->object);
    EXPECT_EQ(p2->right->intval.lo, 3u);
    // The bytes of "xyz" are already at offset 0, so this literal is found there and adds nothing
    // to the pool.
    ENode *p3 = Str("xyz", 3);
    CInit_RewriteStringLiteral(p3);
    EXPECT_EQ(p3->type, EOBJREF);
    // The size of the base object is checked after the flush. It is 3 + 2 = 5 bytes: the repeated
    // literal is not counted, and there is no rounding to words as for pooled data.
    CInit_FlushStringPools();
    EXPECT_EQ(p1->object->type->size, 5u);
    copts.pool_strings = 0;
}

TEST_F(CInitTest, CLinkNames)
{
    struct Case {
        const char *name;
        uint16_t call;
        const char *link;
    } cases[] = {
        {"f", 0, "_f"},
        {"f", FUNC_CALL_CDECL, "_f"},
        {"f", FUNC_CALL_STDCALL, "_f@16"},
        {"f", FUNC_CALL_FASTCALL, "@f@16"},
        {"f", FUNC_CALL_SSECALL, "4@f"},
        {"f", FUNC_CALL_3DCALL, "3@f"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        // The number after the @ is the size of the arguments with each one rounded up to words: 4
        // for the int, 4 for the char and 8 for the double make 16. A new type is built for each
        // case because the calling convention is stored in it.
        FunctionType *ft = FuncType({&stsignedint, &stchar, &stdouble});
        ft->attributes = c.call;
        Object *f = Func(CScope_GlobalNamespace, c.name, ft);
        EXPECT_STREQ(CMangler_GetLinkName(f)->text, c.link);
    }
    // The import prefix goes in front of the complete stdcall name, so "_GetTickCount@0" becomes
    // "__imp__GetTickCount@0". An empty argument list still gets its @0.
    FunctionType *imported = FuncType({});
    imported->attributes = FUNC_ATTR_DLLIMPORT | FUNC_CALL_STDCALL;
    EXPECT_STREQ(CMangler_GetLinkName(Func(CScope_GlobalNamespace, "GetTickCount", imported))->text,
                 "__imp__GetTickCount@0");
    Object *data = Var(CScope_GlobalNamespace, "errno");
    // Data carries the import mark in its qualifiers, where a function carries it in the
    // attributes of its type.
    data->qual = Q_DLLIMPORT;
    EXPECT_STREQ(CMangler_GetLinkName(data)->text, "__imp__errno");
    // A name that already starts with @ is passed through without the leading underscore.
    Object *pooled = Var(CScope_GlobalNamespace, "@12");
    EXPECT_STREQ(CMangler_GetLinkName(pooled)->text, "@12");
    Object *fixed = Var(CScope_GlobalNamespace, "port");
    // Data of the absolute kind also keeps its bare name.
    fixed->datatype = DATA_KIND_ABSOLUTE;
    EXPECT_STREQ(CMangler_GetLinkName(fixed)->text, "port");
}

// Brace lists parsed ahead (the form block-scope declarations use) build the
// same image as the lists read from the token stream.
class CInitListTest : public FrontEndTest {
protected:
    // The base set-up runs first and the token state is prepared on top of it; TearDown goes the
    // other way round. realTokens is static and would stay on for later tests if it were not
    // cleared there.
    void SetUp() override
    {
        FrontEndTest::SetUp();
        CompileDoubles::realTokens = true;
        copts.c9x = 1;
        CPrep_InitTokenBuffer();
        lexer_reset_lookahead();
    }
    void TearDown() override
    {
        // Image stops before the end of the pushed text, at the closing brace in token mode. The
        // rest is read away here until the token code is 0, so that no input is left over for the
        // next test.
        while (CurTokenCode != 0)
            CurTokenCode = CPrep_GetToken(true);
        lexer_reset_lookahead();
        CompileDoubles::realTokens = false;
        FrontEndTest::TearDown();
    }
    // The image of an object of `type` initialized by `text` ("= ...").
    std::vector<uint8_t> Image(Type *type, const std::string &text, bool ahead)
    {
        // The lexer gets its own copy of the text, with a terminating zero that is not counted in
        // the length pushed.
        char *copy = static_cast<char *>(Mem_GlobalAlloc(uint32_t(text.size() + 1)));
        std::memcpy(copy, text.c_str(), text.size() + 1);
        EXPECT_NE(lexer_push_string("t.c", copy, uint32_t(text.size()), false), nullptr);
        // The parser works from the current token, so the "=" has to be read before it is called.
        CurTokenCode = CPrep_GetToken(true);
        Initializer *init = CInit_ParseInitializer(type, ahead);
        EXPECT_NE(init, nullptr);
        if (!init)
            return {};
        EXPECT_EQ(init->kind, ahead ? INIT_KIND_LIST : INIT_KIND_TOKENS);
        InitCursor cursor{};
        // In list mode the cursor walks the elements parsed ahead. Otherwise its element stays
        // null and the builder takes its values from the token stream.
        cursor.listMode = ahead;
        cursor.element = ahead ? static_cast<InitElement *>(init->value) : nullptr;
        InitImage image;
        CInit_BuildImage(&image, &cursor, type, 0, false);
        // Reading from the stream ends on the closing brace without consuming it; that is left to
        // the caller.
        if (!ahead) {
            EXPECT_EQ(CurTokenCode, '}');
        }
        // The position reached is the number of bytes built. They are copied out because the image
        // is local to this method.
        return std::vector<uint8_t>(image.data, image.data + image.position);
    }
};

TEST_F(CInitListTest, ParsedAheadAndFromTheStreamAgree)
{
    // An 8-byte structure with an int at 0 and a short at 4, which leaves two bytes of tail
    // padding. The padding must come out as zeros in the images below.
    StructType *inner = CDecl_NewStructType(8, 4);
    StructField *a = Alloc<StructField>(), *b = Alloc<StructField>();
    a->name = N("a");
    a->type = &stsignedint;
    b->name = N("b");
    b->type = &stsignedshort;
    b->offset = 4;
    a->next = b;
    inner->members = a;
    inner->defined = 1;
    ArrayType *structs = CDecl_NewArrayType(inner, 32);
    ArrayType *ints = CDecl_NewArrayType(&stsignedint, 16);
    // In the first row [3] moves to byte 24 and .b to byte 28, where the 4 lands. In the second,
    // {1} closes the first element with its b left zero, so 2 and 3 fill a and b of the next. In
    // the third, the range puts 7 at indices 1 and 2, and the 8 goes on at index 3.
    struct Case {
        Type *type;
        const char *text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        // Brace elision: 1 and {2} fill the first element's two members.
        {structs, "= {1, {2}, [3] = {.b = 4}}", {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}},
        {structs, "= {{1}, 2, 3}", {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {ints, "= {[1 ... 2] = 7, 8}", {0, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        for (bool ahead : {true, false}) {
            SCOPED_TRACE(std::string(c.text) + (ahead ? " (list)" : " (tokens)"));
            // Old reports are dropped first, so the check for none below speaks for this one run.
            ClearReports();
            EXPECT_EQ(Image(c.type, c.text, ahead), c.bytes);
            EXPECT_TRUE(Reports().empty());
        }
    }
    // A value past the bound is reported and dropped.
    ClearReports();
    // The array has two elements, 8 / 4, so index 5 is out of bounds and the 2 that follows it is
    // too. The image keeps its full 8 bytes, all zero.
    std::vector<uint8_t> dropped = Image(CDecl_NewArrayType(&stsignedint, 8), "= {[5] = 1, 2}", true);
    EXPECT_EQ(dropped, std::vector<uint8_t>(8, 0));
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports()[0].text, "too many initializers");
}

}  // namespace
