/*
 * Generates x86 code for conditions, either as a jump to a label or as 0 or 1 in a register, and
 * for conditional expressions and assignments. GenExpr_GenCondition dispatches on the node. The
 * layer below it, genCompare, GenExpr_GenTruthTest and GenExpr_GenCondExpr, emits a flag-setting
 * instruction and reports a relation and a signedness, which GenExpr_ConditionCode turns into the
 * code for a jump, SETCC or conditional move. The state they share is the processor's flags, so
 * whatever comes between a compare and its consumer must leave them alone; moves placed there are
 * marked INST_FLAGSUSED. GenExpr_GenCondAssign chooses between conditional moves and branches.
 */
#include "BackEnd/x86/CodeGen/GenExprCond.h"

#include <utility>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/ConstPool.h"
#include "BackEnd/x86/CodeGen/GenExpr.h"
#include "BackEnd/x86/CodeGen/GenExprBitfield.h"
#include "BackEnd/x86/CodeGen/GenExprLongLong.h"
#include "BackEnd/x86/CodeGen/GenExprFloat.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFloat.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"

namespace {

constexpr const char *kModule = "BackEnd/x86/CodeGen/GenExprCond";

// The throw keeps the noreturn promise even if the report returns, so the code after a failed
// check is not reached.
[[noreturn]] void internal(const char *step, int line)
{
    MlInternalError(1, nullptr, kModule, step, line);
    throw RegAll_FunctionAbandoned{};
}

Inst *emit(uint16_t opcode, int8_t size, const Oper *a = nullptr, const Oper *b = nullptr, uint8_t cc = kNoCC,
           int8_t size2 = SZ_NONE)
{
    return AppendInst(NewInst(opcode, cc, a, b, nullptr, size, size2));
}
// Marks the instruction as one whose flags are used. It also serves TEST and SUB where their flags
// are what the next instruction reads.
Inst *compare(uint16_t opcode, int8_t size, const Oper *a, const Oper *b)
{
    return FlagInst(emit(opcode, size, a, b), INST_FLAGSUSED);
}
void jump(uint8_t cc, const Oper &target) { emit(OP_JCC, SZ_NONE, &target, nullptr, cc); }
void placeLabel(uint32_t n)
{
    Oper l = Oper_Label(n);
    emit(OP_LABEL, SZ_NONE, &l);
}
// Leaves a no-op as a bookmark in front of the condition's code. widen can later insert the
// clearing of the target register there, ahead of the compare.
Inst *anchor() { return emit(OP_NOOP, SZ_NONE); }

// Relies on the six relations being consecutive node kinds from ELESS to ENOTEQU.
bool isRelation(uint8_t k) { return k >= ELESS && k <= ENOTEQU; }
bool isCondition(uint8_t k) { return isRelation(k) || k == ELOGNOT || k == ELAND || k == ELOR; }

// Gives the relation that holds exactly when r does not. That is true for integers; with a NaN
// both x < y and x >= y are false, and so the floating code tracks the unordered outcome
// separately.
uint8_t negateRelation(uint8_t r)
{
    switch (r) {
    case ELESS: return EGREATEREQU;
    case EGREATEREQU: return ELESS;
    case EGREATER: return ELESSEQU;
    case ELESSEQU: return EGREATER;
    case EEQU: return ENOTEQU;
    default: return EEQU;
    }
}
// Gives the relation for exchanged operands, not the opposite one: 5 < x becomes x > 5, and
// equality stays as it is.
uint8_t swapRelation(uint8_t r)
{
    switch (r) {
    case ELESS: return EGREATER;
    case EGREATER: return ELESS;
    case ELESSEQU: return EGREATEREQU;
    case EGREATEREQU: return ELESSEQU;
    default: return r;
    }
}

bool isFloating(const Type *t) { return t && t->kind == TK_FLOAT; }
bool isWide(const Type *t) { return t && (t->kind == TK_INT || t->kind == TK_ENUM) && t->size > 4; }
bool isUnsigned(const Type *t) { return t && CParser_IsUnsignedType(t); }

// Sizes other than 1 and 2 count as a doubleword, so wider types have to be sorted out beforehand.
int8_t sizeCode(uint32_t bytes) { return bytes == 1 ? SZ_BYTE : bytes == 2 ? SZ_WORD : SZ_DWORD; }

// Floating operands are compared by the x87 code before these paths, which
// set the integer flags only.
void refuseUnbuilt(const Type *t)
{
    if (isFloating(t))
        internal("GenExpr_GenCondition", 1290);
}

// How narrow an operand of a compare can be: its size code, whether it needs
// a signed (-1) or an unsigned (+1) type or fits either (0), and the
// expression that yields it at that size.
struct Narrow {
    int8_t size;
    int sign;
    // A constant may be widened to the other operand's size, which genCompare does.
    bool constant;
    // For a widening conversion this is the operand below it, so that the conversion need not be
    // generated at all.
    ENode *expr;
};

Narrow narrowInfo(ENode *e)
{
    if (e->type == EINTCONST) {
        int32_t v = int32_t(e->intval.lo);
        // An unsigned constant with its top bit set, such as 0xFFFFFFFF, reads as -1 here and
        // would pass for a signed byte. It is kept out of the narrow ranges and stays a
        // doubleword.
        bool asUnsigned = isUnsigned(e->rtype) && v < 0;
        // The ranges run from narrow to wide, and the sign says what the other side may be: 100 is
        // a byte that fits either signedness, -5 a byte that needs a signed one, 200 a byte that
        // needs an unsigned one, 300 a word that fits either.
        if (!asUnsigned && v >= -128 && v <= 127)
            return {SZ_BYTE, v < 0 ? -1 : 0, true, e};
        if (!asUnsigned && v >= 128 && v <= 255)
            return {SZ_BYTE, 1, true, e};
        if (!asUnsigned && v >= -32768 && v <= 32767)
            return {SZ_WORD, v < 0 ? -1 : 0, true, e};
        if (!asUnsigned && v >= 32768 && v <= 65535)
            return {SZ_WORD, 1, true, e};
        return {SZ_DWORD, isUnsigned(e->rtype) ? 1 : -1, true, e};
    }
    // Looks through a conversion that merely widens an integer, so a char promoted to int can be
    // compared as a byte. The sign is that of the narrow type, as it decides how the upper bits
    // were filled. IT_BOOL sources are left out.
    if (e->type == ETYPCON && e->left && e->rtype && e->left->rtype &&
        (e->rtype->kind == TK_INT || e->rtype->kind == TK_ENUM) &&
        (e->left->rtype->kind == TK_INT || e->left->rtype->kind == TK_ENUM) && e->left->rtype->size < e->rtype->size &&
        !(e->left->rtype->kind == TK_INT && static_cast<IntegralType *>(e->left->rtype)->integral == IT_BOOL))
        return {sizeCode(e->left->rtype->size), isUnsigned(e->left->rtype) ? 1 : -1, false, e->left};
    // A node without a type counts as four bytes.
    uint32_t size = e->rtype ? e->rtype->size : 4;
    return {size < 4 ? sizeCode(size) : int8_t(SZ_DWORD), isUnsigned(e->rtype) ? 1 : -1, false, e};
}

bool isPlainNarrow(const Type *t)
{
    return t && (t->kind == TK_INT || t->kind == TK_ENUM) && t->size < 4 &&
           !(t->kind == TK_INT && static_cast<const IntegralType *>(t)->integral == IT_BOOL);
}

Oper toNewReg(const Oper &v)
{
    Oper r = RegAll_NewTemp();
    emit(OP_MOV, SZ_DWORD, &r, &v);
    return r;
}

// A compare operand of `size` in a register of its own: a narrow object in
// memory is read at its width, widened.
Oper toNewRegAt(const Oper &v, int8_t size)
{
    if (size == SZ_DWORD || v.opclass != OcMemory)
        return toNewReg(v);
    Oper r = RegAll_NewTemp();
    // Zero extension serves signed operands as well, because the compare looks at the low `size`
    // bytes alone.
    emit(OP_MOVZX, size, &r, &v, kNoCC, SZ_DWORD);
    return r;
}

// A char or short variable, which a narrowed compare reads where it is: a
// widened copy of a register variable would take a second byte register for
// each side, and in a loop of such compares the variables lose theirs.
bool isNarrowVariable(const ENode *e)
{
    return e->type == EINDIRECT && e->left && e->left->type == EOBJREF &&
           !GenExpr_IsBitfieldRef(const_cast<ENode *>(e)) && isPlainNarrow(e->rtype);
}

// The object in memory that a compare of `size` can read where it is
// (`cmpl $0,8(%eax)`, `cmpb %al,(%esi,%ecx)`), or null: a load first costs
// an instruction and a register. A volatile word keeps its load.
ENode *comparedInMemory(ENode *x, int8_t size)
{
    if (size == SZ_DWORD) {
        ENode *m = GenExpr_WordInMemory(x);
        return m && !(m->flags & ENODE_FLAG_VOLATILE) ? m : nullptr;
    }
    if (x->type == EINDIRECT && isPlainNarrow(x->rtype) && sizeCode(x->rtype->size) == size &&
        !GenExpr_IsBitfieldRef(x))
        return x;
    return nullptr;
}

// The integer compare of a relation's two operands.
void genCompare(ENode *e, bool sense, uint8_t *relation, int *signedness)
{
    uint8_t rel = sense ? e->type : negateRelation(e->type);
    Narrow l = narrowInfo(e->left), r = narrowInfo(e->right);
    // Fits a constant to the wider side. 200 needs an unsigned byte but fits a word of either
    // kind, so its sign requirement goes: a short compared with 200 becomes a word compare. A
    // negative constant keeps its -1.
    if (l.constant && l.size < r.size) {
        l.size = r.size;
        if (l.sign == 1)
            l.sign = 0;
    }
    if (r.constant && r.size < l.size) {
        r.size = l.size;
        if (r.sign == 1)
            r.sign = 0;
    }
    int8_t size = SZ_DWORD;
    ENode *left = e->left, *right = e->right;
    // Default for a doubleword compare: one unsigned operand makes the whole compare unsigned, as
    // in C.
    bool unsignedCompare = isUnsigned(e->left->rtype) || isUnsigned(e->right->rtype);
    // Narrowing needs equal sizes and compatible signs. A signed char compared with 200 fails
    // here, as the byte 0xC8 would equal the char -56; so does an unsigned short compared with -5.
    // Both stay doubleword compares.
    if (l.size == r.size && l.size <= SZ_WORD && (l.sign == r.sign || l.sign == 0 || r.sign == 0)) {
        size = l.size;
        left = l.expr;
        right = r.expr;
        // Two zero-extended operands keep their order when compared as unsigned bytes or words,
        // although their promoted type is a signed int.
        unsignedCompare = !(l.sign == -1 || r.sign == -1);
    }
    if (e->left->rtype && e->left->rtype->size > 4)
        internal("GenCompare", 423);
    *signedness = unsignedCompare ? 0 : 1;
    // The left operand in memory is read at the compare, after the right
    // one is generated: only when that writes nothing.
    auto operand = [&](ENode *x, bool readLater) {
        // Takes the variable's own location, register or memory, without a widening load. This is
        // possible in a narrow compare alone, where the upper bits are not looked at.
        if (size != SZ_DWORD && isNarrowVariable(x))
            return GenExpr_GenAddress(x);
        if (ENode *m = comparedInMemory(x, size); m && readLater)
            return GenExpr_GenAddress(m);
        return GenExpr(x, true);
    };
    // The right operand passes true because nothing is generated between it and the compare.
    Oper a = operand(left, GenExpr_ReadsOnly(right));
    Oper b = operand(right, true);
    // CMP takes no immediate as its first operand, so a constant on the left changes places with
    // the right operand and the relation is mirrored.
    if (a.opclass == OcConstant || a.opclass == OcLabel) {
        std::swap(a, b);
        rel = swapRelation(rel);
    }
    // Two cases remain: both operands are constants or labels, or neither is a register or an
    // immediate. x86 allows one memory operand per instruction, so the first is loaded.
    if (a.opclass == OcConstant || a.opclass == OcLabel || (!Oper_IsRegOrImm(&a) && !Oper_IsRegOrImm(&b))) {
        a = toNewRegAt(a, size);
        // Loading the second one too costs an extra instruction, so it is left out when optimising
        // for size.
        if (!copts.optimize_for_size && b.opclass == OcMemory)
            b = toNewRegAt(b, size);
    }
    compare(OP_CMP, size, &a, &b);
    *relation = rel;
}

// Where a value-mode condition's register gets its upper bits.
void widen(Inst *anchorInst, const Oper &target, int8_t size, bool allowPreclear = true)
{
    // SETCC writes one byte, which is all that a byte target needs.
    if (size == SZ_BYTE)
        return;
    if (copts.preclear_with_setcc) {
        // The zero has to be in place before SETCC writes the low byte, so it goes to the anchor,
        // ahead of the condition's own code. The target must therefore not be a register that the
        // condition still reads.
        if (allowPreclear) {
            Oper zero = Oper_Immediate(0);
            InsInstAfter(anchorInst, NewInst(OP_MOV, kNoCC, &target, &zero, nullptr, size, SZ_NONE));
        }
        return;
    }
    if (copts.use_movsx_movzx) {
        emit(OP_MOVZX, SZ_BYTE, &target, &target, kNoCC, size);
    } else {
        // The low byte holds 0 or 1 after SETCC and the rest is unknown; AND with 1 clears all of
        // it at once. It also changes the flags, which have been used by then.
        Oper one = Oper_Immediate(1);
        emit(OP_AND, size, &target, &one);
    }
}

// Turns the flags left by the last compare into the outcome: a jump to the label in *target, or 0
// or 1 in the register *target.
void finish(uint8_t relation, int signedness, bool valueMode, const Oper *target, int8_t size, Inst *anchorInst)
{
    uint8_t cc = GenExpr_ConditionCode(relation, signedness);
    if (!valueMode) {
        jump(cc, *target);
        return;
    }
    emit(OP_SETCC, SZ_BYTE, target, nullptr, cc);
    widen(anchorInst, *target, size);
}

// Each ELOGNOT flips *inverted, so an even number of them cancels out. A caller may start it at
// true and read it as the sense to test for.
ENode *stripNot(ENode *e, bool *inverted = nullptr)
{
    while (e->type == ELOGNOT) {
        if (inverted)
            *inverted = !*inverted;
        e = e->left;
    }
    return e;
}

// Tells whether the operand needs branches of its own instead of one flag test. Operands of a
// relation that exceed four bytes count as such, doubles included.
bool isComplexOperand(ENode *e, bool jumpMode)
{
    e = stripNot(e);
    if (e->type == ELAND || e->type == ELOR)
        return true;
    if (isRelation(e->type)) {
        const Type *t = e->left->rtype;
        return (isFloating(t) && jumpMode && !copts.use_fcomi) || (t && t->size > 4);
    }
    return isFloating(e->rtype) && jumpMode && !copts.use_fcomi;
}

// Tells whether one compare or test settles the operand, which lets genLogicalAndOr use
// GenExpr_GenCondExpr and read the flags directly.
bool isSimpleOperand(ENode *e)
{
    e = stripNot(e);
    if (e->type == ELAND || e->type == ELOR)
        return false;
    const Type *t = isRelation(e->type) ? e->left->rtype : e->rtype;
    return t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER) && t->size <= 4;
}

