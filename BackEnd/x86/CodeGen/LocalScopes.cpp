/*
 * Builds the tree of lexical scopes for the current function's variables and gives each scope a
 * code range. CodeGen_OpenScopes resets the tree, makes a root with an argument scope under it,
 * and replays the scope statements through CodeGen_BeginScope and CodeGen_EndScope.
 * CodeGen_AddDebugObject queues further objects outside the tree. CodeGen_FinishScopes runs after
 * encoding, since it reads instruction lengths and frame locations: it places leftover objects,
 * prunes, then computes ranges and folds scopes. These steps share the three scope pointers and
 * the extra object list, which must be reset for each function.
 */
#include "BackEnd/x86/CodeGen/LocalScopes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "BackEnd/x86/CodeGen/Asm.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

LocalScope *CodeGen_ScopeRoot = nullptr;
LocalScope *CodeGen_ArgumentScope = nullptr;
LocalScope *CodeGen_CurrentScope = nullptr;

namespace {

constexpr const char *kSource = "BackEnd/x86/CodeGen/CodeGen";

// Kept apart from the tree until CodeGen_FinishScopes has pruned it, so the frame location test is
// not applied to these objects.
LocalScopeObject *extraObjects = nullptr;

// Does not return, so callers go on to use the pointer they have just tested without an else
// branch.
[[noreturn]] void fail(const char *function, int line)
{
    MlInternalError(1, nullptr, kSource, function, line);
    CError_JumpToRecovery();
}

bool enabled() { return copts.sym && copts.emit_local_scopes; }

// The zeroed node has null links and null positions; CodeGen_ComputeScopeRanges later takes a null
// position as missing and puts in that of the function body.
LocalScope *newScope()
{
    auto *s = static_cast<LocalScope *>(Mem_FunctionAlloc(sizeof(LocalScope)));
    std::memset(s, 0, sizeof *s);
    return s;
}

// Appends at the end, so siblings stay in the order they were opened. The child's nextSibling must
// still be null, as newScope leaves it.
void addChild(LocalScope *parent, LocalScope *child)
{
    child->parent = parent;
    if (parent->lastChild)
        parent->lastChild->nextSibling = child;
    else
        parent->firstChild = child;
    parent->lastChild = child;
}

// Makes no test for duplicates; CodeGen_FinishScopes asks inTree first for parameters and locals.
void CodeGen_InsertInScope(LocalScope *scope, Object *object)
{
    if (!scope)
        fail("CodeGen_InsertInScope", 2369);
    auto *node = static_cast<LocalScopeObject *>(Mem_FunctionAlloc(sizeof(LocalScopeObject)));
    node->object = object;
    node->next = scope->objects;
    scope->objects = node;
}

// Compares source and offset, so two separate SourceRef records of one place are equal. Two null
// pointers are equal as well, which is why CodeGen_BeginScope tests its position for null before
// it calls this.
bool samePosition(const SourceRef *a, const SourceRef *b)
{
    if (a == b)
        return true;
    return a && b && a->source == b->source && SourceRef_Offset(*a) == SourceRef_Offset(*b);
}

bool hasPosition(const SourceRef *p) { return p && p->source && p->source != SourceRef_NoPosition(); }

// Two missing positions are not on one line.
bool sameLine(const SourceRef *a, const SourceRef *b)
{
    return hasPosition(a) && hasPosition(b) && a->source == b->source && (a->line & 0x3FFFFFF) == (b->line & 0x3FFFFFF);
}

// Each end also overwrites the end of all enclosing scopes, so an outer scope finally holds the
// last end position seen in it or below it.
void setEndUpwards(LocalScope *s, const SourceRef *position)
{
    for (; s; s = s->parent)
        s->endPosition = position;
}

bool inTree(LocalScope *scope, Object *object) { return CodeGen_FindScopeOfObject(scope, object) != nullptr; }

// Walks by the address of the link, so the head needs no special case, and after a removal the
// same link is tested again. Objects that are not DATA_KIND_LOCAL stay whatever their location.
void CodeGen_PruneScopeObjects(LocalScope *s)
{
    for (LocalScopeObject **p = &s->objects; *p;) {
        Object *o = (*p)->object;
        if (o->datatype == DATA_KIND_LOCAL &&
            (!StackFrame_HasObjectLocation(o) || !StackFrame_IsObjectLocationValid(o)))
            *p = (*p)->next;
        else
            p = &(*p)->next;
    }
    for (LocalScope *c = s->firstChild; c; c = c->nextSibling)
        CodeGen_PruneScopeObjects(c);
}

// The basic block of the first instruction at or after a code offset (the
// last instruction's when none is): the flow graph's node when it exists,
// else a count of the block boundaries before it (targets of jumps and the
// instructions after jumps). A jump to the very next label, and a return
// (a jump to the exit label, which the epilogue ends anyway), make none.
uintptr_t blockAt(int32_t offset)
{
    // Labels that some jump really reaches; other labels start no block in the count below.
    std::vector<uint32_t> targets;
    auto ignored = [](const Inst *i) {
        return i->op[0].mode == OmLabel && (i->op[0].value == 0 || (i->next && i->next->opcode == OP_LABEL &&
                                                                    i->next->op[0].value == i->op[0].value));
    };
    for (Inst *i = InstList.first; i; i = i->next)
        if ((i->opcode == OP_JMP || i->opcode == OP_JCC) && i->op[0].mode == OmLabel && !ignored(i))
            targets.push_back(i->op[0].value);
    int32_t a = int32_t(Asm_GetStartAddr());
    uintptr_t block = 0;
    bool afterJump = false;
    for (Inst *i = InstList.first; i; i = i->next) {
        bool target = i->opcode == OP_LABEL && i->op[0].mode == OmLabel &&
                      std::find(targets.begin(), targets.end(), i->op[0].value) != targets.end();
        // One test for both causes, so a targeted label right after a jump counts once. For a
        // conditional jump to L, a move, then L, the move is in block 1 and L in block 2.
        if (target || afterJump)
            ++block;
        afterJump = Inst_IsBranch(i) && !ignored(i);
        // The result is either a node address or a count, so it is only good for comparing two
        // results for equality.
        if (a >= offset || !i->next)
            return i->node ? reinterpret_cast<uintptr_t>(i->node) : block;
        a += i->length;
    }
    return 0;
}

// Names are compared by pointer and unnamed objects are skipped. Folding scopes that share a name
// would leave an inner variable and the one it hides in a single scope.
bool sharesName(const LocalScope *s, const LocalScope *c)
{
    for (LocalScopeObject *a = s->objects; a; a = a->next)
        for (LocalScopeObject *b = c->objects; b; b = b->next)
            if (a->object->name && a->object->name == b->object->name)
                return true;
    return false;
}

// Settles the range of `s` before visiting the children, because they are clamped to it, and folds
// afterwards, when the child has already absorbed its own single child.
void CodeGen_ComputeScopeRanges(LocalScope *s, const FunctionBody *body)
{
    const SourceRef *begin = &body->begin, *end = &body->end;
    if (!hasPosition(s->startPosition) || s == CodeGen_ScopeRoot)
        s->startPosition = begin;
    if (!hasPosition(s->endPosition) || s == CodeGen_ScopeRoot)
        s->endPosition = end;
    int32_t functionEnd;
    if (s != CodeGen_ArgumentScope) {
        // The starting values are inverted, so a scope that no instruction matches keeps start
        // above end and falls into the whole-function case below. An instruction at 10 of length 3
        // that matches both tests gives 10 to 13.
        s->startOffset = 0x7FFFFFFF;
        s->endOffset = 0;
        int32_t a = int32_t(Asm_GetStartAddr());
        for (Inst *i = InstList.first; i; i = i->next) {
            const SourceRef *p = i->srcPos;
            // The start is the lowest address of code from the scope's first position or later in
            // the same source; code moved ahead of the rest therefore pulls the start down.
            if (p && p->source == s->startPosition->source &&
                SourceRef_Offset(*p) >= SourceRef_Offset(*s->startPosition) && a < s->startOffset)
                s->startOffset = a;
            // The end is exclusive and follows the last instruction in code order that lies at or
            // before the end position.
            if (p && p->source == s->endPosition->source && SourceRef_Offset(*p) <= SourceRef_Offset(*s->endPosition) &&
                s->endOffset <= a)
                s->endOffset = a + i->length;
            a += i->length;
        }
        functionEnd = a;
    } else {
        // The argument scope takes its range from the prologue and epilogue, not from source
        // positions. An epilogue offset of 0 means none was recorded, and the current address
        // stands in.
        s->startOffset = int32_t(Asm.prologOffset);
        s->endOffset = int32_t(Asm.epilogOffset ? Asm.epilogOffset : Asm_GetCurrentAddr());
        if (Asm.prologInst && Asm.prologInst->srcPos)
            s->startPosition = Asm.prologInst->srcPos;
        if (Asm.epilogInst && Asm.epilogInst->srcPos)
            s->endPosition = Asm.epilogInst->srcPos;
        functionEnd = int32_t(Asm_GetCurrentAddr());
    }
    if (s->startOffset > s->endOffset) {
        s->startOffset = int32_t(Asm_GetStartAddr());
        s->startPosition = begin;
        s->endOffset = functionEnd;
        s->endPosition = end;
    } else if (s->startOffset == s->endOffset && s->endOffset < functionEnd) {
        // An empty range that stops short of the function's end is stretched to that end.
        s->endOffset = functionEnd;
        s->endPosition = end;
    }
    if (LocalScope *p = s->parent) {
        // A child may not reach past its parent. The end position follows the clamp only when both
        // are in the same source.
        if (s->endOffset > p->endOffset) {
            s->endOffset = p->endOffset;
            if (s->endPosition && p->endPosition && s->endPosition->source == p->endPosition->source)
                s->endPosition = p->endPosition;
        }
        // When scope and parent begin on one line the child takes the parent's earlier start, as a
        // line gives no way to tell them apart; the end is treated alike.
        if (s->startOffset > p->startOffset && sameLine(s->startPosition, p->startPosition))
            s->startOffset = p->startOffset;
        if (s->endOffset < p->endOffset && sameLine(s->endPosition, p->endPosition))
            s->endOffset = p->endOffset;
    }
    for (LocalScope *c = s->firstChild; c; c = c->nextSibling)
        CodeGen_ComputeScopeRanges(c, body);
    // A single child that adds nothing visible is folded into its parent.
    LocalScope *c = s->firstChild;
    if (c && c == s->lastChild) {
        // The argument scope ends at the epilogue, a block of its own: the
        // function body's outermost block, which runs from the entry block to
        // the return, is matched by its start alone.
        bool sameEnd = s == CodeGen_ArgumentScope || blockAt(s->endOffset) == blockAt(c->endOffset);
        // Folds when the parent has no objects, when both ranges are equal, or when no name is
        // shared and both scopes start and end in the same blocks.
        bool merge = !s->objects || (c->startOffset == s->startOffset && c->endOffset == s->endOffset) ||
                     (!sharesName(s, c) && blockAt(s->startOffset) == blockAt(c->startOffset) && sameEnd);
        if (merge) {
            LocalScopeObject *tail = c->objects;
            if (tail) {
                while (tail->next)
                    tail = tail->next;
                // The child's objects go in front of the parent's, so the merged list still has
                // the inner ones first.
                tail->next = s->objects;
                s->objects = c->objects;
            }
            s->firstChild = c->firstChild;
            s->lastChild = c->lastChild;
            if (c == CodeGen_ArgumentScope) {
                // The outer scope takes over the prologue-to-epilogue range when the argument
                // scope is folded into it.
                s->startOffset = c->startOffset;
                s->endOffset = c->endOffset;
            }
        }
    }
}

}  // namespace

