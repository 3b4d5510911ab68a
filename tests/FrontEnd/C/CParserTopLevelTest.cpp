// The declaration specifiers and the top-level declarations over real token
// streams: the types specifier sequences make, typedef names and their
// qualifiers, undeclared type names, namespaces and anonymous unions.
#include "FrontEnd/C/CParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "FrontEndFixture.h"

namespace {

// Runs the parser on real text: Source feeds the lexer and reads the first token, Specs parses one
// specifier sequence on top of that, and Typedef plants a name for the parser to find.
class ParserTest : public FrontEndTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first and the base tear-down last, so the lexer calls made here
        // fall within the lifetime of what the base prepares.
        FrontEndTest::SetUp();
        CPrep_InitTokenBuffer();
        lexer_reset_lookahead();
        // This switch is static and outlives the test object, so TearDown has to turn it off again
        // for the tests that follow.
        CompileDoubles::realTokens = true;
        std::uint32_t count = 0;
        // Without the keyword rows, words such as int or namespace would reach the parser as plain
        // identifiers.
        const KeywordRow *keywords = CPrep_KeywordRows(&count);
        lexer_add_keywords(keywords, count);
    }
    void TearDown() override
    {
        CompileDoubles::realTokens = false;
        // The unnamed namespace test points this at a local variable, which is gone by the time
        // TearDown runs; the pointer must not survive into the next test.
        Compiler_CurrentState = nullptr;
        lexer_reset_lookahead();
        FrontEndTest::TearDown();
    }
    // Makes `text` the whole input and reads its first token; the end of
    // the last input, looked at but not read, is not carried over.
    static void Source(const std::string &text)
    {
        CPrep_InitTokenBuffer();
        // The lexer goes on reading after this function returns, so it gets a copy from the global
        // pool and not the caller's string. The length pushed leaves out the terminator.
        char *copy = static_cast<char *>(Mem_GlobalAlloc(std::uint32_t(text.size() + 1)));
        std::memcpy(copy, text.c_str(), text.size() + 1);
        // A failed ASSERT leaves only this function; the calling test goes on.
        ASSERT_NE(lexer_push_string("t.c", copy, std::uint32_t(text.size()), false), nullptr);
        // The parser functions expect their first token to be current already.
        CParser_NextToken();
    }
    // The specifiers of `text`: the type printed with the qualifiers.
    static std::string Specs(const std::string &text, DeclaratorInfo *out = nullptr)
    {
        Source(text);
        DeclaratorInfo info{};
        CParser_GetDeclSpecs(&info, true);
        if (out)
            *out = info;
        // Only const and volatile are printed. Other qualifiers, the storage class and the calling
        // convention have to be checked through out.
        return CError_GetTypeName(info.type, info.qual & (Q_CONST | Q_VOLATILE), 0);
    }
    // Enters the name in the global scope as if it had been declared. The qualifiers stay beside
    // the type in the entry and are not written into the type record.
    static TypedefEntry *Typedef(const char *name, Type *type, uint32_t qual = 0)
    {
        TypedefEntry *e = Alloc<TypedefEntry>();
        e->kind = ENTRY_TYPEDEF;
        e->type = type;
        e->qual = qual;
        e->name = N(name);
        CScope_AddObject(CScope_GlobalNamespace, e->name, e);
        return e;
    }
};

// The message numbers are compared as a whole list, so an extra or missing message fails the row.
// Rows are C unless they say otherwise.
struct SpecCase {
    const char *source;
    const char *type;
    std::vector<int> messages;
    bool cplusplus = false;
};

TEST_F(ParserTest, SpecifierCombinations)
{
    // Errors recover to a usable type: a third long reports 22 and leaves long long, and in "int
    // void" the later word wins. A calling convention is accepted after the type but brings 318
    // before it. A repeated extern is silent, while static with extern brings 78. A missing type
    // is a silent int in C and message 250 in C++.
    const SpecCase cases[] = {
        {"unsigned x", "unsigned int", {}},
        {"long double x", "long double", {}},
        {"short double x", "double", {214}},
        {"long unsigned long x", "unsigned long long", {}},
        {"signed char x", "signed char", {}},
        {"char x", "char", {}},
        {"short int x", "short", {}},
        {"long long long x", "long long", {22}},
        {"int void x", "void", {22}},
        {"unsigned double x", "double", {22}},
        {"const volatile int x", "const volatile int", {}},
        {"const const int x", "const int", {214}},
        {"static x", "int", {}},
        {"static x", "int", {250}, true},
        {"__stdcall int x", "int", {318}},
        {"int __3dcall x", "int", {}},
        {"__3dcall int x", "int", {318}},
        {"static extern int x", "int", {78}},
        {"extern extern int x", "int", {}},
        {"inline inline int x", "int", {214}},
    };
    for (const SpecCase &c : cases) {
        // The options are set again for each row, because one row switches to C++ and the next
        // must be C again.
        copts.cplusplus = c.cplusplus;
        copts.longlong = 1;
        copts.c9x = 0;
        ClearReports();
        EXPECT_EQ(Specs(c.source), c.type) << c.source;
        EXPECT_EQ(Numbers(), c.messages) << c.source;
        EXPECT_EQ(CurTokenCode, CTOK_IDENT) << c.source << ": the declarator's name is left current";
    }
    copts.c9x = 1;
    ClearReports();
    Specs("inline inline int x");
    EXPECT_TRUE(Numbers().empty()) << "C99 allows a repeated inline";
    // `_Bool` takes no sign, before it or after it.
    for (const char *source : {"unsigned _Bool x", "_Bool signed x"}) {
        ClearReports();
        EXPECT_EQ(Specs(source), "bool") << source;
        EXPECT_EQ(Numbers(), std::vector<int>{22}) << source;
    }
}

