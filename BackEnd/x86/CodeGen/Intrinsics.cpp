/*
 * Replaces calls to known functions with inline x86 instructions. Intrinsics_GenCall finds the
 * callee's row in one table, compares the types with the row's signature, runs the row's checker
 * and then its generator; a refusal on the way makes it return false, and the call, perhaps
 * renamed to the plain library function, is left to be generated as an ordinary call. Generators
 * append to the shared InstList and use temporaries tied to the registers that string, divide,
 * shift and port instructions demand. The query functions at the end read the same table without
 * generating code. Renamed function objects and two runtime routines are kept between calls until
 * Intrinsics_Setup or Intrinsics_Cleanup resets them.
 */
#include "BackEnd/x86/CodeGen/Intrinsics.h"
#include "BackEnd/x86/CodeGen/Vector.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/ConstPool.h"
#include "BackEnd/x86/CodeGen/GenExpr.h"
#include "BackEnd/x86/CodeGen/GenExprFloat.h"
#include "BackEnd/x86/CodeGen/GenExprLongLong.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/MSExcSEH.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "BackEnd/x86/CodeGen/StackFloat.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CIRNames.h"
#include "FrontEnd/C/CLibrary.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

// A call is matched against the table by the callee's name: compiler
// helpers by their plain name, library functions by "__builtin_" and their
// name (the plain name only with inline intrinsics on and a declaration the
// library check recognised), port functions by their plain name with the
// option on. A matched call whose arguments fit the row's signature and its
// checker is handed to the row's generator; a generator evaluates the
// arguments itself and appends its code at the end of the list.

namespace {

constexpr const char *kModule = "BackEnd/x86/CodeGen/Intrinsics";
constexpr const char kBuiltin[] = "__builtin_";
// sizeof counts the terminating zero, so one is taken off, which leaves 10.
constexpr size_t kBuiltinLength = sizeof kBuiltin - 1;

// Does not return: the throw abandons the function being compiled, so the code after a failed test
// may rely on what was tested.
[[noreturn]] void internal(const char *function, int line)
{
    MlInternalError(1, nullptr, kModule, function, line);
    throw RegAll_FunctionAbandoned{};
}

// Appends one instruction. The third operand c comes last in the parameter list although it
// belongs with a and b, because few instructions have one. size2 is the second size of a widening
// move: OP_MOVZX takes the source's size in size and SZ_DWORD in size2.
Inst *emit(uint16_t opcode, int8_t size, const Oper *a = nullptr, const Oper *b = nullptr, uint8_t cc = kNoCC,
           int8_t size2 = SZ_NONE, const Oper *c = nullptr)
{
    return AppendInst(NewInst(opcode, cc, a, b, c, size, size2));
}

Inst *emitLabel(uint32_t label)
{
    Oper l = Oper_Label(label);
    return emit(OP_LABEL, SZ_NONE, &l);
}

// Without a condition code this is an unconditional jump. With one it tests the flags as they
// stand, so only instructions that leave flags alone may come between the compare and this jump.
Inst *emitJump(uint32_t label, uint8_t cc = kNoCC)
{
    Oper l = Oper_Label(label);
    return emit(cc == kNoCC ? OP_JMP : OP_JCC, SZ_NONE, &l, nullptr, cc);
}

Oper imm(uint32_t v) { return Oper_Immediate(v); }

// The block generators insert after an instruction: the insertion point,
// which follows what they inserted once they are done.
struct AtEnd {
    // Takes the end of the list as it is at construction, so the object has to be declared after
    // the arguments have been evaluated and their code appended.
    Inst *at = InstList.current;
    AtEnd() = default;
    // A copy would write its own insertion point to InstList.current a second time and could move
    // the list's end back.
    AtEnd(const AtEnd &) = delete;
    AtEnd &operator=(const AtEnd &) = delete;
    // The block generators move at past what they insert. Storing it back makes the next appended
    // instruction follow the block.
    ~AtEnd() { InstList.current = at; }
};

// Tries three sources in turn: the callee expression's type, through a pointer if there is one,
// then the declared type of the object called, then the type kept on the call. Returns null when
// none is a function type, and callers have to allow for that.
FunctionType *functionType(ENode *call)
{
    ENode *callee = call->left;
    Type *t = callee->rtype;
    if (t && t->kind == TK_POINTER)
        t = static_cast<PointerType *>(t)->target;
    if ((!t || t->kind != TK_FUNC) && callee->type == EOBJREF && callee->object)
        t = callee->object->type;
    if ((!t || t->kind != TK_FUNC) && call->functype)
        t = call->functype;
    return t && t->kind == TK_FUNC ? static_cast<FunctionType *>(t) : nullptr;
}

// True when the result is returned through memory. The first entry in call->args is then the
// address for the result and not an argument the program wrote.
bool hiddenResult(ENode *call)
{
    FunctionType *ft = functionType(call);
    return ft && ft->result && CMach_PassResultInHiddenArg(ft);
}

// The call's own arguments, without a hidden result pointer.
std::vector<ENode *> arguments(ENode *call)
{
    std::vector<ENode *> out;
    ENodeList *l = call->args;
    if (l && hiddenResult(call))
        l = l->next;
    for (; l; l = l->next)
        out.push_back(l->node);
    return out;
}

// Returns the operand beneath a chain of conversions; null stays null. The type seen afterwards is
// that of the innermost expression, not the argument's.
ENode *stripConversions(ENode *e)
{
    while (e && e->type == ETYPCON)
        e = e->left;
    return e;
}

bool isIntConst(ENode *e) { return e && e->type == EINTCONST; }
uint32_t lowWord(ENode *e) { return e->intval.lo; }
uint64_t value64(ENode *e) { return CInt64_GetULongLong(e->intval); }

bool isIntegral(const Type *t) { return t && t->kind == TK_INT; }

// The literal an argument names, through its conversions to a pointer.
ENode *literal(ENode *e)
{
    e = stripConversions(e);
    return e && e->type == ESTRINGCONST ? e : nullptr;
}

// The elements of a literal before its first zero unit (w bytes each),
// looked for no further than its bytes.
uint32_t literalElements(ENode *lit, int w)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(lit->string);
    uint32_t n = 0;
    // A unit is read only if it fits in the literal whole, so an odd length cannot cause a read
    // past the end for w == 2. The bytes 61 00 62 00 00 00 give 2 elements; a zero unit inside the
    // literal ends the count early.
    for (uint32_t at = 0; at + uint32_t(w) <= lit->length; at += uint32_t(w), ++n) {
        uint32_t unit = bytes[at] | (w == 2 ? uint32_t(bytes[at + 1]) << 8 : 0);
        if (!unit)
            break;
    }
    return n;
}

// A value already in a temporary is returned as it is, not copied, so writing to the result then
// changes the original temporary too. Anything else is loaded into a new register, which can serve
// as a base in Oper_Memory.
Oper toReg(const Oper &v)
{
    if (RegAll_IsTempReg(v))
        return v;
    Oper r = RegAll_NewTemp();
    emit(OP_MOV, SZ_DWORD, &r, &v);
    return r;
}

// Copies the value into a temporary tied to one machine register, by x86 number: 0 is EAX, 1 ECX,
// 2 EDX, 6 ESI and 7 EDI. Instructions with implied operands find their inputs there.
Oper forced(uint16_t physical, const Oper &value)
{
    Oper r = RegAll_NewForcedTemp(physical);
    emit(OP_MOV, SZ_DWORD, &r, &value);
    return r;
}

// ---- the table's checkers -----------------------------------------------

int check_always(ENode *) { return 1; }

// The count must be a constant once conversions are removed. With a run-time count the call stays
// a call to the library.
int check_const_count(ENode *call)
{
    std::vector<ENode *> a = arguments(call);
    return a.size() == 3 && isIntConst(stripConversions(a[2]));
}

int check_const_wcount(ENode *call) { return check_const_count(call); }

// One side has to be a literal, because its length bounds the comparison that GenStrCompare
// generates.
int check_strcmp(ENode *call)
{
    std::vector<ENode *> a = arguments(call);
    return a.size() == 2 && (literal(a[0]) || literal(a[1]));
}

// Only the source has to be a literal; its length fixes the number of bytes to copy.
int check_strcpy(ENode *call)
{
    std::vector<ENode *> a = arguments(call);
    return a.size() == 2 && literal(a[1]);
}

// The local an expression reads, when it is the plain value of one.
Object *localRead(ENode *e)
{
    return e && e->type == EINDIRECT && e->left && e->left->type == EOBJREF ? e->left->object : nullptr;
}

// Recognises the cleanup action that frees this very pointer with the runtime's vlaFree routine;
// both operands of the action must match.
bool releasesWithVLAFree(const EHActionRecord *a, Object *pointer)
{
    return a && a->kind == EAT_DELETELOCALPOINTER && reinterpret_cast<Object *>(a->op1) == pointer &&
           reinterpret_cast<Object *>(a->op2) == CParser_Runtime.vlaFree;
}

// A variable-length array whose allocation runs once per call lives on the
// stack; its release, wherever a scope exit put it, then does nothing. The
// front end marks those allocations, so the decision does not depend on
// which form the statement weights take.
int check_vla_alloc(ENode *call)
{
    // Accepts only a statement of the form pointer = call that is marked as running once per call.
    // This checker has side effects: it removes cleanup actions and registers the pointer, so it
    // may run only when the call is about to be generated.
    Statement *s = CodeGen_CurrentStatement;
    if (!s || !(s->flags & STMT_FLAG_ONCEPERCALL) || s->type != ST_EXPRESSION || !s->expr || s->expr->type != EASS ||
        s->expr->right != call)
        return 0;
    Object *pointer = localRead(s->expr->left);
    if (!pointer)
        return 0;
    if (copts.exceptions) {
        // With exceptions on, the statement after the allocation must have the release of this
        // pointer at the head of its actions. If it has not, the allocation is declined before
        // anything is changed.
        Statement *next = s->next;
        if (!next || !releasesWithVLAFree(next->actions, pointer))
            return 0;
        // Nothing may free the block when an exception unwinds the scope.
        for (Statement *t = next; t; t = t->next) {
            // link points at the pointer that leads to the current action, so the first action and
            // later ones are unlinked in the same way. It advances only when nothing was removed,
            // which also catches two matching actions in a row.
            for (EHActionRecord **link = &t->actions; *link;) {
                if (releasesWithVLAFree(*link, pointer))
                    *link = (*link)->next;
                else
                    link = &(*link)->next;
            }
        }
    }
    // check_vla_free asks for this mark, so the allocation has to be generated before the matching
    // release.
    StackFrame_AddVariableAlloc(pointer);
    return 1;
}

