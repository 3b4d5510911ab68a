/*
 * Exercises the front end's scope tables by building small scopes by hand and comparing what
 * lookups return with the exact entry pointers and message numbers expected. The first test needs
 * no set-up and drives the object iterator over stack-built entries; the later ones run on
 * fixtures derived from FrontEndTest. Declarations go in through helpers such as Var, Func and
 * Tag, lookups then run against the scope, and Entries and Numbers turn the results into vectors
 * that can be compared. CScope_Current, copts.cplusplus and the collected reports are shared
 * state, so a test sets the first two before a lookup that depends on them and clears the reports
 * before checking the next message.
 */
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/CPreprocessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrontEnd/C/CParser.h"

namespace {

// Drains the iterator until it returns null and keeps the order of delivery, so that a comparison
// with the result checks order and duplicates as well as presence.
std::vector<Object *> collect(ScopeRecord *scope)
{
    std::vector<Object *> out;
    ScopeIterator it;
    CScope_InitObjectIterator(&it, scope);
    while (Object *o = CScope_NextObject(&it))
        out.push_back(o);
    return out;
}

TEST(CScope, IteratesObjectsOfPlainAndHashedScopes)
{
    Object a{}, b{}, c{};
    a.otype = b.otype = c.otype = 5;
    // The list holds untyped entry pointers, and this one is far smaller than an Object. The
    // iterator has to tell the kinds apart from the start of the entry before it hands one out as
    // an Object.
    uint8_t typeName[8] = {2};  // a type-name entry is skipped

    ScopeNameEntry second{};
    second.first.object = &c;
    ScopeObjectList more{nullptr, &b};
    ScopeObjectList tag{&more, typeName};
    ScopeNameEntry first{};
    // The walk goes down the object list of one name before it moves to the next name: a, then the
    // skipped type name, then b, and then c from the second entry.
    first.next = &second;
    first.first = {&tag, &a};

    ScopeRecord plain{};
    plain.names = &first;
    EXPECT_EQ(collect(&plain), (std::vector<Object *>{&a, &b, &c}));

    ScopeRecord empty{};
    EXPECT_TRUE(collect(&empty).empty());

    // In a hashed scope names points at an array of list heads instead of the first entry. The
    // vector owns that array and must stay alive while the scope is walked.
    std::vector<ScopeNameEntry *> buckets(SCOPE_BUCKETS, nullptr);
    ScopeRecord hashed{};
    hashed.hashed = 1;
    hashed.names = buckets.data();
    EXPECT_TRUE(collect(&hashed).empty());

    ScopeNameEntry last{};
    last.first.object = &c;
    // Cuts c off from the first chain, since it is now to be reached through its own bucket. With
    // the link left in place c would be delivered twice.
    first.next = nullptr;
    buckets[0] = &first;
    // The buckets between 0 and 1023 are empty, so reaching c means that the iterator crosses a
    // long run of null heads without taking the first one for the end.
    buckets[1023] = &last;
    EXPECT_EQ(collect(&hashed), (std::vector<Object *>{&a, &b, &c}));
}

}  // namespace

#include <algorithm>

#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEndFixture.h"

namespace {

// Adds scope helpers to the common fixture for the tests below; the using-directive and
// class-member fixtures derive from it in turn.
class ScopeTest : public FrontEndTest {
protected:
    ScopeRecord *global() { return CScope_GlobalNamespace; }
    // Declares a struct tag without a body and returns its type, so that a test can compare it
    // with the type held in the TypeNameEntry that a lookup finds.
    static StructType *Tag(ScopeRecord *scope, const char *name)
    {
        StructType *s = CDecl_NewStructType(0, 1);
        s->tag = N(name);
        CScope_AddTypeName(scope, s->tag, s);
        return s;
    }
    // Makes an unnamed, unhashed scope. The creating call takes no parent, so the link is set by
    // hand; an outward search from the block needs it to reach the enclosing scope.
    ScopeRecord *Block(ScopeRecord *parent)
    {
        ScopeRecord *b = CScope_NewNamespace(nullptr, false);
        b->parent = parent;
        return b;
    }
};

TEST_F(ScopeTest, CTagAndVariableOfOneNameShareTheList)
{
    // In one scope: the variable comes first and the tag second, whichever
    // was declared first.
    for (bool tagFirst : {true, false}) {
        // A fresh scope for each order keeps the first pass's s from counting as an earlier
        // declaration in the second.
        ScopeRecord *s = CScope_NewHashedNamespace(nullptr);
        StructType *tag = nullptr;
        Object *var = nullptr;
        if (tagFirst) {
            tag = Tag(s, "s");
            var = Var(s, "s");
        } else {
            var = Var(s, "s");
            tag = Tag(s, "s");
        }
        std::vector<void *> entries = Entries(CScope_FindName(s, N("s")));
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0], var);
        EXPECT_EQ(static_cast<TypeNameEntry *>(entries[1])->type, tag);
    }
    EXPECT_TRUE(Numbers().empty());

    // A tag x at file scope, a variable x in a block.
    Tag(global(), "x");
    ScopeRecord *block = Block(global());
    Object *x = Var(block, "x");
    LookupResult inside{};
    // The unqualified lookup takes no starting scope and begins at CScope_Current, so this has to
    // be set before the call.
    CScope_Current = block;
    ScopeObjectList *found = CScope_LookupUnqualified(&inside, N("x"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->object, x);
    EXPECT_EQ(inside.scope, block);
    LookupResult outside{};
    CScope_Current = global();
    // At file scope x exists as a tag alone, and a tag by itself does not answer an ordinary name
    // lookup here, so the result is null although the name has an entry.
    EXPECT_EQ(CScope_LookupUnqualified(&outside, N("x")), nullptr);
    // A failed lookup still fills in part of its result: the starting scope and the name are set,
    // as the next two checks show.
    EXPECT_FALSE(CScope_LookupFrom(global(), &outside, N("x")));
    EXPECT_EQ(outside.scope, global());  // where the search began
    EXPECT_EQ(outside.name, N("x"));
    // A tag lookup from the block passes over the variable.
    EXPECT_NE(CScope_FindTypeName(block, N("x")), nullptr);
    EXPECT_TRUE(Numbers().empty());
}

