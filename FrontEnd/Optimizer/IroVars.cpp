/*
 * Gives the variables that the linear code names a numbered record, hangs it on the object's
 * iroVar, and keeps the records both in a list and in a table indexed by number. IRO_FindVariables
 * builds this from the linear list; IRO_UpdateVarFlags recomputes the addressed and memory marks
 * once the code has changed, and IRO_ClearVarRecords detaches the records again. The Find
 * functions lead from an assignment or address tree to its record. On top of the records sit the
 * loop-weighted use counts and the warning for locals read before any assignment, which also needs
 * the flow graph.
 */
#include "FrontEnd/Optimizer/IroVars.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CIRNames.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroAddress.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <cstring>
#include <vector>

IroVar *IRO_FirstVar = nullptr;
IroVar *IRO_LastVar = nullptr;
// The number of records and also the highest index in use. Numbering starts at 1, so slot 0 of the
// table stays null and a bit vector over the variables needs IRO_NumVars + 1 bits.
uint32_t IRO_NumVars = 0;
IroVar **IRO_VarTable = nullptr;

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IroVars";

[[noreturn]] void internal(int line) { CError_Internal(kModule, line); }

// The number of slots in IRO_VarTable. The two must change together, because store copies this
// many old slots when it grows the table.
uint32_t tableCapacity = 0;

bool isObjRefOperand(const LinearNode *n)
{
    return n && n->kind == LK_OPERAND && n->enode && n->enode->type == EOBJREF;
}

Object *objectOf(const LinearNode *n) { return isObjRefOperand(n) ? n->enode->object : nullptr; }

bool isLocal(const Object *o) { return o && o->datatype == DATA_KIND_LOCAL; }

// The value 2 in memoryOnly is the revocable one: it is set over a 0, other nonzero values are
// left alone, and IRO_UpdateVarFlags takes back a 2 but nothing else. A record whose object is not
// local gets just the addressed marks.
void markAddressed(IroVar *v)
{
    v->addressed = 1;
    v->mark = 1;
    if (isLocal(v->object) && v->memoryOnly == 0)
        v->memoryOnly = 2;
}

// Growth doubles until the index fits: with 16 slots, index 40 goes through 32 to 64. Fresh slots
// are zeroed so that a number without a stored record reads as null. Growing replaces
// IRO_VarTable, so a copy of that pointer must not be kept across a registration.
void store(IroVar *v)
{
    if (v->index >= tableCapacity) {
        uint32_t capacity = tableCapacity ? tableCapacity * 2 : 16;
        while (capacity <= v->index)
            capacity *= 2;
        auto **table = static_cast<IroVar **>(IroMalloc_Alloc(uint32_t(sizeof(IroVar *) * capacity)));
        std::memset(static_cast<void *>(table), 0, sizeof(IroVar *) * capacity);
        if (IRO_VarTable)
            std::memcpy(static_cast<void *>(table), IRO_VarTable, sizeof(IroVar *) * tableCapacity);
        IRO_VarTable = table;
        tableCapacity = capacity;
    }
    IRO_VarTable[v->index] = v;
}

// Works from the list, so records registered with storeIt off enter the table here. Five variables
// get 12 slots, which leaves room before store has to grow it; no variables still get 2.
void buildTable()
{
    tableCapacity = IRO_NumVars * 2 + 2;
    IRO_VarTable = static_cast<IroVar **>(IroMalloc_Alloc(uint32_t(sizeof(IroVar *) * tableCapacity)));
    std::memset(static_cast<void *>(IRO_VarTable), 0, sizeof(IroVar *) * tableCapacity);
    for (IroVar *v = IRO_FirstVar; v; v = v->next)
        if (v->index < tableCapacity)
            IRO_VarTable[v->index] = v;
}

// The node an address designates: looked through a bit-field, and the one
// object term of a sum.
LinearNode *addressOperand(LinearNode *a, bool *bitfield)
{
    if (!a)
        return nullptr;
    if (a->kind == LK_MONADIC && a->op == EBITFIELD) {
        // The flag is set but never cleared on the other paths, so the caller has to start it at
        // false.
        if (bitfield)
            *bitfield = true;
        a = a->a;
    }
    if (a && a->kind == LK_DIADIC && a->op == EADD) {
        std::vector<LinearNode *> terms;
        IRO_DecomposeAddress(a, terms);
        LinearNode *found = nullptr;
        int count = 0;
        for (LinearNode *t : terms)
            if (isObjRefOperand(t)) {
                found = t;
                ++count;
            }
        // With one object term, as in object + 8, that term is the base. With two there is no
        // telling which one the address designates, and with none there is nothing to find; both
        // give null.
        a = count == 1 ? found : nullptr;
    }
    return isObjRefOperand(a) ? a : nullptr;
}

