// GCC attributes, __declspec words and register names of declarations.
#include "FrontEnd/C/CParserAttributes.h"

#include <cctype>
#include <cstring>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Optimizer/IroPointerAnalysis.h"

namespace {

// Stores the new code in CurTokenCode as well as returning it, so a test such as `next() != '('`
// both steps forward and leaves the rejected token current for whoever looks next.
int16_t next() { return CurTokenCode = CPrep_GetToken(true); }

// Reads "(" constant ")" of an alignment; the current token is the "(".
// False after an error (reported).
bool readAlignment(int *code)
{
    if (CurTokenCode != '(') {
        CError_Error(22);
        return false;
    }
    next();
    // CDecl_ParseConstant reads the expression and leaves the token after it current. An
    // expression that is no constant is not reported at once: the `)` is checked and passed first,
    // then the code becomes -1 and takes the same error 25 as an alignment such as 3 that has no
    // code.
    CInt64 value{};
    Type *type = nullptr;
    bool constant = CDecl_ParseConstant(&value, &type);
    if (CurTokenCode != ')') {
        CError_Error(22);
        return false;
    }
    next();
    *code = constant ? CParser_AlignmentCode(CInt64_GetLongLong(value)) : -1;
    if (*code < 0) {
        CError_Error(25);
        return false;
    }
    return true;
}

// The inverse of CParser_AlignmentCode. Codes 1 to 6 stand for 1 to 32 bytes and code 7 is unused,
// so from 8 on the shift is one less: code 5 gives 1 << 4 = 16, code 8 gives 1 << 6 = 64. The
// largest code, 15, gives 8192, which still fits the 16-bit align fields.
uint32_t alignBytes(int code) { return code >= 8 ? 1u << (code - 2) : 1u << (code - 1); }

// A non-null `type` takes the alignment itself and `info` is not looked at. With a null `type` the
// code goes into the qualifier bits of the declaration, and with neither there is nothing to
// align, which is error 259.
void applyAlignment(Type *type, DeclaratorInfo *info, int code)
{
    uint32_t bytes = alignBytes(code);
    if (type) {
        if (type->kind == TK_STRUCT || type->kind == TK_CLASS) {
            uint16_t *align = type->kind == TK_STRUCT ? &static_cast<StructType *>(type)->align
                                                      : &static_cast<ClassType *>(type)->align;
            // The alignment is only ever raised. The size is then rounded up to a multiple of it
            // so that array elements stay aligned: size 20 with align 16 becomes (20 + 15) / 16 *
            // 16 = 32.
            if (*align < bytes)
                *align = uint16_t(bytes);
            type->size = (type->size + *align - 1) / *align * *align;
        } else {
            CError_Error(50);
        }
        return;
    }
    if (!info) {
        CError_Error(259);
        return;
    }
    uint32_t bits = uint32_t(code) << Q_ALIGNED_SHIFT;
    Type *t = info->type;
    // Arrays carry no alignment bits here, so the element type decides where they go. A pointer or
    // member pointer keeps them in its own record, other types in the declaration's qualifiers.
    // The old code is masked out first, because two codes ORed together would form a third one.
    while (t && t->kind == TK_ARRAY)
        t = static_cast<ArrayType *>(t)->element;
    if (t && t->kind == TK_POINTER) {
        PointerType *p = static_cast<PointerType *>(t);
        p->qual = (p->qual & ~Q_ALIGNED_MASK) | bits;
    } else if (t && t->kind == TK_MEMBERPOINTER) {
        MemberPointerType *m = static_cast<MemberPointerType *>(t);
        m->qual = (m->qual & ~Q_ALIGNED_MASK) | bits;
    } else {
        info->qual = (info->qual & ~Q_ALIGNED_MASK) | bits;
    }
}

// Null unless the declaration's type is itself a function: a null `info`, a type not yet set and a
// pointer to a function all give null, and the callers report that.
FunctionType *functionOf(DeclaratorInfo *info)
{
    return info && info->type && info->type->kind == TK_FUNC ? static_cast<FunctionType *>(info->type) : nullptr;
}

// Accepts a GCC word in its plain or its guarded spelling. For `aligned` (7 characters) the
// guarded word must have 11, with `__` at both ends, so `__aligned__` matches and `__aligned` does
// not.
bool is(const char *word, const char *name)
{
    if (!std::strcmp(word, name))
        return true;
    size_t n = std::strlen(name);
    return std::strlen(word) == n + 4 && !std::strncmp(word, "__", 2) && !std::strncmp(word + 2, name, n) &&
           !std::strcmp(word + 2 + n, "__");
}

// Skips a parenthesised group at the current "(", the ")" included.
void skipGroup()
{
    // The test comes after the body so that the opening parenthesis is counted before the depth is
    // looked at. For `(a(b))` the depth runs 1, 2, 1, 0, and the step after the last `)` leaves
    // the token behind the group current. The end of the input, code 0, stops the loop with an
    // error, since the depth would never return to 0.
    int depth = 0;
    do {
        if (CurTokenCode == 0) {
            CError_Error(16);
            return;
        }
        if (CurTokenCode == '(')
            ++depth;
        else if (CurTokenCode == ')')
            --depth;
        next();
    } while (depth > 0);
}

// One attribute word with its arguments; the token after the word is
// current. False abandons the group.
// `function_summary(item, ...)`, read by the optimizer's pointer analysis;
// the current token is the "(".
void parseFunctionSummary(DeclaratorInfo *info)
{
    if (CurTokenCode != '(') {
        CError_Error(15);
        return;
    }
    next();
    for (;;) {
        // Anything but an identifier becomes the empty string, which matches no item and so ends
        // in the error branch. The annotation readers are called with the item's word still
        // current, and the loop then expects a `,` or the closing `)`.
        const char *item = CurTokenCode == CTOK_IDENT && CurTokenName ? CurTokenName->text : "";
        if (!std::strcmp(item, "entry_points_to")) {
            IRO_AnnotateEntryPointsTo(info);
        } else if (!std::strcmp(item, "exit_points_to")) {
            IRO_AnnotateExitPointsTo(info);
        } else if (!std::strcmp(item, "function_modifies")) {
            IRO_AnnotateFunctionModifies(info);
        } else {
            CError_Error(22);
            // Recovery runs to the `)` of this group. Nested groups are skipped whole, since their
            // `)` would otherwise be taken for the end of the list. A `;` or the end of the input
            // also stops it, and the check after the loop then reports the missing `)`.
            while (CurTokenCode != ')' && CurTokenCode != ';' && CurTokenCode != 0) {
                if (CurTokenCode == '(')
                    skipGroup();
                else
                    next();
            }
            break;
        }
        if (CurTokenCode != ',')
            break;
        next();
    }
    if (CurTokenCode != ')') {
        CError_Error(22);
        return;
    }
    next();
}

bool attributeWord(const char *word, Type *type, DeclaratorInfo *info)
{
    // The target's own attribute words come with the code generator.
    if (is(word, "aligned") || is(word, "packed")) {
        // `packed` has no argument and goes through the same path with code 1, an alignment of one
        // byte. Only `aligned` reads a parenthesised constant, and a failure there abandons the
        // whole list because the position in it is lost.
        int code = 1;
        if (is(word, "aligned") && !readAlignment(&code))
            return false;
        applyAlignment(type, info, code);
        return true;
    }
    if (is(word, "nothrow") || is(word, "never_inline") || is(word, "noreturn")) {
        // These words are kept in the function type, so the declaration must already have one.
        // Otherwise error 259 is given, but the result is still true: the word was read completely
        // and the list can go on.
        FunctionType *f = functionOf(info);
        if (!f)
            CError_Error(259);
        else if (is(word, "nothrow"))
            f->flags |= 0x400;
        else if (is(word, "never_inline"))
            f->flags |= FUNC_FLAGS_NOINLINE;
        else
            f->declspecFlags |= FUNC_DECLSPEC_NORETURN;
        return true;
    }
    if (is(word, "pure") || is(word, "const")) {
        FunctionType *f = functionOf(info);
        if (!f)
            CError_Error(259);
        else if (CMach_PassResultInHiddenArg(f))
            CError_Warning(396, word);
        else
            f->extra |= is(word, "pure") ? 0x01 : 0x03;
        return true;
    }
    if (is(word, "unused"))
        return true;
    // The mode name is checked for its form only and then dropped: it has no effect on the type,
    // which the optional warning tells the user.
    if (is(word, "mode")) {
        if (CurTokenCode != '(') {
            CError_Error(22);
            return false;
        }
        if (next() != CTOK_IDENT) {
            CError_Error(8);
            return false;
        }
        if (next() != ')') {
            CError_Error(22);
            return false;
        }
        next();
        if (copts.warn_possunwant)
            CError_Warning(259);
        return true;
    }
    if (is(word, "format")) {
        if (CurTokenCode != '(') {
            CError_Error(22);
            return false;
        }
        // The arguments are passed over unread up to the first `)`. At the end of the input the
        // loop stops without an error of its own; the caller then misses its `)` and reports that.
        while (CurTokenCode != ')' && CurTokenCode != 0)
            next();
        if (CurTokenCode == ')')
            next();
        if (copts.warn_possunwant)
            CError_Warning(259);
        return true;
    }
    if (!std::strcmp(word, "deprecated")) {
        if (!info) {
            CError_Error(259);
            return true;
        }
        SourceRef at{};
        CPrep_GetSourceRef(&at, nullptr);
        info->deprecatedFile = at.source;
        // Only the low 26 bits of the line are stored, so the largest line number that survives is
        // 67108863.
        info->deprecatedLine = at.line & 0x3FFFFFF;
        CScope_ClearDeprecation();
        return true;
    }
    if (!std::strcmp(word, "function_summary")) {
        parseFunctionSummary(info);
        return true;
    }
    if (copts.warn_illpragma)
        CError_Warning(259);
    // An unknown word is not an error. Its arguments are skipped as one balanced group, so that
    // the caller finds the `,` or `)` that follows.
    if (CurTokenCode == '(')
        skipGroup();
    return true;
}

// Linkage words go with no storage class or with `extern`; others, such as `static`, give error
// 78. With `checkBits` an earlier import, export or thread word is a conflict too, a repeated one
// included.
void storageCheck(DeclaratorInfo *info, bool checkBits)
{
    if ((info->storageclass != SCLASS_NONE && info->storageclass != SCLASS_EXTERN) ||
        (checkBits && (info->qual & (Q_DLLIMPORT | Q_DLLEXPORT | Q_THREAD))))
        CError_Error(78);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "8-4-4-4-12" hexadecimal digits, optionally in braces, into a GUID image.
bool parseUuid(const char *text, size_t length, uint8_t guid[16])
{
    bool brace = length && text[0] == '{';
    if (brace) {
        ++text;
        --length;
    }
    // A plain GUID has 36 characters. A braced one has 38, of which 37 are left once the `{` is
    // dropped, so its `}` must stand at index 36. This length check is what keeps the loop below
    // inside the text.
    if (length != (brace ? 37u : 36u) || (brace && text[36] != '}'))
        return false;
    // The 36 positions less the four hyphens fill the 32 entries exactly.
    // `00112233-4455-6677-8899-AABBCCDDEEFF` becomes the bytes 33 22 11 00, 55 44, 77 66 and then
    // 88 99 AA BB CC DD EE FF.
    int digits[32];
    int n = 0;
    for (int i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return false;
            continue;
        }
        int d = hexDigit(text[i]);
        if (d < 0)
            return false;
        digits[n++] = d;
    }
    auto byte = [&](int at) { return uint8_t(digits[at] << 4 | digits[at + 1]); };
    // The first group is a little-endian u32, the next two little-endian
    // u16s, the rest bytes in order.
    for (int i = 0; i < 4; ++i)
        guid[i] = byte(6 - 2 * i);
    guid[4] = byte(10);
    guid[5] = byte(8);
    guid[6] = byte(14);
    guid[7] = byte(12);
    for (int i = 0; i < 8; ++i)
        guid[8 + i] = byte(16 + 2 * i);
    return true;
}

}  // namespace