// Runs a table of declaration pairs for the name A. A row gives the language, the two
// declarations, the exact messages expected and the length of the name's list afterwards. A
// refused second declaration leaves one entry and an accepted one leaves two.
TEST_F(ScopeTest, RedeclarationRules)
{
    struct Case {
        const char *what;
        bool cplusplus;
        int second;  // 0 variable, 1 function, 2 typedef of the struct, 3 typedef of int
        // If false, the first declaration follows from second: a function when second is 1,
        // otherwise a variable. The typedef rows set it to true, because they need the struct
        // type.
        bool structFirst;
        std::vector<int> messages;
        size_t entries;
    };
    const Case cases[] = {
        {"C: a second object", false, 0, false, {223}, 1},
        {"C: a second function", false, 1, false, {223}, 1},
        {"C++: a second function is an overload", true, 1, false, {}, 2},
        {"C++: a second variable", true, 0, false, {223}, 1},
        {"C++: typedef A of struct A", true, 2, true, {}, 2},
        {"C++: typedef A of int after struct A", true, 3, true, {233}, 1},
        {"C: typedef A of int after struct A", false, 3, true, {}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        copts.cplusplus = c.cplusplus;
        ScopeRecord *s = CScope_NewHashedNamespace(nullptr);
        // Numbers is compared as a whole list, so messages from the previous row must be gone
        // before this row declares anything.
        ClearReports();
        StructType *a = nullptr;
        if (c.structFirst)
            a = Tag(s, "A");
        else if (c.second == 1)
            Func(s, "A", FuncType({&stsignedint}));
        else
            Var(s, "A");
        switch (c.second) {
        case 0: Var(s, "A"); break;
        // The first function took an int and this one takes a double. That difference makes it an
        // overload in C++, while the C row expects error 223 for the same pair.
        case 1: Func(s, "A", FuncType({&stdouble})); break;
        default: {
            TypedefEntry *td = Alloc<TypedefEntry>();
            td->kind = ENTRY_TYPEDEF;
            // Case 2 names the very struct declared first and case 3 names int. In C++ the former
            // is accepted beside the tag and the latter gives 233; in C even the int typedef is
            // accepted, as tags do not clash with ordinary names.
            td->type = c.second == 2 ? static_cast<Type *>(a) : &stsignedint;
            CScope_AddObject(s, N("A"), td);
            // The order can be checked only where the typedef was accepted; in the row with
            // message 233 the list has a single entry.
            if (c.messages.empty()) {
                EXPECT_EQ(Entries(CScope_FindName(s, N("A")))[0], td);  // the tag moved behind it
            }
        }
        }
        EXPECT_EQ(Numbers(), c.messages);
        EXPECT_EQ(Entries(CScope_FindName(s, N("A"))).size(), c.entries);
    }
}

TEST_F(ScopeTest, MemberOrderOfClassTemplatesAndForwardingParameterScopes)
{
    for (bool templ : {false, true}) {
        ClassType *c = Class(global(), templ ? "T" : "C");
        // The flag has to be set before the members are added, because it decides at which end of
        // the list a new member goes: at the front for an ordinary class, at the back for a class
        // template.
        if (templ)
            c->flags |= CLASS_FLAGS_TEMPLATE;
        Var(c->members, "first");
        Var(c->members, "second");
        // The cast to a single entry holds because a class's member scope is a plain list here; in
        // a hashed scope names would be the bucket array.
        auto *head = static_cast<ScopeNameEntry *>(c->members->names);
        EXPECT_STREQ(head->name->text, templ ? "first" : "second");
    }

    // A tag first declared in a C++ parameter list belongs to the enclosing
    // scope; in C it stays in the parameter scope.
    for (bool cplusplus : {false, true}) {
        copts.cplusplus = cplusplus;
        ScopeRecord *outer = CScope_NewHashedNamespace(nullptr);
        ScopeRecord *params = Block(outer);
        params->forwarding = cplusplus;
        Tag(params, "P");
        // The local search looks at one scope without climbing to its parent. The two checks
        // together therefore show that the tag landed in exactly one of the scopes, outer for C++
        // and params for C.
        EXPECT_EQ(CScope_FindLocalTypeName(outer, N("P")) != nullptr, cplusplus);
        EXPECT_EQ(CScope_FindLocalTypeName(params, N("P")) != nullptr, !cplusplus);
    }
}

// Plain lists long enough to be looked up through an index must still give
// what a walk of the list gives, however the list was changed.
TEST_F(ScopeTest, LongPlainListsFindWhatAWalkFinds)
{
    // Gives null for a name that is not found, so a failed lookup shows up as a mismatch in the
    // comparison instead of a null dereference.
    auto objectOf = [](ScopeRecord *scope, const std::string &name) -> void * {
        ScopeObjectList *list = CScope_FindLocalName(scope, N(name.c_str()));
        return list ? list->object : nullptr;
    };
    // The same steps run on a short list and on two longer ones, so the result may not depend on
    // how the lookup is carried out for a given length.
    for (int count : {5, 40, 700}) {
        SCOPED_TRACE(count);
        ScopeRecord *block = Block(global());
        std::vector<Object *> vars;
        for (int i = 0; i < count; ++i)
            vars.push_back(Var(block, ("v" + std::to_string(i)).c_str()));
        // The lookups start after the last insertion and cover the whole list, from the oldest
        // entry to the newest.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(objectOf(block, "v" + std::to_string(i)), vars[i]);
        EXPECT_EQ(CScope_FindLocalName(block, N("absent")), nullptr);

        // A second entry of one name, pushed in front, hides the first.
        ScopeObjectList *newer = CScope_NewNameEntry(block, N("v0"));
        // The list pointer is compared and not the object, because nothing has been stored in the
        // new entry. The lookup must return it even so and not fall through to the older v0.
        EXPECT_EQ(CScope_FindLocalName(block, N("v0")), newer);

        // A renamed entry is found by its new name only.
        ScopeNameEntry *last = CScope_FindNameEntry(block, N("v1"));
        // The rename comes after v1 has already been looked up. Anything kept from that lookup
        // under the old name would make one of the next two checks fail.
        CScope_RenameEntry(block, last, N("renamed"));
        EXPECT_EQ(CScope_FindLocalName(block, N("v1")), nullptr);
        EXPECT_EQ(CScope_FindNameEntry(block, N("renamed")), last);

        // Appended names come after the list's own: "v2" stays the block's.
        ScopeRecord *more = Block(global());
        // The second v2 collides with the block's own on purpose of order: v0 and v1 were changed
        // above, so v2 is the first name whose expected object is still the one in vars.
        Var(more, "v2");
        Object *added = Var(more, "appended");
        // Both scopes hold a v2 at this point. Since the appended entries go to the end, a search
        // from the front meets vars[2] first, while the name "appended" has no rival and must be
        // found behind the old list.
        CScope_AppendNames(block, more);
        EXPECT_EQ(objectOf(block, "v2"), vars[2]);
        EXPECT_EQ(objectOf(block, "appended"), added);
    }

    // Class-template members are appended in declaration order.
    ClassType *t = Class(global(), "Many");
    t->flags |= CLASS_FLAGS_TEMPLATE;
    std::vector<Object *> members;
    for (int i = 0; i < 100; ++i)
        members.push_back(Var(t->members, ("m" + std::to_string(i)).c_str()));
    // Steps of 7 probe m0, m7 and so on up to m98, which covers the start, the middle and the near
    // end of the list.
    for (int i = 0; i < 100; i += 7)
        EXPECT_EQ(objectOf(t->members, "m" + std::to_string(i)), members[i]);
    EXPECT_STREQ(static_cast<ScopeNameEntry *>(t->members->names)->name->text, "m0");
    EXPECT_TRUE(Numbers().empty());
}

TEST_F(ScopeTest, StdNamespaceAndEmptyHashedIteration)
{
    // Three scopes bear the name std, and only the namespace directly in the global scope
    // qualifies. The nested one fails by its parent and the class by being no namespace, so the
    // name alone is not enough.
    ScopeRecord *std1 = Namespace(global(), "std");
    ScopeRecord *outer = Namespace(global(), "outer");
    ScopeRecord *nested = Namespace(outer, "std");
    ClassType *c = Class(global(), "std");
    EXPECT_TRUE(CScope_IsStdNamespace(std1));
    EXPECT_FALSE(CScope_IsStdNamespace(nested));
    EXPECT_FALSE(CScope_IsStdNamespace(c->members));

    ScopeRecord *empty = CScope_NewHashedNamespace(nullptr);
    // The iterator has no initialiser, so the init call must set whatever the first step reads. It
    // is called again before the second walk, because the first leaves the iterator at its end.
    ScopeIterator it;
    CScope_InitObjectIterator(&it, empty);
    EXPECT_EQ(CScope_NextObject(&it), nullptr);
    // After an empty walk the bucket index rests on the last valid bucket and not one past it.
    EXPECT_EQ(it.bucket, SCOPE_BUCKETS - 1);
    CScope_InitObjectIterator(&it, empty);
    EXPECT_EQ(CScope_NextNameEntry(&it), nullptr);
}

TEST_F(ScopeTest, FindObjectListDropsUsingAliasesAndRefusesOtherKinds)
{
    copts.cplusplus = 1;
    ScopeRecord *s = CScope_NewHashedNamespace(N("S"));
    Object *f = Func(s, "f", FuncType({&stsignedint}));
    Object *g = Func(global(), "f", FuncType({&stdouble}));
    Object *alias = Alloc<Object>();
    *alias = *g;
    // These three fields turn the copy into a using alias of g. They must be set after the copy,
    // which would otherwise overwrite them with g's own values.
    alias->datatype = DATA_KIND_ALIAS;
    alias->sclass = SCLASS_USING;
    alias->alias = g;
    CScope_AddObject(s, N("f"), alias);
    ScopeObjectList *all = CScope_FindName(s, N("f"));
    EXPECT_EQ(Entries(all).size(), 2u);
    // The alias is left out of the returned list while the scope keeps it. The result must
    // therefore be built apart from the stored list, not by unlinking nodes from it.
    EXPECT_EQ(Entries(CScope_FindObjectList(s, N("f"))), std::vector<void *>{f});
    EXPECT_EQ(Entries(all).size(), 2u);  // the scope's own list is unchanged

    Namespace(s, "inner");
    // The name exists but stands for a namespace, so there is no list of objects to return: the
    // result is null and error 23 is reported.
    EXPECT_EQ(CScope_FindObjectList(s, N("inner")), nullptr);
    EXPECT_EQ(Numbers(), std::vector<int>{23});
}

// ---- using-directives ----

class UsingTest : public ScopeTest {
protected:
    // The option is set after the base set-up has run, so nothing done there can override it.
    void SetUp() override
    {
        ScopeTest::SetUp();
        copts.cplusplus = 1;
    }
    // Names declared in C++ have C++ linkage: only C functions and objects
    // of one name in several namespaces are one entity.
    static Object *Var(ScopeRecord *scope, const char *name, Type *type = &stsignedint)
    {
        Object *o = ScopeTest::Var(scope, name, type);
        o->qual |= Q_CPP_LINKAGE;
        return o;
    }
    static Object *Func(ScopeRecord *scope, const char *name, Type *type)
    {
        Object *o = ScopeTest::Func(scope, name, type);
        o->qual |= Q_CPP_LINKAGE;
        return o;
    }
    // Drops the success flag; callers judge the outcome by the entry, the object list or the
    // messages. The result starts zeroed, so nothing carries over from an earlier lookup.
    LookupResult Lookup(ScopeRecord *from, const char *name)
    {
        LookupResult r{};
        CScope_LookupFrom(from, &r, N(name));
        return r;
    }
};

TEST_F(UsingTest, NominatedMembersAppearInTheEnclosingScope)
{
    // namespace A { int x; int y; }  namespace B { using namespace A; int y; }  int x;
    ScopeRecord *a = Namespace(global(), "A");
    ScopeRecord *b = Namespace(global(), "B");
    Object *ax = Var(a, "x");
    Var(a, "y");
    Object *by = Var(b, "y");
    // The first argument is the scope that holds the directive and the second the namespace it
    // nominates, so B sees A's names but A does not see B's.
    Using(b, a);

    LookupResult r = Lookup(b, "x");
    EXPECT_EQ(r.entry, ax);
    EXPECT_EQ(Lookup(b, "y").entry, by);  // a declaration in B hides A's
    EXPECT_TRUE(Numbers().empty());

    // A's members appear to B as if declared in the global scope, the nearest one enclosing both.
    // This x now stands at the same level as A::x, so the lookup that was clear a moment ago
    // becomes ambiguous.
    Object *gx = Var(global(), "x");
    r = Lookup(b, "x");
    EXPECT_EQ(r.entry, gx);  // the first finding is kept
    ASSERT_EQ(Numbers(), std::vector<int>{220});
    EXPECT_EQ(Reports().back().text, "ambiguous access to name found 'x' and 'A::x'");
}

TEST_F(UsingTest, TwoDirectivesMergeFunctionsAndTypeNames)
{
    ScopeRecord *m = Namespace(global(), "M");
    ScopeRecord *n = Namespace(global(), "N");
    ScopeRecord *user = Namespace(global(), "U");
    Object *mf = Func(m, "f", FuncType({&stsignedint}));
    Object *nf = Func(n, "f", FuncType({&stdouble}));
    Var(m, "x");
    Var(n, "x");
    ClassType *s = Class(m, "S");
    Object *sf = Func(n, "S", FuncType({}));
    Using(user, m);
    Using(user, n);

    LookupResult r = Lookup(user, "f");
    std::vector<void *> found = Entries(r.objectList);
    ASSERT_EQ(found.size(), 2u);
    // Membership is tested rather than position, since two overloads from different namespaces
    // form a set and their order is left open here.
    EXPECT_NE(std::find(found.begin(), found.end(), mf), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), nf), found.end());
    EXPECT_TRUE(Numbers().empty());

    // The struct name and the function merge; the type name stays last.
    r = Lookup(user, "S");
    found = Entries(r.objectList);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], sf);
    EXPECT_EQ(static_cast<TypeNameEntry *>(found[1])->type, s);
    EXPECT_TRUE(Numbers().empty());

    // Two different variables cannot form an overload set as the functions did, so the same pair
    // of directives gives error 220 for x.
    Lookup(user, "x");
    EXPECT_EQ(Numbers(), std::vector<int>{220});

    // The scopes' own lists are not changed by merging.
    EXPECT_EQ(Entries(CScope_FindName(m, N("f"))), std::vector<void *>{mf});
}