// Decides by the mark that check_vla_alloc left on the pointer. For a marked pointer the release
// expands to nothing; for others the runtime call stays. The argument must be a plain read of one
// local, anything else is an internal error.
int check_vla_free(ENode *call)
{
    std::vector<ENode *> a = arguments(call);
    Object *pointer = a.size() == 1 ? localRead(a[0]) : nullptr;
    if (!pointer)
        internal("check_vla_free", 1);
    return StackFrame_IsVariableAlloc(pointer);
}

// ---- memory and string forms ----------------------------------------------

int stringWidth(int w) { return w == 1 ? SZ_BYTE : SZ_WORD; }

// memmove, wmemmove, __copy: forward unless the source lies below the
// destination, then backward from the last element with the direction flag set.
int GenMemMove(ENode *call, Oper *result, bool want, int w)
{
    std::vector<ENode *> a = arguments(call);
    // The arguments are evaluated from right to left: count, source, destination.
    Oper n = GenExpr(a[2], true);
    Oper s = GenExpr(a[1], true);
    Oper rS = forced(6, s);
    Oper d = GenExpr(a[0], true);
    Oper rD = forced(7, d);
    // The result is copied now, because the string instruction moves EDI away from the start of
    // the block.
    if (want) {
        *result = RegAll_NewTemp();
        emit(OP_MOV, SZ_DWORD, result, &rD);
    }
    Oper rC = forced(1, n);
    uint32_t back = CodeGen_NewLabel(), end = CodeGen_NewLabel();
    // The addresses compare as unsigned. Copying 4 bytes from 100 to 102 in forward order would
    // overwrite bytes 102 and 103 before they had been read, so that case takes the backward path.
    FlagInst(emit(OP_CMP, SZ_DWORD, &rS, &rD), INST_FLAGSUSED);
    emitJump(back, CC_B);
    uint16_t move = w == 1 ? OP_MOVSB : OP_MOVSW;
    // The string instruction names no operands; it works on ESI, EDI and ECX. The OP_NOOP after
    // it, which takes no execution port, names all three at this place.
    AppendInst(PrefixInst(NewInst(move, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE), OP_REP));
    emit(OP_NOOP, SZ_NONE, &rS, &rD, kNoCC, SZ_NONE, &rC);
    emitJump(end);
    emitLabel(back);
    Oper lastS, lastD;
    // Address of the last element: base + count * w - w, with the scale given as a shift. Three
    // 2-byte elements at 0x100 give 0x100 + 6 - 2 = 0x104. ECX keeps the count for the repeat, and
    // with a count of 0 nothing is moved.
    MemClassOp(&lastS, OmMem, nullptr, -w, rS.reg, rC.reg, uint8_t(w == 2 ? 1 : 0), 0);
    MemClassOp(&lastD, OmMem, nullptr, -w, rD.reg, rC.reg, uint8_t(w == 2 ? 1 : 0), 0);
    emit(OP_LEA, SZ_DWORD, &rS, &lastS);
    emit(OP_LEA, SZ_DWORD, &rD, &lastD);
    emit(OP_STD, SZ_NONE);
    AppendInst(PrefixInst(NewInst(move, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE), OP_REP));
    // Compiled code and the library expect the direction flag to be clear, so it is reset right
    // after the backward copy.
    emit(OP_CLD, SZ_NONE);
    emit(OP_NOOP, SZ_NONE, &rS, &rD, kNoCC, SZ_NONE, &rC);
    emitLabel(end);
    return 1;
}

int Intrinsic_memmove(ENode *c, Oper *r, bool want, int) { return GenMemMove(c, r, want, 1); }
int Intrinsic_wmemmove(ENode *c, Oper *r, bool want, int) { return GenMemMove(c, r, want, 2); }

// Copies a constant number of elements. A count that is not constant is refused before any code is
// emitted, so the call can still be generated in the ordinary way without evaluating an argument
// twice.
int GenMemCopy(ENode *call, Oper *result, bool want, int w)
{
    std::vector<ENode *> a = arguments(call);
    ENode *count = stripConversions(a[2]);
    if (!isIntConst(count))
        return 0;
    // The count is in elements, so 3 wide characters make 6 bytes.
    uint32_t bytes = uint32_t(w) * lowWord(count);
    Oper s = GenExpr(a[1], true);
    Oper d = toReg(GenExpr(a[0], true));
    if (want) {
        *result = RegAll_NewTemp();
        emit(OP_MOV, SZ_DWORD, result, &d);
    }
    AtEnd end;
    CodeGen_GenMoveBytes(&end.at, &d, &s, bytes, true, true);
    return 1;
}

int Intrinsic_memcpy(ENode *c, Oper *r, bool want, int) { return GenMemCopy(c, r, want, 1); }
int Intrinsic_wmemcpy(ENode *c, Oper *r, bool want, int) { return GenMemCopy(c, r, want, 2); }

// The destination operand doubles as the result, so it needs no separate copy and the caller's
// wish for a value is not asked for. The count is passed on in elements together with the
// element's size.
int GenMemSet(ENode *call, Oper *result, int w)
{
    std::vector<ENode *> a = arguments(call);
    Oper n = GenExpr(a[2], true);
    Oper c = GenExpr(a[1], true);
    *result = toReg(GenExpr(a[0], true));
    AtEnd end;
    CodeGen_GenSetBytes(&end.at, result, &c, &n, int8_t(stringWidth(w)), true, true);
    return 1;
}

int Intrinsic_memset(ENode *c, Oper *r, bool, int) { return GenMemSet(c, r, 1); }
int Intrinsic_wmemset(ENode *c, Oper *r, bool, int) { return GenMemSet(c, r, 2); }

// Evaluates the destination before the count, the other way round from GenMemSet.
int Intrinsic___clear(ENode *call, Oper *result, bool, int)
{
    std::vector<ENode *> a = arguments(call);
    *result = GenExpr(a[0], true);
    uint32_t skip = kNoLabel;
    if (result->opclass == OcMemory) {
        skip = CodeGen_NewLabel();
        Oper zero = imm(0);
        FlagInst(emit(OP_CMP, SZ_DWORD, result, &zero), INST_FLAGSUSED);
        emitJump(skip, CC_E);
    }
    Oper n = GenExpr(a[1], true);
    Oper zero = imm(0);
    AtEnd end;
    CodeGen_GenSetBytes(&end.at, result, &zero, &n, SZ_BYTE, true, true);
    if (skip != kNoLabel)
        emitLabel(skip);
    return 1;
}

bool sameOperand(const Oper &a, const Oper &b) { return a.mode == b.mode && Oper_SameCore(&a, &b); }

// The difference of the first elements that differ, zero-extended, first
// minus second; 0 when all `count` elements are equal.
int GenMemCompare(ENode *first, ENode *second, Oper *result, Oper count, bool want, int w)
{
    // The second block is evaluated before the first, and the caller has evaluated a run-time
    // count before both. When the result is not wanted, evaluating the arguments is all that
    // happens.
    Oper p2 = GenExpr(second, want);
    Oper p1 = GenExpr(first, want);
    if (!want)
        return 1;
    // No scan is needed for a constant count of 0 or when both operands are the same: the blocks
    // are equal.
    if ((Oper_IsIntConst(&count) && !Oper_GetIntConst(&count)) || sameOperand(p1, p2)) {
        ConstOp(result, 0);
        return 1;
    }
    Oper rD = forced(7, p2), rS = forced(6, p1);
    uint32_t l1 = CodeGen_NewLabel(), l2 = CodeGen_NewLabel();
    Oper rC = forced(1, count);
    *result = RegAll_NewTemp();
    // A run-time count of 0 would compare nothing, and the loads after the scan would read the
    // element before each block. ECX holds 0 in that case, so it serves as the result.
    if (!Oper_IsIntConst(&count)) {
        FlagInst(emit(OP_TEST, SZ_DWORD, &rC, &rC), INST_FLAGSUSED);
        if (copts.use_cmov) {
            // Neither the conditional move nor the jump after it changes the flags, so both act on
            // the one TEST. The move copies ECX only when it is 0.
            emit(OP_CMOVCC, SZ_DWORD, result, &rC, CC_E);
            emitJump(l2, CC_E);
        } else {
            emitJump(l1, CC_NE);
            emit(OP_MOV, SZ_DWORD, result, &rC);
            emitJump(l2);
            emitLabel(l1);
        }
    }
    // Repeats while elements are equal and the count lasts. Both pointers then stand one element
    // past the last pair compared.
    FlagInst(AppendInst(PrefixInst(
                 NewInst(w == 1 ? OP_CMPSB : OP_CMPSW, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE), OP_REPE)),
             INST_FLAGSUSED);
    emit(OP_NOOP, SZ_NONE, &rS, &rD, kNoCC, SZ_NONE, &rC);
    // Stepping back by w reaches that last pair: the first difference, or the final equal pair,
    // whose difference is 0. Comparing abc with abd stops after the third byte and yields 0x63 -
    // 0x64 = -1.
    Oper lastS = Oper_Memory(rS.reg, -w), lastD = Oper_Memory(rD.reg, -w);
    int8_t unit = int8_t(stringWidth(w));
    emit(OP_MOVZX, unit, result, &lastS, kNoCC, SZ_DWORD);
    Oper t = RegAll_NewTemp();
    emit(OP_MOVZX, unit, &t, &lastD, kNoCC, SZ_DWORD);
    emit(OP_SUB, SZ_DWORD, result, &t);
    emitLabel(l2);
    return 1;
}

int memCompare(ENode *call, Oper *result, bool want, int w)
{
    std::vector<ENode *> a = arguments(call);
    Oper n = GenExpr(a[2], true);
    return GenMemCompare(a[0], a[1], result, n, want, w);
}

