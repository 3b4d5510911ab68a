/*
 * Exercises the parser's type and object helpers directly, on types, parameter lists, classes and
 * objects built by hand rather than parsed from text. The first group covers type comparison,
 * qualifiers, struct members and the choice of a deallocation function; the second covers object
 * creation, linkage, aliases, unique names and the runtime records made at start-up. Language
 * options sit in the global copts and diagnostics pile up until ClearReports, so the order of
 * assignments and checks inside a test matters. Where an error is expected, the tests check both
 * the message number and the value the helper still returns.
 */
#include "FrontEnd/C/CParser.h"

#include <gtest/gtest.h>

#include <string>

#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEndFixture.h"

namespace {

class TypeUtilTest : public FrontEndTest {
protected:
    // Links the parameters in the order given. No types and no ellipsis gives nullptr, which the
    // tests use as the "()" list.
    static FunctionParam *List(std::initializer_list<Type *> types, bool ellipsis = false)
    {
        // The tail points at the slot to fill next, at first the head itself, so the first
        // parameter needs no case of its own.
        FunctionParam *head = nullptr, **tail = &head;
        for (Type *t : types) {
            FunctionParam *p = CDecl_NewFuncParam();
            p->type = t;
            *tail = p;
            tail = &p->next;
        }
        // The ellipsis is one shared node linked in by address, not a copy: List({int}, true) is
        // an int node followed by CDecl_EllipsisParam. Nothing may be appended after it, since
        // that would write into the shared node.
        if (ellipsis)
            *tail = &CDecl_EllipsisParam;
        return head;
    }
};

TEST_F(TypeUtilTest, PointerToIntAgainstPointerToVoid)
{
    PointerType *pi = CDecl_NewPointerType(&stsignedint);
    PointerType *pv = CDecl_NewPointerType(&stvoid);
    // The C comparison takes int* and void* as the same in either order, while the strict match
    // wants equal pointed-to types. int* against char* fails even the C comparison, so void is the
    // exception here and not pointers in general.
    EXPECT_TRUE(CParser_IsSameType(pi, pv));
    EXPECT_TRUE(CParser_IsSameType(pv, pi));
    EXPECT_FALSE(CParser_TypesMatch(pi, pv));
    EXPECT_TRUE(CParser_TypesMatch(pi, CDecl_NewPointerType(&stsignedint)));
    EXPECT_FALSE(CParser_IsSameType(pi, CDecl_NewPointerType(&stchar)));

    // The pointers' own qualifiers count only for the C++ identity.
    PointerType *cpi = CDecl_NewPointerType(&stsignedint);
    // Sets const on the pointer record, which makes int *const; the pointed-to int stays
    // unqualified.
    cpi->qual = Q_CONST;
    EXPECT_TRUE(CParser_IsSameType(pi, cpi));
    EXPECT_FALSE(CParser_TypesMatch(pi, cpi));

    // The loose comparison.
    CParser_VoidPointerSeen = 0;
    // The argument order matters here: void* against itself gives 1, void* only on the right gives
    // -1, and void* only on the left gives 0. The flag was cleared before the three calls and is
    // read after them, so it shows that a void pointer was met without telling which call set it.
    EXPECT_EQ(CParser_IsSameTypeLoose(pv, pv), 1);
    EXPECT_EQ(CParser_IsSameTypeLoose(pi, pv), -1);
    EXPECT_EQ(CParser_IsSameTypeLoose(pv, pi), 0);
    EXPECT_EQ(CParser_VoidPointerSeen, 1);

    // mpwc_relax in C makes any two pointers the same.
    copts.mpwc_relax = 1;
    // The option is read at the time of the comparison, so switching it on in the middle of the
    // test is enough.
    EXPECT_TRUE(CParser_IsSameType(pi, CDecl_NewPointerType(&stdouble)));
}

TEST_F(TypeUtilTest, OldStyleAndVariadicParameterLists)
{
    struct Case {
        const char *what;
        FunctionParam *other;
        bool compatible, withIgnoreOldstyle;
    };
    // An old-style function receives promoted arguments, so a prototype agrees with it only if
    // promotion leaves its parameters alone. An int passes; char would arrive as int and float as
    // double, so both fail, and so does a list with an ellipsis.
    const Case cases[] = {
        {"(int)", List({&stsignedint}), true, true},
        {"(char)", List({&stchar}), false, true},
        {"(int, ...)", List({&stsignedint}, true), false, true},
        {"(float)", List({&stfloat}), false, true},
        {"()", nullptr, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        copts.ignore_oldstyle = 0;
        EXPECT_EQ(CParser_SameParamTypes(&CDecl_OldStyleParam, c.other), c.compatible);
        // The same pair with the sides swapped: the old-style marker has to be recognised on the
        // right as well as on the left.
        EXPECT_EQ(CParser_SameParamTypesC(c.other, &CDecl_OldStyleParam), c.compatible);
        copts.ignore_oldstyle = 1;
        // With ignore_oldstyle on, the promotion rule is dropped and each list in the table is
        // accepted.
        EXPECT_EQ(CParser_SameParamTypes(&CDecl_OldStyleParam, c.other), c.withIgnoreOldstyle);
    }
    copts.ignore_oldstyle = 0;
    FunctionParam *variadic = List({&stsignedint}, true), *two = List({&stsignedint, &stsignedint});
    // (int, ...) against (int, int) separates the two comparisons: the C one lets the ellipsis
    // stand for the second int, the strict one needs an ellipsis on both sides.
    EXPECT_TRUE(CParser_SameParamTypesC(variadic, two));
    EXPECT_FALSE(CParser_SameParamTypes(variadic, two));
    EXPECT_TRUE(CParser_SameParamTypes(variadic, List({&stsignedint}, true)));

    // The result has three values: 1 for equal lists, 0 for different ones, and 2 when the types
    // do not conflict but the lists are still not identical, as with an old-style list or a
    // parameter whose flags differ. A caller that tests only for non-zero would merge 1 and 2.
    EXPECT_EQ(CParser_CompareParamLists(two, List({&stsignedint, &stsignedint})), 1);
    EXPECT_EQ(CParser_CompareParamLists(two, variadic), 0);
    EXPECT_EQ(CParser_CompareParamLists(&CDecl_OldStyleParam, two), 2);
    FunctionParam *flagged = List({&stsignedint, &stsignedint});
    // Only the first parameter is flagged; one such difference is enough to turn the result from 1
    // into 2.
    flagged->flags = 1;
    EXPECT_EQ(CParser_CompareParamLists(two, flagged), 2);

    // Function types: the C view compares parameters the C way.
    FunctionType *f1 = FuncType({&stsignedint}), *f2 = FuncType({});
    f2->args = &CDecl_OldStyleParam;
    EXPECT_TRUE(CParser_IsSameType(f1, f2));
    f2->attributes = FUNC_CALL_STDCALL;
    EXPECT_FALSE(CParser_IsSameType(f1, f2));
    f2->attributes = FUNC_CALL_CDECL;  // the default convention does not count
    EXPECT_TRUE(CParser_IsSameType(f1, f2));
}

TEST_F(TypeUtilTest, ArraysAndBuiltins)
{
    // The second argument is a size in bytes: 16 holds four ints and 32 holds eight. A size of 0
    // is an array of unknown length.
    ArrayType *a4 = CDecl_NewArrayType(&stsignedint, 16), *a8 = CDecl_NewArrayType(&stsignedint, 32);
    ArrayType *open = CDecl_NewArrayType(&stsignedint, 0);
    EXPECT_FALSE(CParser_TypesMatch(a4, a8));
    EXPECT_FALSE(CParser_IsSameType(a4, a8));
    // An open array agrees with a sized one only in the C comparison; the strict match treats the
    // missing length as a difference.
    EXPECT_TRUE(CParser_IsSameType(a4, open));
    EXPECT_FALSE(CParser_TypesMatch(a4, open));

    // The valid indexes have gaps: 13 and 15 raise an error although 17 beyond them is a type, so
    // a check of the upper bound alone would not be enough.
    EXPECT_EQ(CParser_GetBuiltinType(17), &stlongdouble);
    EXPECT_EQ(CParser_GetBuiltinType(3), &stunsignedchar);
    EXPECT_THROW(CParser_GetBuiltinType(13), CErrorRecovery);
    EXPECT_THROW(CParser_GetBuiltinType(15), CErrorRecovery);
    EXPECT_EQ(stvoidptr.size, 4u);
    EXPECT_EQ(CParser_OperatorTokenOf(ESHL), 366);
    EXPECT_EQ(CParser_OperatorTokenOf(EMAX), 376);
    // Plain assignment has no entry in this mapping, and the function raises an error instead of
    // returning a default token.
    EXPECT_THROW(CParser_OperatorTokenOf(EASS), CErrorRecovery);
    EXPECT_EQ(CParser_GetBoolType(), &stsignedint);
    // Here the C++ and bool options go on together; before that the boolean type is plain int.
    copts.cplusplus = copts.bool_ = 1;
    EXPECT_EQ(CParser_GetBoolType(), &stbool);
}

TEST_F(TypeUtilTest, UnsignedAndQualifierQueries)
{
    // The signedness of plain char follows the unsigned_char option, so the same type gives two
    // answers in one test. Pointers and bool count as unsigned too.
    EXPECT_FALSE(CParser_IsUnsignedType(&stchar));
    copts.unsigned_char = 1;
    EXPECT_TRUE(CParser_IsUnsignedType(&stchar));
    EXPECT_TRUE(CParser_IsUnsignedType(CDecl_NewPointerType(&stsignedint)));
    EXPECT_TRUE(CParser_IsUnsignedType(&stbool));
    EXPECT_FALSE(CParser_IsUnsignedType(&stsignedlonglong));

    // The strict query needs a real superset, so equal sets fail it; the other query accepts equal
    // sets. Const and volatile are unordered, and neither covers the other.
    EXPECT_TRUE(CParser_IsStrictlyMoreCVQualified(Q_CONST | Q_VOLATILE, Q_CONST));
    EXPECT_FALSE(CParser_IsStrictlyMoreCVQualified(Q_CONST, Q_CONST));
    EXPECT_TRUE(CParser_IsAtLeastAsCVQualified(Q_CONST, Q_CONST));
    EXPECT_FALSE(CParser_IsAtLeastAsCVQualified(Q_CONST, Q_VOLATILE));

    PointerType *cp = CDecl_NewPointerType(&stsignedint);
    cp->qual = Q_CONST;
    // Starts non-zero so that the 0 found at the end proves the helper overwrites this value and
    // does not merely add to it.
    uint32_t qual = Q_VOLATILE;
    Type *stripped = CParser_RemoveTopQualifiers(cp, &qual);
    // The qualifier is removed from a copy, because cp may be shared with other declarations. A
    // type with nothing to strip comes back as the same record, so callers can't count on getting
    // a fresh one.
    EXPECT_NE(stripped, cp);
    EXPECT_EQ(static_cast<PointerType *>(stripped)->qual, 0u);
    EXPECT_EQ(cp->qual, Q_CONST);
    EXPECT_EQ(CParser_RemoveTopQualifiers(&stsignedint, &qual), &stsignedint);
    EXPECT_EQ(qual, 0u);
    // The qualifiers passed are 0; the const comes from the element type, the const pointer, and
    // makes the whole array const.
    EXPECT_TRUE(CParser_IsConstType(CDecl_NewArrayType(cp, 8), 0));
}

TEST_F(TypeUtilTest, MutableMembersAnywhereMakeConstObjectsWritable)
{
    // Puts the new member at the head of the list, so members end up in reverse order of the
    // calls. Only the type and the qualifiers are filled in.
    auto member = [&](ClassType *c, Type *type, uint32_t qual) {
        ClassMember *m = Alloc<ClassMember>();
        m->type = type;
        m->qual = qual;
        m->next = c->ivars;
        c->ivars = m;
    };
    ClassType *plain = Class(CScope_GlobalNamespace, "P");
    member(plain, &stsignedint, 0);
    ClassType *withMutable = Class(CScope_GlobalNamespace, "M");
    member(withMutable, &stsignedint, Q_MUTABLE);
    // D reaches the mutable member through its base and H through a data member, so a search that
    // looked only at a class's own members would wrongly call both read-only.
    ClassType *derived = Class(CScope_GlobalNamespace, "D", {{withMutable, 0, false}});
    ClassType *holder = Class(CScope_GlobalNamespace, "H");
    member(holder, withMutable, 0);
    // The second argument holds the object's own qualifiers. Without const there, even a class
    // with no mutable member is writable.
    EXPECT_TRUE(CParser_IsReadOnlyType(plain, Q_CONST));
    EXPECT_FALSE(CParser_IsReadOnlyType(plain, 0));
    for (ClassType *c : {withMutable, derived, holder})
        EXPECT_FALSE(CParser_IsReadOnlyType(c, Q_CONST)) << c->name->text;
    EXPECT_TRUE(CParser_IsReadOnlyType(&stsignedint, Q_CONST));
}

TEST_F(TypeUtilTest, StructMembers)
{
    StructType *s = CDecl_NewStructType(0, 4);
    StructField *open = Alloc<StructField>(), *after = Alloc<StructField>();
    open->type = CDecl_NewArrayType(&stsignedint, 0);
    open->name = N("open");
    after->type = &stsignedint;
    after->name = N("after");
    // An open array is accepted when appended, since it may turn out to be the last member. Only
    // the next append shows that it is not, and that is when 311 is reported.
    CParser_AppendStructMember(s, open);
    EXPECT_TRUE(Numbers().empty());
    CParser_AppendStructMember(s, after);
    EXPECT_EQ(Numbers(), std::vector<int>{311});
    // The error does not stop the append: the member after the open array is still in the list and
    // can be found.
    EXPECT_EQ(CParser_FindStructMember(s, N("after")), after);
    EXPECT_EQ(CParser_FindStructMember(s, N("none")), nullptr);
}

TEST_F(TypeUtilTest, DeallocationFunctions)
{
    copts.cplusplus = 1;
    // Preset to true so that the false checked below must have been written by the lookup.
    bool sizeNeeded = true;
    Object *globalDelete = static_cast<Object *>(CParser_GlobalDeleteEntry->first.object);
    EXPECT_EQ(CParser_FindDeallocationFunc(&stsignedint, nullptr, false, false, &sizeNeeded), globalDelete);
    EXPECT_FALSE(sizeNeeded);

    NameNode *deleteName = CMangler_OperatorCode(327);
    ClassType *sized = Class(CScope_GlobalNamespace, "Sized");
    // The second parameter takes the size of the object, so the lookup has to tell the caller to
    // pass it.
    Object *sizedDelete = Func(sized->members, "?3", FuncType({&stvoidptr, &stunsignedint}));
    sizedDelete->name = deleteName;
    CScope_AddObject(sized->members, deleteName, sizedDelete);
    EXPECT_EQ(CParser_FindDeallocationFunc(sized, nullptr, false, false, &sizeNeeded), sizedDelete);
    EXPECT_TRUE(sizeNeeded);
    EXPECT_TRUE(Numbers().empty());

    ClassType *placementOnly = Class(CScope_GlobalNamespace, "Placement");
    Object *placement = Func(placementOnly->members, "?3", FuncType({&stvoidptr, &stdouble}));
    (void)placement;
    // (void *, double) is neither the plain nor the sized form, so it can't serve an ordinary
    // delete. The lookup reports 276 and still returns the global function, which leaves the
    // caller with something to call.
    EXPECT_EQ(CParser_FindDeallocationFunc(placementOnly, nullptr, false, false, &sizeNeeded), globalDelete);
    EXPECT_EQ(Numbers(), std::vector<int>{276});
    EXPECT_EQ(Reports().back().text, "cannot find matching deallocation function for 'Placement'");

    ClassType *handle = Class(CScope_GlobalNamespace, "Handle");
    // The flag alone redirects the class to the runtime's deleteHandle; the class declares no
    // delete of its own.
    handle->flags |= CLASS_FLAGS_HANDLEOBJECT;
    EXPECT_EQ(CParser_FindDeallocationFunc(handle, nullptr, false, false, &sizeNeeded), CParser_Runtime.deleteHandle);
}

// ---- objects ----

class ObjectTest : public FrontEndTest {};

TEST_F(ObjectTest, ImportExportDefaults)
{
    struct Case {
        const char *what;
        bool function;
        uint8_t internal, import, exportOn, libExport;
        uint16_t sclass;
        uint8_t flags;
        uint32_t qual;
        uint16_t sclassAfter;
    };
    // Shows which option wins and what it leaves on the object. Internal beats export when both
    // are on. Export turns static data into extern data and adds Q_SELECTANY, while lib_export
    // sets both the import and the export flag and adds no qualifier.
    const Case cases[] = {
        {"function under internal and export", true, 1, 0, 1, 0, 0, OBJECT_FLAGS_INTERNAL, 0, 0},
        {"function under import", true, 0, 1, 0, 0, 0, OBJECT_FLAGS_IMPORT, Q_DLLIMPORT, 0},
        {"function under lib_export", true, 0, 0, 0, 1, 0, OBJECT_FLAGS_IMPORT | OBJECT_FLAGS_EXPORT, 0, 0},
        {"static data under export", false, 0, 0, 1, 0, SCLASS_STATIC, OBJECT_FLAGS_EXPORT, Q_DLLEXPORT | Q_SELECTANY,
         SCLASS_EXTERN},
        {"data under internal", false, 1, 0, 0, 0, 0, OBJECT_FLAGS_INTERNAL, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All four options are written for each row, so a row can't inherit a setting from the one
        // before.
        copts.internal = c.internal;
        copts.import_ = c.import;
        copts.export_ = c.exportOn;
        copts.lib_export = c.libExport;
        DeclaratorInfo info{};
        info.name = N("v");
        info.type = c.function ? static_cast<Type *>(FuncType({})) : static_cast<Type *>(&stsignedint);
        info.storageclass = c.sclass;
        Object *o = c.function ? CParser_NewFunctionObject(&info) : CParser_NewGlobalDataObject(&info);
        EXPECT_EQ(o->flags, c.flags);
        EXPECT_EQ(o->qual, c.qual);
        EXPECT_EQ(o->sclass, c.sclassAfter);
        EXPECT_EQ(o->nspace, CScope_GlobalNamespace);
    }
}

TEST_F(ObjectTest, EqualityLinkageAndRegisters)
{
    ScopeRecord *a = CScope_NewHashedNamespace(N("A")), *b = CScope_NewHashedNamespace(N("B"));
    // Each object is a new f(int); only the namespace and the linkage vary, so a difference in the
    // answers must come from those two.
    auto function = [&](ScopeRecord *scope, bool cpp) {
        Object *o = CParser_NewCompilerFunctionObject();
        o->name = N("f");
        o->type = FuncType({&stsignedint});
        o->nspace = scope;
        o->qual = cpp ? uint32_t{Q_CPP_LINKAGE} : 0u;
        return o;
    };
    // With C linkage the namespace is ignored, so A::f and B::f are one function. With C++ linkage
    // the namespace is part of the identity.
    EXPECT_TRUE(CParser_IsSameObject(function(a, false), function(b, false)));
    EXPECT_FALSE(CParser_IsSameObject(function(a, true), function(b, true)));
    EXPECT_TRUE(CParser_IsSameObject(function(a, true), function(a, true)));

    Object *inlineFunction = function(a, true);
    inlineFunction->qual |= Q_INLINE;
    // The query also changes the object: asking about an inline function with C++ linkage adds
    // Q_SELECTANY, which the next check finds although the test never set it.
    EXPECT_FALSE(CParser_HasInternalLinkage(inlineFunction));
    EXPECT_TRUE(inlineFunction->qual & Q_SELECTANY);
    Object *staticFunction = function(a, true);
    staticFunction->sclass = SCLASS_STATIC;
    EXPECT_TRUE(CParser_HasInternalLinkage(staticFunction));
    Object *inUnnamed = function(CScope_NewNamespace(nullptr, true), true);
    inUnnamed->nspace->internal = 1;
    // Only the InNS variant looks at the internal mark of the namespace; the plain query judges
    // the object by itself.
    EXPECT_FALSE(CParser_HasInternalLinkage(inUnnamed));
    EXPECT_TRUE(CParser_HasInternalLinkageInNS(inUnnamed));

    Object *target = CParser_NewDataObject();
    target->name = N("target");
    Object *alias = CParser_NewAliasObject(target, 8);
    Object *aliasOfAlias = CParser_NewAliasObject(alias, 0);
    // Resolving follows the whole chain, from aliasOfAlias through alias to target, and does not
    // stop after one step.
    EXPECT_EQ(CParser_ResolveAlias(aliasOfAlias), target);
    EXPECT_TRUE(CParser_IsGlobalDataObject(aliasOfAlias));
    EXPECT_EQ(CParser_AliasOffset(alias), 8u);
    EXPECT_EQ(Numbers(), std::vector<int>{223});  // both aliases are named "target" in one namespace
    ClearReports();

    // A global object can't be bound to a register, so the register number brings message 68.
    DeclaratorInfo info{};
    info.name = N("r");
    info.type = &stsignedint;
    info.registerNumber = 3;
    CParser_NewGlobalDataObject(&info);
    EXPECT_EQ(Numbers(), std::vector<int>{68});
}

TEST_F(ObjectTest, UniqueNames)
{
    // The calls below draw on one counter that starts at 1: the name takes 1, the ID 2, and the
    // later names 3, 4 and 5. Adding or moving a call shifts the numbers after it.
    EXPECT_STREQ(CParser_GetUniqueName()->text, "@1");
    EXPECT_EQ(CParser_GetUniqueID(), 2u);
    // The prefix is cut from 300 to 240 characters before the number is added, so a long prefix
    // can't push out the part that makes the name unique.
    std::string prefix(300, 'p');
    std::string made = CParser_UniqueNameWithPrefix(prefix.c_str())->text;
    EXPECT_EQ(made, std::string(240, 'p') + "$3");
    CParser_SetMainFileName("/src/my file.c");
    // The directory is dropped from the file name, and the space and the dot become underscores.
    EXPECT_STREQ(CParser_UniqueUnitName("@x")->text, "@x$4my_file_c");
    CParser_SetMainFileName(std::string(400, 'f').c_str());
    std::string longUnit = CParser_UniqueUnitName(std::string(250, 'u').c_str())->text;
    // 200 characters of the prefix, two of "$5" and 53 of the file name make the limit of 255.
    EXPECT_EQ(longUnit.substr(0, 203), std::string(200, 'u') + "$5f");
    EXPECT_EQ(longUnit.size(), 255u);
    CParser_SetUniqueCounter(0);
    char digits[12];
    // A counter of 0 yields no digits at all, not "0". The buffer starts uninitialised, so the
    // terminator must come from the call.
    CParser_UniqueDigits(digits);
    EXPECT_STREQ(digits, "");
    // A missing name counts as internal, so callers can ask without testing for null first.
    EXPECT_TRUE(CParser_IsInternalName(nullptr));
    EXPECT_TRUE(CParser_IsInternalName(N("$x")));
    EXPECT_FALSE(CParser_IsInternalName(N("x")));
    EXPECT_STREQ(CParser_AppendToName("ab", "cd")->text, "abcd");
}

// Two compiles in one process must build the same runtime-support records:
// a precompiled header refers to them by position.
TEST_F(ObjectTest, TwoStartUpsBuildIdenticalRuntimeRecords)
{
    // Describes the records by content and not by address, since a second start-up allocates new
    // objects. The result owns its strings and so outlives the pools.
    auto describe = [] {
        std::vector<std::string> out;
        const RuntimeObjects &r = CParser_Runtime;
        // Reads the struct as a flat array of object pointers. This holds only while each of its
        // fields is such a pointer.
        const Object *const *slots = reinterpret_cast<const Object *const *>(&r);
        for (size_t i = 0; i < sizeof(RuntimeObjects) / sizeof(Object *); ++i) {
            const Object *o = slots[i];
            if (!o) {
                // An empty slot still gets an entry, which keeps the index in the result equal to
                // the slot's position.
                out.push_back("<none>");
                continue;
            }
            std::string text = std::string(o->name->text) + " " + std::to_string(o->datatype) + " " +
                               std::to_string(o->qual) + " " + CError_GetTypeName(o->type, 0, 0);
            if (o->type->kind == TK_FUNC)
                text += " " + std::to_string(static_cast<FunctionType *>(o->type)->attributes);
            out.push_back(text);
        }
        for (ScopeNameEntry *e : {CParser_GlobalNewEntry, CParser_GlobalArrayNewEntry, CParser_GlobalDeleteEntry,
                                  CParser_GlobalArrayDeleteEntry}) {
            const Object *o = static_cast<const Object *>(e->first.object);
            out.push_back(std::string(e->name->text) + " " + CError_GetTypeName(o->type, 0, 0) + " " +
                          std::to_string(o->qual));
        }
        return out;
    };
    std::vector<std::string> first = describe();
    ASSERT_EQ(first.size(), sizeof(RuntimeObjects) / sizeof(Object *) + 4);
    // Fixed positions are pinned as well: comparing two start-ups with each other would not notice
    // an order changed in both.
    EXPECT_EQ(first[0], "__new_hdl 3 0 void * __cdecl (unsigned int) 16384");
    EXPECT_EQ(first[18],
              "__construct_array 3 0 void __cdecl (void *, void *, void *, unsigned int, unsigned int) 16384");

    // A second compile: the lexer's streams live in the pools too.
    CPreprocessor_Cleanup();
    // Frees the objects the first description was made from; the start-up below then rebuilds the
    // pools before the name table, the preprocessor and the parser that rely on them.
    Mem_FreeAllPools();
    ASSERT_EQ(Mem_InitPools(CError_Abort), 0);
    NameTable_Init();
    CPreprocessor_Setup(HostCapture::PluginContext(), Compiler_MessageContext, nullptr);
    CParser_Init();
    EXPECT_EQ(describe(), first);
    EXPECT_TRUE(CScope_OnlyPredefinedGlobals());
}

}  // namespace
