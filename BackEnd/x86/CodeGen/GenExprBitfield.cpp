/*
 * Generates x86 code that reads and writes C bit-fields. GenExpr_GenBitfieldNode recognises the
 * node and sends a read to GenExpr_GenBitFieldIndirect and an assignment, increment or decrement
 * to GenExpr_GenBitFieldAssign. Both take the field's position from its BitfieldType, load the
 * unit into a temporary and shift the field out of it. A write also clears the field's bits in
 * that copy, ORs in the new ones and stores the unit back. Fields of an 8-byte type take a
 * parallel path on register pairs. A write generates the right-hand value before it loads the
 * unit, and that order matters.
 */
#include "BackEnd/x86/CodeGen/GenExprBitfield.h"

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/GenExpr.h"
#include "BackEnd/x86/CodeGen/GenExprFloat.h"
#include "BackEnd/x86/CodeGen/GenExprLongLong.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"

namespace {

constexpr const char *kModule = "BackEnd/x86/CodeGen/GenExprBitfield";

// Reports the failed check and then throws, so control does not come back even if the report does.
// The callers count on this: the code after a check goes on to use the pointers it tested.
[[noreturn]] void internal(const char *function, int line)
{
    MlInternalError(1, nullptr, kModule, function, line);
    throw RegAll_FunctionAbandoned{};
}

Inst *emit(uint16_t opcode, int8_t size, const Oper &a, const Oper &b, int8_t size2 = SZ_NONE)
{
    return AppendInst(NewInst(opcode, kNoCC, &a, &b, nullptr, size, size2));
}

// A range test: it relies on increments and decrements being the lowest node kinds, up to EPREDEC,
// and on nothing but assignment operators lying between EASS and EORASS.
bool isAssignKind(uint8_t k) { return k <= EPREDEC || (k >= EASS && k <= EORASS); }
bool isIncDec(uint8_t k) { return k <= EPREDEC; }
bool isPost(uint8_t k) { return k == EPOSTINC || k == EPOSTDEC; }

uint32_t accessBits(int8_t size) { return size == SZ_BYTE ? 8 : size == SZ_WORD ? 16 : 32; }
// A shift by the full width of the type is undefined in C++, so widths of 32 and more are answered
// directly. mask32(5) is 0x1F.
uint32_t mask32(uint32_t w) { return w >= 32 ? 0xFFFFFFFFu : (1u << w) - 1; }
uint64_t mask64(uint32_t w) { return w >= 64 ? ~uint64_t(0) : (uint64_t(1) << w) - 1; }

BitfieldType *fieldOf(ENode *bitfieldNode) { return static_cast<BitfieldType *>(bitfieldNode->rtype); }
bool isSigned(const BitfieldType *bf) { return !CParser_IsUnsignedType(bf->bitfieldType); }
// A field of a 64-bit type lives in an 8-byte unit, read as two words.
bool isTwoWord(const BitfieldType *bf) { return bf->bitfieldType && bf->bitfieldType->size == 8; }
bool isFloating(const ENode *value) { return value && value->rtype && value->rtype->kind == TK_FLOAT; }

// How many bytes of the unit one access reads: the bytes the field spans,
// a word widened to a doubleword where the record allows it.
int8_t BitfieldMemorySize(ENode *address, const BitfieldType *bf)
{
    // Counts from the unit's address, so the field's offset inside the unit adds to the span.
    // Offset 6 with length 5 ends at bit 10, and (10 >> 3) + 1 gives 2 bytes although the field
    // itself has fewer than 8 bits.
    uint32_t span = ((uint32_t(bf->offset) + bf->bitlength - 1) >> 3) + 1;
    switch (span) {
    case 1: return SZ_BYTE;
    case 2: {
        // The doubleword is allowed when the four bytes from the unit's address stay inside the
        // record, which takes a known offset. At offset 4 in an 8-byte record 4 + 4 <= 8 holds; at
        // offset 6 the access stays a word.
        bool known = false;
        uint32_t offset = 0;
        if (address->type == EADD && address->right && address->right->type == EINTCONST) {
            known = true;
            offset = address->right->intval.lo;
        } else if (address->type == EADD && address->left && address->left->type == EINTCONST) {
            known = true;
            offset = address->left->intval.lo;
        } else if (address->type == EINDIRECT) {
            // A pointer loaded from memory is taken to point at the start of the record, so the
            // offset stays 0.
            known = true;
        }
        const Type *record = address->rtype && address->rtype->kind == TK_POINTER
                                 ? static_cast<const PointerType *>(address->rtype)->target
                                 : nullptr;
        if (known && record && offset + 4 <= record->size)
            return SZ_DWORD;
        return SZ_WORD;
    }
    case 3:
    case 4: return SZ_DWORD;
    // Wider spans belong to 8-byte field types, which the callers send to the two-word code first.
    // A length of 0 at offset 0 wraps round in the unsigned span and ends here too.
    default: internal("BitfieldMemorySize", 163);
    }
}

// The memory operand of the unit the address points at, for the field's
// indirection `indirect`.
Oper unitOperand(ENode *address, const ENode *indirect)
{
    Oper p = GenExpr(address, true);
    // The address is held in a register because a write uses the returned operand twice, for the
    // load and for the store, while the address expression is generated once.
    if (p.mode != OmReg) {
        Oper r = RegAll_NewTemp();
        emit(OP_MOV, SZ_DWORD, r, p);
        p = r;
    }
    Oper m = Oper_Memory(p.reg, 0);
    // The volatile mark sits on the indirection node, not on the address, so it has to be carried
    // over to the operand by hand.
    if (indirect->flags & ENODE_FLAG_VOLATILE)
        m.flags |= OPER_VOLATILE;
    return m;
}

// The unit in R becomes the field's value, in the access size.
void GenBitfieldExtract(const Oper &r, const BitfieldType *bf, int8_t size)
{
    uint32_t bits = accessBits(size), pos = bf->offset, w = bf->bitlength;
    if (isSigned(bf)) {
        // Moves the field's top bit to the top of the access, so that the arithmetic shift back
        // copies the sign. For offset 2 and length 3 in a byte: left by 3, then right by 5.
        if (pos + w < bits) {
            Oper k = Oper_Immediate(bits - pos - w);
            emit(OP_SHL, size, r, k);
        }
        if (w < bits) {
            Oper k = Oper_Immediate(bits - w);
            emit(OP_SAR, size, r, k);
        }
        return;
    }
    // For offset 2 and length 3 in a byte: right by 2, then AND with 7. A field that ends at the
    // top of the access needs no mask, as the logical shift has already brought in zeros.
    if (pos > 0) {
        Oper k = Oper_Immediate(pos);
        emit(OP_SHR, size, r, k);
    }
    if (pos + w < bits) {
        Oper m = Oper_Immediate(mask32(w));
        emit(OP_AND, size, r, m);
    }
}

// A value in the access size made a 32-bit value of the field's type.
Oper widen(const Oper &r, const BitfieldType *bf, int8_t size)
{
    // No copy is made here, so the result can be the same register as r. A caller that still needs
    // one of them unchanged has to copy it first.
    if (size == SZ_DWORD)
        return r;
    Oper w = RegAll_NewTemp();
    emit(isSigned(bf) ? OP_MOVSX : OP_MOVZX, size, w, r, SZ_DWORD);
    return w;
}

// A 32-bit value as a 64-bit pair, extended by the field's signedness.
Oper toPair(const Oper &v, bool sign)
{
    Oper p = GenLong_NewPair();
    Oper lo, hi;
    CodeGen_SplitLoHi(p, &lo, &hi);
    emit(OP_MOV, SZ_DWORD, lo, v);
    if (sign) {
        // An arithmetic shift by 31 fills the high word with the sign bit: -3 gives 0xFFFFFFFF and
        // 3 gives 0.
        emit(OP_MOV, SZ_DWORD, hi, lo);
        Oper k = Oper_Immediate(31);
        emit(OP_SAR, SZ_DWORD, hi, k);
    } else {
        Oper z = Oper_Immediate(0);
        emit(OP_MOV, SZ_DWORD, hi, z);
    }
    return p;
}

// The field of a two-word unit held in a register pair, in place.
void extract64(const Oper &pair, const BitfieldType *bf)
{
    int pos = bf->offset, w = bf->bitlength;
    if (isSigned(bf)) {
        // Same method as the 32-bit extraction, on 64 bits. Offset 30 with length 4 shifts left by
        // 30 and then arithmetically right by 60.
        GenLong_ShiftPairByConst(pair, true, false, 64 - pos - w);
        GenLong_ShiftPairByConst(pair, false, true, 64 - w);
        return;
    }
    GenLong_ShiftPairByConst(pair, false, false, pos);
    if (w < 64) {
        Oper m;
        LongConstOp(&m, uint32_t(mask64(uint32_t(w))), uint32_t(mask64(uint32_t(w)) >> 32));
        GenLong_GenPairOp(EAND, pair, m);
    }
}

Oper copyPair(const Oper &p)
{
    // The copy lets a caller shift or mask in place without changing the source, be it memory or
    // another pair.
    Oper c = GenLong_NewPair();
    GenLongMove(c, p);
    return c;
}

void readTwoWord(ENode *e, Oper *result)
{
    ENode *bfNode = e->left;
    const BitfieldType *bf = fieldOf(bfNode);
    Oper m = unitOperand(bfNode->left, e);
    Oper r = copyPair(m);
    extract64(r, bf);
    // When the expression's own type is not 64 bits wide, its value is the low word of the
    // extracted pair.
    if (!CodeGen_IsLongLongType(e->rtype)) {
        Oper lo, hi;
        CodeGen_SplitLoHi(r, &lo, &hi);
        r = lo;
    }
    *result = r;
}

uint8_t binaryOf(uint8_t kind)
{
    switch (kind) {
    case EPOSTINC:
    case EPREINC: return EADD;
    case EPOSTDEC:
    case EPREDEC: return ESUB;
    default: {
        uint8_t op = CExpr_CompoundAssignOperator(kind);
        // A kind that is not a compound assignment yields 0 here and is passed on as it is.
        return op ? op : kind;
    }
    }
}

void assignTwoWord(ENode *e, Oper *result, bool want)
{
    ENode *bfNode = e->left->left;
    const BitfieldType *bf = fieldOf(bfNode);
    Oper v;
    bool incDec = isIncDec(e->type);
    bool floating = !incDec && isFloating(e->right);
    if (!incDec) {
        // The value is generated before the unit is loaded. In `s.a = s.b = 3` the inner
        // assignment may store into the same unit, and a copy loaded earlier would write the old
        // bits of s.b back.
        v = GenExpr(e->right, true);
        bool signedValue = !CParser_IsUnsignedType(e->right->rtype);
        if (!floating && !CodeGen_IsLongLongType(e->right->rtype)) {
            // A constant is widened while generating, without an instruction. 0xFFFFFFFF of a
            // signed type gets the high word 0xFFFFFFFF, of an unsigned type 0.
            if (v.mode == OmConst)
                LongConstOp(&v, v.value, signedValue && int32_t(v.value) < 0 ? 0xFFFFFFFFu : 0);
            else if (v.opclass != OcConstant)
                v = toPair(v, signedValue);
        }
    }
    Oper m = unitOperand(bfNode->left, e->left);
    // w keeps the whole unit for the merge. The arithmetic below works on further copies, so the
    // neighbouring fields stay intact in w.
    Oper w = copyPair(m);
    Oper old;
    NoneOp(&old);
    if (floating) {
        // the field's value as a floating value, the operation, and back
        Oper f = copyPair(w);
        extract64(f, bf);
        GenExpr_GenIntAssignOpFloat(e, f, SZ_QWORD, v, CodeGen_FloatSizeCode(e->right->rtype), isSigned(bf));
        v = f;
    } else if (e->type != EASS) {
        uint8_t op = binaryOf(e->type);
        Oper f = copyPair(w);
        extract64(f, bf);
        if (incDec) {
            // The pair operation below changes f in place, so the value that a postfix operator
            // returns is copied out first.
            old = copyPair(f);
            Oper one;
            LongConstOp(&one, 1, 0);
            v = one;
        }
        switch (op) {
        case EMUL:
        case EDIV:
        case EMODULO: {
            // in the common type of the field and the value
            bool unsignedOp =
                !isSigned(bf) || (CodeGen_IsLongLongType(e->right->rtype) && CParser_IsUnsignedType(e->right->rtype));
            f = GenLong_GenRtlOp(op, unsignedOp, f, bf->bitfieldType, v, bf->bitfieldType);
            break;
        }
        case ESHL:
        case ESHR: {
            // The low word of the value is the whole shift count. A right shift is arithmetic when
            // the field is signed.
            Oper lo, hi;
            CodeGen_SplitLoHi(v, &lo, &hi);
            GenLong_ShiftPair(f, op == ESHL, isSigned(bf), lo);
            break;
        }
        default: GenLong_GenPairOp(op, f, v); break;
        }
        v = f;
    }
    // The mask covers both words. Offset 30 with length 4 gives 0x3C0000000, so the low word is
    // ANDed with 0x3FFFFFFF and the high word with 0xFFFFFFFC.
    uint64_t field = mask64(bf->bitlength) << bf->offset;
    Oper lo, hi;
    CodeGen_SplitLoHi(w, &lo, &hi);
    Oper clearLo = Oper_Immediate(~uint32_t(field)), clearHi = Oper_Immediate(~uint32_t(field >> 32));
    emit(OP_AND, SZ_DWORD, lo, clearLo);
    emit(OP_AND, SZ_DWORD, hi, clearHi);
    if (v.opclass == OcConstant) {
        // A constant is cut to the field's length and shifted while generating. A word that
        // receives no set bits gets no OR, so storing 0 needs just the two ANDs.
        uint64_t value = uint64_t(v.value) | (v.mode == OmLongConst ? uint64_t(uint32_t(v.disp)) << 32 : 0);
        value = (value & mask64(bf->bitlength)) << bf->offset;
        if (uint32_t(value)) {
            Oper k = Oper_Immediate(uint32_t(value));
            emit(OP_OR, SZ_DWORD, lo, k);
        }
        if (uint32_t(value >> 32)) {
            Oper k = Oper_Immediate(uint32_t(value >> 32));
            emit(OP_OR, SZ_DWORD, hi, k);
        }
    } else {
        v = GenLong_ToTempPair(v);
        Oper mk;
        LongConstOp(&mk, uint32_t(mask64(bf->bitlength)), uint32_t(mask64(bf->bitlength) >> 32));
        // The mask comes before the shift: surplus high bits of the value would otherwise be ORed
        // into the fields above this one.
        GenLong_GenPairOp(EAND, v, mk);
        GenLong_ShiftPairByConst(v, true, false, bf->offset);
        GenLong_GenPairOp(EOR, w, v);
    }
    GenLongMove(m, w);
    if (!want) {
        NoneOp(result);
        return;
    }
    if (isPost(e->type)) {
        *result = old;
        return;
    }
    // The result is taken from the merged unit, not from the assigned value, because C gives an
    // assignment the value the field now holds. Assigning 9 to an unsigned 3-bit field yields 1.
    // Memory is not read again.
    extract64(w, bf);
    *result = w;
}

}  // namespace