int Intrinsic_memcmp(ENode *c, Oper *r, bool want, int) { return memCompare(c, r, want, 1); }
int Intrinsic_wmemcmp(ENode *c, Oper *r, bool want, int) { return memCompare(c, r, want, 2); }

// The scan stops at the first match; an exhausted scan, and a count of 0,
// yield the null pointer.
int GenMemChr(ENode *call, Oper *result, bool want, int w)
{
    std::vector<ENode *> a = arguments(call);
    Oper n = GenExpr(a[2], want);
    Oper c = GenExpr(a[1], want);
    Oper p = GenExpr(a[0], want);
    if (!want)
        return 1;
    bool constCount = isIntConst(stripConversions(a[2]));
    // A constant count of 0 is settled here, which is why the run-time test below is needed only
    // for counts that are not constant.
    if (constCount && !lowWord(stripConversions(a[2]))) {
        ConstOp(result, 0);
        return 1;
    }
    Oper rD = forced(7, p), rA = forced(0, c), rC = forced(1, n);
    uint32_t found = CodeGen_NewLabel(), missing = CodeGen_NewLabel(), done = CodeGen_NewLabel();
    *result = RegAll_NewTemp();
    // With a count of 0 the repeated scan would not run and would leave the zero flag as TEST set
    // it, which would look like a match. The jump goes round the scan.
    if (!constCount) {
        FlagInst(emit(OP_TEST, SZ_DWORD, &rC, &rC), INST_FLAGSUSED);
        emitJump(missing, CC_E);
    }
    // Compares AL or AX with the element at EDI, so only the low byte or word of the searched
    // value takes part.
    FlagInst(AppendInst(PrefixInst(
                 NewInst(w == 1 ? OP_SCASB : OP_SCASW, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE), OP_REPNE)),
             INST_FLAGSUSED);
    emit(OP_NOOP, SZ_NONE, &rC, &rA, kNoCC, SZ_NONE, &rD);
    emitJump(found, CC_E);
    emitLabel(missing);
    Oper zero = imm(0);
    emit(OP_MOV, SZ_DWORD, result, &zero);
    emitJump(done);
    emitLabel(found);
    // The scan has already moved EDI past the match, so the pointer goes back by one element.
    if (w == 1) {
        emit(OP_DEC, SZ_DWORD, &rD);
    } else {
        Oper two = imm(2);
        emit(OP_SUB, SZ_DWORD, &rD, &two);
    }
    emit(OP_MOV, SZ_DWORD, result, &rD);
    emitLabel(done);
    return 1;
}

int Intrinsic_memchr(ENode *c, Oper *r, bool want, int) { return GenMemChr(c, r, want, 1); }
int Intrinsic_wmemchr(ENode *c, Oper *r, bool want, int) { return GenMemChr(c, r, want, 2); }

// A comparison with a literal compares up to and including its terminator;
// the first difference lies at or before the end of the shorter string.
int GenStrCompare(ENode *call, Oper *result, bool want, int w)
{
    std::vector<ENode *> a = arguments(call);
    // If both arguments are literals, the first one sets the length.
    ENode *lit = literal(a[0]) ? literal(a[0]) : literal(a[1]);
    if (!lit)
        internal("Intrinsic_strcmp", 1);
    // The 1 added is the terminator: comparing with the literal ab looks at no more than 3
    // elements. A string shorter than the literal differs at its own terminator, so the scan does
    // not run beyond it.
    return GenMemCompare(a[0], a[1], result, imm(literalElements(lit, w) + 1), want, w);
}

int Intrinsic_strcmp(ENode *c, Oper *r, bool want, int) { return GenStrCompare(c, r, want, 1); }
int Intrinsic_wcscmp(ENode *c, Oper *r, bool want, int) { return GenStrCompare(c, r, want, 2); }

int GenStrCopy(ENode *call, Oper *result, bool want, int w)
{
    std::vector<ENode *> a = arguments(call);
    ENode *lit = literal(a[1]);
    if (!lit)
        return 0;
    // The terminator is copied too, so the 2-element wide literal ab takes (2 + 1) * 2 = 6 bytes.
    // An element after an embedded zero is not copied.
    uint32_t bytes = (literalElements(lit, w) + 1) * uint32_t(w);
    Oper l = GenExpr(a[1], true);
    Oper d = toReg(GenExpr(a[0], true));
    if (want) {
        *result = RegAll_NewTemp();
        emit(OP_MOV, SZ_DWORD, result, &d);
    }
    AtEnd end;
    CodeGen_GenMoveBytes(&end.at, &d, &l, bytes, true, true);
    return 1;
}

int Intrinsic_strcpy(ENode *c, Oper *r, bool want, int) { return GenStrCopy(c, r, want, 1); }
int Intrinsic_wcscpy(ENode *c, Oper *r, bool want, int) { return GenStrCopy(c, r, want, 2); }

int GenStrLen(ENode *call, Oper *result, bool want, int w)
{
    std::vector<ENode *> a = arguments(call);
    // The length of a literal is known now, and the literal has no side effects, so no code is
    // emitted even when the value is not wanted.
    if (ENode *lit = literal(a[0])) {
        if (want)
            ConstOp(result, literalElements(lit, w));
        return 1;
    }
    Oper s = GenExpr(a[0], want);
    if (!want)
        return 1;
    Oper rD = forced(7, s);
    Oper rA = RegAll_NewForcedTemp(0);
    // EAX = 0 is the terminator the scan looks for.
    emit(OP_XOR, SZ_DWORD, &rA, &rA);
    // The count starts at -1, so in practice only the terminator ends the scan.
    Oper rC = forced(1, imm(0xFFFFFFFFu));
    AppendInst(PrefixInst(NewInst(w == 1 ? OP_SCASB : OP_SCASW, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE),
                          OP_REPNE));
    emit(OP_NOOP, SZ_NONE, &rC, &rA, kNoCC, SZ_NONE, &rD);
    *result = RegAll_NewTemp();
    // A string of n elements takes n + 1 steps, which leaves ECX = -1 - (n + 1) = -2 - n, so -2 -
    // ECX is n. For abc ECX ends at -5 and the result is -2 + 5 = 3.
    Oper minus2 = imm(0xFFFFFFFEu);
    emit(OP_MOV, SZ_DWORD, result, &minus2);
    emit(OP_SUB, SZ_DWORD, result, &rC);
    return 1;
}

int Intrinsic_strlen(ENode *c, Oper *r, bool want, int) { return GenStrLen(c, r, want, 1); }
int Intrinsic_wcslen(ENode *c, Oper *r, bool want, int) { return GenStrLen(c, r, want, 2); }

// ---- integer forms -----------------------------------------------------------

int Intrinsic_abs(ENode *call, Oper *result, bool want, int)
{
    ENode *x = arguments(call)[0];
    if (isIntConst(x)) {
        int32_t v = int32_t(lowWord(x));
        // Negating in unsigned arithmetic avoids signed overflow: the lowest value, 0x80000000,
        // gives itself, as the run-time sequence does.
        ConstOp(result, v < 0 ? 0u - uint32_t(v) : uint32_t(v));
        return 1;
    }
    *result = GenExpr(x, want);
    if (!want)
        return 1;
    // CDQ reads EAX and writes EDX, so both temporaries are tied to those registers. The variant
    // with MOV and SAR by 31 puts the same sign mask, 0 or -1, in EDX.
    Oper t1 = forced(0, *result), t2 = RegAll_NewForcedTemp(2);
    if (copts.x86_processor == 1) {
        emit(OP_MOV, SZ_DWORD, &t2, &t1);
        Oper k = imm(31);
        emit(OP_SAR, SZ_DWORD, &t2, &k);
    } else {
        emit(OP_CDQ, SZ_NONE);
    }
    // With a mask of 0 both steps change nothing. With -1, XOR inverts the bits and SUB adds 1,
    // which is negation: -5 becomes 4 and then 5.
    emit(OP_XOR, SZ_DWORD, &t1, &t2);
    emit(OP_SUB, SZ_DWORD, &t1, &t2);
    *result = RegAll_NewTemp();
    emit(OP_MOV, SZ_DWORD, result, &t1);
    return 1;
}

int Intrinsic_llabs(ENode *call, Oper *result, bool want, int)
{
    ENode *x = arguments(call)[0];
    if (isIntConst(x)) {
        uint64_t v = value64(x);
        if (int64_t(v) < 0)
            v = 0 - v;
        LongConstOp(result, uint32_t(v), uint32_t(v >> 32));
        return 1;
    }
    Oper v = GenExpr(x, want);
    if (!want)
        return 1;
    Oper pair = GenLong_NewPair();
    // The value is copied to a pair of its own, because the steps below change it in place.
    GenLongMove(pair, v);
    Oper lo, hi;
    CodeGen_SplitLoHi(pair, &lo, &hi);
    // the sign as a mask of 0 or -1
    Oper s = RegAll_NewTemp(), k = imm(31);
    emit(OP_MOV, SZ_DWORD, &s, &hi);
    emit(OP_SAR, SZ_DWORD, &s, &k);
    emit(OP_XOR, SZ_DWORD, &lo, &s);
    emit(OP_XOR, SZ_DWORD, &hi, &s);
    // The low words go first, since SBB takes the borrow that SUB leaves; nothing that changes
    // flags may come between them. For -1 the low word goes from 0 to 1 with a borrow, and the
    // high word becomes 0 + 1 - 1 = 0.
    emit(OP_SUB, SZ_DWORD, &lo, &s);
    emit(OP_SBB, SZ_DWORD, &hi, &s);
    *result = pair;
    return 1;
}

// Signed division of a by b: quotient and remainder in new registers.
void genDivMod(const Oper &a, const Oper &b, bool isUnsigned, Oper *q, Oper *r)
{
    Oper dividend = forced(0, a);
    // The divide instructions accept a register or memory but no immediate, so a constant divisor
    // is loaded first.
    Oper divisor = b.opclass == OcConstant ? toReg(b) : b;
    Oper high = RegAll_NewForcedTemp(2);
    // EDX is the upper half of the dividend. It has to be zero or a copy of the sign bit, or the
    // quotient would be wrong or too large, which faults. Signed division truncates: -7 by 2 gives
    // -3 and remainder -1.
    if (isUnsigned)
        emit(OP_XOR, SZ_DWORD, &high, &high);
    else
        emit(OP_CDQ, SZ_NONE);
    emit(isUnsigned ? OP_DIV : OP_IDIV, SZ_DWORD, &divisor);
    *q = RegAll_NewTemp();
    emit(OP_MOV, SZ_DWORD, q, &dividend);
    *r = RegAll_NewTemp();
    emit(OP_MOV, SZ_DWORD, r, &high);
}