// Yields the address that is stored through. A target that is not an indirection gives null, which
// addressOperand passes on.
LinearNode *assignedTarget(LinearNode *assign)
{
    if (!assign || !IRO_IsAssignmentNode(assign))
        return nullptr;
    LinearNode *t = assign->a;
    if (t && t->kind == LK_MONADIC && (t->op == EINDIRECT || t->op == EVECINDIRECT))
        return t->a;
    return nullptr;
}

bool hasVarKind(const Object *o) { return o && (o->datatype == 0 || o->datatype == 1 || o->datatype == 2); }

// `word` is an operand of a clean-up action, read as an object pointer; zero and objects of other
// datatypes are ignored. With existingOnly no record is made, and the one found is put in the
// table again. Otherwise a new record stays out of the table until buildTable runs.
void registerObject(uintptr_t word, bool addressed, bool existingOnly)
{
    auto *o = reinterpret_cast<Object *>(word);
    if (!o || !hasVarKind(o))
        return;
    IroVar *v = existingOnly ? static_cast<IroVar *>(o->iroVar) : IRO_RegisterVar(o, true, true, false);
    if (!v)
        return;
    if (addressed)
        markAddressed(v);
    if (existingOnly)
        store(v);
}

bool statementCanReachHandler(LinearNode *n) { return n->statement && IRO_NodeCanReachHandler(n); }

uint32_t useWeight(uint32_t depth)
{
    static const uint32_t kWeights[] = {1, 4, 16, 64};
    // Each loop level multiplies the weight by 4, and levels beyond the third count as the third:
    // depth 5 weighs 64, like depth 3.
    return kWeights[depth > 3 ? 3 : depth];
}

void weighLocal(LinearNode *operand, uint32_t depth)
{
    Object *o = objectOf(operand);
    if (!o)
        return;
    if (o->datatype == 6)
        internal(__LINE__);
    if (!isLocal(o))
        return;
    auto *v = static_cast<IroVar *>(o->iroVar);
    if (!v)
        return;
    uint32_t w = useWeight(depth);
    v->useWeight += w;
    v->weighed = 1;
    // An operand both read and written stands for two accesses, so at depth 2 it adds 16 + 16 =
    // 32.
    if ((operand->flags & LN_USED) && (operand->flags & LN_ASSIGNED))
        v->useWeight += w;
    // One occurrence without LN_IMMIND is enough to make IRO_IsRegisterCandidate refuse the local,
    // whatever its weight.
    if (!(operand->flags & LN_IMMIND) && v->memoryOnly == 0)
        v->memoryOnly = 2;
}

void weighAddressUses(LinearNode *a, uint32_t depth)
{
    // Goes down the right side of the sum in the loop and into the left sides by recursion, so
    // nested sums are covered term by term. A term counts when it loads a variable directly, or
    // when hook 1 accepts a two-operand node whose left side is such a load. Without that hook the
    // second form is not counted.
    while (a && a->kind == LK_DIADIC && a->op == EADD) {
        weighAddressUses(a->a, depth);
        a = a->b;
    }
    if (!a)
        return;
    if (a->kind == LK_MONADIC && a->op == EINDIRECT && isObjRefOperand(a->a)) {
        weighLocal(a->a, depth);
    } else if (a->kind == LK_DIADIC && IRO_Hooks[1] && reinterpret_cast<bool (*)(LinearNode *)>(IRO_Hooks[1])(a) &&
               a->a && a->a->kind == LK_MONADIC && a->a->op == EINDIRECT && isObjRefOperand(a->a->a)) {
        weighLocal(a->a->a, depth);
    }
}

