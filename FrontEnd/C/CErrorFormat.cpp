/*
 * Builds the readable text of diagnostics: types, scopes, names, objects, template arguments and
 * the list of active instantiations. Text goes into a CErrorBuffer that starts on storage supplied
 * by the caller and moves to pool memory when it fills, so the sequence is init, appends, finish,
 * and only the pointer returned by finish may be used. The append functions call each other
 * recursively along the type and scope graphs. On top of them sit a template formatter, functions
 * that return a name as a string, and reporters for overload errors, which jump to a current error
 * trap before building any text.
 */
#include "FrontEnd/C/CErrorFormat.h"

#include <cstdio>
#include <cstring>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"

namespace {

// Spare room added beyond what an append needs, so that a run of single characters does not
// reallocate for each one.
constexpr uint32_t kGrowStep = 256;
// Limits the instantiation lines of one message and sizes the array in CError_AppendContext.
constexpr int kMaxContextLines = 64;
constexpr uint32_t kFuncFlagConst = 0x8000;
constexpr uint32_t kFuncFlagVolatile = 0x10000;
constexpr uint32_t kFuncFlagTemplate = 0x100000;
// A dllimport mark can arrive in two ways, as this attribute bit of the function type or as the
// qualifier bit below. AppendDllImport compares both so that the word is printed once.
constexpr uint16_t kAttrDllImport = 0x0200;
constexpr uint32_t kQualDllImport = 0x800;

// Never returns, so code after a failed check can rely on the checked condition. Callers pass
// their own __LINE__, which identifies the check that failed.
[[noreturn]] void Internal(int line) { CError_Internal("CErrorFormat.cpp", line); }

// Moves the text to a larger block from the function pool. The old block is not released, since it
// may be the caller's stack array. Any pointer into the old block is stale afterwards, which is
// why the cursor is rebuilt from its offset.
void Grow(CErrorBuffer *eb, uint32_t extra)
{
    uint32_t newCapacity = eb->capacity + extra;
    char *block = static_cast<char *>(Mem_FunctionAlloc(newCapacity));
    uint32_t used = uint32_t(eb->cursor - eb->base);
    // Copies the whole old capacity, not just the used part. The new block is larger by extra, so
    // this always fits.
    std::memcpy(block, eb->base, eb->capacity);
    eb->base = block;
    eb->cursor = block + used;
    eb->capacity = newCapacity;
    eb->left += extra;
}

// Meant for short pieces such as numbers: vsnprintf cuts the result at 63 characters, so names and
// other text of open length must go through CErrorBuffer_AppendString.
void AppendFormat(CErrorBuffer *eb, const char *format, ...)
{
    char text[64];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    CErrorBuffer_AppendString(eb, text);
}

// The table is indexed by the type's integral code and covers the floating types too: 7 gives
// "int" and 13 gives "float". The order of the entries must therefore match the codes. From 16
// upward the answer is null, which the caller treats as an internal error.
const char *IntegralName(uint32_t code)
{
    static const char *const kNames[] = {
        "bool",
        "char",
        "signed char",
        "unsigned char",
        "wchar_t",
        "short",
        "unsigned short",
        "int",
        "unsigned int",
        "long",
        "unsigned long",
        "long long",
        "unsigned long long",
        "float",
        "double",
        "long double",
    };
    return code < 16 ? kNames[code] : nullptr;
}

// Calling-convention words of a function type, in their printed order.
void AppendCallingConvention(CErrorBuffer *eb, const FunctionType *function)
{
    static const struct {
        uint16_t bit;
        const char *text;
    } kWords[] = {
        {0x2000, "__stdcall "}, {0x4000, "__cdecl "},    {0x1000, "__3dcall "},
        {0x0800, "__ssecall "}, {0x0400, "__sse2call "}, {0x8000, "__fastcall "},
    };
    // Every bit that is set adds its word, and each word carries its own trailing space, so
    // callers add no separator.
    for (const auto &word : kWords)
        if (function->attributes & word.bit)
            CErrorBuffer_AppendString(eb, word.text);
}

void AppendPascal(CErrorBuffer *eb, const FunctionType *function)
{
    if (function->flags & FUNC_FLAGS_PASCAL)
        CErrorBuffer_AppendString(eb, "pascal ");
}

void AppendDllImport(CErrorBuffer *eb, const FunctionType *function, uint32_t qual)
{
    // When the qualifier word already holds the dllimport bit, CError_AppendQualifiers prints it,
    // and printing it here as well would double it.
    if ((function->attributes & kAttrDllImport) && !(qual & kQualDllImport))
        CErrorBuffer_AppendString(eb, "__declspec(dllimport) ");
}

// The brackets of every array level from the outermost.
void AppendArrayBrackets(CErrorBuffer *eb, Type *type)
{
    // Walks from the outer level inward, giving source order: an array of 2 arrays of 3 prints
    // "[2][3]". A level with a zero count prints "[]", and a variable one not marked
    // variableByElement prints "[*]".
    while (type && type->kind == TK_ARRAY) {
        ArrayType *array = static_cast<ArrayType *>(type);
        CErrorBuffer_AppendChar(eb, '[');
        if (array->variable && !array->variableByElement)
            CErrorBuffer_AppendChar(eb, '*');
        else if (array->count)
            AppendFormat(eb, "%lu", static_cast<unsigned long>(array->count));
        CErrorBuffer_AppendChar(eb, ']');
        type = array->element;
    }
}

Type *InnermostElement(Type *type)
{
    while (type && type->kind == TK_ARRAY)
        type = static_cast<ArrayType *>(type)->element;
    return type;
}

// The type must satisfy IsPointerKind, because anything that is not TK_POINTER is cast to a member
// pointer without a check.
Type *PointerTarget(Type *type)
{
    if (type->kind == TK_POINTER)
        return static_cast<PointerType *>(type)->target;
    return static_cast<MemberPointerType *>(type)->ty1;
}

bool IsPointerKind(const Type *type) { return type && (type->kind == TK_POINTER || type->kind == TK_MEMBERPOINTER); }

void AppendClassName(CErrorBuffer *eb, ClassType *tclass)
{
    // An instance's own name is its decorated one: the template's is shown.
    NameNode *name = tclass->name;
    if ((tclass->flags & CLASS_FLAGS_TEMPL_INST) && CTemplTool_AsTemplClassInst(tclass)->templ)
        name = CTemplTool_AsTemplClassInst(tclass)->templ->name;
    // An unnamed class's generated name is not one the source wrote.
    CErrorBuffer_AppendString(eb, !CParser_IsInternalName(name) ? name->text : "{unnamed-class}");
    if (tclass->flags & CLASS_FLAGS_TEMPL_INST)
        CError_AppendTemplArgs(eb, CTemplTool_AsTemplClassInst(tclass)->args);
}

void AppendScopeInner(CErrorBuffer *eb, ScopeRecord *scope, bool skipTemplateScopes)
{
    // Skips scopes that have nothing to print: unnamed ones and, on request, template parameter
    // scopes. A scope owned by a class is never skipped, because its text comes from the class and
    // not from the scope's own name.
    while (scope && (!scope->name || (skipTemplateScopes && scope->templateParams)) && !scope->ownerClass)
        scope = scope->parent;
    if (!scope)
        return;
    // Recursing before printing puts the outermost scope first: class C inside namespace N gives
    // "N::C::". Each level adds its own "::", so the result can be followed directly by a name.
    AppendScopeInner(eb, scope->parent, skipTemplateScopes);
    if (scope->ownerClass)
        AppendClassName(eb, scope->ownerClass);
    else
        CErrorBuffer_AppendString(eb, scope->name->text);
    CErrorBuffer_AppendString(eb, "::");
}

// Answers a pool copy of the builder's text unless it already lives there.
const char *PoolText(CErrorBuffer *eb, char *local, bool permanent)
{
    char *text = CErrorBuffer_Finish(eb);
    // Text still in the caller's local array would vanish when the caller returns, so it must be
    // copied. Text that outgrew the array is already in the function pool and is returned as is,
    // unless a permanent result is wanted, which needs a copy in the global pool in either case.
    if (text != local && !permanent)
        return text;
    size_t length = std::strlen(text) + 1;
    char *copy =
        static_cast<char *>(permanent ? Mem_GlobalAlloc(uint32_t(length)) : Mem_FunctionAlloc(uint32_t(length)));
    std::memcpy(copy, text, length);
    return copy;
}

void AppendTemplArgExpr(CErrorBuffer *eb, ENode *expr)
{
    // Only integer constants are spelled out, with bool constants shown as "true" or "false" and
    // others in decimal. A null or any other expression becomes a fixed placeholder.
    if (expr && expr->type == EINTCONST) {
        CInt64 value = expr->intval;
        if (expr->rtype && expr->rtype->kind == TK_INT &&
            static_cast<IntegralType *>(expr->rtype)->integral == IT_BOOL) {
            CErrorBuffer_AppendString(eb, CInt64_GetULongLong(value) ? "true" : "false");
        } else {
            char text[32];
            CInt64_PrintDec(text, value);
            CErrorBuffer_AppendString(eb, text);
        }
        return;
    }
    CErrorBuffer_AppendString(eb, "{targ_expr}");
}

}  // namespace