TEST_F(UsingTest, CollectingVisibleObjectsDoesNotStopAtTheFirstLevel)
{
    ScopeRecord *n = Namespace(global(), "N");
    Object *inner = Func(n, "g", FuncType({&stsignedint}));
    Object *outer = Func(global(), "g", FuncType({&stdouble}));
    // A name that merely begins with g must not be collected.
    Var(global(), "g2");
    std::vector<void *> all = Entries(CScope_CollectVisibleObjects(n, nullptr, N("g")));
    // The search goes from N outwards and puts a later finding in front, so the global function
    // comes before the one in N.
    EXPECT_EQ(all, (std::vector<void *>{outer, inner}));
    // An object already in the list is not added again.
    ScopeObjectList seed{nullptr, outer};
    // The list starts with outer, and the walk adds inner and then meets outer again. The size of
    // 2 shows that this second meeting adds nothing.
    EXPECT_EQ(Entries(CScope_CollectVisibleObjects(n, &seed, N("g"))).size(), 2u);
}

TEST_F(UsingTest, QualifiedLookupStopsAtTheFirstLevel)
{
    // namespace P { int x; } namespace M { using namespace P; int x; int y; }
    // namespace N { using namespace M; int x; }
    ScopeRecord *p = Namespace(global(), "P");
    ScopeRecord *m = Namespace(global(), "M");
    ScopeRecord *n = Namespace(global(), "N");
    Var(p, "x");
    Var(p, "z");
    Object *mx = Var(m, "x");
    Var(m, "y");
    Object *nx = Var(n, "x");
    Using(m, p);
    Using(n, m);
    ScopeRecord *where = nullptr;
    // x is declared in N, M and P alike. N itself is searched before its directives, so its own x
    // ends the search and no ambiguity arises.
    EXPECT_EQ(Entries(CScope_LookupInNamespace(n, N("x"), &where)), std::vector<void *>{nx});
    EXPECT_EQ(where, n);

    // Only M (level 1) and P (level 2) declare w: M's is found.
    Object *mw = Var(m, "w");
    Var(p, "w");
    EXPECT_EQ(Entries(CScope_LookupInNamespace(n, N("w"), &where)), std::vector<void *>{mw});
    EXPECT_EQ(where, m);
    // z is declared in P alone, two directives away from N. The search goes on to the next level
    // when one yields nothing, and where reports the scope that finally matched.
    EXPECT_NE(CScope_LookupInNamespace(n, N("z"), &where), nullptr);
    EXPECT_EQ(where, p);
    (void)mx;
    EXPECT_TRUE(Numbers().empty());
}