// Both operands are tested for the value that decides the operator early: false for &&, true for
// ||. In a jump, `a && b` tested for true leaves for the skip label when either is false and
// otherwise reaches a final JMP to the target. Tested for false, each operand jumps straight to
// the target.
void genLogicalAndOr(ENode *e, bool sense, bool valueMode, const Oper *target, int8_t size)
{
    bool isOr = e->type == ELOR;
    // Says which outcome falling through both tests gives in value mode: 1 when s2 is set,
    // otherwise 0. For `a && b` tested for true it is set.
    bool s2 = isOr ? !sense : sense;
    bool skipNeeded = valueMode || (!isOr && sense) || (isOr && !sense);
    bool complex = isComplexOperand(e->left, !valueMode) || isComplexOperand(e->right, !valueMode);
    uint32_t skip = 0;
    bool made = skipNeeded || (!valueMode && complex);
    if (made)
        skip = CodeGen_NewLabel();
    Oper skipLabel = Oper_Label(skip);
    // Where the first operand leaves to when it decides the result.
    const Oper &first = skipNeeded ? skipLabel : *target;
    Inst *anchorInst = nullptr;
    if (valueMode) {
        anchorInst = anchor();
        if (complex) {
            // With a complex operand the result is written by moves. This one stores the early
            // outcome, 0 for `a && b`, before any test; the move after the second operand replaces
            // it when neither test jumped away.
            Oper v = Oper_Immediate(s2 ? 0 : 1);
            emit(OP_MOV, size, target, &v);
        }
    }
    // the first operand
    ENode *a = e->left;
    if (!isSimpleOperand(a) || complex) {
        if (valueMode && !complex) {
            // An operand that one test cannot settle is first made 0 or 1 in the target itself,
            // which then already holds the right result if the jump below is taken.
            GenExpr_GenCondition(a, true, true, target, size);
            Oper one = Oper_Immediate(1), zero = Oper_Immediate(0);
            if (!sense)
                emit(OP_XOR, size, target, &one);
            // Making the value may have changed the flags, so the target is compared afresh. For
            // `a && b` tested for true the jump is taken on zero, code 4.
            compare(OP_CMP, size, target, &zero);
            jump(isOr != sense ? 4 : 5, first);
        } else {
            GenExpr_GenCondition(a, isOr, false, &first, SZ_NONE);
        }
    } else {
        uint8_t rel;
        int signedness;
        GenExpr_GenCondExpr(a, isOr, &rel, &signedness);
        // A negative signedness belongs to floating compares, and isSimpleOperand lets none of
        // them come here.
        if (signedness < 0)
            internal("GenExpr_GenLogicalAndOr", 1092);
        if (valueMode) {
            uint8_t r = isOr != sense ? negateRelation(rel) : rel;
            // Stores the early result and then jumps on the same compare; SETCC leaves the flags
            // unchanged. For `a && b` the relation means that a is false, so it is negated to
            // store 0 when the jump is taken.
            emit(OP_SETCC, SZ_BYTE, target, nullptr, GenExpr_ConditionCode(r, signedness));
        }
        jump(GenExpr_ConditionCode(rel, signedness), first);
    }
    // the second operand
    ENode *b = e->right;
    if (!isSimpleOperand(b) || complex) {
        if (!valueMode || complex) {
            // With moves for the result, the second operand too just leaves for the skip label. In
            // a jump it goes to the same place as the first.
            GenExpr_GenCondition(b, isOr, false, &first, SZ_NONE);
        } else {
            GenExpr_GenCondition(b, true, true, target, size);
            if (!sense) {
                Oper one = Oper_Immediate(1);
                emit(OP_XOR, size, target, &one);
            }
        }
    } else {
        uint8_t rel;
        int signedness;
        GenExpr_GenCondExpr(b, isOr, &rel, &signedness);
        if (signedness < 0)
            internal("GenExpr_GenLogicalAndOr", 1204);
        // No jump is needed after the last operand in value mode: the target holds the result and
        // the skip label follows.
        if (valueMode) {
            uint8_t r = isOr != sense ? negateRelation(rel) : rel;
            emit(OP_SETCC, SZ_BYTE, target, nullptr, GenExpr_ConditionCode(r, signedness));
        } else {
            jump(GenExpr_ConditionCode(rel, signedness), first);
        }
    }
    if (valueMode && complex) {
        Oper v = Oper_Immediate(s2 ? 1 : 0);
        emit(OP_MOV, size, target, &v);
    }
    // Control gets here when neither operand decided early, which is the case the caller wants to
    // branch on.
    if (!valueMode && skipNeeded)
        emit(OP_JMP, SZ_NONE, target);
    if (made) {
        placeLabel(skip);
        // the moves of a complex operator wrote the whole register
        if (valueMode && !complex)
            widen(anchorInst, *target, size);
    }
}

