#include "BackEnd/x86/CodeGen/GenExpr.h"

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/FunctionCall.h"
#include "BackEnd/x86/CodeGen/GenExprBitfield.h"
#include "BackEnd/x86/CodeGen/GenExprCond.h"
#include "BackEnd/x86/CodeGen/GenExprLongLong.h"
#include "BackEnd/x86/CodeGen/GenExprFloat.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/MulDivConst.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/CodeGen/Vector.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CParser.h"

#include <vector>

namespace {

[[noreturn]] void notImplemented(const char *what) { CodeGen_NotImplemented(what); }

Inst *emit(uint16_t opcode, int8_t size, const Oper *a = nullptr, const Oper *b = nullptr, uint8_t cc = kNoCC,
           int8_t size2 = SZ_NONE)
{
    return AppendInst(NewInst(opcode, cc, a, b, nullptr, size, size2));
}

bool isTemp(const Oper &op) { return RegAll_IsTempReg(op); }

bool isUnsigned(const Type *t) { return CParser_IsUnsignedType(t); }

int32_t pointeeSize(const Type *t)
{
    if (t && t->kind == TK_POINTER) {
        const Type *target = static_cast<const PointerType *>(t)->target;
        return target && target->size ? int32_t(target->size) : 1;
    }
    return 1;
}

// Loads a memory operand of `type` into a new temporary, widened to 32 bits.
// A char or short variable's register holds the value in its low bytes
// only, as its stores leave it, and is widened the same way.
Oper load(const Oper &src, const Type *type)
{
    Oper r = RegAll_NewTemp();
    int8_t size = CodeGen_MoveSizeCode(type);
    if (size == SZ_DWORD || (src.mode == OmReg && !(type && (type->kind == TK_INT || type->kind == TK_ENUM))))
        emit(OP_MOV, SZ_DWORD, &r, &src);
    else
        emit(isUnsigned(type) ? OP_MOVZX : OP_MOVSX, size, &r, &src, kNoCC, SZ_DWORD);
    return r;
}

// A copy of the value in a temporary that the caller may overwrite.
Oper toTemp(const Oper &v)
{
    if (isTemp(v))
        return v;
    Oper r = RegAll_NewTemp();
    emit(OP_MOV, SZ_DWORD, &r, &v);
    return r;
}

Oper toReg(const Oper &v) { return v.mode == OmReg ? v : toTemp(v); }

void normalize(const Oper &r, const Type *type) { GenExpr_NarrowRegister(r, type, false); }

Oper genAddress(ENode *lvalue);

// What is copied as a block: a structure, an array, a member-function
// pointer's record.
bool isAggregate(const Type *t)
{
    return t && (t->kind == TK_STRUCT || t->kind == TK_CLASS || t->kind == TK_ARRAY ||
                 (t->kind == TK_MEMBERPOINTER && t->size > 4));
}

// Whether the object's address is read from its import-table cell: data
// and functions declared dllimport, whose name reference is that cell.
bool isImported(const Object *object)
{
    if (object->datatype == DATA_KIND_DATA)
        return (object->qual & Q_DLLIMPORT) != 0;
    return (object->datatype == DATA_KIND_FUNCTION || object->datatype == DATA_KIND_VFUNCTION) && object->type &&
           object->type->kind == TK_FUNC &&
           (static_cast<const FunctionType *>(object->type)->attributes & FUNC_ATTR_DLLIMPORT);
}

// The address of an imported object, loaded from its cell.
Oper importedAddress(Object *object)
{
    Oper cell, r = RegAll_NewTemp();
    MemClassOp(&cell, OmMem, object, 0, -1, -1, 0, 0);
    emit(OP_MOV, SZ_DWORD, &r, &cell);
    return r;
}

Oper objectAddressMemory(Object *object)
{
    if (object->datatype == DATA_KIND_LOCAL)
        return StackFrame_LocalOperand(object);
    if (isImported(object))
        return Oper_Memory(importedAddress(object).reg, 0);
    Oper o;
    return *MemClassOp(&o, OmMem, object, 0, -1, -1, 0, 0);
}

// A 32-bit integer or pointer: a value an address or an operation takes whole.
bool isAddressWord(const Type *t)
{
    return t && t->size == 4 && (t->kind == TK_POINTER || t->kind == TK_INT || t->kind == TK_ENUM);
}

// `i * 1, 2, 4 or 8` and `i << 0..3`: the node scaled and the factor, so
// that the scale is the index's in the addressing mode.
ENode *scaledIndex(ENode *index, int32_t *factor)
{
    *factor = 1;
    if (!isAddressWord(index->rtype))
        return index;
    if (index->type == EMUL) {
        for (int side = 0; side < 2; ++side) {
            ENode *c = side ? index->left : index->right, *other = side ? index->right : index->left;
            if (c->type != EINTCONST || !isAddressWord(other->rtype))
                continue;
            int64_t v = CInt64_GetLongLong(c->intval);
            if (v == 1 || v == 2 || v == 4 || v == 8) {
                *factor = int32_t(v);
                return other;
            }
        }
    } else if (index->type == ESHL && index->right->type == EINTCONST && isAddressWord(index->left->rtype)) {
        int64_t v = CInt64_GetLongLong(index->right->intval);
        if (v >= 0 && v <= 3) {
            *factor = 1 << v;
            return index->left;
        }
    }
    return index;
}

Oper addressMemory(ENode *a);

// The terms a 32-bit index adds up, left to right: through sums, and a
// difference with a constant as the sum with its negation, so that each
// constant becomes displacement and a register, scaled or not, a base or
// index of the operand. A term marked `minus` is such a constant.
struct AddressTerm {
    ENode *node;
    bool minus;
};

void addressTerms(ENode *index, std::vector<AddressTerm> &terms)
{
    // a conversion between 32-bit integers (an int index widened to the
    // pointer difference type) leaves the bits, so its sum's terms are the
    // address's: b[i + 1] reads through i's register with displacement 1
    while (index->type == ETYPCON && isAddressWord(index->rtype) && index->rtype->kind != TK_POINTER &&
           isAddressWord(index->left->rtype) && index->left->rtype->kind != TK_POINTER)
        index = index->left;
    if ((index->type == EADD || (index->type == ESUB && index->right->type == EINTCONST)) &&
        isAddressWord(index->rtype) && isAddressWord(index->left->rtype) && isAddressWord(index->right->rtype)) {
        addressTerms(index->left, terms);
        if (index->type == EADD)
            addressTerms(index->right, terms);
        else
            terms.push_back({index->right, true});
        return;
    }
    terms.push_back({index, false});
}

// The operand `m` with `term` added to its address. A term left as
// constant arithmetic goes into the displacement; a register takes the
// operand's free base or index, scaled by 1, 2, 4 or 8; an operand with no
// room left, or a frame slot, has its address put into a register first.
Oper addressPlus(Oper m, AddressTerm at)
{
    ENode *term = at.node;
    if (term->type == EINTCONST) {
        uint32_t c = term->intval.lo;
        m.disp = int32_t(uint32_t(m.disp) + (at.minus ? 0u - c : c));
        return m;
    }
    int32_t factor;
    ENode *scaled = scaledIndex(term, &factor);
    Oper x = GenExpr(scaled, true), xs, out;
    if (x.mode == OmConst) {
        m.disp = int32_t(uint32_t(m.disp) + Oper_GetIntConst(&x) * uint32_t(factor));
        return m;
    }
    x = toReg(x);
    if (x.mode == OmReg && Oper_ScaleOperand(&x, factor, &xs, nullptr)) {
        if (m.mode != OmLocal && Oper_CombineOperands(&m, &xs, &out, nullptr))
            return out;
        // the address so far into a register of its own
        Oper t = RegAll_NewTemp();
        emit(OP_LEA, SZ_DWORD, &t, &m);
        Oper tm = Oper_Memory(t.reg, 0);
        if (Oper_CombineOperands(&tm, &xs, &out, nullptr))
            return out;
    }
    notImplemented("this address");
}

// The memory operand at the address `a` computes. A base plus a constant,
// and a base plus an index scaled by 1, 2, 4 or 8, become the operand's
// displacement and index instead of instructions: `p[1] + p[2]` reads both
// through p's register. A frame slot takes constants only: an indexed access
// into a local array goes through the slot's address in a register, which
// the overlap rules of frame operands read as any byte of the frame.
Oper addressMemory(ENode *a)
{
    if (a->type == EOBJREF)
        return objectAddressMemory(a->object);
    if ((a->type == EADD || a->type == ESUB) && isAddressWord(a->rtype) && isAddressWord(a->left->rtype) &&
        isAddressWord(a->right->rtype)) {
        bool subtract = a->type == ESUB;
        ENode *base = a->left, *index = a->right;
        if (!subtract && base->type == EINTCONST)
            std::swap(base, index);
        if (index->type == EINTCONST) {
            Oper m = addressMemory(base);
            uint32_t c = index->intval.lo;
            m.disp = int32_t(uint32_t(m.disp) + (subtract ? 0u - c : c));
            return m;
        }
        if (!subtract) {
            Oper m = addressMemory(base);
            std::vector<AddressTerm> terms;
            addressTerms(index, terms);
            for (const AddressTerm &term : terms)
                m = addressPlus(m, term);
            return m;
        }
    }
    return Oper_Memory(toReg(GenExpr(a, true)).reg, 0);
}

// The 32-bit object in memory that `e` reads, under conversions between
// 32-bit integers (which leave the bits as they are), or null.
ENode *wordInMemory(ENode *e)
{
    while (e->type == ETYPCON && isAddressWord(e->rtype) && e->rtype->kind != TK_POINTER &&
           isAddressWord(e->left->rtype))
        e = e->left;
    if (e->type == EINDIRECT && isAddressWord(e->rtype) && !GenExpr_IsBitfieldRef(e))
        return e;
    return nullptr;
}

// The right operand of an integer operation: a 32-bit value in memory is
// read by the operation itself (`addl 4(%esi),%eax`), not loaded first;
// anything else is generated. A constant left operand keeps the load, for
// the products by a constant work on registers.
Oper operationOperand(ENode *e, const Oper &left)
{
    if (ENode *m = wordInMemory(e); m && left.opclass != OcConstant)
        return genAddress(m);
    return GenExpr(e, true);
}

// Whether generating `e` writes nothing and reads no volatile object: a
// value in memory may then be read after it rather than before.
bool readsOnly(const ENode *e)
{
    if (e->flags & ENODE_FLAG_VOLATILE)
        return false;
    switch (e->type) {
    case EINTCONST:
    case EOBJREF: return true;
    case EINDIRECT:
    case EMONMIN:
    case EBINNOT:
    case ELOGNOT:
    case ETYPCON: return readsOnly(e->left);
    case EMUL:
    case EDIV:
    case EMODULO:
    case EADD:
    case ESUB:
    case ESHL:
    case ESHR:
    case ELESS:
    case EGREATER:
    case ELESSEQU:
    case EGREATEREQU:
    case EEQU:
    case ENOTEQU:
    case EAND:
    case EXOR:
    case EOR:
    case ELAND:
    case ELOR:
    case ECOMMA: return readsOnly(e->left) && readsOnly(e->right);
    case ECOND: return readsOnly(e->left) && readsOnly(e->right) && readsOnly(e->third);
    default: return false;
    }
}

// The memory operand an lvalue designates.
Oper genAddress(ENode *lvalue)
{
    if (lvalue->type != EINDIRECT)
        notImplemented("this kind of lvalue");
    ENode *a = lvalue->left;
    if (a->type == EOBJREF) {
        if (uint16_t f = RegAll_GetFloatVariableRegister(a->object); f != kNoReg) {
            Oper o;
            return *RegClassOp(&o, OmFPReg, nullptr, f, kNoReg);
        }
        uint16_t r = RegAll_GetVariableRegister(a->object);
        if (r != kNoReg)
            return Oper_Register(r);
    }
    // `*(volatile T *)&object` is volatile whatever the object is
    Oper m = addressMemory(a);
    if (lvalue->flags & ENODE_FLAG_VOLATILE)
        m.flags |= OPER_VOLATILE;
    return m;
}

Oper genBinary(uint8_t kind, Oper a, Oper b, const Type *type, const Type *leftType);
uint16_t arithOpcode(uint8_t kind);

bool isWordInteger(const Type *t) { return t && (t->kind == TK_INT || t->kind == TK_ENUM) && t->size == 4; }

bool isPlainInteger(const Type *t)
{
    return t && (t->kind == TK_INT || t->kind == TK_ENUM) && t->size <= 4 &&
           !(t->kind == TK_INT && static_cast<const IntegralType *>(t)->integral == IT_BOOL);
}

// Whether an lvalue is a char or short variable in a register, and that
// register. Only its low bytes hold the value.
bool narrowRegisterVariable(const ENode *lvalue, Oper *reg)
{
    const Type *t = lvalue->rtype;
    if (lvalue->type != EINDIRECT || lvalue->left->type != EOBJREF || !isPlainInteger(t) || t->size >= 4)
        return false;
    uint16_t r = RegAll_GetVariableRegister(lvalue->left->object);
    if (r == kNoReg)
        return false;
    *reg = Oper_Register(r);
    return true;
}

// `v op= b` on a char or short variable's register: the operations whose
// low bytes depend on the operands' low bytes alone.
bool updatesLowBytesInPlace(uint8_t kind, const Oper &b)
{
    switch (kind) {
    case EADDASS:
    case ESUBASS:
    case EANDASS:
    case EORASS:
    case EXORASS: return true;
    case ESHLASS: return b.opclass == OcConstant;
    default: return false;
    }
}

// `v op= w` on a short variable's register, where w is a short read
// widened: the word operation takes w from where it is, memory or
// register, since the low bytes of + - & | ^ depend on the operands' low
// bytes alone. The register's high bytes are left as they fall; every
// read of the variable widens it.
bool shortOperandInPlace(const ENode *e, Oper *reg, Oper *w)
{
    switch (e->type) {
    case EADDASS:
    case ESUBASS:
    case EANDASS:
    case EORASS:
    case EXORASS: break;
    default: return false;
    }
    ENode *r = e->right;
    if (r->type == ETYPCON && isPlainInteger(r->rtype))
        r = r->left;
    const Type *t = e->left->rtype;
    if (!t || t->size != 2 || r->type != EINDIRECT || !isPlainInteger(r->rtype) || r->rtype->size != 2 ||
        !narrowRegisterVariable(e->left, reg))
        return false;
    *w = genAddress(r);
    return true;
}

// Whether an lvalue is a 32-bit variable that lives in an integer
// register, and its operand where it is.
bool wordRegisterVariable(const ENode *lvalue, bool pointers, Oper *reg)
{
    const Type *t = lvalue->rtype;
    if (lvalue->type != EINDIRECT || lvalue->left->type != EOBJREF ||
        !(isWordInteger(t) || (pointers && t && t->kind == TK_POINTER && t->size == 4)))
        return false;
    uint16_t r = RegAll_GetVariableRegister(lvalue->left->object);
    if (r == kNoReg)
        return false;
    *reg = Oper_Register(r);
    return true;
}

// Whether an lvalue is a 32-bit integer (or, with `pointers`, a pointer)
// in memory whose operand `dest` one instruction can update where it is
// (`addl $1,68(%esi)`): a load, the operation and a store back cost two
// more instructions and a register. A volatile object keeps its separate
// read and write.
bool wordMemoryInPlace(ENode *lvalue, const Oper &dest, bool pointers)
{
    const Type *t = lvalue->rtype;
    return dest.opclass == OcMemory && !(dest.flags & OPER_VOLATILE) && !(lvalue->flags & ENODE_FLAG_VOLATILE) &&
           (isWordInteger(t) || (pointers && t && t->kind == TK_POINTER && t->size == 4)) &&
           !GenExpr_IsBitfieldRef(lvalue);
}

bool sameVariable(const ENode *a, const ENode *b)
{
    return a->type == EINDIRECT && b->type == EINDIRECT && a->left->type == EOBJREF && b->left->type == EOBJREF &&
           a->left->object == b->left->object;
}

// `v op= b`, or `v = v op b`, on a 32-bit variable in a register works on
// that register: a copy into a temporary and back costs two moves at every
// update, which the -O1 allocator does not join again. The other operand
// is generated first, as a binary operation does before it copies its
// left one.
bool updatesInPlace(uint8_t kind, const Oper &b)
{
    switch (kind) {
    case EADD:
    case ESUB:
    case EAND:
    case EOR:
    case EXOR:
    case EADDASS:
    case ESUBASS:
    case EANDASS:
    case EORASS:
    case EXORASS: return true;
    // a count in a register must be in CL
    case ESHL:
    case ESHR:
    case ESHLASS:
    case ESHRASS: return b.opclass == OcConstant;
    default: return false;
    }
}

// `v op b` on the variable's register `v`, whose type is `type`.
Oper updateInPlace(uint8_t kind, const Oper &v, const Oper &b, const Type *type)
{
    if (kind == ESHL || kind == ESHLASS || kind == ESHR || kind == ESHRASS) {
        Oper count = Oper_Immediate(Oper_GetIntConst(&b) & 31);
        uint16_t opcode = kind == ESHL || kind == ESHLASS ? OP_SHL : isUnsigned(type) ? OP_SHR : OP_SAR;
        emit(opcode, SZ_DWORD, &v, &count);
    } else {
        emit(arithOpcode(kind), SZ_DWORD, &v, &b);
    }
    return v;
}

uint16_t arithOpcode(uint8_t kind)
{
    switch (kind) {
    case EADD:
    case EADDASS: return OP_ADD;
    case ESUB:
    case ESUBASS: return OP_SUB;
    case EAND:
    case EANDASS: return OP_AND;
    case EOR:
    case EORASS: return OP_OR;
    case EXOR:
    case EXORASS: return OP_XOR;
    case EMUL:
    case EMULASS: return OP_IMUL;
    default: return OP_END;
    }
}

// A shift or rotate of `r` by a constant, or by a count that must be in CL.
void shiftBy(uint16_t opcode, int8_t size, const Oper &r, const Oper &by)
{
    if (by.opclass == OcConstant) {
        Oper count = Oper_Immediate(Oper_GetIntConst(&by) & 31);
        emit(opcode, size, &r, &count);
    } else {
        Oper count = RegAll_NewForcedTemp(1);
        emit(OP_MOV, SZ_DWORD, &count, &by);
        emit(opcode, size, &r, &count);
    }
}

// a := a op b on 32-bit values; returns the result operand.
Oper genBinary(uint8_t kind, Oper a, Oper b, const Type *type, const Type *leftType)
{
    bool unsignedOp = isUnsigned(type);
    if (Oper r; GenExpr_GenByConst(kind, a, b, type, &r))
        return r;
    switch (kind) {
    case EDIV:
    case EDIVASS:
    case EMODULO:
    case EMODASS: {
        Oper dividend = RegAll_NewForcedTemp(0);
        emit(OP_MOV, SZ_DWORD, &dividend, &a);
        Oper divisor = b.opclass == OcConstant ? toTemp(b) : b;
        Oper high = RegAll_NewForcedTemp(2);
        if (unsignedOp)
            emit(OP_XOR, SZ_DWORD, &high, &high);
        else
            emit(OP_CDQ, SZ_NONE);
        Inst *div = emit(unsignedOp ? OP_DIV : OP_IDIV, SZ_DWORD, &divisor);
        (void)div;
        Oper r = RegAll_NewTemp();
        bool quotient = kind == EDIV || kind == EDIVASS;
        emit(OP_MOV, SZ_DWORD, &r, quotient ? &dividend : &high);
        return r;
    }
    case ESHL:
    case ESHLASS:
    case ESHR:
    case ESHRASS: {
        uint16_t opcode = (kind == ESHL || kind == ESHLASS) ? OP_SHL : (isUnsigned(leftType) ? OP_SHR : OP_SAR);
        Oper r = toTemp(a);
        shiftBy(opcode, SZ_DWORD, r, b);
        return r;
    }
    default: {
        uint16_t opcode = arithOpcode(kind);
        if (opcode == OP_END)
            notImplemented("this integer operation");
        Oper r = toTemp(a);
        emit(opcode, SZ_DWORD, &r, &b);
        return r;
    }
    }
}

// Whether a store of `type` into `dest` keeps only the low bytes of the
// register it is given: a char or short in memory or in a variable's
// register.
bool storesLowBytes(const Oper &dest, const Type *type)
{
    return (dest.opclass == OcMemory || dest.mode == OmReg) && isPlainInteger(type) && type->size < 4;
}

// The value of `e` of which only the low `bytes` bytes are read, by a char
// or short store. Conversions and sums, differences, products and bitwise
// operations in a type at least that wide leave those bytes as they are in
// 32 bits, so they are not narrowed on the way; an operand narrower than
// that is, since its sign or zero bits reach the bytes read.
Oper genLowBytes(ENode *e, uint32_t bytes)
{
    if (isPlainInteger(e->rtype) && e->rtype->size >= bytes) {
        switch (e->type) {
        case ETYPCON:
            if (isPlainInteger(e->left->rtype) && e->left->rtype->size >= bytes)
                return genLowBytes(e->left, bytes);
            break;
        case EADD:
        case ESUB:
        case EMUL:
        case EAND:
        case EOR:
        case EXOR:
            if (isPlainInteger(e->left->rtype) && isPlainInteger(e->right->rtype)) {
                Oper a = genLowBytes(e->left, bytes);
                Oper b = genLowBytes(e->right, bytes);
                return genBinary(e->type, a, b, e->rtype, e->left->rtype);
            }
            break;
        case EINDIRECT:
            if (Oper r; e->rtype->size == bytes && narrowRegisterVariable(e, &r))
                return r;
            break;
        case EINTCONST: {
            // the constant as the store's own immediate
            uint32_t v = e->intval.lo;
            return Oper_Immediate(bytes == 1 ? uint32_t(int32_t(int8_t(v))) : uint32_t(int32_t(int16_t(v))));
        }
        default: break;
        }
    }
    return GenExpr(e, true);
}

Oper storeTo(const Oper &dest, const Oper &value, const Type *type)
{
    Oper v = value.opclass == OcMemory ? toTemp(value) : value;
    // a variable's register is written whole, a char's or short's too
    if (dest.mode == OmReg) {
        emit(OP_MOV, SZ_DWORD, &dest, &v);
        return v;
    }
    int8_t size = CodeGen_MoveSizeCode(type);
    if (size == SZ_BYTE && v.mode == OmReg) {
        // a byte store needs a register with a byte form
        Oper b = RegAll_NewTemp();
        emit(OP_MOV, SZ_DWORD, &b, &v);
        emit(OP_MOV, SZ_BYTE, &dest, &b);
        return v;
    }
    emit(OP_MOV, size, &dest, &v);
    return v;
}

// `if (c) d = v;` as one node: the destination is generated first and
// keeps its value when the condition fails. Integers of one, two, four and
// eight bytes (a register pair), pointers, enumerations and x87 values.
Oper genCondAssignment(ENode *e, bool want)
{
    Oper none;
    NoneOp(&none);
    ENode *target = e->right;
    const Type *t = target ? target->rtype : nullptr;
    int8_t size;
    if (t && t->kind == TK_FLOAT)
        size = CodeGen_FloatSizeCode(t);
    else if (t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER) &&
             (t->size == 1 || t->size == 2 || t->size == 4 || t->size == 8))
        size = t->size == 8 ? int8_t(SZ_QWORD) : CodeGen_MoveSizeCode(t);
    else
        notImplemented("this conditional assignment");
    // a bit-field is read and written by the bit-field code alone
    if (GenExpr_IsBitfieldRef(target))
        notImplemented("a conditional assignment of a bit-field");
    Oper dest = genAddress(target);
    GenExpr_GenCondAssign(&dest, true, size, e);
    return want ? dest : none;
}