TEST_F(UsingTest, QualifierScopesAndNamespaceNames)
{
    ScopeRecord *n = Namespace(global(), "N");
    ClassType *c = Class(global(), "C");
    TypedefEntry *td = Alloc<TypedefEntry>();
    td->kind = ENTRY_TYPEDEF;
    td->type = &stsignedint;
    CScope_AddObject(global(), N("I"), td);
    EXPECT_EQ(CScope_FindQualifierScope(global(), N("N")), n);
    // A class name as a qualifier leads to the scope of its members, whereas a namespace name
    // leads to the namespace itself.
    EXPECT_EQ(CScope_FindQualifierScope(global(), N("C")), c->members);
    EXPECT_TRUE(Numbers().empty());
    // The name is found, but a typedef of int has no scope to search. It gets 307, unlike an
    // unknown name, which gets 306.
    EXPECT_EQ(CScope_FindQualifierScope(global(), N("I")), nullptr);
    EXPECT_EQ(Numbers(), std::vector<int>{307});
    ClearReports();
    EXPECT_EQ(CScope_FindQualifierScope(n, N("missing")), nullptr);
    EXPECT_EQ(Numbers(), std::vector<int>{306});
    EXPECT_EQ(Reports().back().text, "'missing' is not a member of namespace 'N'");
    ClearReports();
    EXPECT_EQ(CScope_FindQualifierScope(global(), N("missing")), nullptr);
    EXPECT_EQ(Reports().back().text, "'missing' is not a member of namespace '::'");

    ClearReports();
    LookupResult r{};
    // N exists, but a namespace name cannot stand as an ordinary entity, so the lookup fails with
    // a message of its own.
    EXPECT_FALSE(CScope_LookupFrom(global(), &r, N("N")));
    EXPECT_EQ(Numbers(), std::vector<int>{222});
    // The queries below take just a name and depend on the current scope for where to start.
    CScope_Current = global();
    EXPECT_TRUE(CScope_IsTypeOrNamespaceName(N("N")));
    EXPECT_TRUE(CScope_IsTypeOrNamespaceName(N("C")));
    EXPECT_FALSE(CScope_IsTypeOrNamespaceName(N("missing")));
}