// The builder borrows the buffer and does not own it, so the storage must stay alive until the
// finished text has been used or copied. Capacity counts the characters that may be written before
// the first move to the pool.
void CErrorBuffer_Init(CErrorBuffer *eb, char *buffer, uint32_t capacity)
{
    eb->base = buffer;
    eb->cursor = buffer;
    eb->capacity = capacity;
    eb->left = capacity;
}

void CErrorBuffer_AppendChar(CErrorBuffer *eb, char c)
{
    // A null builder makes the append a no-op, here and in CErrorBuffer_AppendString.
    if (!eb)
        return;
    if (eb->left == 0)
        Grow(eb, kGrowStep);
    *eb->cursor++ = c;
    --eb->left;
}

void CErrorBuffer_AppendString(CErrorBuffer *eb, const char *text)
{
    // Null text adds nothing, so optional names can be passed without a test.
    if (!eb || !text)
        return;
    uint32_t length = uint32_t(std::strlen(text));
    // Growth is by the full length plus the step, not just by the shortfall. With capacity 255,
    // 250 used and 20 to add, Grow gets 276: capacity becomes 531 and 261 characters are left
    // after the copy.
    if (length > eb->left)
        Grow(eb, length + kGrowStep);
    std::memcpy(eb->cursor, text, length);
    eb->cursor += length;
    eb->left -= length;
}