bool isFPTemp(const Oper &o) { return GenExprFloat_IsTemp(o); }

// A value that already is a temporary comes back as the same register, not as a copy.
Oper toFloatTemp(const Oper &v, int8_t format)
{
    if (isFPTemp(v))
        return v;
    Oper r = GenExprFloat_NewReg();
    emit(OP_PS_FLOAD, format, &r, &v);
    return r;
}

// The pooled 0.0 of a floating type; an extended one is loaded, as the x87
// compares take no ten-byte memory operand.
Oper floatZero(Type *type, int8_t format)
{
    Oper zero;
    ConstPool_FloatConstOp(&zero, 0.0L, type);
    return format == 4 ? toFloatTemp(zero, format) : zero;
}

// a compared with b into the flags, for the flag consumers that follow.
void floatCompare(uint8_t cc, const Oper &a, const Oper &b, int8_t format)
{
    Oper none = Oper_Immediate(0);
    FlagInst(AppendInst(NewInst(OP_PS_FCMPCC, cc, &none, &a, &b, format, SZ_NONE)), INST_FLAGSUSED);
}

// Whether the tested relation counts as true for unordered operands: every
// relation but != is false for them, and so the negated relation of a
// condition tested for false is true.
bool unorderedOutcome(uint8_t testedRelation, bool sense)
{
    // With a NaN, x < y tested for true tests < and must fail, while tested for false it tests >=
    // and must hold. For x != y tested for false the relation is ==, which must fail.
    return sense ? testedRelation == ENOTEQU : testedRelation != EEQU;
}

}  // namespace

