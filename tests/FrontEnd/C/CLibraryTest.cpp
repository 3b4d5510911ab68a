// The signature notation of the standard-function table: what each code,
// prefix and suffix decodes to, and where the decoder stops.
#include <gtest/gtest.h>

#include <string>

#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CLibrary.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEndFixture.h"

namespace {

class LibrarySignatureTest : public FrontEndTest {};

TEST_F(LibrarySignatureTest, CodesPrefixesAndSuffixes)
{
    // A + or - before the code picks the sign, and s or l the length. Letters after the code set
    // flags: c adds 1, v adds 2 and / adds 4, so "C/c*" gives 5. Each * adds a pointer level, and
    // a type in parentheses, such as the function V(I), can be pointed to as a whole.
    struct Row {
        const char *signature;
        const char *type;  // as diagnostics print it
        uint32_t flags;
        const char *rest;  // where the decoder stopped
    } rows[] = {
        {"V", "void", 0, ""},
        {"C", "char", 0, ""},
        {"+C", "unsigned char", 0, ""},
        {"-C", "signed char", 0, ""},
        {"sI", "short", 0, ""},
        {"+sI", "unsigned short", 0, ""},
        {"+I", "unsigned int", 0, ""},
        {"L", "long", 0, ""},
        {"+lL", "unsigned long long", 0, ""},
        {"lD", "long double", 0, ""},
        {"F(", "float", 0, "("},
        {"Cc*,I)", "char *", 1, ",I)"},
        {"C/c*)", "char *", 5, ")"},
        {"Vcv*", "void *", 3, ""},
        {"C**", "char **", 0, ""},
        {"(V(I))*(I)", "void (*)(int)", 0, "(I)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.signature);
        const char *p = row.signature;
        // No row expects 99, so the decoder must write the flags even when they are 0.
        uint32_t flags = 99;
        Type *t = CLibrary_DecodeSignature(&p, &flags);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::string(CError_GetTypeName(t, 0, 0)), row.type);
        EXPECT_EQ(flags, row.flags);
        EXPECT_STREQ(p, row.rest);
    }
}

TEST_F(LibrarySignatureTest, LibraryTypedefsAreLookedUpWhereTheDeclarationIs)
{
    const char *p = "'size_t'";
    uint32_t flags = 0;
    // An unknown name gives null, yet the pointer has moved past the closing quote.
    EXPECT_EQ(CLibrary_DecodeSignature(&p, &flags), nullptr);
    EXPECT_STREQ(p, "");
    TypedefEntry *e = Alloc<TypedefEntry>();
    e->kind = ENTRY_TYPEDEF;
    e->name = N("size_t");
    e->type = &stunsignedint;
    CScope_AddObject(CScope_GlobalNamespace, e->name, e);
    // The pointer is set again because the first call used the text up. The * now applies to the
    // type found through the new global entry.
    p = "'size_t'*";
    Type *t = CLibrary_DecodeSignature(&p, &flags);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(CError_GetTypeName(t, 0, 0)), "unsigned int *");
}

}  // namespace