// The terminator is not counted and the cursor stays on it, so more text can be appended and the
// text finished again. The result may differ from the buffer given to CErrorBuffer_Init.
char *CErrorBuffer_Finish(CErrorBuffer *eb)
{
    // A completely full buffer has no byte for the terminator, so text of exactly the initial
    // capacity also moves to the pool here.
    if (eb->left == 0)
        Grow(eb, 1);
    *eb->cursor = '\0';
    return eb->base;
}

void CError_AppendQualifiers(CErrorBuffer *eb, uint32_t qual)
{
    static const struct {
        uint32_t bit;
        const char *text;
    } kWords[] = {
        {0x8, "pascal "},
        {0x1, "const "},
        {0x2, "volatile "},
        {0x40, "explicit "},
        {0x200000, "restrict "},
        {0x800, "__declspec(dllimport) "},
        {0x1000, "__declspec(dllexport) "},
        {0x400, "__declspec(thread) "},
        {0x2000, "__declspec(nothrow) "},
    };
    // The table fixes the order of the words, whatever the source order was: bits 0x3 give "const
    // volatile ". Bits not in the table are ignored. Each word ends in a space because a type or
    // another word normally follows.
    for (const auto &word : kWords)
        if (qual & word.bit)
            CErrorBuffer_AppendString(eb, word.text);
}

// Keeps named template parameter scopes in the path, unlike the function names, which pass true
// for the last argument.
void CError_AppendScope(CErrorBuffer *eb, ScopeRecord *scope) { AppendScopeInner(eb, scope, false); }

void CError_AppendTemplArgs(CErrorBuffer *eb, TemplArg *args)
{
    CErrorBuffer_AppendChar(eb, '<');
    for (TemplArg *arg = args; arg; arg = arg->next) {
        // The kind decides which field of the argument is valid: the type with its qualifiers, the
        // expression, or the type alone. An unknown kind ends the compile, since reading the wrong
        // field would follow a bad pointer.
        switch (arg->kind) {
        case 0: CError_AppendType(eb, arg->type, arg->qual); break;
        case 1: AppendTemplArgExpr(eb, arg->expr); break;
        case 2: CError_AppendType(eb, arg->type, 0); break;
        default: Internal(__LINE__);
        }
        if (arg->next)
            CErrorBuffer_AppendString(eb, ", ");
    }
    CErrorBuffer_AppendChar(eb, '>');
}

void CError_AppendPointerChain(CErrorBuffer *eb, Type *type)
{
    if (!IsPointerKind(type))
        return;
    // The target is printed first, so the chain reads from the innermost pointer outward, as in a
    // declaration: a reference to a const pointer gives "*const &". The type at the end of the
    // chain prints nothing here; CError_AppendType has already written it.
    CError_AppendPointerChain(eb, PointerTarget(type));
    if (type->kind == TK_POINTER) {
        PointerType *pointer = static_cast<PointerType *>(type);
        CErrorBuffer_AppendChar(eb, (pointer->qual & Q_REFERENCE) ? '&' : '*');
        CError_AppendQualifiers(eb, pointer->qual);
    } else {
        MemberPointerType *member = static_cast<MemberPointerType *>(type);
        // The class comes from ty2 and stands before "::*", so a member pointer to int in Foo
        // reads "int Foo::*" once the caller has printed the base type.
        CError_AppendType(eb, member->ty2, 0);
        CErrorBuffer_AppendString(eb, "::*");
        CError_AppendQualifiers(eb, member->qual);
    }
}