int Intrinsic_div(ENode *call, Oper *result, bool want, int)
{
    std::vector<ENode *> a = arguments(call);
    Oper x = GenExpr(a[0], true), y = GenExpr(a[1], true), q, r;
    genDivMod(x, toReg(y), false, &q, &r);
    // The result goes through the hidden pointer if there is one: quotient at offset 0, remainder
    // at 4. The pointer is read from call->args directly because arguments() leaves it out. It is
    // evaluated last, and the stores are made even when no value is wanted.
    if (hiddenResult(call)) {
        Oper h = toReg(GenExpr(call->args->node, true));
        Oper first = Oper_Memory(h.reg, 0), second = Oper_Memory(h.reg, 4);
        emit(OP_MOV, SZ_DWORD, &first, &q);
        emit(OP_MOV, SZ_DWORD, &second, &r);
        *result = h;
        return 1;
    }
    if (!want) {
        NoneOp(result);
        return 1;
    }
    *result = GenLong_NewPair();
    Oper lo, hi;
    CodeGen_SplitLoHi(*result, &lo, &hi);
    emit(OP_MOV, SZ_DWORD, &lo, &q);
    emit(OP_MOV, SZ_DWORD, &hi, &r);
    return 1;
}

// The destination an argument names: an lvalue's own operand, or the
// memory a pointer value points at.
Oper destination(ENode *e)
{
    if (e->type == EINDIRECT)
        return GenExpr_GenAddress(e);
    Oper p = toReg(GenExpr(e, true));
    return Oper_Memory(p.reg, 0);
}

int Intrinsic___rt_divmod(ENode *call, Oper *result, bool, int)
{
    std::vector<ENode *> a = arguments(call);
    Oper x = GenExpr(a[0], true), y = GenExpr(a[1], true), q, r;
    // The first argument's type alone decides between signed and unsigned division.
    genDivMod(x, toReg(y), CParser_IsUnsignedType(a[0]->rtype), &q, &r);
    // The quotient is stored before the remainder's destination is evaluated. Both values already
    // sit in registers of their own, so evaluating the second destination cannot lose them.
    Oper dq = destination(a[2]);
    emit(OP_MOV, SZ_DWORD, &dq, &q);
    Oper dr = destination(a[3]);
    emit(OP_MOV, SZ_DWORD, &dr, &r);
    NoneOp(result);
    return 1;
}

// The argument in the form's width: another width is converted, as a
// prototype would have done.
ENode *inWidth(ENode *x, uint32_t bytes)
{
    // Only the size is compared, so a signed argument of the right width is used as it stands.
    if (x->rtype && x->rtype->size == bytes)
        return x;
    ENode *c = CExpr_NewMonadicNode(x, ETYPCON);
    c->rtype = bytes == 8 ? static_cast<Type *>(&stunsignedlonglong) : static_cast<Type *>(&stunsignedint);
    return c;
}

// Counts down from bit width - 1 and returns width for 0. The value 1 gives 31 for a width of 32.
uint32_t leadingZeros(uint64_t v, int width)
{
    uint32_t n = 0;
    for (int bit = width - 1; bit >= 0 && !((v >> bit) & 1); --bit)
        ++n;
    return n;
}

// Returns width for 0, like leadingZeros. The value 8 gives 3.
uint32_t trailingZeros(uint64_t v, int width)
{
    uint32_t n = 0;
    while (n < uint32_t(width) && !((v >> n) & 1))
        ++n;
    return n;
}

// A constant argument of any width counts in the form's width: the 32-bit
// forms see its low word.
bool foldBitCount(ENode *x, int width, bool leading, Oper *result)
{
    if (!isIntConst(x))
        return false;
    uint64_t v = width == 32 ? lowWord(x) : value64(x);
    ConstOp(result, leading ? leadingZeros(v, width) : trailingZeros(v, width));
    return true;
}

int GenBitCount32(ENode *call, Oper *result, bool want, bool leading)
{
    ENode *x = arguments(call)[0];
    if (foldBitCount(x, 32, leading, result))
        return 1;
    Oper v = GenExpr(inWidth(x, 4), want);
    if (!want)
        return 1;
    // The bit scan instructions have no immediate form.
    if (v.opclass == OcConstant)
        v = toReg(v);
    Oper t = RegAll_NewTemp(), r = RegAll_NewTemp(), k = imm(32);
    uint32_t done = CodeGen_NewLabel();
    // For an input of 0 the scan sets the zero flag and gives no usable index. The result is
    // therefore set to 32 beforehand, and the jump keeps it.
    emit(OP_MOV, SZ_DWORD, &r, &k);
    FlagInst(emit(leading ? OP_BSR : OP_BSF, SZ_DWORD, &t, &v), INST_FLAGSUSED);
    emitJump(done, CC_E);
    // BSR gives the index t of the highest set bit. NOT t equals -t - 1, so 32 + NOT t is 31 - t:
    // for 0x100, t is 8 and the count is 23. For the trailing count the index from BSF is the
    // answer itself.
    if (leading) {
        emit(OP_NOT, SZ_DWORD, &t);
        emit(OP_ADD, SZ_DWORD, &r, &t);
    } else {
        emit(OP_MOV, SZ_DWORD, &r, &t);
    }
    emitLabel(done);
    *result = r;
    return 1;
}

int GenBitCount64(ENode *call, Oper *result, bool want, bool leading)
{
    ENode *x = arguments(call)[0];
    if (foldBitCount(x, 64, leading, result))
        return 1;
    Oper v = GenExpr(inWidth(x, 8), want);
    if (!want)
        return 1;
    Oper lo, hi;
    if (v.opclass == OcConstant)
        v = GenLong_ToTempPair(v);
    CodeGen_SplitLoHi(v, &lo, &hi);
    Oper t = RegAll_NewTemp(), r = RegAll_NewTemp(), k32 = imm(32), k64 = imm(64);
    uint32_t second = CodeGen_NewLabel(), done = CodeGen_NewLabel();
    // If the first word examined is not 0, the count is the same as in the 32-bit form, hence the
    // start value of 32.
    emit(OP_MOV, SZ_DWORD, &r, &k32);
    // the leading count looks at the high word first, the trailing count at the low word
    FlagInst(emit(leading ? OP_BSR : OP_BSF, SZ_DWORD, &t, leading ? &hi : &lo), INST_FLAGSUSED);
    emitJump(second, CC_E);
    if (leading) {
        emit(OP_NOT, SZ_DWORD, &t);
        emit(OP_ADD, SZ_DWORD, &r, &t);
    } else {
        emit(OP_MOV, SZ_DWORD, &r, &t);
    }
    emitJump(done);
    emitLabel(second);
    // The first word held 32 zeros. Starting from 64 makes the leading count 63 - t, so the value
    // 1 gives 63, and it is also the answer when this word is 0 as well.
    emit(OP_MOV, SZ_DWORD, &r, &k64);
    FlagInst(emit(leading ? OP_BSR : OP_BSF, SZ_DWORD, &t, leading ? &lo : &hi), INST_FLAGSUSED);
    emitJump(done, CC_E);
    if (leading) {
        emit(OP_NOT, SZ_DWORD, &t);
        emit(OP_ADD, SZ_DWORD, &r, &t);
    } else {
        // The low word adds 32 to the index: with only bit 34 set, t is 2 in the high word and the
        // count is 34.
        Oper at32 = Oper_Memory(t.reg, 32);
        emit(OP_LEA, SZ_DWORD, &r, &at32);
    }
    emitLabel(done);
    *result = r;
    return 1;
}

int Intrinsic_clz32(ENode *c, Oper *r, bool want, int) { return GenBitCount32(c, r, want, true); }
int Intrinsic_ctz32(ENode *c, Oper *r, bool want, int) { return GenBitCount32(c, r, want, false); }
int Intrinsic_clz64(ENode *c, Oper *r, bool want, int) { return GenBitCount64(c, r, want, true); }
int Intrinsic_ctz64(ENode *c, Oper *r, bool want, int) { return GenBitCount64(c, r, want, false); }

// The rotate instructions use the count modulo the width; so does the fold,
// so that a constant and a run-time count agree (-1 rotates by width - 1).
uint64_t static_rotate_left(uint64_t value, int width, int64_t count)
{
    if (width != 32 && width != 64)
        internal("static_rotate_left", 1);
    uint64_t mask = width == 32 ? 0xFFFFFFFFu : ~uint64_t(0);
    value &= mask;
    unsigned n = unsigned(uint64_t(count) & uint64_t(width - 1));
    // A count of 0 returns here, because the right shift below would otherwise be by the full
    // width, which is undefined for 64 bits. For a width of 32, 0x80000001 rotated left by 1 gives
    // 3.
    if (!n)
        return value;
    return ((value << n) | (value >> (unsigned(width) - n))) & mask;
}

uint64_t static_rotate_right(uint64_t value, int width, int64_t count)
{
    if (width != 32 && width != 64)
        internal("static_rotate_right", 1);
    // Rotating right by n is rotating left by width - n, and the masking of the negated count
    // yields just that: -8 & 31 is 24.
    return static_rotate_left(value, width, -count);
}

int64_t signedCount(ENode *n)
{
    return CParser_IsUnsignedType(n->rtype) && n->rtype->size <= 4 ? int64_t(lowWord(n)) : int64_t(value64(n));
}

