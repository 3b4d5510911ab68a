// Scopes: the scope record, its name entries and iteration over its objects.
//
// Only the records and the iteration are here so far; declaration, lookup and
// the current-scope state join this module later.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CDecl.h"

struct NameNode;
struct Object;

// One element of a name's declaration list; the first lives inside the
// ScopeNameEntry. `object` points at a record whose first byte is its entry
// kind (5 for an Object).
struct ScopeObjectList {
    ScopeObjectList *next;
    void *object;
};

struct ScopeNameEntry {
    ScopeNameEntry *next;
    NameNode *name;
    ScopeObjectList first;
};

struct ScopeUsingNode;

struct ScopeRecord {
    ScopeRecord *parent;
    NameNode *name;
    ScopeUsingNode *usingList;
    ClassType *ownerClass;
    ScopeNameEntry *bindings;
    void *names;  // ScopeNameEntry* list, or ScopeNameEntry*[1024] when hashed
    uint32_t nameCount;
    uint8_t hashed;
    uint8_t permanent;
    uint8_t internal;
    uint8_t templateParams;
    uint8_t forwarding;
};

constexpr int SCOPE_BUCKETS = 1024;

struct ScopeIterator {
    ScopeRecord *scope;
    ScopeNameEntry *entry;   // current bucket chain position
    ScopeObjectList *node;   // current object-list node
    int bucket;
};

void CScope_InitObjectIterator(ScopeIterator *it, ScopeRecord *scope);
// The next Object (entry kind 5) of the scope, or null at the end.
Object *CScope_NextObject(ScopeIterator *it);