// The codes are this back end's own numbering, not the processor's encoding, and come in
// complementary pairs: 0 and 1, 2 and 3, up to 8 and 9. A signedness of 0 or -1 gives the unsigned
// codes, which also fit the carry and zero flags that FCOMI sets.
uint8_t GenExpr_ConditionCode(uint8_t relation, int signedness)
{
    bool s = signedness == 1;
    switch (relation) {
    case ELESS: return s ? 6 : 0;
    case EGREATER: return s ? 9 : 3;
    case ELESSEQU: return s ? 8 : 2;
    case EGREATEREQU: return s ? 7 : 1;
    case EEQU: return 4;
    default: return 5;
    }
}

// Sets the flags for `e != 0` and emits no jump. The relation is ENOTEQU, whose condition code
// does not depend on the signedness.
void GenExpr_GenTruthTest(ENode *e, uint8_t *relation, int *signedness)
{
    refuseUnbuilt(e->rtype);
    *relation = ENOTEQU;
    *signedness = 0;
    if (isWide(e->rtype)) {
        GenExpr_GenLongLongTruthTest(e);
        return;
    }
    int8_t size = sizeCode(e->rtype ? e->rtype->size : 4);
    // An AND or a difference need not be computed to be tested: TEST sets the zero flag as the AND
    // would, and a - b is nonzero exactly when a and b differ.
    if (e->type == EAND || e->type == ESUB) {
        Oper a = GenExpr(e->left, true);
        Oper b = GenExpr(e->right, true);
        // TEST and CMP need a register or memory as first operand, so a constant there is loaded;
        // the second may then stay in memory.
        if (a.opclass == OcConstant || a.opclass == OcLabel)
            a = toNewReg(a);
        else if (!Oper_IsRegOrImm(&b))
            b = toNewReg(b);
        if (a.opclass == OcMemory && b.opclass == OcMemory)
            a = toNewReg(a);
        compare(e->type == EAND ? OP_TEST : OP_CMP, size, &a, &b);
        return;
    }
    // A variable or object is tested where it is, at its width: its
    // register (a char's or short's low bytes) or its memory, not loaded
    // or widened first.
    ENode *m = comparedInMemory(e, size);
    Oper v = m ? GenExpr_GenAddress(m) : GenExpr(e, true);
    // Anything that is neither a register nor memory cannot be compared with an immediate and is
    // loaded first.
    if (v.opclass == OcConstant || v.opclass == OcLabel || !(v.mode == OmReg || v.opclass == OcMemory))
        v = toNewReg(v);
    Oper zero = Oper_Immediate(0);
    compare(OP_CMP, size, &v, &zero);
}