int GenRotate(ENode *call, Oper *result, bool want, int width, bool left)
{
    std::vector<ENode *> a = arguments(call);
    ENode *x = a[0], *n = a[1];
    if (isIntConst(x) && isIntConst(n)) {
        uint64_t v = width == 32 ? lowWord(x) : value64(x);
        uint64_t r =
            left ? static_rotate_left(v, width, signedCount(n)) : static_rotate_right(v, width, signedCount(n));
        if (width == 32)
            ConstOp(result, uint32_t(r));
        else
            LongConstOp(result, uint32_t(r), uint32_t(r >> 32));
        return 1;
    }
    if (width == 64) {
        // The 64-bit form becomes a rotate node for the general expression code, with the value
        // converted to 8 bytes first.
        ENode *rot = CExpr_NewDiadicNode(inWidth(x, 8), n, left ? EROTL : EROTR);
        rot->rtype = &stunsignedlonglong;
        *result = GenExpr(rot, want);
        return 1;
    }
    // Both arguments are evaluated even when the result is not wanted, for the sake of their side
    // effects.
    Oper v = GenExpr(inWidth(x, 4), true);
    Oper c = GenExpr(n, true);
    if (!want)
        return 1;
    Oper r = RegAll_NewTemp();
    emit(OP_MOV, SZ_DWORD, &r, &v);
    if (c.opclass == OcConstant) {
        Oper k = imm(Oper_GetIntConst(&c) & 31);
        emit(left ? OP_ROL : OP_ROR, SZ_DWORD, &r, &k);
    } else {
        // A variable count has to be in CL. The processor uses its low five bits, which matches
        // the masking of the constant count above.
        Oper cl = forced(1, c);
        emit(left ? OP_ROL : OP_ROR, SZ_DWORD, &r, &cl);
    }
    *result = r;
    return 1;
}

int Intrinsic_rotl32(ENode *c, Oper *r, bool want, int) { return GenRotate(c, r, want, 32, true); }
int Intrinsic_rotr32(ENode *c, Oper *r, bool want, int) { return GenRotate(c, r, want, 32, false); }
int Intrinsic_rotl64(ENode *c, Oper *r, bool want, int) { return GenRotate(c, r, want, 64, true); }
int Intrinsic_rotr64(ENode *c, Oper *r, bool want, int) { return GenRotate(c, r, want, 64, false); }

// ---- floating forms ------------------------------------------------------

// A new x87 register loaded from x; `keepX87` marks a value that the
// transcendental instructions need on the x87 unit.
Oper floatCopy(const Oper &x, int8_t size, bool keepX87)
{
    Oper r = GenExprFloat_NewReg();
    if (keepX87)
        r.flags |= INTRINSIC_X87;
    emit(OP_PS_FLOAD, size, &r, &x);
    // The flag is meant for the load alone and is taken off the operand that is handed back.
    r.flags &= uint16_t(~INTRINSIC_X87);
    return r;
}

int8_t floatSize(ENode *e) { return CodeGen_FloatSizeCode(e->rtype); }

int GenFloatPseudo(ENode *call, Oper *result, uint16_t opcode)
{
    ENode *x = arguments(call)[0];
    int8_t sc = floatSize(x);
    Oper v = GenExpr(x, true);
    bool keep = opcode != OP_PS_FSQRT && opcode != OP_PS_FABS;
    // The pseudo-instruction works in place, so the operand must be one it may overwrite. Square
    // root and absolute value reuse a value that is already a temporary; the other functions take
    // a fresh x87 copy in any case.
    if (keep || !GenExprFloat_IsTemp(v))
        v = floatCopy(v, sc, keep);
    emit(opcode, sc, &v);
    *result = v;
    return 1;
}

int Intrinsic_sin(ENode *c, Oper *r, bool, int) { return GenFloatPseudo(c, r, OP_PS_FSIN); }
int Intrinsic_cos(ENode *c, Oper *r, bool, int) { return GenFloatPseudo(c, r, OP_PS_FCOS); }
int Intrinsic_tan(ENode *c, Oper *r, bool, int) { return GenFloatPseudo(c, r, OP_PS_FTAN); }
int Intrinsic_sqrt(ENode *c, Oper *r, bool, int) { return GenFloatPseudo(c, r, OP_PS_FSQRT); }
int Intrinsic_fabs(ENode *c, Oper *r, bool, int) { return GenFloatPseudo(c, r, OP_PS_FABS); }

enum class X87 { Atan, Asin, Acos, Log10, Log, Exp };

// The functions the x87 computes from a few instructions: the value is
// loaded from its register, worked on the register stack and stored back.
// The steps run at the x87's full precision whatever the program set (the
// Windows default rounds every step to double, which would leave exp of
// -100 dozens of ulps off); the value is rounded once, where it is stored.
int GenX87Sequence(ENode *call, Oper *result, X87 kind)
{
    ENode *x = arguments(call)[0];
    int8_t sc = floatSize(x);
    Oper f = floatCopy(GenExpr(x, true), sc, true);
    Oper st0 = StdOp_ST0, st1 = StdOp_ST1;
    auto op = [](uint16_t opcode, int8_t size = SZ_NONE, const Oper *a = nullptr, const Oper *b = nullptr) {
        emit(opcode, size, a, b);
    };
    // The 4-byte slot holds two control words: the program's at offset 0 and the changed one at
    // offset 2. The bits 0x300 are the x87 precision field, and with both set the unit works with
    // a 64-bit significand.
    Oper saved = StackFrame_NewSpillLocation(4), extended = saved, word = RegAll_NewTemp(), precision = imm(0x300);
    extended.disp += 2;
    op(OP_FNSTCW, SZ_WORD, &saved);
    emit(OP_MOVZX, SZ_WORD, &word, &saved, kNoCC, SZ_DWORD);
    op(OP_OR, SZ_DWORD, &word, &precision);
    op(OP_MOV, SZ_WORD, &extended, &word);
    op(OP_FLDCW, SZ_WORD, &extended);
    op(OP_FLD, sc, &f);
    switch (kind) {
    // FPATAN computes the arctangent of ST1 / ST0 and pops one, so x over 1 gives atan (x).
    case X87::Atan:
        op(OP_FLD1);
        op(OP_FPATAN);
        break;
    case X87::Asin:
    case X87::Acos: {
        // Builds sqrt (1 - x * x) above x on the stack, and FPATAN then yields atan (x / sqrt (1 -
        // x * x)), which is asin (x). For x = 1 the divisor is 0 and FPATAN gives pi / 2.
        op(OP_FLD, SZ_QWORD, &st0);
        op(OP_FMUL, SZ_QWORD, &st0, &st0);
        op(OP_FLD1);
        op(OP_FSUBR);
        op(OP_FSQRT);
        op(OP_FPATAN);
        // acos (x) is pi / 2 - asin (x). The reversed subtraction is needed because the arcsine
        // lies beneath pi / 2 on the stack.
        if (kind == X87::Acos) {
            Oper half;
            ConstPool_FloatConstOp(&half, 0.5L, &stfloat);
            op(OP_FLDPI);
            op(OP_FLD, SZ_DWORD, &half);
            op(OP_FMUL);
            op(OP_FSUBR);
        }
        break;
    }
    case X87::Log10:
    case X87::Log:
        // FYL2X computes ST1 * log2 (ST0), so the 1 has to be exchanged beneath x. The product
        // with log10 (2) or ln (2) changes the base: for 8, 3 * 0.30103 = 0.90309.
        op(OP_FLD1);
        op(OP_FXCH);
        op(OP_FYL2X);
        op(kind == X87::Log10 ? OP_FLDLG2 : OP_FLDLN2);
        op(OP_FMUL);
        break;
    case X87::Exp:
        // Uses e^x = 2^y with y = x * log2 (e). F2XM1 accepts only arguments from -1 to 1, so y is
        // split into a rounded whole part n and a fraction f. For x = 1, y is 1.4427, n is 1 and f
        // is 0.4427; 2^f is 1.3591, which FSCALE doubles to 2.7183.
        op(OP_FLDL2E);
        op(OP_FMUL);
        op(OP_FLD, SZ_QWORD, &st0);
        op(OP_FRNDINT);
        op(OP_FXCH);
        op(OP_FSUB, SZ_QWORD, &st0, &st1);
        op(OP_F2XM1);
        op(OP_FLD1);
        op(OP_FADD);
        op(OP_FSCALE);
        // FSCALE leaves n on the stack. Storing the result over it and popping leaves one value,
        // as in the other cases.
        op(OP_FSTP, SZ_QWORD, &st1);
        break;
    }
    // The store comes before the old control word is restored, and it takes the last value off the
    // x87 stack.
    op(OP_FSTP, sc, &f);
    op(OP_FLDCW, SZ_WORD, &saved);
    *result = f;
    return 1;
}

int Intrinsic_atan(ENode *c, Oper *r, bool, int) { return GenX87Sequence(c, r, X87::Atan); }
int Intrinsic_asin(ENode *c, Oper *r, bool, int) { return GenX87Sequence(c, r, X87::Asin); }
int Intrinsic_acos(ENode *c, Oper *r, bool, int) { return GenX87Sequence(c, r, X87::Acos); }
int Intrinsic_log10(ENode *c, Oper *r, bool, int) { return GenX87Sequence(c, r, X87::Log10); }
int Intrinsic_log(ENode *c, Oper *r, bool, int) { return GenX87Sequence(c, r, X87::Log); }
int Intrinsic_exp(ENode *c, Oper *r, bool, int) { return GenX87Sequence(c, r, X87::Exp); }

// atan2 (y, x) evaluates y first, pow (x, y) evaluates y first.
int Intrinsic_atan2(ENode *call, Oper *result, bool, int)
{
    std::vector<ENode *> a = arguments(call);
    // The order agrees with the table row, the only one marked left to right, which
    // Intrinsics_ArgumentOrder reports.
    Oper y = floatCopy(GenExpr(a[0], true), floatSize(a[0]), true);
    Oper x = floatCopy(GenExpr(a[1], true), floatSize(a[1]), true);
    *result = GenExprFloat_NewReg();
    emit(OP_PS_FATAN2, floatSize(a[1]), result, &y, kNoCC, SZ_NONE, &x);
    return 1;
}

int Intrinsic_pow(ENode *call, Oper *result, bool, int)
{
    std::vector<ENode *> a = arguments(call);
    // The last argument is evaluated first, which is the right-to-left order that the table gives
    // for this row. The operands of the instruction still go in as x, then y.
    Oper y = floatCopy(GenExpr(a[1], true), floatSize(a[1]), true);
    Oper x = floatCopy(GenExpr(a[0], true), floatSize(a[0]), true);
    *result = GenExprFloat_NewReg();
    emit(OP_PS_FPOW, floatSize(a[0]), result, &x, kNoCC, SZ_NONE, &y);
    return 1;
}