// ---- class members ----

class MemberTest : public ScopeTest {
protected:
    void SetUp() override
    {
        ScopeTest::SetUp();
        copts.cplusplus = 1;
    }
};

TEST_F(MemberTest, VirtualBaseReachedTwiceIsNotAmbiguous)
{
    // struct V { int x; }; struct B1 : virtual V {}; struct B2 : virtual V {};
    // struct D : B1, B2 {};  -- and the same with non-virtual bases.
    for (bool isVirtual : {true, false}) {
        SCOPED_TRACE(isVirtual ? "virtual" : "non-virtual");
        // Both passes declare into the same global scope, so the second uses other class names to
        // avoid clashing with the first.
        ClassType *v = Class(global(), isVirtual ? "V" : "A");
        Object *x = Var(v->members, "x");
        ClassType *b1 = Class(global(), isVirtual ? "B1" : "C1", {{v, 0, isVirtual}}, {{v, 4}});
        ClassType *b2 = Class(global(), isVirtual ? "B2" : "C2", {{v, 0, isVirtual}}, {{v, 4}});
        ClassType *d = Class(global(), isVirtual ? "D" : "E", {{b1, 0, false}, {b2, 4, false}}, {{v, 8}});
        LookupResult r{};
        ASSERT_TRUE(CScope_LookupClassMember(&r, d, N("x"), true));
        EXPECT_EQ(r.entry, x);
        EXPECT_EQ(r.startClass, d);
        EXPECT_EQ(r.foundClass, v);
        // With virtual bases, both paths lead to one shared V, so x is unique. Without them D has
        // two copies of the base: the entry and the class found are the same, yet the access is
        // ambiguous. This is recorded in the flag, with no message at this point.
        EXPECT_EQ(r.ambiguous, isVirtual ? 0 : 1);
        EXPECT_TRUE(Numbers().empty());
    }
}