// A class or structure none of whose data, through its members and bases,
// is anything but more such records (an empty one among them): reading it
// reads nothing.
bool allMembersClasses(Type *t, int depth = 0)
{
    // Giving up at this depth answers false, which keeps the warning in IRO_CheckUninitializedVars
    // rather than suppressing it.
    if (!t || depth > 64)
        return false;
    if (t->kind == TK_STRUCT) {
        for (StructField *f = static_cast<StructType *>(t)->members; f; f = f->next)
            if (!allMembersClasses(f->type, depth + 1))
                return false;
        return true;
    }
    if (t->kind == TK_CLASS) {
        auto *c = static_cast<ClassType *>(t);
        for (ClassMember *m = c->ivars; m; m = m->next)
            if (!allMembersClasses(m->type, depth + 1))
                return false;
        for (BaseClassRecord *b = c->bases; b; b = b->next)
            if (!allMembersClasses(b->base, depth + 1))
                return false;
        return true;
    }
    return false;
}

}  // namespace

// Returns the object's one record, making it on first request when `create` is on, else null.
// `notAddressed` does not clear marks already there; passing false adds them. `storeIt` matters
// for a new record alone: with it off, the caller must see that the table is rebuilt before
// looking the variable up by index.
IroVar *IRO_RegisterVar(Object *object, bool create, bool notAddressed, bool storeIt)
{
    auto *v = static_cast<IroVar *>(object->iroVar);
    if (!v) {
        if (!create)
            return nullptr;
        v = static_cast<IroVar *>(IroMalloc_Alloc(sizeof(IroVar)));
        std::memset(static_cast<void *>(v), 0, sizeof *v);
        v->spare = 1;
        v->object = object;
        v->index = ++IRO_NumVars;
        if (IRO_LastVar)
            IRO_LastVar->next = v;
        else
            IRO_FirstVar = v;
        IRO_LastVar = v;
        object->iroVar = v;
        if (storeIt)
            store(v);
    }
    if (!notAddressed)
        markAddressed(v);
    return v;
}

IroVar *IRO_GetVarRecord(Object *object, bool create, bool notAddressed)
{
    return IRO_RegisterVar(object, create, notAddressed, true);
}

// Clean-up actions use variables that no operand in the code shows, so their operands are
// registered by action kind. The second argument of registerObject is true for operands whose
// object is to count as addressed; the others just get a record. With existingOnly the pass marks
// known variables and adds none.
void IRO_RegisterActionVars(LinearNode *node, bool existingOnly)
{
    if (!node->statement)
        return;
    for (EHActionRecord *a = node->statement->actions; a; a = a->next) {
        switch (a->kind) {
        case EAT_DESTROYLOCAL:
        case EAT_DESTROYLOCALOFFSET:
        case EAT_DESTROYLOCALARRAY:
        case EAT_ACTIVECATCHBLOCK: registerObject(a->op1, true, existingOnly); break;
        case EAT_DESTROYLOCALCOND:
            registerObject(a->op1, true, existingOnly);
            registerObject(a->op2, false, existingOnly);
            break;
        case EAT_DESTROYLOCALPOINTER:
        case EAT_DESTROYMEMBER:
        case EAT_DESTROYMEMBERARRAY:
        case EAT_DELETEPOINTER:
        case EAT_DELETELOCALPOINTER:
        case EAT_DESTROYBASE:
        case EAT_ABORTINIT: registerObject(a->op1, false, existingOnly); break;
        case EAT_DESTROYPARTIALARRAY:
            registerObject(a->op1, false, existingOnly);
            registerObject(a->op2, false, existingOnly);
            registerObject(a->op4, false, existingOnly);
            break;
        case EAT_DESTROYMEMBERCOND:
        case EAT_DESTROYVLA:
            registerObject(a->op1, false, existingOnly);
            registerObject(a->op2, false, existingOnly);
            break;
        case EAT_DELETEPOINTERCOND:
            registerObject(a->op1, false, existingOnly);
            registerObject(a->op3, false, existingOnly);
            break;
        case EAT_CATCHBLOCK:
            registerObject(a->op2, true, existingOnly);
            if (a->op1)
                registerObject(a->op1, false, existingOnly);
            break;
        case EAT_SPECIFICATION: registerObject(a->op4, true, existingOnly); break;
        case EAT_DESTROYBASEVTTOBJECT:
        case EAT_DESTROYBASEVTTPOINTER:
            registerObject(a->op1, false, existingOnly);
            // op3 is taken here only as a local; an object of another datatype gets no record from
            // it.
            if (isLocal(reinterpret_cast<Object *>(a->op3)))
                registerObject(a->op3, false, existingOnly);
            break;
        default: break;
        }
    }
}