void CError_AppendArgList(CErrorBuffer *eb, FunctionType *type, uint8_t memberPointer)
{
    CErrorBuffer_AppendChar(eb, '(');
    // For a member pointer the raw list is taken, because the object parameter is needed below for
    // its qualifiers. Otherwise CABI_GetFuncArgList supplies the list to show.
    FunctionParam *param = memberPointer ? type->args : CABI_GetFuncArgList(type);
    FunctionParam *objectParam = nullptr;
    if (memberPointer && param && param != &CDecl_EllipsisParam && param != &CDecl_OldStyleParam) {
        // The object parameter and the one after it are implicit.
        objectParam = param;
        param = param->next;
        // The two special parameters are shared objects recognised by address. They must not be
        // skipped as implicit ones, or the "..." would be lost.
        if (param && param != &CDecl_EllipsisParam && param != &CDecl_OldStyleParam)
            param = param->next;
    }
    for (; param; param = param->next) {
        // Both markers print "..." and end the list, as neither is a real parameter with a type.
        // After an int this gives "(int, ...)", the comma having come from the previous round.
        if (param == &CDecl_EllipsisParam || param == &CDecl_OldStyleParam) {
            CErrorBuffer_AppendString(eb, "...");
            break;
        }
        CError_AppendType(eb, param->type, param->qual);
        if (param->next)
            CErrorBuffer_AppendString(eb, ", ");
    }
    CErrorBuffer_AppendChar(eb, ')');
    // The const or volatile of a member function is held on its object parameter, so it is printed
    // after the closing parenthesis instead of in the list.
    if (objectParam)
        CError_AppendQualifiers(eb, objectParam->qual & (Q_CONST | Q_VOLATILE));
}

// The qualifiers passed in belong to this use of the type and are printed in front. Nested types
// bring their own, such as a pointer's or a function result's. A null type prints a placeholder,
// so an incomplete expression can still be reported.
void CError_AppendType(CErrorBuffer *eb, Type *type, uint32_t qual)
{
    if (!type) {
        CErrorBuffer_AppendString(eb, "<unknown-type>");
        return;
    }
    // A kind byte with all bits set gets the same placeholder as null; without this test it would
    // reach the default case and end the compile.
    if (reinterpret_cast<int8_t &>(type->kind) == -1) {
        CErrorBuffer_AppendString(eb, "<unknown-type>");
        return;
    }
    switch (type->kind) {
    case TK_VOID:
        CError_AppendQualifiers(eb, qual);
        CErrorBuffer_AppendString(eb, "void");
        return;
    case TK_INT:
    case TK_FLOAT: {
        // Integer and floating types share one structure and one name table, which is why both
        // kinds are handled here.
        const char *name = IntegralName(static_cast<IntegralType *>(type)->integral & 0xFF);
        if (!name)
            Internal(__LINE__);
        CError_AppendQualifiers(eb, qual);
        CErrorBuffer_AppendString(eb, name);
        return;
    }
    case TK_ENUM: {
        EnumType *enumType = static_cast<EnumType *>(type);
        CError_AppendQualifiers(eb, qual);
        CError_AppendScope(eb, enumType->scope);
        // So is an unnamed enumeration's (in C a typedef does not name it).
        std::string name = !CParser_IsInternalName(enumType->name) ? enumType->name->text : "{unnamed-enum}";
        // A local enumeration's tag is made unique; it is shown as written.
        if (enumType->local && name.rfind('$') != std::string::npos)
            name.erase(name.rfind('$'));
        CErrorBuffer_AppendString(eb, name.c_str());
        return;
    }
    case TK_STRUCT: {
        StructType *structType = static_cast<StructType *>(type);
        CError_AppendQualifiers(eb, qual);
        // The vector kinds are printed by tag alone, with no keyword in front.
        switch (structType->stype) {
        case STRUCT_KIND_STRUCT: CErrorBuffer_AppendString(eb, "struct "); break;
        case STRUCT_KIND_UNION: CErrorBuffer_AppendString(eb, "union "); break;
        case STRUCT_KIND_M64:
        case STRUCT_KIND_M128:
        case STRUCT_KIND_M128D:
        case STRUCT_KIND_M128I: break;
        default: Internal(__LINE__);
        }
        if (structType->tag)
            CErrorBuffer_AppendString(eb, structType->tag->text);
        return;
    }
    case TK_CLASS: {
        ClassType *tclass = static_cast<ClassType *>(type);
        CError_AppendQualifiers(eb, qual);
        // The path starts at the parent of the member scope, because AppendClassName then adds the
        // class itself together with any template arguments.
        if (tclass->members)
            CError_AppendScope(eb, tclass->members->parent);
        AppendClassName(eb, tclass);
        return;
    }
    case TK_FUNC: {
        FunctionType *function = static_cast<FunctionType *>(type);
        AppendPascal(eb, function);
        AppendDllImport(eb, function, qual);
        CError_AppendQualifiers(eb, qual);
        // The result type comes first, then a space, the convention words and the parameters: a
        // __cdecl function taking char and returning int prints "int __cdecl (char)".
        CError_AppendType(eb, function->result, function->resultQual);
        CErrorBuffer_AppendChar(eb, ' ');
        AppendCallingConvention(eb, function);
        CError_AppendArgList(eb, function, 0);
        if (function->flags & kFuncFlagConst)
            CErrorBuffer_AppendString(eb, "const ");
        if (function->flags & kFuncFlagVolatile)
            CErrorBuffer_AppendString(eb, "volatile ");
        return;
    }
    case TK_BITFIELD: AppendFormat(eb, "bitfield:%ld", long(static_cast<BitfieldType *>(type)->bitlength)); return;
    case TK_TEMPLDEP:
        CError_AppendQualifiers(eb, qual);
        CError_AppendDependentType(eb, static_cast<TemplDepType *>(type));
        return;
    case TK_POINTER:
    case TK_MEMBERPOINTER: {
        Type *base = type;
        // Strips all pointer levels to find what is finally pointed to, since a function or array
        // there needs the pointers in parentheses. The three forms are "int (*)(char)", "int
        // (*)[3]" and "int *".
        while (IsPointerKind(base))
            base = PointerTarget(base);
        // These qualifiers go in front of the whole text, while each pointer's own follow its
        // star: const here and const on the pointer give "const char *const ".
        CError_AppendQualifiers(eb, qual);
        if (base && base->kind == TK_FUNC) {
            FunctionType *function = static_cast<FunctionType *>(base);
            AppendPascal(eb, function);
            AppendCallingConvention(eb, function);
            AppendDllImport(eb, function, qual);
            CError_AppendType(eb, function->result, function->resultQual);
            CErrorBuffer_AppendString(eb, " (");
            CError_AppendPointerChain(eb, type);
            CErrorBuffer_AppendChar(eb, ')');
            CError_AppendArgList(eb, function, type->kind == TK_MEMBERPOINTER);
        } else if (base && base->kind == TK_ARRAY) {
            CError_AppendType(eb, InnermostElement(base), 0);
            CErrorBuffer_AppendString(eb, " (");
            CError_AppendPointerChain(eb, type);
            CErrorBuffer_AppendChar(eb, ')');
            AppendArrayBrackets(eb, base);
        } else {
            CError_AppendType(eb, base, 0);
            CErrorBuffer_AppendChar(eb, ' ');
            CError_AppendPointerChain(eb, type);
        }
        return;
    }
    case TK_ARRAY:
        CError_AppendQualifiers(eb, qual);
        // The innermost element is printed before any brackets, so an array of 3 char pointers
        // prints "char *[3]".
        CError_AppendType(eb, InnermostElement(type), 0);
        AppendArrayBrackets(eb, type);
        return;
    case 14: CErrorBuffer_AppendString(eb, "__T?"); return;
    default: Internal(__LINE__);
    }
}