bool GenExpr_IsBitfieldRef(ENode *e)
{
    return e && (e->type == EBITFIELD || (e->type == EINDIRECT && e->left && e->left->type == EBITFIELD));
}

void GenExpr_GenBitFieldIndirect(ENode *e, Oper *result)
{
    if (e->type != EINDIRECT)
        internal("GenExpr_GenBitFieldIndirect", 182);
    ENode *bfNode = e->left;
    if (!bfNode || bfNode->type != EBITFIELD)
        internal("GenExpr_GenBitFieldIndirect", 199);
    if (!bfNode->left || !bfNode->left->rtype || bfNode->left->rtype->kind != TK_POINTER)
        internal("GenExpr_GenBitFieldIndirect", 204);
    const BitfieldType *bf = fieldOf(bfNode);
    // This test has to come before BitfieldMemorySize, which ends in an internal error for spans
    // above four bytes.
    if (isTwoWord(bf)) {
        readTwoWord(e, result);
        return;
    }
    int8_t size = BitfieldMemorySize(bfNode->left, bf);
    Oper m = unitOperand(bfNode->left, e);
    Oper r = RegAll_NewTemp();
    emit(OP_MOV, size, r, m);
    GenBitfieldExtract(r, bf, size);
    r = widen(r, bf, size);
    if (CodeGen_IsLongLongType(e->rtype))
        r = toPair(r, isSigned(bf));
    *result = r;
}

