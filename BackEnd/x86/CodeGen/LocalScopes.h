// The lexical scopes of a function's locals for the debug records: a tree
// opened before code generation from the ESCOPEBEGIN/ESCOPEEND statements
// and completed, with code ranges, once the code is encoded.
#pragma once

#include <cstdint>

struct Object;
struct SourceRef;
struct Statement;
struct FunctionBody;

struct LocalScopeObject {
    LocalScopeObject *next;
    Object *object;
};

struct LocalScope {
    LocalScopeObject *objects;  // newest first
    const SourceRef *startPosition;
    const SourceRef *endPosition;
    int32_t startOffset;
    int32_t endOffset;
    LocalScope *parent;
    LocalScope *firstChild;
    LocalScope *lastChild;
    LocalScope *nextSibling;
};

// The tree of the function being generated (null when `sym` or
// `emit_local_scopes` is off).
extern LocalScope *CodeGen_ScopeRoot;
extern LocalScope *CodeGen_ArgumentScope;
extern LocalScope *CodeGen_CurrentScope;

// Opens the tree: the root, the argument scope with the parameters, then a
// scope change for each ESCOPEBEGIN/ESCOPEEND statement in order.
void CodeGen_OpenScopes(Statement *statements);
void CodeGen_BeginScope(Object *object, const SourceRef *position);
void CodeGen_EndScope(Object *object, const SourceRef *position);
LocalScope *CodeGen_FindScopeOfObject(LocalScope *scope, Object *object);
// An object no statement declares that the debug records must describe.
void CodeGen_AddDebugObject(Object *object);
// After encoding: the remaining parameters and locals, locals without a
// frame slot removed, the extra debug objects, and each scope's code range.
void CodeGen_FinishScopes(const FunctionBody *body);
// Per-function reset.
void CodeGen_ResetScopes();
