// Constructor initializer lists: the entries a constructor's `: ...` list
// names, one per base class or data member, and the expression each builds.
#pragma once

#include <cstdint>

struct ClassType;
struct ClassMember;
struct ENode;
struct ENodeList;
struct Type;

struct CtorInitializer {
    CtorInitializer *next;  // the entry parsed before this one
    ENodeList *arguments;   // what the entry was written with
    ENode *expression;      // once built: the initialization, or null when nothing is done
    Type *base;             // a base-class entry's class
    ClassMember *member;    // a data-member entry's member
    uint8_t ismember;
    uint8_t built;
};

// With the constructor's function scope current: reads the list at the
// current token (nothing without `:`) and appends its ECTORINIT statement.
void CFunc_ParseCtorInitializers();
void CFunc_BuildCtorInitializer(CtorInitializer *entry);
// Reference and const data members that the list leaves uninitialized.
void CFunc_CheckMemberInitializers(ClassType *tclass, CtorInitializer *list);