// Leaves the flags set and emits no jump, so the caller can choose between a jump, SETCC and a
// conditional move. The relation holds when e has the truth value `sense`. *unorderedHolds is
// written for floating conditions alone, so a caller has to initialise it. A signedness of -1
// warns that a NaN needs separate treatment.
void GenExpr_GenCondExpr(ENode *e, bool sense, uint8_t *relation, int *signedness, bool *unorderedHolds)
{
    if (e->type == ELOGNOT) {
        // The sense is flipped instead of computing a negation, so ! costs no instruction.
        GenExpr_GenCondExpr(e->left, !sense, relation, signedness, unorderedHolds);
        return;
    }
    if (isRelation(e->type) && isFloating(e->left->rtype)) {
        uint8_t rel = sense ? e->type : negateRelation(e->type);
        *relation = rel;
        *signedness = copts.ieeefp ? -1 : 0;
        if (unorderedHolds)
            *unorderedHolds = unorderedOutcome(rel, sense);
        int8_t format = CodeGen_FloatSizeCode(e->left->rtype);
        Oper a, b;
        // A node flag asks for the right operand to be generated first. The compare still receives
        // them as left and right.
        if (e->flags & 0x20) {
            b = GenExpr(e->right, true);
            a = GenExpr(e->left, true);
        } else {
            a = GenExpr(e->left, true);
            b = GenExpr(e->right, true);
        }
        a = toFloatTemp(a, format);
        b = toFloatTemp(b, format);
        floatCompare(GenExpr_ConditionCode(rel, 0), a, b, format);
        return;
    }
    if (isFloating(e->rtype) && !isRelation(e->type)) {
        // a floating value is true when it is not 0.0, NaN included
        uint8_t rel = sense ? ENOTEQU : EEQU;
        *relation = rel;
        *signedness = copts.ieeefp ? -1 : 0;
        if (unorderedHolds)
            *unorderedHolds = sense;
        int8_t format = CodeGen_FloatSizeCode(e->rtype);
        Oper v = GenExpr(e, true);
        if (v.mode == OmPoolConst) {
            // a known value: the flags of CMP EAX, EAX say always equal
            bool nonZero = ConstPool_ReadFloatConstOp(&v) != 0;
            // Comparing EAX with itself sets the zero flag whatever it holds. EEQU then stands for
            // a condition that holds and ENOTEQU for one that does not: 1.5 tested for true gives
            // EEQU, 0.0 tested for true ENOTEQU. No NaN can reach the flags, so the signedness
            // goes back to 0.
            Oper eax = Oper_Register(0);
            compare(OP_CMP, SZ_DWORD, &eax, &eax);
            *relation = nonZero == sense ? EEQU : ENOTEQU;
            *signedness = 0;
            return;
        }
        v = toFloatTemp(v, format);
        Oper zero = floatZero(e->rtype, format);
        floatCompare(GenExpr_ConditionCode(rel, 0), v, zero, format);
        return;
    }
    if (isRelation(e->type)) {
        refuseUnbuilt(e->left->rtype);
        genCompare(e, sense, relation, signedness);
        return;
    }
    GenExpr_GenTruthTest(e, relation, signedness);
    if (!sense)
        *relation = negateRelation(*relation);
}

// In jump mode this jumps to *target when e has the truth value `sense` and otherwise falls
// through. In value mode the register *target gets 1 or 0 for the same question. The size matters
// in value mode alone and may not exceed a doubleword.
void GenExpr_GenCondition(ENode *e, bool sense, bool valueMode, const Oper *target, int8_t size)
{
    if (valueMode && size > SZ_DWORD)
        internal("GenExpr_GenCondition", 1361);
    // Has to be placed before any operand code, since the clearing of the target may be inserted
    // here.
    Inst *anchorInst = anchor();
    switch (e->type) {
    case ELOGNOT: GenExpr_GenCondition(e->left, !sense, valueMode, target, size); return;
    case ETYPCON:
        // A condition yields 0 or 1, and its truth survives the conversion, so the conversion can
        // be skipped. For a value this is done when the converted type is no larger than the
        // condition's own.
        if (e->left && isCondition(e->left->type) &&
            (!valueMode || !e->rtype || !e->left->rtype || e->rtype->size <= e->left->rtype->size)) {
            GenExpr_GenCondition(e->left, sense, valueMode, target, size);
            return;
        }
        break;
    case EEQU:
    case ENOTEQU: {
        // Both halves are looked at, so that a 64-bit constant with a zero low word is not taken
        // for zero.
        auto isZero = [](ENode *x) { return x->type == EINTCONST && x->intval.lo == 0 && x->intval.hi == 0; };
        ENode *other = isZero(e->right) ? e->left : isZero(e->left) ? e->right : nullptr;
        // A comparison with zero becomes a truth test, which can use TEST for an AND and read
        // memory in place.
        if (other && !isFloating(other->rtype) && !isWide(other->rtype)) {
            uint8_t rel;
            int signedness;
            GenExpr_GenTruthTest(other, &rel, &signedness);
            // `x == 0` holds when x is false, so the sense is reversed for it.
            bool s = e->type == EEQU ? !sense : sense;
            // The relation can be == or != and nothing else here, and their codes are the same for
            // either signedness.
            finish(s ? rel : negateRelation(rel), 1, valueMode, target, size, anchorInst);
            return;
        }
        [[fallthrough]];
    }
    case ELESS:
    case EGREATER:
    case ELESSEQU:
    case EGREATEREQU: {
        if (isFloating(e->left->rtype)) {
            // Floating and 64-bit relations are handed over whole, because one integer compare
            // does not settle them.
            GenExpr_GenFloatCompare(e, sense, valueMode, *target, size);
            return;
        }
        refuseUnbuilt(e->left->rtype);
        if (isWide(e->left->rtype)) {
            GenLLCompare(e, sense, valueMode, target, size);
            return;
        }
        uint8_t rel;
        int signedness;
        genCompare(e, sense, &rel, &signedness);
        finish(rel, signedness, valueMode, target, size, anchorInst);
        return;
    }
    case ELAND:
    case ELOR: genLogicalAndOr(e, sense, valueMode, target, size); return;
    default: break;
    }
    if (isFloating(e->rtype)) {
        GenExprFloat_GenTruthCondition(e, sense, valueMode, target, size);
        return;
    }
    uint8_t rel;
    int signedness;
    GenExpr_GenTruthTest(e, &rel, &signedness);
    finish(sense ? rel : negateRelation(rel), 1, valueMode, target, size, anchorInst);
}