// Operands a null check computed once, read back by the EPRECOMP nodes of
// its guarded part; emptied at the start of each function.
std::vector<std::pair<uint32_t, Oper>> precomputed;

}  // namespace

int8_t CodeGen_MoveSizeCode(const Type *type)
{
    if (!type)
        return SZ_DWORD;
    switch (type->size) {
    case 1: return SZ_BYTE;
    case 2: return SZ_WORD;
    default: return SZ_DWORD;
    }
}

Oper GenExpr(ENode *e, bool want)
{
    Oper none;
    NoneOp(&none);
    if (Vector_IsVectorNode(e->type)) {
        Oper r;
        Vector_GenExpr(e, &r, true, 0);
        return r;
    }
    // Before the floating and 64-bit dispatch: a conditional assignment of
    // any scalar target goes to the conditional-move code as a whole.
    if (e->type == ECONDASS)
        return genCondAssignment(e, want);
    if (Oper r; GenExprFloat_Dispatch(e, want, &r))
        return r;
    if (Oper r; GenExpr_GenBitfieldNode(e, want, &r))
        return r;
    if (CodeGen_IsLongLongType(e->rtype))
        return GenExpr_GenLongLongNode(e, want);
    switch (e->type) {
    case EINTCONST: return Oper_Immediate(e->intval.lo);
    case ESTRINGCONST:
        // the literal becomes a reference to its pooled data
        CInit_RewriteStringLiteral(e);
        return GenExpr(e, want);
    case EOBJREF: {
        Object *object = e->object;
        Oper r = RegAll_NewTemp();
        if (object->datatype == DATA_KIND_LOCAL) {
            Oper m = StackFrame_LocalOperand(object);
            emit(OP_LEA, SZ_DWORD, &r, &m);
        } else if (isImported(object)) {
            return importedAddress(object);
        } else {
            Oper a;
            NameRefOp(&a, object, 0);
            emit(OP_MOV, SZ_DWORD, &r, &a);
        }
        return r;
    }
    case EINDIRECT: {
        // A variable's register is read where it is: a copy would cost a
        // virtual register at every read, and those run out in long
        // functions. Whoever changes the value copies it first.
        Oper m = genAddress(e);
        if (m.mode == OmReg && !(e->rtype && e->rtype->size < 4 && isPlainInteger(e->rtype)))
            return m;
        return load(m, e->rtype);
    }
    case EFORCELOAD:
        // The value is taken here, into a register of its own.
        return toTemp(GenExpr(e->left, true));
    case EMONMIN:
    case EBINNOT: {
        Oper r = toTemp(GenExpr(e->left, true));
        emit(e->type == EMONMIN ? OP_NEG : OP_NOT, SZ_DWORD, &r);
        normalize(r, e->rtype);
        return r;
    }
    case ELOGNOT:
    case ELAND:
    case ELOR:
    case ELESS:
    case EGREATER:
    case ELESSEQU:
    case EGREATEREQU:
    case EEQU:
    case ENOTEQU: return GenExpr_GenConditionValue(e, want);
    case EMUL:
    case EDIV:
    case EMODULO:
    case EADD:
    case ESUB:
    case ESHL:
    case ESHR:
    case EAND:
    case EXOR:
    case EOR: {
        // `x[i] * y`: with nothing written on either side, the other
        // operand goes first and the operation reads the memory itself
        if (ENode *l = wordInMemory(e->left), *r = e->right;
            (e->type == EADD || e->type == EMUL || e->type == EAND || e->type == EXOR || e->type == EOR) && l &&
            !wordInMemory(r) && r->type != EINTCONST && readsOnly(l) && readsOnly(r)) {
            Oper b = GenExpr(r, true);
            Oper a = b.opclass == OcConstant ? GenExpr(l, true) : genAddress(l);
            Oper v = b.opclass == OcConstant ? genBinary(e->type, a, b, e->rtype, l->rtype)
                                             : genBinary(e->type, b, a, e->rtype, r->rtype);
            normalize(v, e->rtype);
            return v;
        }
        Oper a = GenExpr(e->left, true);
        Oper b = operationOperand(e->right, a);
        Oper r = genBinary(e->type, a, b, e->rtype, e->left->rtype);
        normalize(r, e->rtype);
        return r;
    }
    case EROTL:
    case EROTR: {
        // __rol and __ror rotate in the width of the value's type; the
        // 64-bit forms went to the 64-bit code above
        Oper v = GenExpr(e->left, true);
        Oper c = GenExpr(e->right, true);
        Oper r = RegAll_NewTemp();
        emit(OP_MOV, SZ_DWORD, &r, &v);
        shiftBy(e->type == EROTL ? OP_ROL : OP_ROR, CodeGen_MoveSizeCode(e->rtype), r, c);
        normalize(r, e->rtype);
        return r;
    }
    case EASS: {
        if (Oper r; FunctionCall_GenAssignCallResult(e, &r))
            return r;
        ENode *source = GenExpr_SkipQualifierChange(e->right);
        if (const Type *t = e->left->rtype; isAggregate(t)) {
            // An aggregate (or a member-function pointer's record) is copied
            // as a block, not as its first word. A source that has to be
            // computed (an inner assignment, a call, ?:) is done first; an
            // object is addressed after the target.
            Oper src = source->type == EINDIRECT ? Oper() : GenExpr_GenStructValue(source);
            Oper dest = genAddress(e->left);
            if (source->type == EINDIRECT)
                src = genAddress(source);
            Inst *at = InstList.current;
            CodeGen_GenMoveBytes(&at, &dest, &src, t->size);
            InstList.current = at;
            return dest;
        }
        Oper dest = genAddress(e->left);
        // (the kind alone first: a shift's count is looked at below)
        if (ENode *op = e->right; updatesInPlace(op->type, Oper_Immediate(0)) && isWordInteger(op->rtype) &&
                                  wordRegisterVariable(e->left, false, &dest)) {
            bool commutes = op->type == EADD || op->type == EAND || op->type == EOR || op->type == EXOR;
            ENode *other = sameVariable(op->left, e->left)                ? op->right
                           : commutes && sameVariable(op->right, e->left) ? op->left
                                                                          : nullptr;
            // a shift's count is a constant in the tree already
            Oper count{};
            if (op->type == ESHL || op->type == ESHR)
                count = other && other->type == EINTCONST ? GenExpr(other, true) : Oper{};
            if (other && isWordInteger(other->rtype) && updatesInPlace(op->type, count)) {
                Oper b = count.opclass == OcConstant ? count : GenExpr(other, true);
                return updateInPlace(op->type, dest, b, e->left->rtype);
            }
        }
        if (const Type *t = e->left->rtype; storesLowBytes(dest, t)) {
            Oper v = storeTo(dest, genLowBytes(e->right, t->size), t);
            if (!want)
                return v;
            // the assignment's value is the one the target holds
            Oper r = RegAll_NewTemp();
            emit(OP_MOV, SZ_DWORD, &r, &v);
            normalize(r, t);
            return r;
        }
        Oper v = GenExpr(e->right, true);
        return storeTo(dest, v, e->left->rtype);
    }
    case EMULASS:
    case EDIVASS:
    case EMODASS:
    case EADDASS:
    case ESUBASS:
    case ESHLASS:
    case ESHRASS:
    case EANDASS:
    case EXORASS:
    case EORASS: {
        Oper dest = genAddress(e->left);
        if (Oper m; !want && shortOperandInPlace(e, &dest, &m)) {
            emit(arithOpcode(e->type), SZ_WORD, &dest, &m);
            return dest;
        }
        Oper b = operationOperand(e->right, dest);
        if (updatesInPlace(e->type, b) && isWordInteger(e->right->rtype) && wordRegisterVariable(e->left, false, &dest))
            return updateInPlace(e->type, dest, b, e->left->rtype);
        // (a memory operand of the other side is read into a register: an
        // instruction has one memory operand at most)
        if (!want && updatesInPlace(e->type, b) && isWordInteger(e->right->rtype) &&
            wordMemoryInPlace(e->left, dest, false))
            return updateInPlace(e->type, dest, b.opclass == OcMemory ? toTemp(b) : b, e->left->rtype);
        if (!want && updatesLowBytesInPlace(e->type, b) && isPlainInteger(e->right->rtype) &&
            narrowRegisterVariable(e->left, &dest))
            return updateInPlace(e->type, dest, b, &stsignedint);
        Oper old = load(dest, e->left->rtype);
        if (CodeGen_IsLongLongType(e->right->rtype)) {
            // A 64-bit value into a narrower target: a quotient or remainder
            // needs the whole value, every other operator only its low word.
            if (e->type == EDIVASS || e->type == EMODASS) {
                Oper q =
                    GenLong_GenRtlOp(e->type, GenLong_IsUnsignedOperation(e), old, e->left->rtype, b, e->right->rtype);
                Oper lo, hi;
                CodeGen_SplitLoHi(q, &lo, &hi);
                Oper r = toTemp(lo);
                normalize(r, e->left->rtype);
                return storeTo(dest, r, e->left->rtype);
            }
            Oper lo, hi;
            CodeGen_SplitLoHi(b, &lo, &hi);
            b = lo;
        }
        // a shift takes the type of its left operand alone
        bool shift = e->type == ESHLASS || e->type == ESHRASS;
        Oper r = genBinary(CExpr_CompoundAssignOperator(e->type), old, b,
                           shift ? e->left->rtype : GenExpr_CompoundOperationType(e->left->rtype, e->right->rtype),
                           e->left->rtype);
        // a char or short in memory takes the low bytes as they are
        if (!want && storesLowBytes(dest, e->left->rtype))
            return storeTo(dest, r, e->left->rtype);
        normalize(r, e->left->rtype);
        return storeTo(dest, r, e->left->rtype);
    }
    case EPREINC:
    case EPREDEC:
    case EPOSTINC:
    case EPOSTDEC: {
        Oper dest = genAddress(e->left);
        // the value before the step, when wanted, still needs its copy
        Oper narrow;
        if (!want && narrowRegisterVariable(e->left, &narrow)) {
            Oper one = Oper_Immediate(1);
            emit(e->type == EPREINC || e->type == EPOSTINC ? OP_ADD : OP_SUB, SZ_DWORD, &narrow, &one);
            return narrow;
        }
        if (((e->type == EPREINC || e->type == EPREDEC || !want) && wordRegisterVariable(e->left, true, &dest)) ||
            (!want && wordMemoryInPlace(e->left, dest, true))) {
            Oper step = Oper_Immediate(uint32_t(pointeeSize(e->left->rtype)));
            emit(e->type == EPREINC || e->type == EPOSTINC ? OP_ADD : OP_SUB, SZ_DWORD, &dest, &step);
            return dest;
        }
        Oper old = load(dest, e->left->rtype);
        Oper r = RegAll_NewTemp();
        emit(OP_MOV, SZ_DWORD, &r, &old);
        Oper step = Oper_Immediate(uint32_t(pointeeSize(e->left->rtype)));
        bool inc = e->type == EPREINC || e->type == EPOSTINC;
        emit(inc ? OP_ADD : OP_SUB, SZ_DWORD, &r, &step);
        bool stepValueRead = want && (e->type == EPREINC || e->type == EPREDEC);
        if (stepValueRead || !storesLowBytes(dest, e->left->rtype))
            normalize(r, e->left->rtype);
        storeTo(dest, r, e->left->rtype);
        return (e->type == EPREINC || e->type == EPREDEC) ? r : old;
    }
    case ECOMMA: GenExpr(e->left, false); return GenExpr(e->right, want);
    case ECOND: {
        if (isAggregate(e->rtype))
            return GenExpr_GenStructValue(e);
        Oper r = RegAll_NewTemp();
        GenExpr_GenCondAssign(&r, want && e->rtype && e->rtype->kind != TK_VOID, SZ_DWORD, e);
        return r;
    }
    case ETYPCON: {
        const Type *to = e->rtype;
        if (to && to->kind == TK_VOID) {
            GenExpr(e->left, false);
            return none;
        }
        if (CodeGen_IsLongLongType(e->left->rtype))
            return GenExpr_GenLongLongNarrow(e, want);
        // A char or short taken from an integer variable or object at least
        // as wide: its low bytes are read with the target's extension, not
        // widened by the source's first (`movzbl %bl`, not `movsbl %bl`
        // and then `movzbl %dl`).
        if (ENode *from = e->left; isPlainInteger(to) && to->size < 4 && from->type == EINDIRECT &&
                                   isPlainInteger(from->rtype) && from->rtype->size >= to->size &&
                                   !(from->flags & ENODE_FLAG_VOLATILE) && !GenExpr_IsBitfieldRef(from)) {
            // (a register of a wider variable may have no byte form)
            Oper src = genAddress(from);
            if (!(src.flags & OPER_VOLATILE) &&
                ((src.mode == OmReg && from->rtype->size == to->size) || src.opclass == OcMemory)) {
                Oper r = RegAll_NewTemp();
                emit(isUnsigned(to) ? OP_MOVZX : OP_MOVSX, CodeGen_MoveSizeCode(to), &r, &src, kNoCC, SZ_DWORD);
                return r;
            }
            Oper r = toTemp(src.mode == OmReg ? src : load(src, from->rtype));
            normalize(r, to);
            return r;
        }
        Oper v = GenExpr(e->left, true);
        if (to && to->kind == TK_INT && static_cast<const IntegralType *>(to)->integral == IT_BOOL) {
            Oper r = RegAll_NewTemp();
            Oper z = Oper_Immediate(0), one = Oper_Immediate(1);
            Oper src = toReg(v);
            uint32_t done = CodeGen_NewLabel();
            emit(OP_MOV, SZ_DWORD, &r, &z);
            emit(OP_CMP, SZ_DWORD, &src, &z);
            Oper l = Oper_Label(done);
            emit(OP_JCC, SZ_NONE, &l, nullptr, 4);
            emit(OP_MOV, SZ_DWORD, &r, &one);
            emit(OP_LABEL, SZ_NONE, &l);
            return r;
        }
        if (to && to->size < 4) {
            Oper r = toTemp(v);
            normalize(r, to);
            return r;
        }
        return v;
    }
    case ELABEL: {
        // The label gets its number on first use, from a jump or from here.
        CodeLabel *label = e->label;
        if (label->number == kNoLabel)
            label->number = CodeGen_NewLabel();
        return Oper_Label(label->number);
    }
    case ESCOPEBEGIN:
    case ESCOPEEND:
        // Lifetime markers of locals generate no code.
        return none;
    case ENULLCHECK: {
        // The adjustment of a pointer is skipped when the pointer is null,
        // which then stays the result.
        Oper t = RegAll_NewTemp();
        // Its readers may address through it, so it is held in a register.
        Oper tested = toTemp(GenExpr(e->left, true));
        precomputed.emplace_back(e->number, tested);
        emit(OP_MOV, SZ_DWORD, &t, &tested);
        Oper z = Oper_Immediate(0);
        FlagInst(emit(OP_CMP, SZ_DWORD, &t, &z), INST_FLAGSUSED);
        Oper l = Oper_Label(CodeGen_NewLabel());
        emit(OP_JCC, SZ_NONE, &l, nullptr, 4);
        // A guarded call without a value (a delete) leaves nothing to keep.
        Oper adjusted = GenExpr(e->right, true);
        if (adjusted.mode != OmNone)
            emit(OP_MOV, SZ_DWORD, &t, &adjusted);
        emit(OP_LABEL, SZ_NONE, &l);
        return t;
    }
    case EPRECOMP:
        for (auto it = precomputed.rbegin(); it != precomputed.rend(); ++it)
            if (it->first == e->number)
                return it->second;
        MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/GenExpr", "GetPrecomp", __LINE__);
        throw RegAll_FunctionAbandoned{};
    case EFUNCCALL:
    case EFUNCCALLP: {
        Oper r;
        FunctionCall_GenCall(e, &r, want);
        return r;
    }
    default: notImplemented("this expression kind");
    }
}