void CError_AppendDependentType(CErrorBuffer *eb, TemplDepType *type)
{
    switch (type->dtype) {
    case 0:
    case 11: {
        // The parameter's identity word: position, then level.
        long index = long(reinterpret_cast<uintptr_t>(type->first) & 0xFFFF);
        long level = long((reinterpret_cast<uintptr_t>(type->first) >> 16) & 0xFF);
        // The field named as a pointer holds packed numbers in these cases. The word 0x20003 has
        // index 3 and level 2 and prints "__T2_3"; the word 3 has level 0 and prints "__T3".
        if (level)
            AppendFormat(eb, "__T%ld_%ld", level, index);
        else
            AppendFormat(eb, "__T%ld", index);
        return;
    }
    case 1:
        CError_AppendType(eb, static_cast<Type *>(type->first), 0);
        CErrorBuffer_AppendString(eb, "::");
        CErrorBuffer_AppendString(eb, type->second ? static_cast<NameNode *>(type->second)->text : "");
        return;
    case 2:
    case 4:
        CError_AppendType(eb, static_cast<Type *>(type->first), 0);
        // Without arguments only the type is printed, not an empty pair of angle brackets.
        if (type->second)
            CError_AppendTemplArgs(eb, static_cast<TemplArg *>(type->second));
        return;
    case 3:
    case 5:
    case 6:
        CError_AppendType(eb, static_cast<Type *>(type->first), 0);
        CErrorBuffer_AppendChar(eb, '[');
        AppendTemplArgExpr(eb, static_cast<ENode *>(type->second));
        CErrorBuffer_AppendChar(eb, ']');
        return;
    case 7: CError_AppendType(eb, static_cast<Type *>(type->first), 0); return;
    case 9:
        CErrorBuffer_AppendString(eb, "__typeof__(");
        AppendTemplArgExpr(eb, static_cast<ENode *>(type->first));
        CErrorBuffer_AppendChar(eb, ')');
        return;
    default: Internal(__LINE__);
    }
}

