/*
 * Works out which variables evaluating an expression node may read and which ones it may
 * overwrite, as bit sets indexed by variable number. Named accesses add a single bit; pointer
 * accesses, calls and asm fall back on worst-case sets built once from the variable list.
 * IRO_CollectDepends clears or reallocates IRO_Depends and the four result flags before it walks a
 * tree, while IRO_SetFuncKills looks at one node and adds to whatever IRO_FuncKills already holds.
 * Both build the worst-case sets on demand if they are absent, and both use IRO_WorstCaseSet as
 * scratch space. Bit 0 stands for memory that no numbered variable describes.
 */
#include "FrontEnd/Optimizer/IroDependsKills.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroAddress.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroStdFunc.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <algorithm>
#include <vector>

BitVector *IRO_MemoryVars = nullptr;
BitVector *IRO_WritableMemoryVars = nullptr;
// Null unless function effects are obeyed, so it has to be tested before use. Volatile objects are
// left out along with locals.
BitVector *IRO_GlobalMemoryVars = nullptr;
// Scratch: each merge overwrites it, so nothing may rely on its contents afterwards.
BitVector *IRO_WorstCaseSet = nullptr;
uint32_t IRO_MaxMemoryVarSize = 0;
BitVector *IRO_Depends = nullptr;
BitVector *IRO_FuncKills = nullptr;
// Set when the evaluation may fault: a read through an unresolved pointer, an index that is not
// constant, or a division whose divisor is not a nonzero constant.
bool IRO_CouldError = false;
bool IRO_HasSideEffects = false;
// Set together with IRO_HasSideEffects, so that the call can be told apart from one that really
// stops the walk.
bool IRO_CallsConstFunction = false;
// Wherever this is set, IRO_HasSideEffects is set too.
bool IRO_TouchesVolatile = false;