TEST_F(MemberTest, DerivedMemberHidesTheBaseInEitherSearchOrder)
{
    // struct V { int x; }; struct B : virtual V { int x; }; struct C : virtual V {};
    // struct D : B, C {} and struct D2 : C, B {}.
    ClassType *v = Class(global(), "V");
    Var(v->members, "x");
    ClassType *b = Class(global(), "B", {{v, 0, true}}, {{v, 4}});
    Object *bx = Var(b->members, "x");
    ClassType *c = Class(global(), "C", {{v, 0, true}}, {{v, 4}});
    ClassType *d = Class(global(), "D", {{b, 0, false}, {c, 4, false}}, {{v, 8}});
    ClassType *d2 = Class(global(), "D2", {{c, 0, false}, {b, 4, false}}, {{v, 8}});
    // From D the search meets B::x first and must then ignore V::x, reached through C. From D2 it
    // meets V::x first and must replace it with B::x, because V is a virtual base of B and its
    // member is hidden.
    for (ClassType *start : {d, d2}) {
        LookupResult r{};
        ASSERT_TRUE(CScope_LookupClassMember(&r, start, N("x"), true));
        EXPECT_EQ(r.entry, bx);
        EXPECT_EQ(r.foundClass, b);
        EXPECT_EQ(r.ambiguous, 0);
    }
    EXPECT_TRUE(Numbers().empty());
}

TEST_F(MemberTest, UnrelatedBasesAndMissingMembers)
{
    ClassType *a = Class(global(), "A");
    ClassType *b = Class(global(), "B");
    Var(a->members, "m");
    Var(b->members, "m");
    ClassType *d = Class(global(), "D", {{a, 0, false}, {b, 4, false}});
    // The first base's member is kept; the second's subtree yields nothing.
    LookupResult r{};
    // The call succeeds despite the ambiguity: it reports 220 and still returns a usable result.
    EXPECT_TRUE(CScope_LookupClassMember(&r, d, N("m"), false));
    EXPECT_EQ(r.foundClass, a);
    EXPECT_EQ(Numbers(), std::vector<int>{220});
    EXPECT_EQ(Reports().back().text, "ambiguous access to name found 'A::m' and 'B::m'");

    ClearReports();
    EXPECT_FALSE(CScope_LookupClassMember(&r, d, N("none"), true));
    EXPECT_EQ(Numbers(), std::vector<int>{294});
    EXPECT_EQ(Reports().back().text, "'none' is not a member of class 'D'");

    // An unqualified lookup inside a member scope searches the bases.
    CScope_Current = CScope_NewNamespace(nullptr, false);
    // The current scope is an empty block inside A's member scope, so the search must climb one
    // level. That foundClass is filled in shows that m was then found as a class member.
    CScope_Current->parent = a->members;
    LookupResult inner{};
    ASSERT_NE(CScope_LookupUnqualified(&inner, N("m")), nullptr);
    EXPECT_EQ(inner.foundClass, a);
}