void CodeGen_ResetScopes()
{
    CodeGen_ScopeRoot = CodeGen_ArgumentScope = CodeGen_CurrentScope = nullptr;
    extraObjects = nullptr;
}

// Depth first, with a scope's own objects before its children; a null scope gives null, so callers
// may pass a closed current scope.
LocalScope *CodeGen_FindScopeOfObject(LocalScope *scope, Object *object)
{
    if (!scope)
        return nullptr;
    for (LocalScopeObject *o = scope->objects; o; o = o->next)
        if (o->object == object)
            return scope;
    for (LocalScope *c = scope->firstChild; c; c = c->nextSibling)
        if (LocalScope *found = CodeGen_FindScopeOfObject(c, object))
            return found;
    return nullptr;
}

void CodeGen_OpenScopes(Statement *statements)
{
    // Reset before the option test: with the options off the root stays null instead of pointing
    // at the previous function's tree.
    CodeGen_ResetScopes();
    if (!enabled())
        return;
    CodeGen_ScopeRoot = CodeGen_CurrentScope = newScope();
    CodeGen_ArgumentScope = newScope();
    addChild(CodeGen_ScopeRoot, CodeGen_ArgumentScope);
    // The argument scope is current during the replay, so the scopes of the body nest below the
    // parameters.
    CodeGen_CurrentScope = CodeGen_ArgumentScope;
    for (ObjectList *a = CFunc_Arguments; a; a = a->next)
        CodeGen_InsertInScope(CodeGen_ArgumentScope, a->object);
    for (Statement *s = statements; s; s = s->next) {
        if (s->type != ST_EXPRESSION || !s->expr)
            continue;
        if (s->expr->type == ESCOPEBEGIN)
            CodeGen_BeginScope(s->expr->object, &s->sourcePos);
        else if (s->expr->type == ESCOPEEND)
            CodeGen_EndScope(s->expr->object, &s->sourcePos);
    }
}