namespace {

constexpr uint32_t kSizeCap = 1024;
// Entry s holds bit 0 and the writable memory variables of at least s bytes, since an access of s
// bytes must fit in the object it touches. Sizes above the cap share the last entry. Neighbouring
// entries may be the same vector, so none may be altered once the table is built.
BitVector *gBySize[kSizeCap + 1];

// The effect bits of a function type.
constexpr uint8_t kPure = 0x01;
constexpr uint8_t kConst = 0x02;
constexpr uint8_t kModifiesErrno = 0x04;

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/Optimizer/IroDependsKills", line); }

// Variables are numbered from 1 to IRO_NumVars, and bit 0 needs a place as well.
uint32_t setBits() { return IRO_NumVars + 1; }

// A set made before the function gained variables is made anew.
bool holdsEveryVar(const BitVector *v) { return v && uint64_t(v->size) * 32 > IRO_NumVars; }

BitVector *newSet()
{
    BitVector *v = nullptr;
    BitVect_Alloc(&v, setBits());
    BitVect_SetBit(0, v);
    return v;
}

// Index 0 is refused because that bit already has its own meaning; an index past IRO_NumVars would
// fall outside the set.
void addVar(const IroVar *var, BitVector *set)
{
    if (!var || var->index == 0 || var->index > IRO_NumVars)
        internal(__LINE__);
    BitVect_SetBit(var->index, set);
}

// Only such variables can be reached other than by name; the rest never enter a worst-case set.
bool isMemoryVar(const IroVar *v)
{
    return v->addressed || v->object->datatype == DATA_KIND_DATA || v->object->datatype == DATA_KIND_ABSOLUTE;
}

// A store may change it: not read-only, or a class object, whose
// constructor and destructor write even a const one.
bool isWritable(const IroVar *v)
{
    const Object *o = v->object;
    // The object's own constness: a pointer's lives in its pointer type,
    // while the object's qualifiers are those of what it points to.
    return !CParser_IsConstObject(o) || (o->type && o->type->kind == TK_CLASS);
}

// An object without a type counts as the largest size, which puts it in the set for every smaller
// access.
uint32_t cappedSize(const Type *type) { return type ? std::min(type->size, kSizeCap) : kSizeCap; }

uint8_t calleeEffects(const LinearNode *call)
{
    const Type *t = call->callType;
    if (!t || t->kind != TK_FUNC)
        return 0;
    return static_cast<const FunctionType *>(t)->extra & (kPure | kConst | kModifiesErrno);
}

bool obeysEffects() { return copts.opt_obeyfunceffects != 0; }

void copyWorstCase(BitVector *dst, BitVector *const *table, uint32_t index)
{
    // An access larger than every writable memory variable can hit none of them, so only bit 0 is
    // left. With a largest variable of 8 bytes, a 16-byte store gives just that bit.
    BitVector *src = index <= IRO_MaxMemoryVarSize ? table[index] : nullptr;
    if (src) {
        BitVect_Copy(src, dst);
    } else {
        BitVect_Clear(dst);
        BitVect_SetBit(0, dst);
    }
}

bool isAssignedIndirection(const LinearNode *n)
{
    return n->kind == LK_MONADIC && n->op == EINDIRECT && (n->flags & LN_ASSIGNED);
}

void getWorstCaseUses(BitVector *dst, LinearNode *node)
{
    if (isAssignedIndirection(node)) {
        copyWorstCase(dst, gBySize, cappedSize(node->type));
        return;
    }
    // A const callee reads no memory and yields the empty set, without even bit 0. A pure one
    // reads the nonlocal, nonvolatile variables. Any other node, including a plain load through a
    // pointer, gets all memory variables.
    if (node->kind == LK_FUNCCALL && obeysEffects()) {
        uint8_t effects = calleeEffects(node);
        if (effects & kConst) {
            BitVect_Clear(dst);
            return;
        }
        if ((effects & kPure) && IRO_GlobalMemoryVars) {
            BitVect_Copy(IRO_GlobalMemoryVars, dst);
            return;
        }
    }
    BitVect_Copy(IRO_MemoryVars, dst);
}

void getWorstCaseKills(BitVector *dst, LinearNode *node)
{
    if (isAssignedIndirection(node)) {
        copyWorstCase(dst, gBySize, cappedSize(node->type));
        return;
    }
    if (node->kind == LK_FUNCCALL && obeysEffects() && (calleeEffects(node) & (kPure | kConst))) {
        if (!(calleeEffects(node) & kModifiesErrno)) {
            BitVect_Clear(dst);
            return;
        }
        // With errno identified, the call kills that one variable, or nothing if the lookup finds
        // no variable for it. If it is not identified, control falls through to the full writable
        // set.
        if (IRO_IsErrnoKnown()) {
            BitVect_Clear(dst);
            if (IroVar *errnoVar = IRO_FindErrnoVar())
                addVar(errnoVar, dst);
            return;
        }
        IRO_Log("IRO_SetFuncKills: node %d is treated worst-case since 'errno' is not known\n", int(node->index));
    }
    BitVect_Copy(IRO_WritableMemoryVars, dst);
}

void mergeWorstCaseUses(LinearNode *node)
{
    getWorstCaseUses(IRO_WorstCaseSet, node);
    BitVect_Or(IRO_WorstCaseSet, IRO_Depends);
}

void mergeWorstCaseKills(LinearNode *node)
{
    getWorstCaseKills(IRO_WorstCaseSet, node);
    BitVect_Or(IRO_WorstCaseSet, IRO_FuncKills);
}

// The objects the clean-up actions in force at a throwing node name are
// read and written when it throws; they are not told apart here, so such a
// node reaches every variable.
bool throwsIntoActions(LinearNode *node)
{
    return node->statement && node->statement->actions && IRO_NodeMayThrow(node);
}

// Never creates a variable: null means the object has not been given one, and the callers must
// then assume more.
IroVar *existingVar(Object *object) { return object ? static_cast<IroVar *>(object->iroVar) : nullptr; }

void noteVolatileObject(const Object *object)
{
    if (CParser_IsVolatileObject(object)) {
        IRO_TouchesVolatile = true;
        IRO_HasSideEffects = true;
    }
}

// Matches the reference to an object, which is its address; a read of its value is an indirection
// above this node.
Object *objectRef(const LinearNode *n)
{
    return n && n->kind == LK_OPERAND && n->enode && n->enode->type == EOBJREF ? n->enode->object : nullptr;
}

void collectDependsRec(LinearNode *node, bool stopEarly, bool recurse);

// A read through the address `address` by the indirection `node`.
void dependsThroughPointer(LinearNode *node, LinearNode *address)
{
    if (address->kind == LK_DIADIC && address->op == EADD) {
        std::vector<LinearNode *> terms;
        IRO_DecomposeAddress(address, terms);
        LinearNode *base = nullptr;
        int bases = 0, others = 0;
        // Sorts the terms of the sum into object addresses, constants and the rest. For an array's
        // address plus 8 there is one base and no other term, so only the array is read and no
        // error is possible; adding a variable index makes one other term.
        for (LinearNode *t : terms) {
            if (objectRef(t)) {
                base = t;
                ++bases;
            } else if (!IRO_IsIntConstOperand(t)) {
                ++others;
            }
        }
        if (bases == 1) {
            if (IroVar *v = existingVar(objectRef(base))) {
                noteVolatileObject(v->object);
                addVar(v, IRO_Depends);
                if (others)
                    IRO_CouldError = true;  // an index may leave the object
                return;
            }
            // The one base has no variable to record, so the read is marked as an effect and then
            // handled like an unknown pointer.
            IRO_HasSideEffects = true;
        }
    }
    IRO_CouldError = true;
    BitVect_SetBit(0, IRO_Depends);
    mergeWorstCaseUses(node);
}

void dependsOfCall(LinearNode *node, bool stopEarly, bool recurse)
{
    IRO_HasSideEffects = true;
    // A const call goes on even under stopEarly, so that its arguments are still examined; any
    // other call ends there with the side-effect flag set and its reads not gathered.
    if (obeysEffects() && (calleeEffects(node) & kConst))
        IRO_CallsConstFunction = true;
    else if (stopEarly)
        return;
    mergeWorstCaseUses(node);
    if (throwsIntoActions(node))
        BitVect_SetAll(IRO_Depends);
    if (recurse) {
        // The callee and the arguments are walked with stopEarly off, because the flags this call
        // has just set would otherwise be able to cut the walk short.
        if (node->callee)
            collectDependsRec(node->callee, false, true);
        for (int k = node->argCount - 1; k >= 0; --k)
            collectDependsRec(node->args[k], false, true);
    }
}

// An asm statement always has effects the passes do not see (registers,
// flags): it is never taken for a value without side effects.
void dependsOfAsm(LinearNode *node)
{
    IRO_HasSideEffects = true;
    AsmEffects e;
    if (!IRO_DescribeAsm(node, &e)) {
        // Without the back end's description it may read anything.
        BitVect_SetAll(IRO_Depends);
        return;
    }
    for (uint32_t k = 0; k < e.entryCount; ++k) {
        const AsmEffects::Entry &entry = e.entries[k];
        // Comes before the access test, so that a volatile object is noted even for an entry that
        // adds no dependence.
        noteVolatileObject(entry.object);
        if (entry.access == 3)
            continue;
        if (IroVar *v = existingVar(entry.object))
            addVar(v, IRO_Depends);
    }
    if (e.writesMemory || e.readsMemory || e.transfersControl)
        BitVect_SetAll(IRO_Depends);
    if (e.calls) {
        mergeWorstCaseUses(node);
        if (node->statement && node->statement->actions)
            BitVect_SetAll(IRO_Depends);
    }
}

void collectDependsRec(LinearNode *node, bool stopEarly, bool recurse)
{
    if (!node)
        return;
    if (node->type && CParser_IsVolatileType(node->type, node->qualifiers & (LQ_CONST | LQ_VOLATILE))) {
        IRO_TouchesVolatile = true;
        IRO_HasSideEffects = true;
    }
    // Once a const call has been met this exit no longer applies, and the walk carries on into the
    // siblings; an assignment or another call still returns by its own test.
    if (IRO_HasSideEffects && !IRO_CallsConstFunction && stopEarly)
        return;
    switch (node->kind) {
    // An operand alone reads nothing, as even an object reference is just an address.
    case LK_OPERAND:
    case LK_SCOPEMARKER: return;
    case LK_MONADIC: {
        if (node->op < 112 && OpAssigns[node->op]) {
            IRO_HasSideEffects = true;
            if (stopEarly)
                return;
        }
        LinearNode *operand = node->a;
        // Assigned and loaded indirections are treated alike here, so when an assignment is walked
        // to the end, its destination also appears in IRO_Depends.
        if (node->op == EINDIRECT) {
            // A bitfield node sits between the indirection and the address; stepping over it lets
            // the whole object count as read.
            if (operand && operand->kind == LK_MONADIC && operand->op == EBITFIELD)
                operand = operand->a;
            if (Object *o = objectRef(operand)) {
                if (IroVar *v = existingVar(o)) {
                    noteVolatileObject(o);
                    addVar(v, IRO_Depends);
                } else {
                    IRO_HasSideEffects = true;
                }
            } else if (operand) {
                dependsThroughPointer(node, operand);
            }
        }
        if (recurse)
            collectDependsRec(operand, stopEarly, recurse);
        return;
    }
    case LK_DIADIC:
        if (node->op < 112 && OpAssigns[node->op]) {
            IRO_HasSideEffects = true;
            if (stopEarly)
                return;
        }
        // Dividing by the constant 4 cannot fail, while dividing by a variable or by the constant
        // 0 may.
        if ((node->op == EDIV || node->op == EMODULO) && (!IRO_IsIntConstOperand(node->b) || IRO_IsZeroConst(node->b)))
            IRO_CouldError = true;
        if (recurse) {
            collectDependsRec(node->a, stopEarly, recurse);
            collectDependsRec(node->b, stopEarly, recurse);
        }
        return;
    case LK_TRIADIC:
        if (node->op < 112 && OpAssigns[node->op]) {
            IRO_HasSideEffects = true;
            if (stopEarly)
                return;
        }
        if (recurse) {
            collectDependsRec(node->a, stopEarly, recurse);
            collectDependsRec(node->b, stopEarly, recurse);
            collectDependsRec(node->c, stopEarly, recurse);
        }
        return;
    case LK_FUNCCALL: dependsOfCall(node, stopEarly, recurse); return;
    case LK_ASM: dependsOfAsm(node); return;
    default: internal(__LINE__);
    }
}

}  // namespace