TEST_F(ParserTest, LongLongNeedsItsOptionAndComplexIsRefused)
{
    copts.longlong = 0;
    // With the option off, the second long is reported and dropped, so the type stays long.
    // Parsing still goes on to the semicolon.
    EXPECT_EQ(Specs("long long;"), "long");
    EXPECT_EQ(Numbers(), std::vector<int>{22});
    EXPECT_EQ(CurTokenCode, ';');

    ClearReports();
    copts.c9x = 1;
    // The refused type falls back to int, so the caller always gets a type to work with.
    EXPECT_EQ(Specs("_Complex float;"), "int");
    EXPECT_EQ(Numbers(), std::vector<int>{370});
    // These tokens are not plain type words; the lookup answers with null, which a caller has to
    // expect.
    EXPECT_EQ(CParser_GetBasicType(CTOK_COMPLEX, 0, 0, true), nullptr);
    EXPECT_EQ(CParser_GetBasicType(CTOK_STRUCT, 0, 0, true), nullptr);
}

TEST_F(ParserTest, CallingConventionsAndStorageClassesAreRecorded)
{
    DeclaratorInfo info{};
    // Specs overwrites the whole record, so nothing from this sequence can leak into the checks of
    // the next one.
    Specs("static int __fastcall x", &info);
    EXPECT_EQ(info.storageclass, SCLASS_STATIC);
    EXPECT_EQ(info.callingConvention, FUNC_CALL_FASTCALL);
    EXPECT_EQ(info.noSpecifiers, 0);
    EXPECT_EQ(info.implicitInt, 0);

    // x is no typedef name, so it is left as the declarator's name. That makes two separate facts:
    // no specifier was written, and the int is implied.
    Specs("x", &info);
    EXPECT_EQ(info.noSpecifiers, 1);
    EXPECT_EQ(info.implicitInt, 1);
    EXPECT_TRUE(Numbers().empty()) << "C: a silent int";
}

// A const before a typedef name of a pointer type makes the pointer itself
// const, in a copy of the pointer record; the typedef's record stays.
TEST_F(ParserTest, QualifiersOfTypedefNamesOfPointers)
{
    PointerType *intPointer = CDecl_NewPointerType(&stsignedint);
    Typedef("P", intPointer);
    // Both word orders must give the same result, although in one the const is read before the
    // type is known and in the other after it.
    for (const char *source : {"const P x", "P const x"}) {
        DeclaratorInfo info{};
        Specs(source, &info);
        ASSERT_EQ(info.type->kind, TK_POINTER) << source;
        EXPECT_NE(info.type, intPointer) << source;
        EXPECT_EQ(static_cast<PointerType *>(info.type)->qual & Q_CONST, Q_CONST) << source;
        // The const moves from the declaration's qualifiers to the copied pointer record, so it is
        // held in one place only.
        EXPECT_EQ(info.qual & Q_CONST, 0u) << source;
        EXPECT_EQ(info.typeFromTypeName, 1) << source;
    }
    // Checked after both rounds: had either written to the shared record, each later use of P
    // would have been const as well.
    EXPECT_EQ(intPointer->qual, 0u);

    // A reference typedef keeps its record.
    PointerType *reference = CDecl_NewReferenceType(&stsignedint);
    Typedef("R", reference);
    DeclaratorInfo refInfo{};
    // A reference can't itself be const, so there is nothing to record and no reason to copy.
    Specs("R const x", &refInfo);
    EXPECT_EQ(refInfo.type, reference);
    EXPECT_EQ(reference->qual, uint32_t(Q_REFERENCE));

    // A typedef name followed by another identifier: that one is the
    // declarator's name.
    Typedef("T", &stsignedint, Q_CONST);
    DeclaratorInfo info{};
    // The const comes from the typedef entry, since the type record itself is the plain built-in
    // int.
    EXPECT_EQ(Specs("T T2", &info), "const int");
    EXPECT_EQ(CurTokenCode, CTOK_IDENT);
    EXPECT_EQ(CurTokenName, N("T2"));
    EXPECT_TRUE(Numbers().empty());
}