TEST_F(MemberTest, InjectedNamesOfOneClassTemplateFromTwoBases)
{
    // template <class T> struct B {};  struct D : B<int>, B<char> {};  -- "B" in D
    ClassType *templ = Class(global(), "B");
    templ->flags |= CLASS_FLAGS_TEMPLATE;
    TemplClassInst *instances[2];
    // The loop variable is a reference to the array element; by value, the allocated instances
    // would be lost and the array left unset.
    for (TemplClassInst *&inst : instances) {
        inst = Alloc<TemplClassInst>();
        inst->kind = TK_CLASS;
        inst->flags = CLASS_FLAGS_DEFINED | CLASS_FLAGS_TEMPL_INST;
        // Both instances point back to one template. They are distinct types, but this shared
        // origin lets the two findings of B count as the same name instead of an ambiguity.
        inst->templ = templ;
        inst->name = N("B");
        inst->members = CScope_NewNamespace(inst->name, true);
        inst->members->ownerClass = inst;
        // Puts the class's own name into its member scope, which is how a search through the bases
        // of D comes upon B at all.
        CScope_AddTypeName(inst->members, inst->name, inst);
    }
    ClassType *d = Class(global(), "D", {{instances[0], 0, false}, {instances[1], 4, false}});
    LookupResult r{};
    EXPECT_TRUE(CScope_LookupClassMember(&r, d, N("B"), true));
    EXPECT_EQ(r.isType, 1);
    EXPECT_TRUE(Numbers().empty());
}

TEST_F(MemberTest, QualifiedTypeNamesAndMemberSignatures)
{
    ClassType *c = Class(global(), "C");
    TypedefEntry *td = Alloc<TypedefEntry>();
    td->kind = ENTRY_TYPEDEF;
    td->type = &stsignedint;
    td->qual = Q_CONST;
    CScope_AddObject(c->members, N("T"), td);
    LookupResult r{};
    ASSERT_TRUE(CScope_FindQualifiedTypeName(&r, c->members, N("T")));
    EXPECT_EQ(r.type, &stsignedint);
    // The typedef's qualifiers are kept apart from the type: for a const typedef of int the type
    // is plain int and the const is found here.
    EXPECT_EQ(r.typedefQuals, Q_CONST);

    // Two namespaces nominated at one level that name different types:
    // the later one is kept, with error 220.
    ScopeRecord *a = Namespace(global(), "A"), *b = Namespace(global(), "B"), *n = Namespace(global(), "N");
    ClassType *ax = Class(a, "X");
    Class(b, "X");
    Using(n, a);
    Using(n, b);  // searched first: the newest directive leads the list
    LookupResult q{};
    ASSERT_TRUE(CScope_FindQualifiedTypeName(&q, n, N("X")));
    EXPECT_EQ(Numbers(), std::vector<int>{220});
    // B::X is found first and A::X replaces it. For objects it is the other way round: there the
    // first finding is kept when error 220 is reported.
    EXPECT_EQ(q.type, ax);
    EXPECT_EQ(Reports().back().text, "ambiguous access to name found 'A::X' and 'B::X'");

    // Member functions that differ only in their const-ness are different.
    auto method = [&](uint32_t flags) {
        FunctionType *f = FuncType({&stsignedint});
        f->flags = FUNC_FLAGS_METHOD | flags;
        CDecl_AddThisParameter(f, c);
        Object *o = Alloc<Object>();
        o->otype = ENTRY_KIND_OBJECT;
        o->type = f;
        return o;
    };
    Object *plain = method(0), *sameAgain = method(0), *constOne = method(FUNC_FLAGS_CONST);
    ScopeObjectList node{nullptr, sameAgain};
    // A distinct object with an equal signature matches.
    EXPECT_TRUE(CScope_IsSameMemberFunction(plain, &node));
    node.object = constOne;
    EXPECT_FALSE(CScope_IsSameMemberFunction(plain, &node));
    node.object = plain;
    // An object does not count as a match for itself; the function looks for another declaration
    // of the same member.
    EXPECT_FALSE(CScope_IsSameMemberFunction(plain, &node));
}

// ---- deprecation ----