// Objects that begin where the current scope began join it instead of opening another. Objects
// that are not DATA_KIND_LOCAL open no scope, and CodeGen_EndScope skips them by the same test.
void CodeGen_BeginScope(Object *object, const SourceRef *position)
{
    if (!enabled())
        return;
    if (!object)
        fail("CodeGen_BeginScope", 2447);
    if (object->datatype != DATA_KIND_LOCAL)
        return;
    LocalScope *target;
    if (CodeGen_CurrentScope && position && samePosition(CodeGen_CurrentScope->startPosition, position)) {
        target = CodeGen_CurrentScope;
    } else {
        LocalScope *n = newScope();
        n->startPosition = position;
        if (CodeGen_CurrentScope) {
            addChild(CodeGen_CurrentScope, n);
        } else if (!CodeGen_ScopeRoot) {
            CodeGen_ScopeRoot = n;
        } else {
            // Every scope was closed: a new root holds the old one and this.
            LocalScope *old = CodeGen_ScopeRoot;
            // The new root copies the old one's positions, then drops the objects and links, as
            // the old root keeps its own objects and becomes the first child.
            LocalScope *root = newScope();
            *root = *old;
            root->parent = nullptr;
            root->objects = nullptr;
            root->firstChild = old;
            root->lastChild = n;
            old->nextSibling = n;
            old->parent = root;
            n->parent = root;
            CodeGen_ScopeRoot = root;
        }
        CodeGen_CurrentScope = n;
        target = n;
    }
    CodeGen_InsertInScope(target, object);
}