Oper GenExpr_GenAddress(ENode *lvalue) { return genAddress(lvalue); }

ENode *GenExpr_WordInMemory(ENode *expr) { return wordInMemory(expr); }

bool GenExpr_ReadsOnly(const ENode *expr) { return readsOnly(expr); }

Oper GenExpr_GenStructValue(ENode *expr)
{
    ENode *e = GenExpr_SkipQualifierChange(expr);
    switch (e->type) {
    case EINDIRECT: return genAddress(e);
    case EASS:
        // the value of an aggregate assignment is its target's memory
        return GenExpr(e, true);
    case EFUNCCALL:
    case EFUNCCALLP: return FunctionCall_GenStructCallValue(e);
    case ECOMMA: GenExpr(e->left, false); return GenExpr_GenStructValue(e->right);
    case ECOND: {
        // Both arms leave their value in one frame temporary.
        uint32_t size = e->rtype->size;
        Oper temp = StackFrame_NewSpillLocation(size);
        uint32_t otherArm = CodeGen_NewLabel(), done = CodeGen_NewLabel();
        auto arm = [&](ENode *value) {
            Oper src = GenExpr_GenStructValue(value);
            Inst *at = InstList.current;
            CodeGen_GenMoveBytes(&at, &temp, &src, size);
            InstList.current = at;
        };
        GenExpr_GenCondBranch(e->left, otherArm, false);
        arm(e->right);
        Oper l = Oper_Label(done), other = Oper_Label(otherArm);
        emit(OP_JMP, SZ_NONE, &l);
        emit(OP_LABEL, SZ_NONE, &other);
        arm(e->third);
        emit(OP_LABEL, SZ_NONE, &l);
        return temp;
    }
    default: notImplemented("this kind of structure value");
    }
}