// Special members are tested first, then operators, then conversion functions, and only then is
// the stored name used. The earlier cases are needed because their stored names are internal ones.
// A null name prints nothing.
void CError_AppendName(CErrorBuffer *eb, ScopeRecord *scope, NameNode *name, FunctionType *type)
{
    if (!name)
        return;
    ClassType *tclass = scope ? scope->ownerClass : nullptr;
    if (tclass && tclass->name) {
        // A class template instance's special members are named after the
        // template, not the instance's decorated name.
        const char *className = tclass->name->text;
        if ((tclass->flags & CLASS_FLAGS_TEMPL_INST) && CTemplTool_AsTemplClassInst(tclass)->templ &&
            CTemplTool_AsTemplClassInst(tclass)->templ->name)
            className = CTemplTool_AsTemplClassInst(tclass)->templ->name->text;
        if (name == CMangler_ConstructorName) {
            CErrorBuffer_AppendString(eb, className);
            return;
        }
        const char *suffix = nullptr;
        if (name == CMangler_DestructorName)
            suffix = "";
        else if (name == CMangler_ArrayDestructorName)
            suffix = " `array destructor'";
        else if (name == CMangler_VBaseDestructorName)
            suffix = " `vbase destructor'";
        else if (name == CMangler_ScalarDeleteDestructorName)
            suffix = " `scalar delete destructor'";
        // A plain destructor has an empty suffix rather than a null one, so null means that the
        // name is no kind of destructor. An array destructor of List prints "~List `array
        // destructor'".
        if (suffix) {
            CErrorBuffer_AppendChar(eb, '~');
            CErrorBuffer_AppendString(eb, className);
            CErrorBuffer_AppendString(eb, suffix);
            return;
        }
    }
    if (const char *operatorName = CMangler_GetOperatorName(name)) {
        CErrorBuffer_AppendString(eb, operatorName);
        return;
    }
    // A conversion function is shown by its target type, so one returning const int prints
    // "operator const int".
    if (type && (type->flags & FUNC_FLAGS_CONVERSION)) {
        CErrorBuffer_AppendString(eb, "operator ");
        CError_AppendType(eb, type->result, type->resultQual);
        return;
    }
    CErrorBuffer_AppendString(eb, name->text);
}

void CError_AppendObject(CErrorBuffer *eb, Object *object)
{
    // Objects that are not functions print scope and name only, and a null object prints nothing.
    // A function goes on to its parameters, so that overloads can be told apart.
    if (!object || !object->type || object->type->kind != TK_FUNC) {
        if (object) {
            CError_AppendScope(eb, object->nspace);
            CErrorBuffer_AppendString(eb, object->name ? object->name->text : "");
        }
        return;
    }
    FunctionType *function = static_cast<FunctionType *>(object->type);
    AppendScopeInner(eb, object->nspace, true);
    CError_AppendName(eb, object->nspace, object->name, function);
    // The real template arguments are not shown; the mark only says that the function is a
    // template one.
    if (function->flags & kFuncFlagTemplate)
        CErrorBuffer_AppendString(eb, "<...>");
    CError_AppendArgList(eb, function, 0);
    if (function->flags & kFuncFlagConst)
        CErrorBuffer_AppendString(eb, " const");
    if (function->flags & kFuncFlagVolatile)
        CErrorBuffer_AppendString(eb, " volatile");
}

void CError_AppendContext(CErrorBuffer *eb)
{
    TemplStack *records[kMaxContextLines];
    int count = 0;
    // Collects from the top of the stack downward. With more than 64 entries, those furthest from
    // the top are left out.
    for (TemplStack *entry = CTemplTool_InstantiationTop; entry && count < kMaxContextLines; entry = entry->next)
        records[count++] = entry;
    // Prints in reverse, so the entry nearest the top comes last and is indented most. With two
    // entries, the lower one gets one space and the top one two.
    for (int i = count - 1, indent = 1; i >= 0; --i, ++indent) {
        TemplStack *entry = records[i];
        CErrorBuffer_AppendChar(eb, '\n');
        for (int s = 0; s < indent; ++s)
            CErrorBuffer_AppendChar(eb, ' ');
        CErrorBuffer_AppendString(eb, entry->isPOI ? "(point of instantiation: '" : "(instantiating: '");
        // The flag tells what the untyped subject points to, so it must be tested before the cast.
        if (entry->isFunc)
            CError_AppendObject(eb, static_cast<Object *>(entry->subject));
        else
            CError_AppendType(eb, static_cast<Type *>(entry->subject), 0);
        CErrorBuffer_AppendString(eb, "')");
    }
}

// Expands a message template, reading arguments through the caller's va_list, which moves forward
// with them. Order and types of the arguments must match the template exactly. The result is
// either the given buffer or a pool block, so callers must use the returned pointer. A null format
// or zero size returns null and reads no arguments.
char *CError_FormatMessage(char *buffer, uint32_t size, const char *format, va_list *args)
{
    if (!format || size == 0)
        return nullptr;
    CErrorBuffer eb;
    CErrorBuffer_Init(&eb, buffer, size - 1);
    for (const char *p = format; *p; ++p) {
        if (*p != '%') {
            CErrorBuffer_AppendChar(&eb, *p);
            continue;
        }
        // Steps onto the letter after the percent sign. A percent sign at the very end meets the
        // terminator here and falls to the default case, which ends the compile before the loop
        // could run past the string.
        switch (*++p) {
        case 'o': CError_AppendObject(&eb, va_arg(*args, Object *)); break;
        // This is the one directive that takes two arguments, the type and then its qualifier
        // word. They are read into locals first because the order of evaluation within a call is
        // not fixed.
        case 't': {
            Type *type = va_arg(*args, Type *);
            uint32_t qual = va_arg(*args, uint32_t);
            CError_AppendType(&eb, type, qual);
            break;
        }
        case 'u': CErrorBuffer_AppendString(&eb, va_arg(*args, const char *)); break;
        case 'n': {
            // Unlike 'u', which copies the string whole, this directive cuts it at 255 characters.
            char text[256];
            std::snprintf(text, sizeof text, "%s", va_arg(*args, const char *));
            CErrorBuffer_AppendString(&eb, text);
            break;
        }
        case 'i': AppendFormat(&eb, "%ld", va_arg(*args, long)); break;
        case 'x': AppendFormat(&eb, "%x", va_arg(*args, unsigned)); break;
        case 'f': {
            char path[4096];
            PluginOS_CanonicalPath(path, va_arg(*args, const char *), nullptr);
            CErrorBuffer_AppendString(&eb, path);
            break;
        }
        case '%': CErrorBuffer_AppendChar(&eb, '%'); break;
        default: Internal(__LINE__);
        }
    }
    // The instantiation lines, and after them the include chain when enabled, are added to every
    // message formatted here, whatever its template says.
    CError_AppendContext(&eb);
    if (copts.show_error_filestack) {
        if (const char *chain = CPrep_GetIncludeChainText()) {
            CErrorBuffer_AppendString(&eb, "\n(included from:\n");
            CErrorBuffer_AppendString(&eb, chain);
            CErrorBuffer_AppendChar(&eb, ')');
        }
    }
    return CErrorBuffer_Finish(&eb);
}