// Jumps to the label when the truth of e equals whenTrue and falls through otherwise.
void GenExpr_GenCondBranch(ENode *e, uint32_t label, bool whenTrue)
{
    Oper target = Oper_Label(label);
    const Type *t = e->rtype;
    if (e->type == EPOSTDEC && t && (t->kind == TK_INT || t->kind == TK_ENUM) && t->size <= 4) {
        // the carry of x - 1 is set exactly when x was 0
        Oper x = GenExpr_GenAddress(e->left);
        Oper one = Oper_Immediate(1);
        // One SUB does both jobs of `x--`: it stores the new value and tests the old one. With x =
        // 1 there is no carry and the old value counts as true; with x = 0 the subtraction
        // borrows. DEC would not do, as it leaves the carry flag alone.
        compare(OP_SUB, sizeCode(t->size), &x, &one);
        jump(whenTrue ? 1 : 0, target);
        return;
    }
    GenExpr_GenCondition(e, whenTrue, false, &target, SZ_NONE);
}

Oper GenExpr_GenConditionValue(ENode *e, bool wantResult)
{
    if (!wantResult) {
        // An unwanted result still has side effects to generate, such as calls in the operands.
        // The branch leads to the label right behind it, so both outcomes continue at the same
        // place.
        uint32_t skip = CodeGen_NewLabel();
        GenExpr_GenCondBranch(e, skip, true);
        placeLabel(skip);
        Oper none;
        return *NoneOp(&none);
    }
    Oper r = RegAll_NewTemp();
    GenExpr_GenCondition(e, true, true, &r, SZ_DWORD);
    return r;
}

// Moves s into the register d when cc holds and leaves d as it was otherwise. The flags have to be
// set already, and everything emitted here must preserve them.
void GenExpr_GenCMOVInst(uint8_t cc, const Oper &d, Oper s, int8_t size)
{
    if (d.mode != OmReg)
        internal("GenExpr_GenCMOVInst", 1587);
    if (size == SZ_BYTE || size == SZ_WORD) {
        // there is no byte form; a whole register, a constant or a frame
        // slot may be read as a doubleword
        bool whole = s.mode == OmNone || s.opclass == OcConstant || s.mode == OmReg || Oper_IsFrameRef(&s);
        size = whole ? int8_t(SZ_DWORD) : int8_t(SZ_WORD);
    }
    if (s.opclass == OcConstant || s.opclass == OcLabel) {
        // a conditional move takes no immediate
        if (size == SZ_QWORD) {
            uint32_t hi = s.mode == OmLongConst ? uint32_t(s.disp) : 0;
            Oper pooled;
            // A 64-bit constant goes to the constant pool, where each half is a memory operand
            // that CMOV can take, so no register is needed.
            ConstPool_LongConstOp(&pooled, s.value, hi, &stsignedlonglong);
            s = pooled;
        } else {
            s = toNewReg(s);
            // The load now stands between the compare and the conditional move, so the instruction
            // just appended is marked as having live flags around it.
            FlagInst(InstList.last, INST_FLAGSUSED);
        }
    }
    if (size == SZ_QWORD) {
        Oper dLo, dHi, sLo, sHi;
        CodeGen_SplitLoHi(d, &dLo, &dHi);
        CodeGen_SplitLoHi(s, &sLo, &sHi);
        // Both halves are moved on the same flags; CMOV does not change them, so the second sees
        // what the first saw.
        FlagInst(emit(OP_CMOVCC, SZ_DWORD, &dLo, &sLo, cc), INST_FLAGSUSED);
        FlagInst(emit(OP_CMOVCC, SZ_DWORD, &dHi, &sHi, cc), INST_FLAGSUSED);
        return;
    }
    FlagInst(emit(OP_CMOVCC, size, &d, &s, cc), INST_FLAGSUSED);
}

namespace {

void moveValue(const Oper &d, const Oper &s, int8_t size)
{
    if (size == SZ_QWORD) {
        GenLongMove(d, s);
        return;
    }
    // A move onto the same place is dropped.
    if (Oper_SameCore(&d, &s) && d.opclass == s.opclass && d.disp == s.disp)
        return;
    if (d.opclass == OcMemory && s.opclass == OcMemory) {
        // x86 has no MOV from memory to memory, so the value passes through a register.
        Oper t = toNewReg(s);
        emit(OP_MOV, size, &d, &t);
        return;
    }
    emit(OP_MOV, size, &d, &s);
}

// Tells which conditions cannot be left in the flags by one test and so rule out an integer
// conditional move: && and ||, relations on 64-bit integers, and floating conditions without
// FCOMI.
bool isComplexCondition(ENode *c)
{
    c = stripNot(c);
    if (c->type == ELAND || c->type == ELOR)
        return true;
    if (isRelation(c->type)) {
        // FCOMI compares floating values of any size straight into the flags
        const Type *t = c->left->rtype;
        return isFloating(t) ? !copts.use_fcomi : t && t->size > 4;
    }
    return isFloating(c->rtype) && !copts.use_fcomi;
}

bool isIntegerLike(const Type *t) { return t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER); }