// The objects an asm statement names get records (only marked when
// `create` is off); one whose address it takes is addressed. A call in it
// may run the clean-up actions in force.
static void registerAsmObjects(LinearNode *n, bool create)
{
    AsmEffects e;
    if (!IRO_DescribeAsm(n, &e))
        return;
    for (uint32_t k = 0; k < e.entryCount; ++k) {
        Object *o = e.entries[k].object;
        if (!hasVarKind(o))
            continue;
        IroVar *v = create ? IRO_RegisterVar(o, true, true, false) : static_cast<IroVar *>(o->iroVar);
        if (v && e.entries[k].access == 3)
            markAddressed(v);
    }
    // The flag is inverted on the way: registerAsmObjects is told whether to create,
    // IRO_RegisterActionVars whether to keep to existing records.
    if (e.calls && n->statement && n->statement->actions)
        IRO_RegisterActionVars(n, !create);
}

// Starts the list and the numbering afresh but does not visit old records. IRO_RegisterVar takes a
// nonnull iroVar as it is, without linking it, so records of an earlier run must first be detached
// with IRO_ClearVarRecords.
void IRO_FindVariables()
{
    IRO_FirstVar = IRO_LastVar = nullptr;
    IRO_NumVars = 0;
    IRO_VarTable = nullptr;
    tableCapacity = 0;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next) {
        if (Object *o = objectOf(n)) {
            if (hasVarKind(o)) {
                IroVar *v = IRO_RegisterVar(o, true, true, false);
                // An operand without LN_IND is the variable's address itself, not an access
                // through it, so the address may travel anywhere.
                if (!(n->flags & LN_IND))
                    markAddressed(v);
            } else {
                // IRO_FindAddressVar and its relatives read iroVar without testing the datatype,
                // so it has to be null for objects that get no record.
                o->iroVar = nullptr;
            }
        } else if (n->kind == LK_ASM) {
            registerAsmObjects(n, true);
        } else if (statementCanReachHandler(n)) {
            IRO_RegisterActionVars(n, false);
        }
    }
    buildTable();
}

// Marks only ever accumulate elsewhere, so they are cleared first and then earned again from the
// code as it stands. This lets a local whose last address use has gone become a register candidate
// again.
void IRO_UpdateVarFlags()
{
    for (IroVar *v = IRO_FirstVar; v; v = v->next) {
        // A bit-field's scalar stays in memory for the passes whatever its
        // accesses look like: nothing in the code shows that.
        if (v->bitfieldHome)
            continue;
        v->addressed = v->mark = 0;
        // A 2 set by weighLocal is dropped as well, and comes back only when IRO_ComputeUseWeights
        // runs again.
        if (isLocal(v->object) && v->memoryOnly == 2)
            v->memoryOnly = 0;
    }
    IRO_MarkAddressedVarsIn(IRO_FirstLinear, nullptr);
    buildTable();
}

// Covers `first` through `last` inclusive, or to the end of the list when `last` is null. It adds
// marks to existing records and clears none. Unlike IRO_FindVariables it also asks for LN_REFFED,
// so an operand without that flag no longer makes its variable addressed.
void IRO_MarkAddressedVarsIn(LinearNode *first, const LinearNode *last)
{
    for (LinearNode *n = first; n; n = n->next) {
        if (Object *o = objectOf(n)) {
            auto *v = static_cast<IroVar *>(o->iroVar);
            if (v && !(n->flags & LN_IND) && (n->flags & LN_REFFED))
                markAddressed(v);
        } else if (n->kind == LK_ASM) {
            registerAsmObjects(n, false);
        } else if (statementCanReachHandler(n)) {
            IRO_RegisterActionVars(n, true);
        }
        if (n == last)
            break;
    }
}

// The objects are reached through the list, so their iroVar pointers must be reset before the list
// heads are dropped.
void IRO_ClearVarRecords()
{
    for (IroVar *v = IRO_FirstVar; v; v = v->next)
        if (v->object)
            v->object->iroVar = nullptr;
    IRO_FirstVar = IRO_LastVar = nullptr;
    IRO_NumVars = 0;
    IRO_VarTable = nullptr;
    tableCapacity = 0;
}