// The result is in the function pool whether the text was short or long, so it lives no longer
// than that pool's contents.
const char *CError_GetObjectName(Object *object)
{
    char local[256];
    CErrorBuffer eb;
    CErrorBuffer_Init(&eb, local, 255);
    CError_AppendObject(&eb, object);
    return PoolText(&eb, local, false);
}

// Names a function from its parts, for callers that have no object. Without a type the parameters
// are unknown and "()" is printed.
const char *CError_GetFunctionName(ScopeRecord *scope, NameNode *name, FunctionType *type)
{
    char local[256];
    CErrorBuffer eb;
    CErrorBuffer_Init(&eb, local, 255);
    AppendScopeInner(&eb, scope, true);
    CError_AppendName(&eb, scope, name, type);
    if (type) {
        if (type->flags & kFuncFlagTemplate)
            CErrorBuffer_AppendString(&eb, "<...>");
        CError_AppendArgList(&eb, type, 0);
    } else {
        CErrorBuffer_AppendString(&eb, "()");
    }
    return PoolText(&eb, local, false);
}

const char *CError_GetTypeName(Type *type, uint32_t qual, uint8_t permanent)
{
    char local[256];
    CErrorBuffer eb;
    CErrorBuffer_Init(&eb, local, 255);
    CError_AppendType(&eb, type, qual);
    // A nonzero flag moves the result to the global pool; the other name functions have no such
    // choice.
    return PoolText(&eb, local, permanent != 0);
}

// Uses the stored name as it is, without the operator and special member spellings that
// CError_AppendName would give.
const char *CError_GetQualifiedName(ScopeRecord *scope, NameNode *name)
{
    char local[256];
    CErrorBuffer eb;
    CErrorBuffer_Init(&eb, local, 255);
    CError_AppendScope(&eb, scope);
    CErrorBuffer_AppendString(&eb, name ? name->text : "");
    return PoolText(&eb, local, false);
}

const char *CError_GetNameString(ScopeRecord *scope, NameNode *name)
{
    if (!name)
        Internal(__LINE__);
    const char *text = CMangler_GetOperatorName(name);
    if (!text)
        text = name->text;
    // With no scope, or an innermost scope without a name, the name's own text is returned without
    // a copy, so callers must not write to the result.
    if (!scope || !scope->name)
        return text;
    char local[256];
    CErrorBuffer eb;
    CErrorBuffer_Init(&eb, local, 255);
    CError_AppendScope(&eb, scope);
    CErrorBuffer_AppendString(&eb, text);
    return PoolText(&eb, local, false);
}

void CError_OverloadedFunctionError(Object *object, CErrorObjectList *candidates)
{
    // The jump comes before any text is built, so a tentative parse neither reports nor uses pool
    // memory for the message.
    if (CError_Trap)
        throw CErrorTrapJump{CError_Trap, 1};
    char text[256];
    PluginOS_GetIndCString(text, 10000, 100);
    char local[256];
    CErrorBuffer eb;
    CErrorBuffer_Init(&eb, local, 255);
    CErrorBuffer_AppendString(&eb, text);
    if (object) {
        CErrorBuffer_AppendString(&eb, "\n'");
        CError_AppendObject(&eb, object);
        CErrorBuffer_AppendChar(&eb, '\'');
    }
    for (CErrorObjectList *entry = candidates; entry; entry = entry->next) {
        CErrorBuffer_AppendString(&eb, "\n'");
        CError_AppendObject(&eb, entry->object);
        CErrorBuffer_AppendChar(&eb, '\'');
    }
    CError_AppendContext(&eb);
    // Message 100 goes out as 10199. The two zeros mark it as an error that is subject to the
    // filter.
    CError_Report(100 + kCErrorCodeBase, CErrorBuffer_Finish(&eb), 0, 0);
}