// Both values are generated before the condition, so neither may depend on the outcome of the
// test. The register r first receives the fall-back value, then the condition sets the flags, and
// last the conditional move replaces r. The fall-back value goes in first because generating it
// later could destroy the flags.
void genIntegerCMov(Oper *result, int8_t size, ENode *node)
{
    bool assign = node->type == ECONDASS;
    Oper a = GenExpr(assign ? node->third : node->right, true);
    Oper b;
    NoneOp(&b);
    if (!assign)
        b = GenExpr(node->third, true);
    const Oper &d = *result;
    bool keep = true;
    if (!assign && a.opclass == OcConstant && b.opclass != OcConstant) {
        // the constant becomes the fall-back value and the condition is
        // tested for false
        std::swap(a, b);
        keep = false;
    }
    Oper r = d;
    // The destination of CMOV has to be a register, so a memory target is worked on in a temporary
    // and stored at the end.
    if (d.mode != OmReg)
        r = size == SZ_QWORD ? GenLong_NewPair() : RegAll_NewTemp();
    // A byte or halfword target is worked on in a whole register: only its
    // low part is stored back.
    bool narrow = size == SZ_BYTE || size == SZ_WORD;
    int8_t regSize = narrow ? int8_t(SZ_DWORD) : size;
    if (!assign)
        moveValue(r, b, size);
    else if (narrow && d.mode != OmReg)
        emit(OP_MOVZX, size, &r, &d, kNoCC, SZ_DWORD);
    else if (!(d.mode == OmReg && r.reg == d.reg))
        moveValue(r, d, size);
    uint8_t rel;
    int signedness;
    bool unorderedHolds = false;
    // With `keep` false the relation reported is that of the opposite test, so the same condition
    // code logic serves the swapped values.
    GenExpr_GenCondExpr(node->left, keep, &rel, &signedness, &unorderedHolds);
    uint8_t cc = GenExpr_ConditionCode(rel, signedness);
    if (signedness == -1) {
        // FCOMI reports unordered operands as below and equal at once (ZF,
        // PF and CF set): the parity move gives them the outcome the
        // condition has in C
        if (unorderedHolds) {
            // When the condition counts as true for a NaN, the value is moved on parity as well as
            // on cc below.
            GenExpr_GenCMOVInst(CC_P, r, a, size);
        } else {
            Oper copy = size == SZ_QWORD ? GenLong_NewPair() : RegAll_NewTemp();
            moveValue(copy, a, regSize);
            FlagInst(InstList.last, INST_FLAGSUSED);
            // When it counts as false, parity replaces the copy by the fall-back value. For `a ==
            // b ? x : y` with a NaN, FCOMI reports equal, so the move below does take place, but
            // by then the copy holds y.
            GenExpr_GenCMOVInst(CC_P, copy, assign ? r : b, size);
            a = copy;
        }
    }
    GenExpr_GenCMOVInst(cc, r, a, size);
    if (d.mode != OmReg)
        moveValue(d, r, size);
}

// The branch form of a floating conditional assignment: the value goes
// through the x87 stack into the destination, memory or a register
// variable.
void genFloatBranchAssign(Oper *result, ENode *node)
{
    int8_t format = CodeGen_FloatSizeCode(node->right->rtype);
    uint32_t skip = CodeGen_NewLabel();
    // The value is generated behind the branch, so its side effects occur when the condition holds
    // and not otherwise. Otherwise the destination is left untouched.
    GenExpr_GenCondBranch(node->left, skip, false);
    Oper v = toFloatTemp(GenExpr(node->third, true), format);
    emit(OP_PS_FSTORE, format, result, &v);
    placeLabel(skip);
}

// FCMOV tests CF, ZF and PF only: the unordered outcome of a plain FCMOVcc
// after FCOMI is that of its condition code with all three set.
bool plainUnordered(uint8_t cc) { return cc == CC_B || cc == CC_BE || cc == CC_E; }