// The target has to be an EINDIRECT over an EBITFIELD. GenExpr_GenBitfieldNode tests that before
// it comes here; this function follows target->left without a test of its own.
void GenExpr_GenBitFieldAssign(ENode *e, Oper *result, bool want)
{
    ENode *target = e->left;
    ENode *bfNode = target->left;
    if (!bfNode->left || !bfNode->left->rtype || bfNode->left->rtype->kind != TK_POINTER)
        internal("GenExpr_GenBitFieldAssign", 275);
    const BitfieldType *bf = fieldOf(bfNode);
    if (isTwoWord(bf)) {
        assignTwoWord(e, result, want);
        return;
    }
    int8_t size = BitfieldMemorySize(bfNode->left, bf);
    // The arithmetic is in the promoted types of the field and the value: a
    // field narrower than 32 bits reads as an int whatever its declared
    // type, so `unsigned f : 20; f /= -4` divides signed, and a char field
    // divided by an unsigned divides unsigned.
    const Type *fieldType = bf->bitlength < 32 ? &stsignedint : bf->bitfieldType;
    // The type of a shift is that of its promoted left operand alone, so the count's type must not
    // take part. Increments and decrements have no right operand to ask.
    const bool shift = e->type == ESHLASS || e->type == ESHRASS;
    const Type *valueType = shift || !e->right ? fieldType : GenExpr_CompoundOperationType(fieldType, e->right->rtype);
    Oper v, wide;
    NoneOp(&wide);
    bool incDec = isIncDec(e->type);
    bool floating = !incDec && isFloating(e->right);
    if (!incDec) {
        v = GenExpr(e->right, true);
        if (!floating && CodeGen_IsLongLongType(e->right->rtype)) {
            // a quotient or remainder needs the whole 64-bit value, every
            // other operator only its low word
            wide = v;
            Oper lo, hi;
            CodeGen_SplitLoHi(v, &lo, &hi);
            v = lo;
        }
    }
    // The unit is loaded after the value has been generated, for the same reason as in
    // assignTwoWord: the value may itself write to this unit.
    Oper m = unitOperand(bfNode->left, target);
    Oper w = RegAll_NewTemp();
    emit(OP_MOV, size, w, m);
    Oper old;
    NoneOp(&old);
    if (e->type != EASS) {
        // The field is extracted from a copy, since extraction destroys the other bits and w still
        // needs them for the merge.
        Oper f = RegAll_NewTemp();
        emit(OP_MOV, size, f, w);
        GenBitfieldExtract(f, bf, size);
        f = widen(f, bf, size);
        if (incDec) {
            // Postfix results use this register later, so the addition runs in a second one, n.
            old = f;
            Oper n = RegAll_NewTemp(), one = Oper_Immediate(1);
            emit(OP_MOV, SZ_DWORD, n, f);
            emit(binaryOf(e->type) == EADD ? OP_ADD : OP_SUB, SZ_DWORD, n, one);
            v = n;
        } else if (floating) {
            // the field's value as a floating value, the operation, and back;
            // a field narrower than 32 bits fits a signed DWORD
            Oper n = RegAll_NewTemp();
            emit(OP_MOV, SZ_DWORD, n, f);
            GenExpr_GenIntAssignOpFloat(e, n, SZ_DWORD, v, CodeGen_FloatSizeCode(e->right->rtype),
                                        isSigned(bf) || bf->bitlength < 32);
            v = n;
        } else if (wide.mode != OmNone && (e->type == EDIVASS || e->type == EMODASS)) {
            // in the 64-bit type of the value
            Oper q = GenLong_GenRtlOp(e->type, CParser_IsUnsignedType(e->right->rtype), f, bf->bitfieldType, wide,
                                      e->right->rtype);
            // A field on this path has at most 32 bits, so the low word of the quotient or
            // remainder is enough.
            Oper lo, hi;
            CodeGen_SplitLoHi(q, &lo, &hi);
            v = lo;
        } else {
            v = GenExpr_GenIntDiadicExpr(binaryOf(e->type), f, v, valueType);
        }
    }
    uint32_t bits = accessBits(size), pos = bf->offset, width = bf->bitlength;
    // For offset 6 and length 5 in a word access, field is 0x7C0 and the AND below uses 0xF83F.
    // Cutting the inverse to the access width keeps the immediate in range.
    uint32_t field = mask32(width) << pos;
    uint32_t unitMask = mask32(bits);
    Oper clear = Oper_Immediate(~field & unitMask);
    emit(OP_AND, size, w, clear);
    if (v.opclass == OcConstant) {
        // Storing -1 in that same field gives (0xFFFFFFFF & 0x1F) << 6, which is 0x7C0. When no
        // bits are left to set, the AND has done all the work.
        uint32_t bitsValue = (v.value & mask32(width)) << pos;
        if (bitsValue) {
            Oper k = Oper_Immediate(bitsValue);
            emit(OP_OR, size, w, k);
        }
    } else {
        // The AND and the shift below change v in place. Without the copy they would change a
        // variable that lives in a register.
        if (!RegAll_IsTempReg(v)) {
            Oper t = RegAll_NewTemp();
            emit(OP_MOV, SZ_DWORD, t, v);
            v = t;
        }
        // When the field fills the access, the operation size already cuts off the surplus bits,
        // and the offset is 0 as well.
        if (width < bits) {
            Oper k = Oper_Immediate(mask32(width));
            emit(OP_AND, size, v, k);
        }
        if (pos > 0) {
            Oper k = Oper_Immediate(pos);
            emit(OP_SHL, size, v, k);
        }
        emit(OP_OR, size, w, v);
    }
    emit(OP_MOV, size, m, w);
    if (!want) {
        NoneOp(result);
        return;
    }
    Oper r = old;
    if (!isPost(e->type)) {
        // w has been stored by now, so it can be reused to extract the value the field really
        // holds. A postfix operator returns the value saved before the operation instead.
        GenBitfieldExtract(w, bf, size);
        r = widen(w, bf, size);
    }
    if (CodeGen_IsLongLongType(e->rtype))
        r = toPair(r, isSigned(bf));
    *result = r;
}