int Intrinsic___rt_sincos(ENode *call, Oper *result, bool, int)
{
    std::vector<ENode *> a = arguments(call);
    Oper x = GenExpr(a[0], true);
    Oper s = destination(a[1]), c = destination(a[2]);
    GenExpr_GenFloatSinCos(&s, &c, x, floatSize(a[0]));
    NoneOp(result);
    return 1;
}

// ---- port forms --------------------------------------------------------------

Oper portOperand(ENode *e)
{
    // The instructions encode a port number up to 255 directly; larger or computed ones have to be
    // in DX. Port 0x60 becomes an immediate, 0x3F8 goes through the register.
    if (isIntConst(e) && value64(e) <= 255)
        return imm(lowWord(e));
    Oper p = GenExpr(e, true);
    return forced(2, p);
}

int GenPortIn(ENode *call, Oper *result, bool want, int8_t size)
{
    Oper a = RegAll_NewForcedTemp(0);
    Oper port = portOperand(arguments(call)[0]);
    // The read is emitted even when its value is not wanted, because reading a port can change the
    // device's state.
    emit(OP_IN, size, &a, &port);
    if (!want)
        return 1;
    // A byte or word read leaves the upper bits of EAX as they were, so they are cleared, by a
    // widening move or by a mask according to the options.
    if (size == SZ_BYTE || size == SZ_WORD) {
        if (copts.use_movsx_movzx) {
            emit(OP_MOVZX, size, &a, &a, kNoCC, SZ_DWORD);
        } else {
            Oper mask = imm(size == SZ_BYTE ? 0xFF : 0xFFFF);
            emit(OP_AND, SZ_DWORD, &a, &mask);
        }
    }
    *result = RegAll_NewTemp();
    emit(OP_MOV, SZ_DWORD, result, &a);
    return 1;
}

int GenPortOut(ENode *call, Oper *result, int8_t size)
{
    std::vector<ENode *> args = arguments(call);
    // The value is evaluated before the port, from right to left, and has to be in EAX for the
    // OUT.
    Oper v = GenExpr(args[1], true);
    Oper a = forced(0, v);
    Oper port = portOperand(args[0]);
    emit(OP_OUT, size, &port, &a);
    NoneOp(result);
    return 1;
}

int Intrinsic__inp(ENode *c, Oper *r, bool want, int) { return GenPortIn(c, r, want, SZ_BYTE); }
int Intrinsic__inpw(ENode *c, Oper *r, bool want, int) { return GenPortIn(c, r, want, SZ_WORD); }
int Intrinsic__inpd(ENode *c, Oper *r, bool want, int) { return GenPortIn(c, r, want, SZ_DWORD); }
int Intrinsic__outp(ENode *c, Oper *r, bool, int) { return GenPortOut(c, r, SZ_BYTE); }
int Intrinsic__outpw(ENode *c, Oper *r, bool, int) { return GenPortOut(c, r, SZ_WORD); }
int Intrinsic__outpd(ENode *c, Oper *r, bool, int) { return GenPortOut(c, r, SZ_DWORD); }

// ---- stack allocation ----------------------------------------------------------

// The block keeps the stack pointer on its alignment: the count is rounded
// up on both paths, before the runtime routine or the SUB sees it.
int GenAlloca(ENode *call, Oper *result, bool want, int)
{
    Oper s = GenExpr(arguments(call)[0], true);
    // At least 4, and more only when the frame itself is kept aligned. The rounding below works
    // only for a power of two.
    uint32_t align = copts.global_align_stack_frame && copts.stack_alignment > 4 ? copts.stack_alignment : 4;
    Oper amount;
    if (Oper_IsIntConst(&s)) {
        // With an alignment of 16, a request for 10 bytes becomes (10 + 15) & ~15 = 16; with 4 it
        // becomes 12.
        amount = imm((Oper_GetIntConst(&s) + align - 1) & ~(align - 1));
    } else {
        amount = RegAll_NewTemp();
        Oper up = imm(align - 1), mask = imm(~(align - 1));
        emit(OP_MOV, SZ_DWORD, &amount, &s);
        emit(OP_ADD, SZ_DWORD, &amount, &up);
        emit(OP_AND, SZ_DWORD, &amount, &mask);
    }
    // The runtime routine takes the size in EAX and hands back the block's address there, so count
    // is used although the call does not name it. Without the routine the stack pointer is lowered
    // directly, and its new value is the address.
    if (!copts.disable_stackalloc) {
        Oper count = forced(0, amount), target;
        CodeGen_GetRuntimeObjectOp(CodeGen_StackAllocObject, &target);
        emit(OP_CALLI, SZ_NEAR, &target);
        (void)count;
        if (want) {
            Oper block = RegAll_NewForcedTemp(0);
            *result = RegAll_NewTemp();
            emit(OP_MOV, SZ_DWORD, result, &block);
        }
        return 1;
    }
    Oper esp = StdOp_ESP;
    FlagInst(emit(OP_SUB, SZ_DWORD, &esp, &amount), INST_STACKALLOC);
    if (want) {
        *result = RegAll_NewTemp();
        emit(OP_MOV, SZ_DWORD, result, &esp);
    }
    return 1;
}

int Intrinsic___vla_free(ENode *, Oper *result, bool, int)
{
    NoneOp(result);
    return 1;
}

// Returning 0 after the checker has accepted leaves an ordinary call. Such a row still gets the
// checker's test of where the call stands.
int Intrinsic_decline(ENode *, Oper *, bool, int) { return 0; }

// ---- the structured-exception functions ----------------------------------------

// The exception's code and pointers exist only where the frame handler
// put them: in a filter (both) and in an `__except` handler (the code); a
// termination handler may ask how it was entered. Elsewhere the call is an
// error and an ordinary call.
int check_seh_intrinsic(ENode *call)
{
    ENode *callee = call->left;
    Object *o = callee && callee->type == EOBJREF ? callee->object : nullptr;
    const char *name = o && o->name ? o->name->text : "";
    const Statement *s = CodeGen_CurrentStatement;
    bool ok;
    if (!std::strcmp(name, "AbnormalTermination") || !std::strcmp(name, "_abnormal_termination")) {
        ok = MSExc_SEH_InFinallyHandler(s);
    } else if (!std::strcmp(name, "GetExceptionCode") || !std::strcmp(name, "_exception_code")) {
        ok = MSExc_SEH_InHandler(s) || MSExc_SEH_InExceptHandler(s);
    } else if (!std::strcmp(name, "GetExceptionInformation") || !std::strcmp(name, "_exception_info")) {
        ok = MSExc_SEH_InHandler(s);
    } else {
        MlInternalError(1, nullptr, kModule, "check_seh_intrinsic", 1);
        ok = false;
    }
    if (ok)
        return 1;
    // Reports the error at the statement being generated, then puts the earlier position back.
    SourceRef saved;
    CError_SetPosOverride(CodeGen_CurrentStatementPos(), &saved);
    CError_Error(299);
    CError_RestorePosOverride(&saved);
    return 0;
}

// The exception pointers' record's first word points at the exception
// record, whose first word is the code.
constexpr int32_t kExceptionPointers = MSExc_SEH_ExceptionPointers;

int Intrinsic__exception_info(ENode *, Oper *result, bool, int)
{
    // Register 5 is EBP, so the pointer is read from a fixed place in the frame.
    Oper r = Oper_Register(RegAll_NewVirtReg(0)), pointers = Oper_Memory(5, kExceptionPointers);
    AppendInst(NewInst(OP_MOV, kNoCC, &r, &pointers, nullptr, SZ_DWORD, SZ_NONE));
    *result = r;
    return 1;
}

int Intrinsic__exception_code(ENode *, Oper *result, bool, int)
{
    const Statement *s = CodeGen_CurrentStatement;
    Oper pointers = Oper_Memory(5, kExceptionPointers);
    if (MSExc_SEH_InHandler(s)) {
        // Three loads through one register: the exception pointers from the frame, the exception
        // record they point at, and the code in the record's first word.
        Oper r = Oper_Register(RegAll_NewVirtReg(0)), through = Oper_Memory(r.reg, 0);
        AppendInst(NewInst(OP_MOV, kNoCC, &r, &pointers, nullptr, SZ_DWORD, SZ_NONE));
        AppendInst(NewInst(OP_MOV, kNoCC, &r, &through, nullptr, SZ_DWORD, SZ_NONE));
        AppendInst(NewInst(OP_MOV, kNoCC, &r, &through, nullptr, SZ_DWORD, SZ_NONE));
        *result = r;
        return 1;
    }
    // By the time the handler runs, the unwind has run the `__finally`
    // blocks in between, and an exception raised and handled in one of
    // them has taken the record's place: the code is read as the filter
    // begins and kept in a frame slot.
    Inst *at = MSExc_SEH_ExceptionRecordPoint(s);
    if (!at)
        MlInternalError(1, nullptr, kModule, "Intrinsic__exception_code", 1);
    Oper saved = StackFrame_NewSpillLocation(4);
    Oper t = Oper_Register(RegAll_NewVirtReg(0)), through = Oper_Memory(t.reg, 0);
    // These instructions go in at the recorded earlier point, not at the end of the list. at moves
    // along with them, so they keep the order in which each load feeds the next.
    at = InsInstAfter(at, NewInst(OP_MOV, kNoCC, &t, &pointers, nullptr, SZ_DWORD, SZ_NONE));
    at = InsInstAfter(at, NewInst(OP_MOV, kNoCC, &t, &through, nullptr, SZ_DWORD, SZ_NONE));
    at = InsInstAfter(at, NewInst(OP_MOV, kNoCC, &t, &through, nullptr, SZ_DWORD, SZ_NONE));
    InsInstAfter(at, NewInst(OP_MOV, kNoCC, &saved, &t, nullptr, SZ_DWORD, SZ_NONE));
    *result = saved;
    return 1;
}

// ---- the table -------------------------------------------------------------------

using Generator = int (*)(ENode *, Oper *, bool, int);
using Checker = int (*)(ENode *);