TEST_F(ParserTest, TypedefTypesOfReferencesFunctionsAndOpenArrays)
{
    DeclaratorInfo info{};
    // The declaration already holds const and inline. For a reference the const is dropped, the
    // inline is kept and the typedef's volatile is added, which leaves inline and volatile.
    info.qual = Q_CONST | Q_INLINE;
    PointerType *reference = CDecl_NewReferenceType(&stsignedint);
    CParser_UseTypedefType(&info, reference, Q_VOLATILE);
    EXPECT_EQ(info.type, reference);
    EXPECT_EQ(info.qual, Q_INLINE | Q_VOLATILE);

    info = {};
    info.qual = Q_CONST;
    FunctionType *function = FuncType({});
    CParser_UseTypedefType(&info, function, 0);
    // Const on a function type means nothing, so it is reported with 214, but the type is still
    // taken over.
    EXPECT_EQ(Numbers(), std::vector<int>{214});
    EXPECT_EQ(info.type, function);

    info = {};
    ArrayType *open = CDecl_NewArrayType(&stsignedint, 0);
    // Inline is passed in as if the typedef carried it, and is filtered out.
    CParser_UseTypedefType(&info, open, Q_CONST | Q_INLINE);
    EXPECT_NE(info.type, open) << "an initializer completes its own copy";
    EXPECT_EQ(info.qual, Q_CONST) << "only the qualifiers a typedef carries";
}

// In C++ an unknown identifier used as a type is reported once; the name
// then stands for int without further reports.
TEST_F(ParserTest, UndeclaredTypeNameIsReportedOnce)
{
    copts.cplusplus = 1;
    EXPECT_EQ(Specs("foo a"), "int");
    EXPECT_EQ(Numbers(), std::vector<int>{41});
    // The unknown name was consumed as a type, so the declarator's name is the token after it.
    EXPECT_EQ(CurTokenName, N("a"));
    ClearReports();
    EXPECT_EQ(Specs("foo b"), "int");
    EXPECT_TRUE(Numbers().empty());
    EXPECT_EQ(CurTokenName, N("b"));
}

// "@unnamed@" and the main file's name with "-" and "." made "_": a second
// unnamed namespace of the unit reopens the first.
TEST_F(ParserTest, UnnamedNamespacesOfOneUnitAreOne)
{
    copts.cplusplus = 1;
    CompilerRequestState state{};
    // The directory is dropped, then "my-file.v2.cpp" becomes "my_file_v2_cpp", the middle part of
    // the name looked up below.
    std::strcpy(state.mainFileSpec.path, "/src/my-file.v2.cpp");
    Compiler_CurrentState = &state;
    // Four declarations at the top level; B is parsed as part of the first A, so the loop runs
    // four times and not five.
    Source("namespace { } namespace { } namespace A { namespace B { } } namespace A { }");
    for (int i = 0; i < 4; ++i) {
        DeclaratorInfo info{};
        info.atNamespaceScope = 1;
        CParser_ParseDeclaration(&info);
        EXPECT_EQ(CurTokenCode, '}');
        // The parser leaves the closing brace current, so the caller reads past it before the next
        // declaration.
        CParser_NextToken();
    }
    EXPECT_EQ(CurTokenCode, CTOK_EOF);
    EXPECT_TRUE(Numbers().empty());

    ScopeObjectList *unnamed = CScope_FindName(CScope_GlobalNamespace, N("@unnamed@my_file_v2_cpp@"));
    ASSERT_NE(unnamed, nullptr);
    ASSERT_EQ(CScope_EntryKind(unnamed->object), ENTRY_NAMESPACE);
    ScopeRecord *nspace = static_cast<NamespaceEntry *>(unnamed->object)->nspace;
    EXPECT_EQ(nspace->internal, 1);
    // The using-directive is what makes names of the unnamed namespace visible in the enclosing
    // scope. Reopening the namespace must not add a second one.
    ASSERT_NE(CScope_GlobalNamespace->usingList, nullptr);
    EXPECT_EQ(CScope_GlobalNamespace->usingList->nspace, nspace);
    EXPECT_EQ(CScope_GlobalNamespace->usingList->next, nullptr) << "one using-directive for both";

    ScopeObjectList *a = CScope_FindName(CScope_GlobalNamespace, N("A"));
    ASSERT_NE(a, nullptr);
    ScopeRecord *aScope = static_cast<NamespaceEntry *>(a->object)->nspace;
    EXPECT_EQ(a->next, nullptr) << "the second A reopens the first";
    ASSERT_NE(CScope_FindName(aScope, N("B")), nullptr);
    // Both scope pointers have to be back at the global namespace, or later declarations would
    // land in the last one opened.
    EXPECT_EQ(CScope_Current, CScope_GlobalNamespace);
    EXPECT_EQ(CScope_CurrentNamespace, CScope_GlobalNamespace);
}