ENode *GenExpr_SkipQualifierChange(ENode *expr)
{
    while (expr->type == ETYPCON && expr->left && isAggregate(expr->rtype) && expr->left->rtype &&
           expr->left->rtype->kind == expr->rtype->kind && expr->left->rtype->size == expr->rtype->size)
        expr = expr->left;
    return expr;
}

void GenExpr_ResetPrecomputed() { precomputed.clear(); }

// The type the arithmetic of a compound assignment is done in: a value
// wider than its target keeps its own type, and both sides are promoted, so
// `unsigned char /= short` divides signed ints.
const Type *GenExpr_CompoundOperationType(const Type *target, const Type *value)
{
    auto unsignedInt = [](const Type *t) { return t && t->size >= 4 && isUnsigned(t); };
    if (!value || value->size > 4 || !(value->kind == TK_INT || value->kind == TK_ENUM))
        return target;
    if (unsignedInt(target) || unsignedInt(value))
        return &stunsignedint;
    return target->size >= 4 ? target : &stsignedint;
}

Oper GenExpr_GenIntDiadicExpr(uint8_t kind, Oper a, Oper b, const Type *type)
{
    Oper r = genBinary(kind, a, b, type, type);
    normalize(r, type);
    return r;
}

void GenExpr_GenReturnExpr(ENode *expr, const Oper *returnOp)
{
    if (Vector_GenReturn(expr, returnOp))
        return;
    bool vectorFloat =
        (returnOp->mode == OmXMMReg || returnOp->mode == OmMMReg) && expr->rtype && expr->rtype->kind == TK_FLOAT;
    if (returnOp->mode == OmFPReg || vectorFloat) {
        GenExprFloat_GenReturn(expr);
        return;
    }
    if (CodeGen_IsLongLongType(expr->rtype)) {
        GenExpr_GenLongLongReturn(expr);
        return;
    }
    // An 8-byte structure comes back in EDX:EAX: both words of the object, or
    // the pair a call left.
    const Type *t = expr->rtype;
    if (t && (t->kind == TK_STRUCT || t->kind == TK_CLASS) && t->size == 8) {
        Oper v;
        expr = GenExpr_SkipQualifierChange(expr);
        if (expr->type == EFUNCCALL || expr->type == EFUNCCALLP)
            v = GenExpr(expr, true);
        else
            v = GenExpr_GenStructValue(expr);
        Oper lo, hi;
        CodeGen_SplitLoHi(v, &lo, &hi);
        GenLong_ReturnHalves(lo, hi);
        return;
    }
    Oper v = GenExpr(expr, true);
    if (returnOp->mode != OmReg)
        notImplemented("this kind of return value");
    // a small structure computed into memory is loaded at its own size
    if (isAggregate(t) && v.opclass == OcMemory)
        v = load(v, t);
    emit(OP_MOV, SZ_DWORD, returnOp, &v);
}

void GenExpr_NarrowRegister(const Oper &r, const Type *type, bool boolInLowByte)
{
    if (!type || type->size >= 4 || !(type->kind == TK_INT || type->kind == TK_ENUM))
        return;
    if (type->kind == TK_INT && static_cast<const IntegralType *>(type)->integral == IT_BOOL) {
        if (boolInLowByte) {
            Oper mask = Oper_Immediate(0xFF);
            emit(OP_AND, SZ_DWORD, &r, &mask);
        }
        return;
    }
    uint32_t bits = type->size * 8;
    if (isUnsigned(type)) {
        Oper mask = Oper_Immediate((1u << bits) - 1);
        emit(OP_AND, SZ_DWORD, &r, &mask);
    } else {
        Oper shift = Oper_Immediate(32 - bits);
        emit(OP_SHL, SZ_DWORD, &r, &shift);
        emit(OP_SAR, SZ_DWORD, &r, &shift);
    }
}