namespace {

void forgetMemorySets()
{
    // The pointers are dropped and nothing is freed. Table entries can share a vector, so freeing
    // them one by one would release the same one twice.
    IRO_MemoryVars = IRO_WritableMemoryVars = IRO_GlobalMemoryVars = IRO_WorstCaseSet = nullptr;
    IRO_MaxMemoryVarSize = 0;
    std::fill(std::begin(gBySize), std::end(gBySize), nullptr);
}

}  // namespace

// Also drops the two result sets, so the next query allocates them at the width then in force.
void IRO_ResetDependsKills()
{
    forgetMemorySets();
    IRO_Depends = IRO_FuncKills = nullptr;
}

// The result sets stay: a caller may be gathering kills into its own set.
void IRO_ComputeMemoryVarSets()
{
    forgetMemorySets();
    BitVect_Alloc(&IRO_WorstCaseSet, setBits());
    // The largest size has to be known first, because it bounds both the table lookups and the
    // downward pass at the end.
    for (IroVar *v = IRO_FirstVar; v; v = v->next)
        if (isMemoryVar(v) && isWritable(v))
            IRO_MaxMemoryVarSize = std::max(IRO_MaxMemoryVarSize, cappedSize(v->object->type));
    IRO_MemoryVars = newSet();
    IRO_WritableMemoryVars = newSet();
    if (obeysEffects())
        IRO_GlobalMemoryVars = newSet();
    for (IroVar *v = IRO_FirstVar; v; v = v->next) {
        if (!isMemoryVar(v))
            continue;
        addVar(v, IRO_MemoryVars);
        if (isWritable(v)) {
            addVar(v, IRO_WritableMemoryVars);
            // Every writable memory variable counts as one a pointer may
            // reach: a static of the function whose address it never takes
            // is not told apart from other statics.
            uint32_t size = cappedSize(v->object->type);
            if (!gBySize[size])
                gBySize[size] = newSet();
            addVar(v, gBySize[size]);
        }
        if (IRO_GlobalMemoryVars && v->object->datatype != DATA_KIND_LOCAL && !CParser_IsVolatileObject(v->object))
            addVar(v, IRO_GlobalMemoryVars);
    }
    // Needed when there is no writable memory variable: the maximum is then 0 and the loop above
    // filled no entry.
    if (!gBySize[IRO_MaxMemoryVarSize])
        gBySize[IRO_MaxMemoryVarSize] = newSet();
    // Runs downward so that each entry takes in the finished one above it. With variables of 4 and
    // 8 bytes, entries 7 to 5 alias entry 8, entry 4 gains the larger variable, and entries 3 to 0
    // alias entry 4.
    for (uint32_t s = IRO_MaxMemoryVarSize; s-- > 0;) {
        if (!gBySize[s])
            gBySize[s] = gBySize[s + 1];
        else
            BitVect_Or(gBySize[s + 1], gBySize[s]);
    }
}