TEST_F(ScopeTest, DeprecatedTypedefsWarnAtOnceOrWhenTheDeclaratorEnds)
{
    static char path[] = "old.h";
    SourceFile file{};
    file.path = path;
    TypedefEntry *td = Alloc<TypedefEntry>();
    td->kind = ENTRY_TYPEDEF;
    td->type = &stsignedint;
    td->deprecatedFile = &file;
    td->deprecatedLine = 12;
    CScope_AddObject(global(), N("old_t"), td);
    ScopeObjectList *list = CScope_FindName(global(), N("old_t"));

    LookupResult r{};
    // The last argument selects when the warning is given: 2 reports at once, 1 holds it until
    // CScope_ReportDeprecation is called, and 0 gives none.
    ASSERT_TRUE(CScope_SetLookupResult(&r, list, N("old_t"), 2));
    EXPECT_EQ(Numbers(), std::vector<int>{403});
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; the rest of the text, after the file name, is left open.
    EXPECT_EQ(Reports().back().text.rfind("`old_t' is deprecated (declared at old.h", 0), 0u);

    ClearReports();
    ASSERT_TRUE(CScope_SetLookupResult(&r, list, N("old_t"), 1));
    EXPECT_TRUE(Numbers().empty());
    CScope_ReportDeprecation();
    EXPECT_EQ(Numbers(), std::vector<int>{403});
    ClearReports();
    CScope_ReportDeprecation();  // reported once
    EXPECT_TRUE(Numbers().empty());

    CScope_SetLookupResult(&r, list, N("old_t"), 1);
    // Clearing discards the held warning, so the report that follows has nothing to say. The
    // lookup with 0 after it must not leave a new one behind either.
    CScope_ClearDeprecation();
    CScope_ReportDeprecation();
    CScope_SetLookupResult(&r, list, N("old_t"), 0);
    CScope_ReportDeprecation();
    EXPECT_TRUE(Numbers().empty());
}

// ---- argument-dependent lookup ----

TEST_F(MemberTest, ArgumentDependentLookupThroughPointerToNamespaceClass)
{
    // namespace N { struct S; void f(S*); }  void f(int);
    ScopeRecord *n = Namespace(global(), "N");
    ClassType *s = Class(n, "S");
    PointerType *ps = CDecl_NewPointerType(s);
    Object *nf = Func(n, "f", FuncType({ps}));
    Object *gf = Func(global(), "f", FuncType({&stsignedint}));
    ScopeObjectList *found = CScope_FindName(global(), N("f"));

    // Captures found by reference, so assigning a new list to it below changes what later calls
    // use. The argument node and its list are static and are reset on each call, which leaves a
    // single argument of the given type.
    auto callWith = [&](Type *argType) {
        static ENode arg;
        static ENodeList list;
        arg = {};
        arg.type = EOBJREF;
        arg.rtype = argType;
        list = {nullptr, &arg};
        return Entries(CScope_ArgumentDependentLookup(found, N("f"), &list));
    };
    // The pointer leads to S and S to its namespace N, so N::f joins the function already found
    // and is placed in front of it.
    EXPECT_EQ(callWith(ps), (std::vector<void *>{nf, gf}));
    // int belongs to no namespace, so the list stays as it was found.
    EXPECT_EQ(callWith(&stsignedint), std::vector<void *>{gf});
    // The element type is looked through as well: an array of pointers to S still leads to N.
    EXPECT_EQ(callWith(CDecl_NewArrayType(ps, 8)), (std::vector<void *>{nf, gf}));

    // A member function among the found ones suppresses it.
    ClassType *c = Class(global(), "C");
    FunctionType *mt = FuncType({});
    mt->flags = FUNC_FLAGS_METHOD;
    Func(c->members, "f", mt);
    // The starting list now holds just the member function. With the same argument type as before,
    // N::f is not added and the size stays 1.
    found = CScope_FindName(c->members, N("f"));
    EXPECT_EQ(callWith(ps).size(), 1u);
}

// ---- start-up ----

TEST_F(ScopeTest, AfterStartUpOnlyThePredefinedGlobalsExist)
{
    EXPECT_TRUE(CScope_OnlyPredefinedGlobals());
    ScopeNameEntry *newEntry = CScope_FindNameEntry(global(), CMangler_OperatorCode(329));
    ASSERT_NE(newEntry, nullptr);
    // The entry found by its operator code must be the very one the parser keeps a pointer to; a
    // second entry for that name would split its declarations.
    EXPECT_EQ(newEntry, CParser_GlobalNewEntry);
    auto *op = static_cast<Object *>(newEntry->first.object);
    EXPECT_TRUE(CParser_IsPredefinedAllocFunc(op));
    EXPECT_EQ(op->qual & Q_CPP_LINKAGE, Q_CPP_LINKAGE);
    auto *type = static_cast<FunctionType *>(op->type);
    EXPECT_EQ(type->result, &stvoidptr);
    EXPECT_EQ(type->args->type, &stunsignedint);
    EXPECT_EQ(type->attributes, FUNC_CALL_CDECL);
    for (ScopeNameEntry *e : {CParser_GlobalArrayNewEntry, CParser_GlobalDeleteEntry, CParser_GlobalArrayDeleteEntry})
        ASSERT_NE(e, nullptr);
    EXPECT_NE(
        static_cast<FunctionType *>(static_cast<Object *>(CParser_GlobalDeleteEntry->first.object)->type)->exspecs,
        nullptr);

    // A user declaration of operator new with the same type joins the
    // predeclared one, which then is no longer the only declaration.
    copts.cplusplus = 1;
    Func(global(), "?2", FuncType({&stunsignedint}, &stvoidptr));
    // op is the same object that passed this test above. The answer depends on what else is
    // declared under its name, so it can change after start-up.
    EXPECT_FALSE(CParser_IsPredefinedAllocFunc(op));
    EXPECT_FALSE(CScope_OnlyPredefinedGlobals());
}

}  // namespace