namespace {

// Writes the call as the source made it, from argument types instead of parameter types, for
// example "[const Foo].bar({lval} int, char)". The function must have a function type, which
// CError_CallError ensures.
void AppendCallText(CErrorBuffer *eb, Object *function, ENode *objectExpr, ENodeList *args)
{
    if (objectExpr) {
        CErrorBuffer_AppendChar(eb, '[');
        CError_AppendType(eb, objectExpr->rtype, objectExpr->flags & (Q_CONST | Q_VOLATILE));
        CErrorBuffer_AppendString(eb, "].");
    }
    FunctionType *type = static_cast<FunctionType *>(function->type);
    CError_AppendName(eb, function->nspace, function->name, type);
    // Constructors of classes with virtual bases take a hidden first argument.
    ClassType *owner = function->nspace ? function->nspace->ownerClass : nullptr;
    if (args && (type->flags & FUNC_FLAGS_CONSTRUCTOR) && owner && (owner->flags & CLASS_FLAGS_HAS_VBASES))
        args = args->next;
    CErrorBuffer_AppendChar(eb, '(');
    for (ENodeList *arg = args; arg; arg = arg->next) {
        ENode *expr = arg->node;
        if (copts.cplusplus && CExpr_IsLValue(expr))
            CErrorBuffer_AppendString(eb, "{lval} ");
        CError_AppendType(eb, expr ? expr->rtype : nullptr, expr ? expr->flags & (Q_CONST | Q_VOLATILE) : 0);
        if (arg->next)
            CErrorBuffer_AppendString(eb, ", ");
    }
    CErrorBuffer_AppendChar(eb, ')');
}

}  // namespace

void CError_CallError(int n, CErrorObjectList *candidates, ENode *objectExpr, ENodeList *args)
{
    // The check keeps the number within the message table and also makes the later cast to 16 bits
    // lossless.
    if (n < kCErrorFirst || n > kCErrorLast)
        Internal(__LINE__);
    if (CError_Trap)
        throw CErrorTrapJump{CError_Trap, 1};
    Object *function = nullptr;
    // The first candidate with a function type supplies the name for the call text. It need not be
    // the best match, but a list without any function cannot be described and is an internal
    // error.
    for (CErrorObjectList *entry = candidates; entry && !function; entry = entry->next)
        if (entry->object && entry->object->type && entry->object->type->kind == TK_FUNC)
            function = entry->object;
    if (!function)
        Internal(__LINE__);

    char format[256];
    PluginOS_GetIndCString(format, 10000, int16_t(n));
    char local[256];
    CErrorBuffer eb;
    CErrorBuffer_Init(&eb, local, 255);
    // These templates are not printf-like: each '*' is replaced by the call text, and every other
    // character, a percent sign included, is copied as it stands.
    for (const char *p = format; *p; ++p) {
        if (*p == '*')
            AppendCallText(&eb, function, objectExpr, args);
        else
            CErrorBuffer_AppendChar(&eb, *p);
    }
    for (CErrorObjectList *entry = candidates; entry; entry = entry->next) {
        Object *object = entry->object;
        CErrorBuffer_AppendString(&eb, "\n'");
        CError_AppendObject(&eb, object);
        CErrorBuffer_AppendChar(&eb, '\'');
        if (object && object->type && object->type->kind == TK_FUNC) {
            FunctionType *type = static_cast<FunctionType *>(object->type);
            bool member = object->nspace && object->nspace->ownerClass;
            // Constructors and destructors get no static or non-static note, and neither do
            // functions outside a class.
            if (member && !(type->flags & (FUNC_FLAGS_CONSTRUCTOR | FUNC_FLAGS_DESTRUCTOR)))
                CErrorBuffer_AppendString(&eb, (type->flags & FUNC_FLAGS_METHOD) ? " (non-static)" : " (static)");
        }
        if (object && (object->qual & Q_EXPLICIT))
            CErrorBuffer_AppendString(&eb, " (explicit)");
    }
    CError_AppendContext(&eb);
    CError_Report(n + kCErrorCodeBase, CErrorBuffer_Finish(&eb), 0, 0);
}

void CError_AmbiguousCallError(CErrorObjectList *candidates, ENode *objectExpr, ENodeList *args)
{
    // Builds a copy in the function pool and leaves the caller's list untouched. The tail pointer
    // always addresses the last link, so the order is kept and the first node needs no special
    // case. An empty list stays null, which CError_CallError treats as an internal error when no
    // trap is set.
    CErrorObjectList *copy = nullptr;
    CErrorObjectList **tail = &copy;
    for (CErrorObjectList *entry = candidates; entry; entry = entry->next) {
        auto *node = static_cast<CErrorObjectList *>(Mem_FunctionAlloc(sizeof(CErrorObjectList)));
        node->next = nullptr;
        node->object = entry->object;
        *tail = node;
        tail = &node->next;
    }
    CError_CallError(293, copy, objectExpr, args);
}