// Selects a when the condition holds and b when not, with one three-operand instruction into a
// fresh register t. For a conditional assignment b is the destination's present value, so the
// store at the end is harmless when the condition fails.
void genFloatCMov(Oper *result, bool wantResult, ENode *node)
{
    bool assign = node->type == ECONDASS;
    int8_t format = CodeGen_FloatSizeCode(assign ? node->right->rtype : node->rtype);
    Oper a = GenExpr(assign ? node->third : node->right, true);
    Oper b = assign ? *result : GenExpr(node->third, true);
    bool sense = true;
    // The nots are folded into `sense`, which leaves the relation itself in c.
    ENode *c = stripNot(node->left, &sense);
    uint16_t moveFlags = INST_FLAGSUSED;
    uint8_t rel = 0;
    Oper eax;
    bool inEax = false;
    if ((isRelation(c->type) && isFloating(c->left->rtype)) || (!isRelation(c->type) && isFloating(c->rtype))) {
        Oper x, y;
        int8_t cmpFormat;
        if (isRelation(c->type)) {
            rel = sense ? c->type : negateRelation(c->type);
            cmpFormat = CodeGen_FloatSizeCode(c->left->rtype);
            x = GenExpr(c->left, true);
            y = GenExpr(c->right, true);
        } else {
            rel = sense ? ENOTEQU : EEQU;
            cmpFormat = CodeGen_FloatSizeCode(c->rtype);
            x = GenExpr(c, true);
            y = floatZero(c->rtype, cmpFormat);
        }
        // the compared values stay apart from the moved ones
        auto apart = [&](Oper &v) {
            if (isFPTemp(v) && ((isFPTemp(a) && v.reg == a.reg) || (isFPTemp(b) && v.reg == b.reg))) {
                Oper copy = GenExprFloat_NewReg();
                emit(OP_PS_FLOAD, cmpFormat, &copy, &v);
                if (isFPTemp(a) && a.reg == v.reg)
                    a = copy;
                if (isFPTemp(b) && b.reg == v.reg)
                    b = copy;
                v = copy;
            }
        };
        apart(x);
        apart(y);
        x = toFloatTemp(x, cmpFormat);
        y = toFloatTemp(y, cmpFormat);
        floatCompare(GenExpr_ConditionCode(rel, 0), x, y, cmpFormat);
        if (copts.ieeefp) {
            // Three cases for a NaN. The plain FCMOVcc already gives C's outcome; or the
            // unordered-aware form does; or the values are exchanged. For `!(x < y) ? p : q` the
            // tested >= must hold but neither form says so, hence it becomes x < y ? q : p, where
            // the aware form answers false and selects p.
            bool unorderedHolds = unorderedOutcome(rel, sense);
            uint8_t cc = GenExpr_ConditionCode(rel, 0);
            if (unorderedHolds == plainUnordered(cc)) {
                moveFlags |= INST_INTFLAGS;
            } else if (unorderedHolds != (cc == CC_NE)) {
                // the unordered-aware form answers true only for !=: the
                // opposite condition moves the values the other way
                std::swap(a, b);
                rel = negateRelation(rel);
            }
        }
    } else {
        const Type *t = isRelation(c->type) ? c->left->rtype : c->rtype;
        // Simple conditions are settled by one integer compare, whose flags FCMOV can read. The
        // relation already includes the nots, because node->left is passed and not c.
        bool simple = isIntegerLike(t) && t->size <= 4 && c->type != ELAND && c->type != ELOR;
        int signedness = 0;
        if (simple) {
            GenExpr_GenCondExpr(node->left, true, &rel, &signedness);
            moveFlags |= INST_INTFLAGS;
        }
        bool ordering = rel == ELESS || rel == EGREATER || rel == ELESSEQU || rel == EGREATEREQU;
        if (!simple || (signedness == 1 && ordering)) {
            // FCMOV tests no signed order: the condition's value goes to EAX
            eax = RegAll_NewForcedTemp(0);
            inEax = true;
            if (simple) {
                Oper zero = Oper_Immediate(0);
                // This clearing comes after the compare and before SETCC, so it is a MOV marked as
                // having live flags. SETCC writes the low byte only, so the rest has to be zero
                // already.
                FlagInst(emit(OP_MOV, SZ_DWORD, &eax, &zero), INST_FLAGSUSED);
                emit(OP_SETCC, SZ_BYTE, &eax, nullptr, GenExpr_ConditionCode(rel, signedness));
            } else {
                GenExpr_GenCondition(node->left, true, true, &eax, SZ_DWORD);
            }
            // From here on the question is whether EAX is nonzero, whatever the relation was, and
            // the flags of the earlier compare no longer count.
            rel = ENOTEQU;
            moveFlags = INST_AXUSED | INST_INTFLAGS;
        }
    }
    a = toFloatTemp(a, format);
    b = toFloatTemp(b, format);
    Oper t = GenExprFloat_NewReg();
    FlagInst(AppendInst(NewInst(OP_PS_FCMOVCC, GenExpr_ConditionCode(rel, 0), &t, &a, &b, format, SZ_NONE)), moveFlags);
    // Names EAX once more behind the move, so that the register is still in use while the move
    // reads it.
    if (inEax)
        emit(OP_NOOP, SZ_DWORD, &eax);
    // An assignment is stored even if its value is not used. A register destination gets a
    // floating load, memory a store.
    if ((wantResult || assign) && result->mode != OmNone)
        emit(result->mode == OmFPReg ? OP_PS_FLOAD : OP_PS_FSTORE, format, result, &t);
}

// Generates one value per path, so this form also suits values with side effects. When the result
// of a conditional expression is not wanted, both values are still generated but nothing is moved.
void genBranchForm(Oper *result, bool wantResult, int8_t size, ENode *node)
{
    uint32_t l1 = CodeGen_NewLabel();
    // a conditional assignment stores its value whether or not it is used
    bool store = wantResult || node->type == ECONDASS;
    auto move = [&](ENode *value) {
        Oper v = GenExpr(value, store);
        if (store && result->mode != OmNone && size == SZ_QWORD) {
            GenLongMove(*result, v);
        } else if (store && result->mode != OmNone) {
            if (size == SZ_BYTE && v.mode == OmReg) {
                // a byte store needs a register with a byte form: a copy
                // of its own keeps that need off the value's register
                Oper b = RegAll_NewTemp();
                emit(OP_MOV, SZ_DWORD, &b, &v);
                v = b;
            } else if (v.opclass == OcMemory && result->opclass == OcMemory) {
                v = toNewReg(v);
            }
            // A negative size means that none was given and a doubleword is moved.
            emit(OP_MOV, size < 0 ? int8_t(SZ_DWORD) : size, result, &v);
        }
    };
    if (node->type == ECONDASS) {
        // For a conditional assignment a false condition skips the store, and the destination
        // keeps its value.
        GenExpr_GenCondBranch(node->left, l1, false);
        move(node->third);
        placeLabel(l1);
        return;
    }
    uint32_t l2 = CodeGen_NewLabel();
    // Layout: jump to l1 when false, the first value, jump to l2, l1, the second value, l2. Both
    // paths leave the value in *result.
    GenExpr_GenCondBranch(node->left, l1, false);
    move(node->right);
    Oper done = Oper_Label(l2);
    emit(OP_JMP, SZ_NONE, &done);
    placeLabel(l1);
    move(node->third);
    placeLabel(l2);
}

}  // namespace

void GenExpr_GenCondAssign(Oper *result, bool wantResult, int8_t size, ENode *node)
{
    // The flag on the node permits conditional moves, which generate the values without regard to
    // the condition. Without it the branch forms below are used.
    if (node->flags & GENEXPR_FLAG_BRANCHFREE) {
        const Type *t = node->type == ECONDASS ? node->third->rtype : node->right->rtype;
        // An integer move also needs a condition that one test can settle and a place for the
        // result; otherwise control goes on to the branch form.
        if (isIntegerLike(t) && !isComplexCondition(node->left) && (wantResult || node->type == ECONDASS) &&
            result->mode != OmNone) {
            genIntegerCMov(result, size < 0 ? int8_t(SZ_DWORD) : size, node);
            return;
        }
        if (isFloating(t)) {
            if (!copts.use_fcmov)
                internal("GenExpr_GenCondAssign", 2019);
            genFloatCMov(result, wantResult, node);
            return;
        }
    }
    // A floating destination is stored through the x87, which the integer moves of genBranchForm
    // do not do.
    if (node->type == ECONDASS && isFloating(node->right->rtype)) {
        genFloatBranchAssign(result, node);
        return;
    }
    genBranchForm(result, wantResult, size, node);
}