int CParser_AlignmentCode(int64_t bytes)
{
    // A code is the index plus one. The zero at index 6 is the gap of code 7, and the `table[i]
    // &&` test keeps a requested alignment of 0 from matching it. So 32 gives 6, 64 gives 8, and
    // 0, 3 or 16384 give -1. alignBytes must follow any change here.
    static const int64_t table[] = {1, 2, 4, 8, 16, 32, 0, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
    for (int i = 0; i < 15; ++i)
        if (table[i] && table[i] == bytes)
            return i + 1;
    return -1;
}

void CParser_ParseAttribute(Type *type, DeclaratorInfo *info)
{
    // Each round starts with `__attribute__` current and needs two opening parentheses, read in
    // turn by the two calls of next(). An empty list `(())` and a trailing comma pass, because the
    // inner loop tests for `)` before it reads a word. Errors return at once and leave the
    // offending token current.
    do {
        if (next() != '(' || next() != '(') {
            CError_Error(22);
            return;
        }
        next();
        while (CurTokenCode != ')') {
            const char *word;
            // `const` arrives as a keyword token and not as an identifier, so its text is supplied
            // here. The word is fetched before next() because CurTokenName belongs to the current
            // token.
            if (CurTokenCode == CTOK_IDENT)
                word = CurTokenName->text;
            else if (CurTokenCode == CTOK_CONST)
                word = "const";
            else {
                CError_Error(22);
                return;
            }
            next();
            if (!attributeWord(word, type, info))
                return;
            if (CurTokenCode != ',')
                break;
            next();
        }
        if (CurTokenCode != ')' || next() != ')') {
            CError_Error(22);
            return;
        }
        next();
    } while (CurTokenCode == CTOK_ATTRIBUTE);
}

void CParser_SkipAttribute()
{
    if (next() != '(') {
        CError_Error(22);
        return;
    }
    // Both pairs of parentheses go in one call, as the outer one counts as the group.
    skipGroup();
}

void CParser_ParseDeclSpec(DeclaratorInfo *info, bool classHead)
{
    const char *word;
    if (next() == CTOK_IDENT)
        word = CurTokenName->text;
    else if (CurTokenCode == CTOK_EXPORT)
        word = "export";
    else {
        CError_Error(8);
        return;
    }
    next();
    // Only a declaration outside a class and not a typedef is checked for its storage class, and
    // only there does an import turn into `extern`. A class member gets just the qualifier bit.
    bool outside = !CScope_CurrentClass && info->storageclass != SCLASS_TYPEDEF;
    if (!std::strcmp(word, "dllimport") || !std::strcmp(word, "import")) {
        if (outside) {
            storageCheck(info, true);
            info->storageclass = SCLASS_EXTERN;
        }
        info->qual |= Q_DLLIMPORT;
    } else if (!std::strcmp(word, "dllexport") || !std::strcmp(word, "export")) {
        if (outside)
            storageCheck(info, true);
        info->qual |= Q_DLLEXPORT;
    } else if (!std::strcmp(word, "uuid")) {
        if (CurTokenCode != '(' || next() != CTOK_STRING) {
            CError_Error(280);
            return;
        }
        uint8_t guid[16];
        // The token's length is one more than that of the text handed on, so 37 stands for a bare
        // GUID of 36 characters. A length of 0 is kept from wrapping round to a huge size.
        size_t length = CurTokenLength > 0 ? size_t(CurTokenLength - 1) : 0;
        if (!parseUuid(CurTokenText, length, guid))
            CError_Error(280);
        else {
            // The bytes are decoded into a local array and copied to pool memory only when the
            // whole text was valid, so a malformed GUID leaves info->uuid as it was. The
            // declaration keeps the pointer, which must outlive this call.
            uint8_t *record = static_cast<uint8_t *>(Mem_GlobalAlloc(16));
            std::memcpy(record, guid, 16);
            info->uuid = record;
        }
        if (next() == ')')
            next();
        else
            CError_Error(16);
    } else if (!classHead && !std::strcmp(word, "nothrow")) {
        info->qual |= Q_NOTHROW;
    } else if (!classHead && !std::strcmp(word, "selectany")) {
        storageCheck(info, false);
        info->qual |= Q_SELECTANY;
    } else if (!classHead && !std::strcmp(word, "naked")) {
        info->qual |= Q_ASM;
    } else if (!classHead && !std::strcmp(word, "thread")) {
        if (info->qual & (Q_DLLIMPORT | Q_DLLEXPORT | Q_THREAD))
            CError_Error(78);
        info->qual |= Q_THREAD;
    } else if (!classHead && !std::strcmp(word, "noreturn")) {
        info->functionAttributes |= FUNC_DECLSPEC_NORETURN;
    } else if (!classHead && !std::strcmp(word, "noinline")) {
        info->noinline = 1;
    } else if (!std::strcmp(word, "align")) {
        int code;
        if (!readAlignment(&code))
            return;
        // A second alignment replaces the first with a warning. The old bits have to be cleared,
        // as the codes are numbers and not flags: 3 (4 bytes) ORed with 4 (8 bytes) would give the
        // unused 7.
        if (info->qual & Q_ALIGNED_MASK)
            CError_Warning(77);
        info->qual = (info->qual & ~Q_ALIGNED_MASK) | (uint32_t(code) << Q_ALIGNED_SHIFT);
    } else if (!std::strcmp(word, "intrin_type")) {
        info->intrinsicType = 1;
    } else if (!std::strcmp(word, "deprecated") || !std::strcmp(word, "allocate")) {
        CError_Warning(384);
    } else if (!std::strcmp(word, "property")) {
        if (CurTokenCode == '(')
            skipGroup();
        CError_Warning(384);
    } else if (!std::strcmp(word, "weak")) {
        info->qual |= Q_WEAK;
    } else if (classHead && !std::strcmp(word, "novtable")) {
        info->novtable = 1;
    } else {
        // The function-only words also land here in a class head, since their branches require
        // `classHead` to be false, and so does `novtable` outside one.
        CError_Error(384);
    }
}

void CParser_ParseRegisterName(DeclaratorInfo *info)
{
    // Without `register` the syntax is still read so that parsing goes on behind it, but nothing
    // is bound, and the single error 68 stands for the whole clause: the later errors are held
    // back.
    bool bind = info->storageclass == SCLASS_REGISTER;
    if (!bind)
        CError_Error(68);
    if (next() != '(') {
        if (bind)
            CError_Error(22);
        return;
    }
    if (next() != CTOK_STRING) {
        if (bind)
            CError_Error(22);
        return;
    }
    // The lookup is given the declared type, so info->type must be complete before this is called.
    if (bind)
        info->registerNumber = CMach_ParseRegisterVariable(NameTable_GetName(CurTokenText), info->type);
    if (next() != ')') {
        if (bind)
            CError_Error(22);
        return;
    }
    next();
}