TEST_F(ParserTest, NamespaceErrors)
{
    copts.cplusplus = 1;
    // In order: a number where a name or brace belongs, a missing opening brace, the end of the
    // input inside the body, and an unknown linkage string.
    struct Case {
        const char *source;
        std::vector<int> messages;
    } cases[] = {
        {"namespace 3", {8}},
        {"namespace N int", {36}},
        {"namespace N {", {31}},
        {"extern \"Klingon\" { }", {22}},
    };
    for (const Case &c : cases) {
        ClearReports();
        Source(c.source);
        DeclaratorInfo info{};
        CParser_ParseDeclaration(&info);
        EXPECT_EQ(Numbers(), c.messages) << c.source;
        // The parser may stop anywhere after an error, so the rest is read away and the next row
        // starts on its own text.
        while (CurTokenCode != CTOK_EOF)
            CParser_NextToken();
    }
}

// A union without a name at file scope: one static object named
// "<anon-union>$" + number, and an alias per member at the member's offset.
TEST_F(ParserTest, FileScopeAnonymousUnions)
{
    StructType *u = CDecl_NewStructType(4, 4);
    u->stype = STRUCT_KIND_UNION;
    for (const char *name : {"a", "b"}) {
        StructField *f = Alloc<StructField>();
        f->name = N(name);
        f->type = &stsignedint;
        CParser_AppendStructMember(u, f);
    }
    // Fixes the number that goes into the object's name, so the test does not depend on how many
    // names were made before.
    CParser_SetUniqueCounter(7);
    DeclaratorInfo info{};
    info.type = u;
    info.storageclass = SCLASS_STATIC;
    CParser_DeclareWithoutDeclarator(&info, false);
    Object *anon = CParser_CurrentAnonUnion;
    ASSERT_NE(anon, nullptr);
    EXPECT_STREQ(anon->name->text, "<anon-union>$7");
    EXPECT_EQ(anon->sclass, SCLASS_STATIC);
    for (const char *name : {"a", "b"}) {
        // The members are entered in the enclosing scope itself, which lets them be used like
        // ordinary variables without naming the union.
        ScopeObjectList *list = CScope_FindName(CScope_GlobalNamespace, N(name));
        ASSERT_NE(list, nullptr) << name;
        Object *alias = static_cast<Object *>(list->object);
        EXPECT_EQ(alias->datatype, DATA_KIND_ALIAS) << name;
        EXPECT_EQ(alias->alias, anon) << name;
        // Both offsets are 0 because members of a union share their start.
        EXPECT_EQ(CParser_AliasOffset(alias), 0u) << name;
    }
    // The object is defined with zero data.
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(anon->flags & OBJECT_FLAGS_DEFINED);

    ClearReports();
    info = {};
    info.type = u;
    CParser_DeclareWithoutDeclarator(&info, false);
    // Only the first number is checked. The names a and b are already in the global scope from the
    // first declaration, so further messages may follow.
    EXPECT_EQ(Numbers().front(), 78) << "without static";

    // A named union declares nothing.
    ClearReports();
    StructType *named = CDecl_NewStructType(4, 4);
    named->stype = STRUCT_KIND_UNION;
    named->tag = N("U");
    // Cleared first, because the object made above would otherwise still be there and hide what
    // this call does.
    CParser_CurrentAnonUnion = nullptr;
    info = {};
    info.type = named;
    CParser_DeclareWithoutDeclarator(&info, false);
    EXPECT_EQ(CParser_CurrentAnonUnion, nullptr);
    EXPECT_TRUE(Reports().empty());
}

// A class declared in a scope of the per-function pool keeps no pointer
// into the pool once the declaration ends.
TEST_F(ParserTest, NewClassesLeaveTheFunctionPoolScopes)
{
    // A block scope inside the global namespace, standing for a scope that goes away with its
    // function.
    ScopeRecord *block = CScope_NewNamespace(nullptr, false);
    block->parent = CScope_GlobalNamespace;
    ClassType *c = Class(nullptr, "C");
    c->members->parent = block;
    // The class must be recorded before the declaration ends, as the end works on recorded
    // classes. Its scope is then moved from the block to the block's parent, the global namespace.
    CParser_RecordNewClass(c);
    CParser_EndDeclaration(false);
    EXPECT_EQ(c->members->parent, CScope_GlobalNamespace);
}

}  // namespace