// The size parameter has no name and no effect: the access size comes from the field itself.
void GenExpr_GenBitfieldExpr(ENode *e, Oper *result, bool want, int8_t)
{
    switch (e->type) {
    case EPOSTINC:
    case EPOSTDEC:
    case EPREINC:
    case EPREDEC:
    case EASS:
    case EMULASS:
    case EDIVASS:
    case EMODASS:
    case EADDASS:
    case ESUBASS:
    case ESHLASS:
    case ESHRASS:
    case EANDASS:
    case EXORASS:
    case EORASS: GenExpr_GenBitFieldAssign(e, result, want); return;
    case EMONMIN:
    // internal does not return, so this case does not run on into the next one.
    case EBINNOT: internal("GenExpr_GenBitfieldExpr", 451);
    case EMUL:
    case EMULV:
    case EDIV:
    case EMODULO:
    case EADDV:
    case ESUBV:
    case EADD:
    case ESUB:
    case ESHL:
    case ESHR:
    case EAND:
    case EXOR:
    case EOR:
    case EPMODULO:
    case EROTL:
    case EROTR: internal("GenExpr_GenBitfieldExpr", 478);
    default: internal("GenExpr_GenBitfieldExpr", 495);
    }
}

bool GenExpr_GenBitfieldNode(ENode *e, bool want, Oper *result)
{
    // A read is generated even when its result is not wanted, so reading a volatile field as a
    // statement still touches memory.
    if (e->type == EINDIRECT && e->left && e->left->type == EBITFIELD) {
        GenExpr_GenBitFieldIndirect(e, result);
        return true;
    }
    // GenExpr_IsBitfieldRef also accepts a bare EBITFIELD, but the assignment code expects the
    // indirection above it, so the EINDIRECT is tested separately.
    if (isAssignKind(e->type) && e->left && e->left->type == EINDIRECT && GenExpr_IsBitfieldRef(e->left)) {
        GenExpr_GenBitfieldExpr(e, result, want, SZ_DWORD);
        return true;
    }
    return false;
}

bool GenExpr_SetupBitfield() { return true; }