void IRO_CollectDepends(LinearNode *node, bool allocate, bool stopEarly, bool recurse)
{
    if (!IRO_MemoryVars)
        IRO_ComputeMemoryVarSets();
    // Passing allocate leaves the previous vector intact for a caller that still holds it;
    // otherwise the earlier result is wiped in place.
    if (allocate || !holdsEveryVar(IRO_Depends))
        BitVect_Alloc(&IRO_Depends, setBits());
    else
        BitVect_Clear(IRO_Depends);
    IRO_CouldError = IRO_HasSideEffects = IRO_CallsConstFunction = IRO_TouchesVolatile = false;
    collectDependsRec(node, stopEarly, recurse);
}

// Adds to the set without clearing it and does not descend into operands, so a caller that wants a
// whole tree must visit every node.
void IRO_SetFuncKills(LinearNode *node)
{
    if (!IRO_MemoryVars)
        IRO_ComputeMemoryVarSets();
    if (!IRO_FuncKills)
        BitVect_Alloc(&IRO_FuncKills, setBits());
    else if (!holdsEveryVar(IRO_FuncKills))
        internal(__LINE__);  // the caller's set was made for fewer variables
    switch (node->kind) {
    case LK_MONADIC:
    case LK_DIADIC: {
        if (node->op >= 112 || !OpAssigns[node->op])
            return;
        // A store to an identified variable kills just that one.
        if (IroVar *v = IRO_FindAssignedVar(node, nullptr)) {
            addVar(v, IRO_FuncKills);
            return;
        }
        // The target is unknown, so unnamed memory is killed too. A 4-byte store through a pointer
        // then kills the writable memory variables of 4 bytes or more, and a 1-byte variable
        // survives.
        BitVect_SetBit(0, IRO_FuncKills);
        if (node->a)
            mergeWorstCaseKills(node->a);
        return;
    }
    case LK_FUNCCALL:
        // A pure or const call that leaves errno alone kills nothing by itself, though it may
        // still throw into clean-up actions below.
        if (!obeysEffects() || !(calleeEffects(node) & (kPure | kConst)) || (calleeEffects(node) & kModifiesErrno))
            mergeWorstCaseKills(node);
        if (throwsIntoActions(node))
            BitVect_SetAll(IRO_FuncKills);
        return;
    case LK_ASM: {
        AsmEffects e;
        if (!IRO_DescribeAsm(node, &e) || e.writesMemory) {
            BitVect_SetAll(IRO_FuncKills);
            return;
        }
        // Without a general memory write, only the listed operands are killed; one that has no
        // variable is recorded as unnamed memory.
        for (uint32_t k = 0; k < e.entryCount; ++k) {
            const AsmEffects::Entry &entry = e.entries[k];
            if (AsmEntryWrites(entry)) {
                if (IroVar *v = existingVar(entry.object))
                    addVar(v, IRO_FuncKills);
                else
                    BitVect_SetBit(0, IRO_FuncKills);
            }
        }
        if (e.calls) {
            mergeWorstCaseKills(node);
            // The clean-up actions in force at the instruction run when it
            // raises.
            if (node->statement && node->statement->actions)
                BitVect_SetAll(IRO_FuncKills);
        }
        return;
    }
    default: return;
    }
}

// Acts on the first of a node's two visits only, so each node is handled once.
void IRO_SetFuncKillsCallback(LinearNode *node, int isPre, void *)
{
    if (isPre)
        IRO_SetFuncKills(node);
}