void CodeGen_EndScope(Object *object, const SourceRef *position)
{
    if (!enabled())
        return;
    if (!object)
        fail("CodeGen_EndScope", 2510);
    if (object->datatype != DATA_KIND_LOCAL)
        return;
    LocalScope *s = CodeGen_FindScopeOfObject(CodeGen_CurrentScope, object);
    // The object may belong to a scope that is no longer under the current one, so the whole tree
    // is searched next.
    if (!s)
        s = CodeGen_FindScopeOfObject(CodeGen_ScopeRoot, object);
    if (!s) {
        // An end without a begin opens a scope that has no start position; the range computation
        // later starts it at the function body.
        CodeGen_BeginScope(object, nullptr);
        s = CodeGen_FindScopeOfObject(CodeGen_CurrentScope, object);
        if (!s)
            fail("CodeGen_EndScope", 2534);
    }
    // Only the first end of a scope steps out of it. With two locals in one scope, the second end
    // finds the scope below the current one and leaves the current scope alone.
    if (s == CodeGen_CurrentScope)
        CodeGen_CurrentScope = s->parent;
    setEndUpwards(s, position);
}

// Each object is queued once. The scope options are not tested here; CodeGen_FinishScopes ignores
// the queue when they are off.
void CodeGen_AddDebugObject(Object *object)
{
    if (AsmMode)
        return;
    for (LocalScopeObject *o = extraObjects; o; o = o->next)
        if (o->object == object)
            return;
    auto *node = static_cast<LocalScopeObject *>(Mem_FunctionAlloc(sizeof(LocalScopeObject)));
    node->object = object;
    node->next = extraObjects;
    extraObjects = node;
}

void CodeGen_FinishScopes(const FunctionBody *body)
{
    if (!enabled() || !CodeGen_ScopeRoot)
        return;
    // Parameters and locals no ESCOPEBEGIN placed: those with storage.
    for (ObjectList *a = CFunc_Arguments; a; a = a->next)
        if (StackFrame_HasObjectLocation(a->object) && !inTree(CodeGen_ScopeRoot, a->object))
            CodeGen_InsertInScope(CodeGen_ArgumentScope, a->object);
    for (ObjectList *l = CFunc_Locals; l; l = l->next)
        if (StackFrame_HasObjectLocation(l->object) && !inTree(CodeGen_ScopeRoot, l->object))
            CodeGen_InsertInScope(CodeGen_ScopeRoot, l->object);
    // Pruning comes after the leftovers, so those with an invalid location go too, and before the
    // extra objects, so those stay.
    CodeGen_PruneScopeObjects(CodeGen_ScopeRoot);
    // Unnamed objects and names that begin with '@' get no debug record here.
    for (LocalScopeObject *o = extraObjects; o; o = o->next)
        if (o->object->name && o->object->name->text[0] != '@')
            CodeGen_InsertInScope(CodeGen_ScopeRoot, o->object);
    if (InstList.last) {
        if (CodeGen_CurrentScope == CodeGen_ArgumentScope)
            CodeGen_CurrentScope = CodeGen_ArgumentScope->parent;
        // The argument scope and the root end at the last instruction's position, replacing the
        // ends that inner scopes passed up.
        setEndUpwards(CodeGen_ArgumentScope, InstList.last->srcPos);
    }
    CodeGen_ComputeScopeRanges(CodeGen_ScopeRoot, body);
}