struct IntrinsicEntry {
    const char *name;
    Generator generator;
    Checker checker;
    // One letter for the result followed by one for each argument, as letterMatches reads them. A
    // hidden result pointer is not counted.
    const char *signature;
    // Order in which the generator evaluates its arguments, reported by Intrinsics_ArgumentOrder.
    uint8_t left_to_right;
    // The row matches by its own name even when inline intrinsics are off.
    uint8_t plain_name;
    // The row also matches its name with the builtin prefix in front, whatever the options.
    uint8_t builtin_prefix;
    // For a match by plain name this must equal the callee's standard library mark, so a program's
    // own function called strlen is not replaced.
    uint8_t library_function;
};

#define C_ROW(name, gen, chk, sig)                                                                                     \
    {                                                                                                                  \
        name, gen, chk, sig, 0, 1, 0, 0                                                                                \
    }
#define L_ROW(name, gen, chk, sig)                                                                                     \
    {                                                                                                                  \
        name, gen, chk, sig, 0, 0, 1, 1                                                                                \
    }
// All four flags are 0: the row matches by plain name only, only with inline intrinsics on, and
// only for a callee without the library mark.
#define P_ROW(name, gen, sig)                                                                                          \
    {                                                                                                                  \
        name, gen, check_always, sig, 0, 0, 0, 0                                                                       \
    }

// Searched from the top, and the first match by name ends the search in identify. The last row has
// a null generator, which is what stops the loops.
const IntrinsicEntry IntrinsicTable[] = {
    C_ROW("_alloca", GenAlloca, check_always, "?I"),
    C_ROW("__alloca", GenAlloca, check_always, "?I"),
    C_ROW("alloca", GenAlloca, check_always, "?I"),
    C_ROW("__copy", Intrinsic_memmove, check_const_count, "?VVI"),
    C_ROW("__clear", Intrinsic___clear, check_always, "?VI"),
    C_ROW("__vla_alloc", GenAlloca, check_vla_alloc, "VI"),
    C_ROW("__vla_free", Intrinsic___vla_free, check_vla_free, "?V"),
    C_ROW("__rt_divmod", Intrinsic___rt_divmod, check_always, "?IIII"),
    C_ROW("__rt_sincos", Intrinsic___rt_sincos, check_always, "?DDD"),
    L_ROW("memmove", Intrinsic_memmove, check_const_count, "VVVI"),
    L_ROW("memcpy", Intrinsic_memcpy, check_const_count, "VVVI"),
    L_ROW("memcmp", Intrinsic_memcmp, check_always, "IVVI"),
    L_ROW("memset", Intrinsic_memset, check_always, "VVII"),
    L_ROW("memchr", Intrinsic_memchr, check_always, "VVII"),
    L_ROW("wmemmove", Intrinsic_wmemmove, check_const_wcount, "WWWI"),
    L_ROW("wmemcpy", Intrinsic_wmemcpy, check_const_wcount, "WWWI"),
    L_ROW("wmemcmp", Intrinsic_wmemcmp, check_always, "IWWI"),
    L_ROW("wmemset", Intrinsic_wmemset, check_always, "WWII"),
    L_ROW("wmemchr", Intrinsic_wmemchr, check_always, "WWII"),
    L_ROW("strcpy", Intrinsic_strcpy, check_strcpy, "SSS"),
    L_ROW("strcmp", Intrinsic_strcmp, check_strcmp, "ISS"),
    L_ROW("strlen", Intrinsic_strlen, check_always, "IS"),
    L_ROW("wcscpy", Intrinsic_wcscpy, check_strcpy, "WWW"),
    L_ROW("wcscmp", Intrinsic_wcscmp, check_strcmp, "IWW"),
    L_ROW("wcslen", Intrinsic_wcslen, check_always, "IW"),
    L_ROW("abs", Intrinsic_abs, check_always, "II"),
    L_ROW("labs", Intrinsic_abs, check_always, "II"),
    L_ROW("llabs", Intrinsic_llabs, check_always, "LL"),
    L_ROW("div", Intrinsic_div, check_always, "dII"),
    L_ROW("ldiv", Intrinsic_div, check_always, "dII"),
    L_ROW("sin", Intrinsic_sin, check_always, "DD"),
    L_ROW("cos", Intrinsic_cos, check_always, "DD"),
    L_ROW("tan", Intrinsic_tan, check_always, "DD"),
    L_ROW("atan", Intrinsic_atan, check_always, "DD"),
    {"atan2", Intrinsic_atan2, check_always, "DDD", 1, 0, 1, 1},
    L_ROW("acos", Intrinsic_acos, check_always, "DD"),
    L_ROW("asin", Intrinsic_asin, check_always, "DD"),
    L_ROW("log10", Intrinsic_log10, check_always, "DD"),
    L_ROW("log", Intrinsic_log, check_always, "DD"),
    L_ROW("exp", Intrinsic_exp, check_always, "DD"),
    L_ROW("pow", Intrinsic_pow, check_always, "DDD"),
    L_ROW("sqrt", Intrinsic_sqrt, check_always, "DD"),
    L_ROW("fabs", Intrinsic_fabs, check_always, "DD"),
    L_ROW("fabsf", Intrinsic_fabs, check_always, "DD"),
    P_ROW("_outp", Intrinsic__outp, "?II"),
    P_ROW("_outpw", Intrinsic__outpw, "?II"),
    P_ROW("_outpd", Intrinsic__outpd, "?II"),
    P_ROW("_inp", Intrinsic__inp, "II"),
    P_ROW("_inpw", Intrinsic__inpw, "II"),
    P_ROW("_inpd", Intrinsic__inpd, "II"),
    C_ROW("_abnormal_termination", Intrinsic_decline, check_seh_intrinsic, "I"),
    C_ROW("AbnormalTermination", Intrinsic_decline, check_seh_intrinsic, "I"),
    C_ROW("_exception_code", Intrinsic__exception_code, check_seh_intrinsic, "I"),
    C_ROW("GetExceptionCode", Intrinsic__exception_code, check_seh_intrinsic, "I"),
    C_ROW("_exception_info", Intrinsic__exception_info, check_seh_intrinsic, "V"),
    C_ROW("GetExceptionInformation", Intrinsic__exception_info, check_seh_intrinsic, "V"),
    C_ROW("_mm_set_ss", Intrinsic__mm_set_ss, check_always, "xD"),
    C_ROW("_mm_set_ps", Intrinsic__mm_set_ps, check_always, "xDDDD"),
    C_ROW("_mm_set_pd", Intrinsic__mm_set_pd, check_always, "xDD"),
    C_ROW("_mm_set_pi32", Intrinsic__mm_set_pi32, check_always, "mII"),
    C_ROW("_mm_set_epi32", Intrinsic__mm_set_epi32, check_always, "xIIII"),
    C_ROW("_mm_set1_ps", Intrinsic__mm_set1_ps, check_always, "xD"),
    C_ROW("_mm_set1_pd", Intrinsic__mm_set1_pd, check_always, "xD"),
    C_ROW("_mm_set1_pi32", Intrinsic__mm_set1_pi32, check_always, "mI"),
    C_ROW("_mm_set1_epi32", Intrinsic__mm_set1_epi32, check_always, "xI"),
    C_ROW("_m_from_float", Intrinsic__m_from_float, check_always, "mD"),
    C_ROW("_m_to_float", Intrinsic__m_to_float, check_always, "Dm"),
    C_ROW("_mm_cvti64_si64", Intrinsic__mm_cvti64_si64, check_always, "mL"),
    C_ROW("_mm_cvtsi64_i64", Intrinsic__mm_cvtsi64_i64, check_always, "Lm"),
    C_ROW("__builtin___count_leading_zero32", Intrinsic_clz32, check_always, "II"),
    C_ROW("__builtin___count_leading_zero64", Intrinsic_clz64, check_always, "IL"),
    C_ROW("__builtin___count_trailing_zero32", Intrinsic_ctz32, check_always, "II"),
    C_ROW("__builtin___count_trailing_zero64", Intrinsic_ctz64, check_always, "IL"),
    C_ROW("__builtin___rotate_left32", Intrinsic_rotl32, check_always, "III"),
    C_ROW("__builtin___rotate_left64", Intrinsic_rotl64, check_always, "LLI"),
    C_ROW("__builtin___rotate_right32", Intrinsic_rotr32, check_always, "III"),
    C_ROW("__builtin___rotate_right64", Intrinsic_rotr64, check_always, "LLI"),
    {nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0},
};

#undef C_ROW
#undef L_ROW
#undef P_ROW

// Guards against a row being lost or added unnoticed; a change to the table has to change the
// number too.
static_assert(sizeof IntrinsicTable / sizeof IntrinsicTable[0] == 78, "77 rows and the end row");

bool isBuiltinForm(const char *name, const char *row)
{
    return !std::strncmp(name, kBuiltin, kBuiltinLength) && !std::strcmp(name + kBuiltinLength, row);
}

const Type *pointee(const Type *t)
{
    return t && t->kind == TK_POINTER ? static_cast<const PointerType *>(t)->target : nullptr;
}

// Compares one signature letter with a type. A question mark accepts anything, even a missing
// type; the other letters refuse null.
bool letterMatches(char letter, const Type *t)
{
    switch (letter) {
    case '?': return true;
    // Accepts an integer of any size; only L asks for 8 bytes.
    case 'I': return isIntegral(t);
    case 'L': return isIntegral(t) && t->size == 8;
    case 'D': return t && t->kind == TK_FLOAT;
    case 'V': return t && t->kind == TK_POINTER;
    case 'S': return isIntegral(pointee(t)) && pointee(t)->size == 1;
    case 'W': return isIntegral(pointee(t)) && pointee(t)->size == 2;
    case 'Z': return t && t->kind == TK_VOID;
    // A structure of 8 bytes with exactly two integer members of 4 bytes, which is the layout that
    // Intrinsic_div fills in.
    case 'd': {
        if (!t || t->kind != TK_STRUCT || t->size != 8)
            return false;
        const StructField *m = static_cast<const StructType *>(t)->members;
        int count = 0;
        for (; m; m = m->next, ++count)
            if (!isIntegral(m->type) || m->type->size != 4)
                return false;
        return count == 2;
    }
    case 'm': return t && t->kind == TK_STRUCT && static_cast<const StructType *>(t)->stype == 4;
    case 'x': {
        uint8_t k = t && t->kind == TK_STRUCT ? static_cast<const StructType *>(t)->stype : 0;
        return k >= 5 && k <= 7;
    }
    default: MlInternalError(1, nullptr, kModule, "intrinsic_type_check", 1); return true;
    }
}