LinearNode *IRO_FindAddressOperand(LinearNode *address) { return addressOperand(address, nullptr); }

LinearNode *IRO_FindAssignedOperand(LinearNode *assign) { return addressOperand(assignedTarget(assign), nullptr); }

// Null when the assignment does not store through an indirection, when its address has no single
// object term, or when the object has no record. `bitfield` may be null; otherwise it is only ever
// set to true.
IroVar *IRO_FindAssignedVar(LinearNode *assign, bool *bitfield)
{
    Object *o = objectOf(addressOperand(assignedTarget(assign), bitfield));
    return o ? static_cast<IroVar *>(o->iroVar) : nullptr;
}

IroVar *IRO_FindAddressVar(LinearNode *address, bool *bitfield)
{
    Object *o = objectOf(addressOperand(address, bitfield));
    return o ? static_cast<IroVar *>(o->iroVar) : nullptr;
}

IroVar *IRO_AssignedVar(LinearNode *assign) { return IRO_FindAssignedVar(assign, nullptr); }

IroVar *IRO_AddressVar(LinearNode *address) { return IRO_FindAddressVar(address, nullptr); }

// A local without a record has nothing against it and counts as a candidate.
bool IRO_IsRegisterCandidate(Object *object)
{
    if (!isLocal(object))
        return false;
    auto *v = static_cast<IroVar *>(object->iroVar);
    return !v || v->memoryOnly == 0;
}

// Weights are recomputed from zero, but memoryOnly is not reset here and can only rise from 0 to
// 2. Without a flow graph the whole list counts as depth 0, so every use weighs 1.
void IRO_ComputeUseWeights()
{
    for (IroVar *v = IRO_FirstVar; v; v = v->next)
        if (isLocal(v->object)) {
            v->useWeight = 0;
            v->weighed = 0;
        }
    auto weighBlock = [](LinearNode *first, LinearNode *last, uint32_t depth) {
        for (LinearNode *n = first; n; n = n->next) {
            // A variable loaded to form an address is counted twice: once as an operand and once
            // from the indirection over that address. A pointer read for a load at depth 1 thus
            // gets 4 + 4 = 8.
            if (isObjRefOperand(n))
                weighLocal(n, depth);
            else if (n->kind == LK_MONADIC && (n->op == EINDIRECT || n->op == EVECINDIRECT))
                weighAddressUses(n->a, depth);
            if (n == last)
                break;
        }
    };
    if (IRO_FirstNode) {
        for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
            if (f->first)
                weighBlock(f->first, f->last, f->loopDepth);
    } else {
        weighBlock(IRO_FirstLinear, nullptr, 0);
    }
}

void IRO_UpdateBackEndVarInfo() { IRO_ComputeUseWeights(); }

