#include "FrontEnd/C/CScope.h"

#include <gtest/gtest.h>

#include <vector>

#include "FrontEnd/C/CParser.h"

namespace {

std::vector<Object *> collect(ScopeRecord *scope) {
    std::vector<Object *> out;
    ScopeIterator it;
    CScope_InitObjectIterator(&it, scope);
    while (Object *o = CScope_NextObject(&it))
        out.push_back(o);
    return out;
}

TEST(CScope, IteratesObjectsOfPlainAndHashedScopes) {
    Object a{}, b{}, c{};
    a.otype = b.otype = c.otype = 5;
    uint8_t typeName[8] = {2};  // a type-name entry is skipped

    ScopeNameEntry second{};
    second.first.object = &c;
    ScopeObjectList more{nullptr, &b};
    ScopeObjectList tag{&more, typeName};
    ScopeNameEntry first{};
    first.next = &second;
    first.first = {&tag, &a};

    ScopeRecord plain{};
    plain.names = &first;
    EXPECT_EQ(collect(&plain), (std::vector<Object *>{&a, &b, &c}));

    ScopeRecord empty{};
    EXPECT_TRUE(collect(&empty).empty());

    std::vector<ScopeNameEntry *> buckets(SCOPE_BUCKETS, nullptr);
    ScopeRecord hashed{};
    hashed.hashed = 1;
    hashed.names = buckets.data();
    EXPECT_TRUE(collect(&hashed).empty());

    ScopeNameEntry last{};
    last.first.object = &c;
    first.next = nullptr;
    buckets[0] = &first;
    buckets[1023] = &last;
    EXPECT_EQ(collect(&hashed), (std::vector<Object *>{&a, &b, &c}));
}

}  // namespace