uint8_t intrinsic_type_check(ENode *call, const char *signature)
{
    FunctionType *ft = functionType(call);
    if (!ft)
        return 0;
    std::vector<ENode *> args = arguments(call);
    // The letters must number one more than the arguments, so VVVI needs three.
    if (std::strlen(signature) != args.size() + 1)
        return 0;
    bool ok = letterMatches(signature[0], ft->result);
    // The match stands before ok in the condition, so the remaining letters are still examined
    // after a mismatch.
    for (size_t i = 0; i < args.size(); ++i)
        ok = letterMatches(signature[i + 1], args[i]->rtype) && ok;
    return ok;
}

// What identify found. A row without valid means that the name is in the table but the declaration
// does not fit it, so the call must not be expanded. prefix tells that the name was written with
// the builtin prefix.
struct Identified {
    const IntrinsicEntry *row = nullptr;
    bool valid = false;
    bool prefix = false;
};

// Null for a call through a computed pointer and for an object without a name; such calls cannot
// match the table.
Object *calleeObject(ENode *call)
{
    ENode *callee = call->left;
    return callee && callee->type == EOBJREF && callee->object && callee->object->name ? callee->object : nullptr;
}

bool standardMark(ENode *call)
{
    FunctionType *ft = functionType(call);
    return ft && (ft->flags & FUNC_FLAGS_STDLIB);
}

Identified identify(ENode *call)
{
    Identified id;
    Object *o = calleeObject(call);
    if (!o)
        return id;
    bool mark = standardMark(call);
    // In C++ a function in a namespace of the program's own is not an intrinsic just because it
    // shares the name. The global and std namespaces pass, and so does a callee with the library
    // mark.
    if (!mark && copts.cplusplus && o->nspace && o->nspace != CScope_GlobalNamespace &&
        !CScope_IsStdNamespace(o->nspace))
        return id;
    const char *name = o->name->text;
    for (const IntrinsicEntry *row = IntrinsicTable; row->generator; ++row) {
        // The prefixed spelling is an explicit request, so neither the options nor the library
        // mark is asked.
        if (row->builtin_prefix && isBuiltinForm(name, row->name)) {
            id.row = row;
            id.valid = id.prefix = true;
            return id;
        }
        // The search ends here even if the row proves not valid. Rows whose own name contains the
        // prefix, such as the rotate and bit count functions, are also matched by this test.
        if ((row->plain_name || copts.inline_intrinsics) && !std::strcmp(name, row->name)) {
            id.row = row;
            id.valid = row->library_function == uint8_t(mark);
            return id;
        }
    }
    return id;
}

// The objects that stand for X where a `__builtin_X` call is not expanded,
// one per name and object file.
std::unordered_map<std::string, Object *> gPlainFunctions;

bool callPlainName(ENode *call)
{
    Object *o = calleeObject(call);
    // A name that consists of the prefix alone is refused, since nothing would be left to call.
    if (!o || std::strncmp(o->name->text, kBuiltin, kBuiltinLength) || !o->name->text[kBuiltinLength])
        return false;
    std::string plain = o->name->text + kBuiltinLength;
    Object *&target = gPlainFunctions[plain];
    if (!target) {
        // The new object starts as a copy and so keeps the declaration's type. Its link name is
        // cleared, because the copied one would still belong to the prefixed name.
        target = static_cast<Object *>(Mem_GlobalAlloc(sizeof(Object)));
        *target = *o;
        target->name = NameTable_GetName(plain.c_str());
        target->linkName = nullptr;
    }
    // The callee node is copied before it is changed, so other expressions that share it keep
    // their own object.
    ENode *callee = CExpr_CopyNode(call->left);
    callee->object = target;
    call->left = callee;
    return true;
}

// A C function declared without a prototype (as an undeclared call is)
// promises no types to check.
bool unprototyped(ENode *call)
{
    FunctionType *ft = functionType(call);
    // The front end uses one shared parameter list for such functions, so comparing addresses is
    // enough.
    return ft && ft->args == &CDecl_OldStyleParam;
}

// A call that is not expanded: error 378 for a row that always expands
// (a "__builtin_" spelling without a prototype is simply its function),
// and the call goes to the library's name.
bool fallBack(ENode *call)
{
    Object *o = calleeObject(call);
    if (o) {
        const char *name = o->name->text;
        const IntrinsicEntry *hit = nullptr;
        bool plainHit = false;
        // A plain match takes precedence; the loop after this one runs only if nothing was found
        // here.
        for (const IntrinsicEntry *row = IntrinsicTable; row->generator && !hit; ++row)
            if (!std::strcmp(name, row->name)) {
                hit = row;
                plainHit = true;
            }
        for (const IntrinsicEntry *row = IntrinsicTable; row->generator && !hit; ++row)
            if (isBuiltinForm(name, row->name))
                hit = row;
        // No error for a library function under its plain name, which is simply called, nor for a
        // row whose checker may refuse. A memcpy with the builtin prefix and a run-time count thus
        // becomes a call to memcpy, while a prefixed strlen with a wrong argument type is
        // reported.
        if (hit && !(plainHit && !hit->plain_name) && hit->checker == check_always &&
            (plainHit || !unprototyped(call))) {
            SourceRef saved;
            CError_SetPosOverride(CodeGen_CurrentStatementPos(), &saved);
            CError_Error(378, name);
            CError_RestorePosOverride(&saved);
        }
    }
    return callPlainName(call);
}

}  // namespace

// Returns true when the call has been expanded and result describes its value. On false nothing
// was expanded, but the call's callee may have been changed to the plain function.
bool Intrinsics_GenCall(ENode *call, Oper *result, bool wantResult)
{
    Identified id = identify(call);
    // Stripping the prefix shortens the name each time, so the recursion ends. If the shorter name
    // is not in the table either, the call is left pointing at the plain function.
    if (!id.row)
        // the plain name can be a compiler intrinsic (__builtin_alloca)
        return callPlainName(call) && Intrinsics_GenCall(call, result, wantResult);
    if (id.valid && intrinsic_type_check(call, id.row->signature)) {
        if (int check = id.row->checker(call)) {
            // The result starts out empty, so a generator whose value is not wanted may leave it
            // untouched.
            NoneOp(result);
            if (id.row->generator(call, result, wantResult, check))
                return true;
        }
    }
    fallBack(call);
    return false;
}

// Tells whether a name expands whatever its arguments' values are: rows with a checker other than
// check_always give 0. The prefixed strlen gives 1, the prefixed memcpy 0, and plain strlen 0
// because that depends on the options.
uint8_t Intrinsics_HasIntrinsic(const char *name)
{
    for (const IntrinsicEntry *row = IntrinsicTable; row->generator; ++row) {
        if (!std::strcmp(name, row->name))
            return row->plain_name && row->checker == check_always;
        if (row->builtin_prefix && isBuiltinForm(name, row->name))
            return row->checker == check_always;
    }
    return 0;
}

const char *Intrinsics_BuiltinSignature(const char *name)
{
    if (std::strncmp(name, kBuiltin, kBuiltinLength))
        return nullptr;
    for (const IntrinsicEntry *row = IntrinsicTable; row->generator; ++row)
        if (row->builtin_prefix && isBuiltinForm(name, row->name))
            return row->signature;
    // The whole name is tried before the name without its prefix. The rotate functions are found
    // by the first, while __builtin_alloca is found only as alloca and yields its signature.
    for (const char *plain : {name, name + kBuiltinLength})
        for (const IntrinsicEntry *row = IntrinsicTable; row->generator; ++row)
            if (row->plain_name && !std::strcmp(plain, row->name))
                return row->signature;
    return nullptr;
}

// Fills order with argument indexes in the order the expansion evaluates them, or returns 0 when
// it does not apply. The array needs room for a hidden result pointer as well.
int Intrinsics_ArgumentOrder(ENode *call, uint16_t *order)
{
    Identified id = identify(call);
    if (!id.row || id.row->library_function != uint8_t(standardMark(call)) ||
        !intrinsic_type_check(call, id.row->signature))
        return 0;
    // The checker runs only for prefixed names. Those rows have checkers that merely look at the
    // arguments, whereas check_vla_alloc changes state and must not run for a query.
    if (id.prefix && !id.row->checker(call))
        return 0;
    if (!id.prefix && !id.valid)
        return 0;
    int n = int(std::strlen(id.row->signature)) - 1 + (hiddenResult(call) ? 1 : 0);
    // Three arguments from right to left give 2, 1, 0, and atan2 gives 0, 1. A hidden result
    // pointer has index 0 and so comes last, as Intrinsic_div evaluates it.
    for (int i = 0; i < n; ++i)
        order[i] = uint16_t(id.row->left_to_right ? i : n - 1 - i);
    return 1;
}

namespace {

Object *gReduce = nullptr;
Object *gInlinePow = nullptr;

}  // namespace

// Creates both runtime routines together and forgets the renamed functions of the previous object
// file.
void Intrinsics_Setup()
{
    gReduce = CodeGen_NewRuntimeFunction("_reduce");
    gInlinePow = CodeGen_NewRuntimeFunction("_inline_pow");
    gPlainFunctions.clear();
}

// The null pointers make the accessors below run the setup again when a routine is next asked for.
void Intrinsics_Cleanup()
{
    gReduce = gInlinePow = nullptr;
    gPlainFunctions.clear();
}

// Sets up on first use. Since the setup creates both routines, asking for the other one afterwards
// does not repeat it and does not empty the map of renamed functions again.
Object *Intrinsics_ReduceRoutine()
{
    if (!gReduce)
        Intrinsics_Setup();
    return gReduce;
}

Object *Intrinsics_InlinePowRoutine()
{
    if (!gInlinePow)
        Intrinsics_Setup();
    return gInlinePow;
}