// Warns about a local when some block reads it before its own assignments and no path into that
// block has assigned it. U holds a block's early reads and D its assignments; D is then spread
// along the edges, and S collects what remains. An assignment on just one of several paths is
// enough to silence the warning. The pass also sets addressed marks as it goes.
void IRO_CheckUninitializedVars()
{
    if (!IRO_FirstNode)
        return;
    IRO_ComputeReachability();
    uint32_t bits = IRO_NumVars + 1;
    BitVector *S;
    BitVect_Alloc(&S, bits);
    std::vector<BitVector *> U(IRO_NumNodes, nullptr), D(IRO_NumNodes, nullptr);
    // The first read of each variable that may come before any assignment.
    std::vector<LinearNode *> firstRead(bits, nullptr);
    auto varOf = [](LinearNode *n) -> IroVar * {
        Object *o = objectOf(n);
        return o ? static_cast<IroVar *>(o->iroVar) : nullptr;
    };
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        BitVect_Alloc(&U[f->index], bits);
        BitVect_Alloc(&D[f->index], bits);
        for (LinearNode *n = f->first; n; n = n->next) {
            if (IroVar *v = varOf(n)) {
                // Once its address is taken the variable may be filled through a pointer, so it
                // counts as assigned from here on.
                if (!(n->flags & LN_IND)) {
                    markAddressed(v);
                    BitVect_SetBit(v->index, D[f->index]);
                } else if (!((n->flags & LN_ASSIGNED) && !(n->flags & LN_USED))) {
                    if (!BitVect_TestBit(v->index, D[f->index]) && !BitVect_TestBit(v->index, U[f->index])) {
                        BitVect_SetBit(v->index, U[f->index]);
                        if (!firstRead[v->index])
                            firstRead[v->index] = n;
                    }
                }
            } else if (n->kind == LK_DIADIC && n->op == EASS) {
                // A store to part of a variable, at object + 4 say, counts as assigning all of it.
                if (IroVar *t = IRO_AssignedVar(n))
                    BitVect_SetBit(t->index, D[f->index]);
            } else if (n->kind == LK_ASM) {
                // What it stores by name; an instruction the back end does
                // not describe, or one storing memory by address, may
                // define every variable.
                AsmEffects e;
                if (!IRO_DescribeAsm(n, &e) || e.writesMemory || e.calls) {
                    BitVect_SetAll(D[f->index]);
                } else {
                    for (uint32_t k = 0; k < e.entryCount; ++k) {
                        const AsmEffects::Entry &entry = e.entries[k];
                        IroVar *v = IRO_AsmEntryVar(entry);
                        if (v && v->index < bits && AsmEntryWrites(entry))
                            BitVect_SetBit(v->index, D[f->index]);
                    }
                }
            }
            if (n == f->last)
                break;
        }
    }
    // Repeats until no block gains a bit, since a back edge can bring assignments to blocks
    // visited earlier in the round. D then holds whatever may have been assigned by the end of the
    // block. The sets only grow, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
            for (uint16_t i = 0; i < f->numPred; ++i) {
                BitVector *d = D[f->index], *p = D[f->pred[i]];
                if (!BitVect_IsSubset(p, d)) {
                    BitVect_Or(p, d);
                    changed = true;
                }
            }
    }
    BitVector *T;
    BitVect_Alloc(&T, bits);
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        // Reads in code that cannot be reached are not reported, except in blocks marked asmEntry.
        if (!f->reached && !f->asmEntry)
            continue;
        // Without predecessors all early reads remain. A loop block that is its own predecessor,
        // reading x and then storing it, reports nothing: its store comes back in over the edge.
        BitVect_Copy(U[f->index], T);
        for (uint16_t i = 0; i < f->numPred; ++i)
            BitVect_AndNot(D[f->pred[i]], T);
        BitVect_Or(T, S);
    }
    // Two sets a block: given back before the passes that follow take theirs.
    for (std::vector<BitVector *> *sets : {&U, &D})
        for (BitVector *v : *sets)
            IroMalloc_Free(v);
    IroMalloc_Free(T);
    if (copts.microsoft_exceptions)
        for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
            if (n->kind == LK_BEGINCATCH && n->statement)
                for (EHActionRecord *a = n->statement->actions; a; a = a->next)
                    if (a->kind == EAT_CATCHBLOCK)
                        // The run time fills the exception record and the
                        // handler's object.
                        for (uintptr_t w : {a->op1, a->op2})
                            if (auto *o = reinterpret_cast<Object *>(w))
                                if (auto *v = static_cast<IroVar *>(o->iroVar))
                                    BitVect_ClearBit(v->index, S);
    for (ObjectList *l = CFunc_Locals; l; l = l->next) {
        Object *o = l->object;
        auto *v = isLocal(o) ? static_cast<IroVar *>(o->iroVar) : nullptr;
        if (!v || !BitVect_TestBit(v->index, S))
            continue;
        if (!o->name || o->name->text[0] == '@' || o->name->text[0] == '$')
            continue;
        // A volatile object can change without an assignment in the code, and a record made up of
        // empty records has no value to read.
        if ((o->qual & Q_VOLATILE) || allMembersClasses(o->type))
            continue;
        LinearNode *read = firstRead[v->index];
        // Points the warning at the early read; without a statement it uses whatever position is
        // already set.
        if (read && read->statement)
            CError_SetErrorToken(&read->statement->sourcePos);
        CError_Warning(86, o->name->text);
    }
}

// Does nothing unless logging is on; a record without a named object is listed with an empty name.
void IRO_DumpVars()
{
    if (!IRO_IsLogging())
        return;
    IRO_Log("\nVariables\n");
    for (IroVar *v = IRO_FirstVar; v; v = v->next)
        IRO_Log("%5d %s %s\n", int(v->index), v->object && v->object->name ? v->object->name->text : "",
                v->addressed ? "<addressed>" : "");
    IRO_Log("\n");
}
