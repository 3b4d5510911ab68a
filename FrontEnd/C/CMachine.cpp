/*
 * Implements the target-dependent side of the compiler: constant folding, byte images of
 * constants, alignment, struct and bit-field layout, result passing and register variables.
 * Folding reduces or rounds a result to the size of its type, so it depends on the sizes that
 * CMach_Configure sets for each file. Layout runs through one shared state: set the start offset,
 * then request offsets member by member in declaration order, then read the current size. Two
 * layouts must not be interleaved, because the later one would overwrite the offset and open
 * bit-field unit of the earlier. A register variable is packed into a 16-bit spec by one function
 * and unpacked by another, so both must agree on the bit positions.
 */
#include "FrontEnd/C/CMachine.h"

#include <bit>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>

#include "BackEnd/Common/CodeView/CodeView.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"
#include "BackEnd/x86/Sym/SymGen.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"

// Folding in extended precision must be the x87 80-bit format.
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the x87 80-bit extended format");
// putFloat copies the bits of a host float or double straight into the target image, which is
// right only while both use the IEEE formats.
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "float and double must be IEEE single and double precision");

namespace {

constexpr const char *kSource = "FrontEnd/C/CMachine";

// A macro, so that __LINE__ is the line of the failed check. The function name is passed by hand,
// which lets shared helpers such as reduce report the public function that called them.
#define CMACH_INTERNAL_ERROR(function) MlInternalError(1, nullptr, kSource, function, __LINE__)

// Operator token codes.
enum : int16_t {
    OP_LOGICAL_NOT = '!',
    OP_MOD = '%',
    OP_AND = '&',
    OP_MUL = '*',
    OP_ADD = '+',
    OP_SUB = '-',
    OP_DIV = '/',
    OP_LESS = '<',
    OP_GREATER = '>',
    OP_XOR = '^',
    OP_OR = '|',
    OP_NOT = '~',
    // Operators of more than one character have the values of the CTOK_ constants, while
    // single-character ones are their own character code. The folding functions switch on these
    // values.
    OP_LOGICAL_OR = CTOK_LOGOR,
    OP_LOGICAL_AND = CTOK_LOGAND,
    OP_EQ = CTOK_EQ,
    OP_NE = CTOK_NE,
    OP_LESS_EQUAL = CTOK_LE,
    OP_GREATER_EQUAL = CTOK_GE,
    OP_SHL = CTOK_SHL,
    OP_SHR = CTOK_SHR,
};

// "division by 0", "unexpected token"
constexpr int kErrDivByZero = 40;
constexpr int kErrUnexpectedToken = 21;

// ---------------------------------------------------------------- integers

// The value reduced to the type's size and signedness.
uint64_t reduce(Type *type, uint64_t v, const char *function)
{
    // The result is zero-extended for an unsigned type and sign-extended for a signed one, so
    // later 64-bit comparisons and divisions see the right value. With size 1, 0xFF becomes 255
    // when unsigned and -1 when signed. A size other than 1, 2, 4 or 8 is an internal error and
    // the value comes back unchanged.
    bool isUnsigned = CParser_IsUnsignedType(type);
    switch (type->size) {
    case 1: return isUnsigned ? uint64_t(uint8_t(v)) : uint64_t(int64_t(int8_t(uint8_t(v))));
    case 2: return isUnsigned ? uint64_t(uint16_t(v)) : uint64_t(int64_t(int16_t(uint16_t(v))));
    case 4: return isUnsigned ? uint64_t(uint32_t(v)) : uint64_t(int64_t(int32_t(uint32_t(v))));
    case 8: return v;
    default: CMACH_INTERNAL_ERROR(function); return v;
    }
}

// ----------------------------------------------------------------- floats

double roundToType(Type *type, long double x, const char *function)
{
    // Rounding to float drops the bits a 4-byte constant can't hold, so folding gives a value that
    // type can store. The 10- and 12-byte types also come back as double, since folded constants
    // are carried as double.
    switch (type->size) {
    case 4: return double(float(x));
    case 8:
    case 10:
    case 12: return double(x);
    default: CMACH_INTERNAL_ERROR(function); return double(x);
    }
}

// Writes exactly n bytes, lowest first, whatever the byte order of the host: 0x1234 with n = 2
// gives 34 12. n must not exceed 8, as the shift would otherwise reach the width of the value.
void putLE(uint8_t *p, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The x87 80-bit image of a double: 64-bit significand with explicit integer
// bit, then sign and 15-bit exponent. Every double is exact in it.
void putExtended(uint8_t *p, double value)
{
    uint64_t d = std::bit_cast<uint64_t>(value);
    uint64_t sign = d >> 63;
    uint64_t exp = (d >> 52) & 0x7FF;
    uint64_t mant = d & 0xFFFFFFFFFFFFFull;
    uint64_t sig;
    uint64_t e;
    // Infinity and NaN: the exponent becomes all ones and the fraction bits move up by 11, so a
    // NaN keeps its payload and infinity has just the integer bit set.
    if (exp == 0x7FF) {
        e = 0x7FFF;
        sig = 0x8000000000000000ull | (mant << 11);
    } else if (exp == 0) {
        if (mant == 0) {
            e = 0;
            sig = 0;
        } else {
            // A subnormal double is normal in the wider format, so its top set bit is shifted up
            // to the integer bit and the exponent lowered by the shift. The smallest one has mant
            // = 1 and lz = 63, which gives e = 15309, that is 16383 - 1074.
            int lz = std::countl_zero(mant);
            sig = mant << lz;
            e = uint64_t(15372 - lz);
        }
    } else {
        // Swaps the exponent bias of double, 1023, for the extended one, 16383, and sets the
        // integer bit that double leaves implicit. For 1.0, exp is 1023, so e is 16383 and sig is
        // 0x8000000000000000.
        e = exp - 1023 + 16383;
        sig = 0x8000000000000000ull | (mant << 11);
    }
    putLE(p, sig, 8);
    putLE(p + 8, (sign << 15) | e, 2);
}

// A floating image of the type's size; false for a size the target lacks.
bool putFloat(uint8_t *p, uint32_t size, double value)
{
    switch (size) {
    case 4: putLE(p, std::bit_cast<uint32_t>(float(value)), 4); return true;
    case 8: putLE(p, std::bit_cast<uint64_t>(value), 8); return true;
    case 10:
    case 12:
    case 16:
        // The bytes after the 80-bit value are not significant; they are 0.
        std::memset(p, 0, size);
        // Has to follow the clearing, since it fills just the first 10 bytes; the 2 or 6 bytes
        // after them would otherwise keep whatever the buffer held.
        putExtended(p, value);
        return true;
    default: return false;
    }
}

// Created on first use and then shared by number printing and parsing; callers must not free it.
locale_t cLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// ----------------------------------------------------------------- layout

struct LayoutState {
    uint32_t offset = 0;   // current offset
    // Also tells whether unitSize and unitStart describe a unit that can still take bits: closing
    // a unit resets this count and may leave the other two stale.
    int16_t bitsUsed = 0;  // 0 = no open bit-field unit
    int16_t unitSize = 0;  // bytes
    // Byte offset of the open unit. The window rules can move it forward while the unit is still
    // being filled.
    uint32_t unitStart = 0;
};
// One state for the whole program. It is not saved anywhere here, so a layout must be finished
// before the next one begins.
LayoutState layout;

uint8_t alignMode() { return copts.structalignment; }
// This test and the next compare ranges, so they rely on the order of the enumerators: Mac modes
// first, then the pack modes, then packed.
bool isMacMode() { return alignMode() <= AlignMode2_PPC; }
bool isPackMode() { return alignMode() >= AlignMode3_1Byte && alignMode() <= AlignMode7_16Byte; }

// Maximum alignment of the pack modes (and "packed").
int16_t packMax()
{
    // The Mac modes also end in the default and get 1, so a caller must check the mode before
    // using this as a limit.
    switch (alignMode()) {
    case AlignMode3_1Byte: return 1;
    case AlignMode4_2Byte: return 2;
    case AlignMode5_4Byte: return 4;
    case AlignMode6_8Byte: return 8;
    case AlignMode7_16Byte: return 16;
    default: return 1;
    }
}

// Returns 0 when the qualifiers carry no alignment, which callers use as the test for "none
// given". The table is not a plain power of two of its index: entry 7 is 1, and 64 follows at
// entry 8.
int16_t explicitAlign(uint32_t qual)
{
    static const int16_t kAlign[16] = {0, 1, 2, 4, 8, 16, 32, 1, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
    return kAlign[(qual & Q_ALIGNED_MASK) >> Q_ALIGNED_SHIFT];
}

// Works by masking, so a must be a power of two: 5 rounded to 4 is (5 + 3) & ~3 = 8. With a = 0
// the value is returned unchanged.
uint32_t roundUp(uint32_t x, uint32_t a) { return a ? (x + a - 1) & (0u - a) : x; }

bool isPowerOfTwo(uint32_t x) { return x != 0 && (x & (x - 1)) == 0; }

// Natural alignment capped by the pack limit: an 8-byte type under 4-byte packing gets 4. The
// exception is for sizes that are no power of two: a 12-byte long double under 8-byte packing
// would be capped to 8, but gets 4 unless abi_orb7 is set.
int16_t generalRule(Type *type, uint32_t size)
{
    uint32_t max = uint32_t(packMax());
    int16_t a = int16_t(size < max ? size : max);
    if (!copts.abi_orb7 && !isPowerOfTwo(size) && a > 4 &&
        (type == &stlongdouble || (type->kind == TK_MEMBERPOINTER && !copts.ptmf_align_as_unit)))
        return 4;
    // Reached by a 10-byte type under 16-byte packing, where the size itself would be no usable
    // alignment; the smaller pack limits have already cut it below 10.
    if (copts.abi_orb7 && a == 10)
        return 16;
    return a;
}

// Declared ahead because an array's alignment can depend on its element, which may be an array
// itself.
int16_t typeAlign(Type *type);

int16_t arrayAlign(ArrayType *array)
{
    if (!copts.align_array_members)
        return typeAlign(array->element);
    // With align_array_members the total size of the array counts, not just its element. In PPC
    // mode a 12-byte char array gets 4, a 2-byte one 2 and a 1-byte one 1; 8 needs both a size of
    // at least 8 and an element aligned to 8.
    if (isMacMode()) {
        if (array->size == 1)
            return 1;
        if (alignMode() == AlignMode0_Mac68k)
            return 2;
        if (array->size < 3)
            return 2;
        if (alignMode() == AlignMode1_Mac68k4byte)
            return 4;
        return (array->size >= 8 && typeAlign(array->element) == 8) ? 8 : 4;
    }
    return generalRule(array, array->size);
}

// Follows the declared width and not the declared type: 9 bits give 2 and 20 bits give 4. A zero
// width gives 1, so rounding by it moves nothing.
int16_t bitfieldWidthAlign(uint32_t width) { return width <= 8 ? 1 : width <= 16 ? 2 : 4; }

// Alignment by the type's kind (no explicit alignment, not "packed").
int16_t typeAlign(Type *type)
{
    const uint8_t mode = alignMode();
    switch (type->kind) {
    case TK_VOID:
    case TK_FUNC: return 0;
    case TK_TEMPLDEP: return 1;
    case TK_FLOAT:
        switch (mode) {
        case AlignMode0_Mac68k: return 2;
        case AlignMode1_Mac68k4byte: return 4;
        case AlignMode2_PPC: return (!copts.oldalignment || type->size <= 4) ? 4 : 8;
        default: return generalRule(type, type->size);
        }
    case TK_POINTER:
    case TK_MEMBERPOINTER:
        switch (mode) {
        case AlignMode0_Mac68k: return 2;
        case AlignMode1_Mac68k4byte:
        case AlignMode2_PPC: return 4;
        default: return generalRule(type, type->size);
        }
    case TK_ENUM: return typeAlign(static_cast<EnumType *>(type)->underlying);
    case TK_INT:
        switch (mode) {
        case AlignMode0_Mac68k: return type->size == 1 ? 1 : 2;
        case AlignMode1_Mac68k4byte:
        case AlignMode2_PPC: return type->size == 1 ? 1 : type->size == 4 ? 4 : 2;
        default: return generalRule(type, type->size);
        }
    case TK_STRUCT:
    case TK_CLASS: {
        // Uses the alignment stored in the type, so the nested type must have been laid out
        // before. The pack limit in force now applies on top: a struct stored with 8 counts as 2
        // under 2-byte packing.
        int16_t a = type->kind == TK_STRUCT ? int16_t(static_cast<StructType *>(type)->align)
                                            : int16_t(static_cast<ClassType *>(type)->align);
        if (isPackMode() && a > packMax())
            a = packMax();
        return a;
    }
    case TK_BITFIELD: {
        auto *bf = static_cast<BitfieldType *>(type);
        // An 8-byte bit-field occupies a whole unit of its declared type.
        if (!copts.oldbitfieldlayout && bf->bitfieldType->size != 8)
            return bitfieldWidthAlign(bf->bitlength);
        return typeAlign(bf->bitfieldType);
    }
    case TK_ARRAY: return arrayAlign(static_cast<ArrayType *>(type));
    default: CMACH_INTERNAL_ERROR("CMach_GetTypeAlign"); return 1;
    }
}

// Padding before a member of the type at the offset, without explicit
// alignment.
int32_t memberPadding(Type *type, int32_t offset)
{
    // Void, function and byte-aligned types need no padding, and neither does anything in packed
    // mode, where the alignment is already 1. Returning here also keeps a zero alignment away from
    // the mask below.
    int32_t a = CMach_GetTypeAlign(type, 0);
    if (a < 2)
        return 0;
    switch (alignMode()) {
    case AlignMode0_Mac68k:
        if (a > 2)
            a = 2;
        break;
    case AlignMode1_Mac68k4byte:
        if (a > 4)
            a = 4;
        break;
    // The cap depends on oldalignment, just as the float rule in typeAlign does; with that option
    // set, an alignment of 8 is kept.
    case AlignMode2_PPC:
        if (!copts.oldalignment && a > 4)
            a = 4;
        break;
    case AlignMode8_Packed: a = 1; break;
    default: break;
    }
    // Distance to the next multiple of a, a power of two. Offset 5 with a = 4 gives (4 - 1) & 3 =
    // 3, and offset 8 gives 4 & 3 = 0, the outer mask turning a full step into none.
    return (a - (offset & (a - 1))) & (a - 1);
}

int16_t aggregateHeadAlign(uint32_t size, bool *done)
{
    *done = true;
    // Settles the modes where members have no say, and aggregates of at most one byte. When done
    // comes back false the returned 0 means nothing and the caller must look at the members. The
    // size must already be final, because both the Mac68k4byte case and the last test read it.
    switch (alignMode()) {
    case AlignMode8_Packed: return 1;
    case AlignMode0_Mac68k: return 2;
    case AlignMode1_Mac68k4byte: return size > 2 ? 4 : 2;
    default: break;
    }
    if (size <= 1)
        return 1;
    *done = false;
    return 0;
}

// Declared-unit bit-field rules: each bit-field lives in a unit of its
// declared type's size.
int32_t bitfieldDeclaredUnit(BitfieldType *bf)
{
    uint32_t unit = bf->bitfieldType->size;
    if (unit != 1 && unit != 2 && unit != 4 && unit != 8) {
        CMACH_INTERNAL_ERROR("StructLayoutBitfieldQZCC");
        unit = 4;
    }
    uint32_t width = bf->bitlength;
    // Joins the open unit only if the declared size is the same and the bits fit. Two int fields
    // of 3 and 5 bits at offset 0 both return byte 0, with bit offsets 0 and 3. A char field after
    // them starts a unit of its own.
    if (layout.bitsUsed != 0 && width != 0 && uint32_t(layout.bitsUsed) + width <= 8 * unit &&
        uint32_t(layout.unitSize) == unit) {
        bf->offset = uint8_t(layout.bitsUsed);
        layout.bitsUsed = int16_t(layout.bitsUsed + width);
        return int32_t(layout.unitStart);
    }
    uint32_t c = layout.offset;
    uint32_t pad = 0;
    if (alignMode() != AlignMode8_Packed) {
        // In Mac68k mode units of every size start on an even offset, 1-byte units included.
        // Elsewhere a 2-byte unit is aligned to 2 and a 4-byte one to 4, while 1- and 8-byte units
        // take the alignment of their declared type.
        if (unit == 2)
            pad = c & 1;
        else if (unit == 4 || alignMode() == AlignMode0_Mac68k)
            pad = alignMode() == AlignMode0_Mac68k ? (c & 1) : roundUp(c, 4) - c;
        else
            pad = roundUp(c, uint32_t(CMach_GetTypeAlign(bf->bitfieldType, 0))) - c;
    }
    c += pad;
    layout.offset = c;
    bf->offset = 0;
    // A zero-width field takes no storage: it applies the padding above and closes the unit, so
    // the next bit-field can't join the earlier ones.
    if (width == 0) {
        layout.bitsUsed = 0;
        return int32_t(c);
    }
    layout.unitStart = c;
    layout.unitSize = int16_t(unit);
    // The offset moves past the whole unit at once, even for a 1-bit field, so an ordinary member
    // that follows never lands in the unused bits.
    layout.offset = c + unit;
    layout.bitsUsed = int16_t(width);
    return int32_t(c);
}

// An 8-byte bit-field does not fit the 32-bit window: it lives in a unit of
// its declared type, aligned like that type and shared only with the 8-byte
// bit-fields that follow while their bits fit.
int32_t bitfieldWide(BitfieldType *bf, uint32_t p)
{
    uint32_t width = bf->bitlength;
    // Fields of 40 and 20 bits share one unit, the second at bit 40. A further field of 10 bits
    // would make 70, so it opens a new unit.
    if (layout.bitsUsed != 0 && layout.unitSize == 8 && width != 0 && uint32_t(layout.bitsUsed) + width <= 64) {
        bf->offset = uint8_t(layout.bitsUsed);
        layout.bitsUsed = int16_t(layout.bitsUsed + width);
        return int32_t(layout.unitStart);
    }
    // The limit p can lower the alignment of the declared type but not raise it.
    uint32_t a = std::min<uint32_t>(uint32_t(CMach_GetTypeAlign(bf->bitfieldType, 0)), p);
    uint32_t c = roundUp(layout.offset, a ? a : 1);
    layout.offset = c;
    layout.bitsUsed = 0;
    bf->offset = 0;
    if (width == 0)
        return int32_t(c);
    layout.unitStart = c;
    layout.unitSize = 8;
    layout.offset = c + 8;
    layout.bitsUsed = int16_t(width);
    return int32_t(c);
}

// Window bit-field rules: a 32-bit window that slides forward byte by byte.
int32_t bitfieldWindow(BitfieldType *bf, uint32_t p)
{
    uint32_t width = bf->bitlength;
    uint32_t s = bf->bitfieldType->size;
    if (s == 8)
        return bitfieldWide(bf, p);
    if (layout.unitSize == 8) {
        // The 8-byte unit before this field is closed; the layout already
        // stands past it.
        layout.unitSize = 0;
        layout.bitsUsed = 0;
    }
    if (layout.bitsUsed == 0) {
        // A first field stays at the current byte while it ends within the first 32 bits of the
        // aggregate; otherwise it is aligned by its width. Ten bits at offset 1 end at bit 18 and
        // stay there, while ten bits at offset 3 would end at bit 34 and move to offset 4.
        if (uint64_t(layout.offset) * 8 + width > 32)
            layout.offset = roundUp(layout.offset, uint32_t(bitfieldWidthAlign(width)));
        bf->offset = 0;
        if (width == 0)
            return int32_t(layout.offset);
        layout.unitStart = layout.offset;
        layout.bitsUsed = int16_t(width);
        layout.offset += (width + 7) / 8;
        return int32_t(layout.unitStart);
    }
    int32_t pos;
    // The field doesn't fit the window, so a new one starts at the next multiple of p, with the
    // field at bit 0.
    if (uint32_t(layout.bitsUsed) + width > 32) {
        layout.offset = roundUp(layout.offset, p);
        layout.bitsUsed = 0;
        bf->offset = 0;
        if (width == 0)
            return int32_t(layout.offset);
        layout.unitStart = layout.offset;
        pos = 0;
    } else {
        pos = layout.bitsUsed;
    }
    // Each turn of the loop below moves the start up one byte and takes 8 from the bit position,
    // so the field keeps its place in memory. For int fields of 12, 12 and 8 bits from offset 0,
    // the third has pos = 24 and used = 32; one step gives start 1, pos 16 and used 24, and byte 1
    // plus 16 bits is still bit 24.
    int32_t used = layout.bitsUsed + int32_t(width);
    // The window slides byte by byte, but never past the first byte of the
    // field being placed: a field that fills the window from a bit below 8
    // stays in the unit where it starts.
    while (used > 31 && pos >= 8) {
        used -= 8;
        layout.unitStart += 1;
        pos -= 8;
    }
    layout.bitsUsed = int16_t(used);
    bf->offset = uint8_t(pos);
    // The offset is rounded to the size of the declared type, so what follows begins after a whole
    // such unit: in the example above, 1 + 3 bytes gives 4.
    layout.offset = roundUp(layout.unitStart + (uint32_t(used) + 7) / 8, s);
    return int32_t(layout.unitStart);
}

}  // namespace

// ------------------------------------------------------------ configuration

void CMach_Configure()
{
    // Each file starts with no layout under way.
    layout = LayoutState{};
    // Set for each file because it follows an option. The folding, memory image and alignment code
    // picks its long double case by this size, so it must be in place before any of them runs.
    stlongdouble.size = copts.ten_byte_long_double ? 12 : 8;
    CodeGen_SetupThrowFunction(1);
    // The symbol output for the file is started only once the code generator has been set up, with
    // the CodeView part after the general one.
    if (CodeGen_SetupDone) {
        SymGen_BeginFile();
        if (copts.sym && copts.codeviewinfo)
            CV_BeginFile();
    }
}

// ------------------------------------------------------------------ folding

CInt64 CMach_CalcIntDiadic(Type *type, CInt64 left, int16_t op, CInt64 right)
{
    const char *fn = "CMach_CalcIntDiadic";
    const bool isUnsigned = CParser_IsUnsignedType(type);
    // Both operands are reduced first, so stray high bits can't affect a comparison or division.
    // The sums are done unsigned, where overflow wraps, and the final reduction cuts them to the
    // type: 100 + 100 in a signed 1-byte type is 200, which becomes -56.
    uint64_t l = reduce(type, CInt64_GetULongLong(left), fn);
    uint64_t r = reduce(type, CInt64_GetULongLong(right), fn);
    int64_t sl = int64_t(l), sr = int64_t(r);
    uint64_t result;
    switch (op) {
    case OP_ADD: result = l + r; break;
    case OP_SUB: result = l - r; break;
    case OP_MUL: result = l * r; break;
    case OP_DIV:
    case OP_MOD:
        if (r == 0) {
            // The error is reported and folding goes on with the left operand, so the caller still
            // gets a usable value.
            CError_Error(kErrDivByZero);
            result = l;
        } else if (isUnsigned) {
            result = op == OP_DIV ? l / r : l % r;
        } else if (sr == -1) {
            // Dividing the most negative value by -1 traps on the host; the
            // target's wrapped results are the negation and 0.
            result = op == OP_DIV ? 0 - l : 0;
        } else {
            result = uint64_t(op == OP_DIV ? sl / sr : sl % sr);
        }
        break;
    case OP_AND: result = l & r; break;
    case OP_OR: result = l | r; break;
    case OP_XOR: result = l ^ r; break;
    // The count is masked to 6 bits, which keeps the host shift defined, and not to the width of
    // the type. A 4-byte value shifted left by 32 therefore loses its bits in the final reduction
    // and gives 0.
    case OP_SHL: result = l << (r & 63); break;
    case OP_SHR: result = isUnsigned ? l >> (r & 63) : uint64_t(sl >> (r & 63)); break;
    case OP_LESS: result = isUnsigned ? l < r : sl < sr; break;
    case OP_GREATER: result = isUnsigned ? l > r : sl > sr; break;
    case OP_LESS_EQUAL: result = isUnsigned ? l <= r : sl <= sr; break;
    case OP_GREATER_EQUAL: result = isUnsigned ? l >= r : sl >= sr; break;
    case OP_EQ: result = l == r; break;
    case OP_NE: result = l != r; break;
    // Both operands are already values here, so nothing is short-circuited; like the comparisons,
    // the result is 0 or 1.
    case OP_LOGICAL_AND: result = l != 0 && r != 0; break;
    case OP_LOGICAL_OR: result = l != 0 || r != 0; break;
    default:
        CError_Error(kErrUnexpectedToken);
        result = l;
        break;
    }
    return CInt64_FromULongLong(reduce(type, result, fn));
}

// Reduces before and after, since negation and complement can set bits above the type: ~0 in an
// unsigned 1-byte type ends as 255. An unknown operator is reported and leaves the reduced operand
// as the result.
CInt64 CMach_CalcIntMonadic(Type *type, int16_t op, CInt64 value)
{
    const char *fn = "CMach_CalcIntMonadic";
    uint64_t v = reduce(type, CInt64_GetULongLong(value), fn);
    switch (op) {
    case OP_SUB: v = 0 - v; break;
    case OP_NOT: v = ~v; break;
    case OP_LOGICAL_NOT: v = v == 0; break;
    default: CError_Error(kErrUnexpectedToken); break;
    }
    return CInt64_FromULongLong(reduce(type, v, fn));
}

// Goes through a 64-bit integer and then cuts that to the type, so a large value wraps instead of
// saturating: where the 64-bit step gives 300, an unsigned 1-byte type keeps 44.
CInt64 CMach_CalcIntConvertFromFloat(Type *type, double value)
{
    CInt64 result;
    if (CParser_IsUnsignedType(type))
        CInt64_ConvertULongDouble(&result, value);
    else
        CInt64_ConvertLongDouble(&result, value);
    return CInt64_FromULongLong(reduce(type, CInt64_GetULongLong(result), "CMach_CalcIntConvertFromFloat"));
}

// The type is the integer source type and is used just for its signedness. No rounding to float
// happens here, so a 4-byte target needs CMach_CalcFloatConvert afterwards.
double CMach_CalcFloatConvertFromInt(Type *type, CInt64 value)
{
    if (CParser_IsUnsignedType(type))
        return double(CInt64_ConvertUToLongDouble(&value));
    return double(CInt64_ConvertToLongDouble(&value));
}

double CMach_CalcFloatConvert(Type *type, double value) { return roundToType(type, value, "CMach_CalcFloatConvert"); }

// Works in extended precision and rounds once to the type at the end. Division by zero is not
// reported, unlike in the integer version: it gives infinity or NaN by the IEEE rules.
double CMach_CalcFloatDiadic(Type *type, double left, int16_t op, double right)
{
    long double l = left, r = right, x;
    switch (op) {
    case OP_ADD: x = l + r; break;
    case OP_SUB: x = l - r; break;
    case OP_MUL: x = l * r; break;
    case OP_DIV: x = l / r; break;
    default:
        CMACH_INTERNAL_ERROR("CMach_CalcFloatDiadic");
        x = l;
        break;
    }
    return roundToType(type, x, "CMach_CalcFloatDiadic");
}

double CMach_CalcFloatMonadic(Type *type, int16_t op, double value)
{
    long double x = value;
    if (op == OP_SUB)
        x = -x;
    else
        CMACH_INTERNAL_ERROR("CMach_CalcFloatMonadic");
    return roundToType(type, x, "CMach_CalcFloatMonadic");
}

// Comparisons give a truth value and so have their own function; passing one to
// CMach_CalcFloatDiadic is an internal error. With a NaN operand just the "not equal" case is
// true.
bool CMach_CalcFloatDiadicBool(Type *, double left, int16_t op, double right)
{
    switch (op) {
    case OP_EQ: return left == right;
    case OP_NE: return left != right;
    case OP_LESS: return left < right;
    case OP_GREATER: return left > right;
    case OP_LESS_EQUAL: return left <= right;
    case OP_GREATER_EQUAL: return left >= right;
    default: CMACH_INTERNAL_ERROR("CMach_CalcFloatDiadicBool"); return false;
    }
}

// Negative zero compares equal to 0.0 and so counts as zero; a caller for which the sign matters
// must check it separately.
bool CMach_FloatIsZero(double value) { return value == 0.0; }
bool CMach_FloatIsOne(double value) { return value == 1.0; }
bool CMach_FloatIsMinusOne(double value) { return value == -1.0; }

// ------------------------------------------------------------ memory images

void CMach_InitIntMem(Type *type, CInt64 value, void *mem)
{
    // Handles just the integer and floating kinds. An enum or pointer type ends in the internal
    // error with nothing written, so a caller must pass the underlying integer type.
    auto *p = static_cast<uint8_t *>(mem);
    switch (type->kind) {
    case TK_INT:
        switch (type->size) {
        case 1:
        case 2:
        case 4:
        case 8: putLE(p, CInt64_GetULongLong(value), int(type->size)); return;
        default: break;
        }
        break;
    case TK_FLOAT:
        if (putFloat(p, type->size, double(value.lo)))
            return;
        break;
    default: break;
    }
    CMACH_INTERNAL_ERROR("CMach_InitIntMem");
}

void CMach_InitFloatMem(Type *type, double value, void *mem)
{
    auto *p = static_cast<uint8_t *>(mem);
    switch (type->kind) {
    case TK_INT: {
        uint64_t bits;
        if (CParser_IsUnsignedType(type)) {
            CInt64 v;
            CInt64_ConvertULongDouble(&v, value);
            bits = CInt64_GetULongLong(v);
        } else {
            // The 32-bit conversion: a NaN or a value outside the signed
            // 32-bit range gives the integer indefinite.
            int32_t i =
                (value > -2147483649.0 && value < 2147483648.0) ? int32_t(value) : std::numeric_limits<int32_t>::min();
            bits = uint64_t(int64_t(i));
        }
        // The low bytes of the converted value are stored, so 300.7 becomes 300 and a 1-byte type
        // gets 44. An 8-byte integer type is not handled here and ends in the internal error.
        switch (type->size) {
        case 1:
        case 2:
        case 4: putLE(p, bits, int(type->size)); return;
        default: break;
        }
        break;
    }
    case TK_FLOAT:
        if (putFloat(p, type->size, value))
            return;
        break;
    default: break;
    }
    CMACH_INTERNAL_ERROR("CMach_InitFloatMem");
}

// The caller's buffer must have room for the longest text %g can give for a double, such as
// -1.23457e-308: 13 characters and the terminator.
void CMach_PrintFloat(char *buffer, double value)
{
    // Constant names must not depend on the host locale's decimal point.
    char text[32];
    // uselocale changes the locale of the calling thread, so the previous one must be put back
    // before returning.
    locale_t previous = uselocale(cLocale());
    std::snprintf(text, sizeof text, "%g", value);
    uselocale(previous);
    std::strcpy(buffer, text);
}

const char *CMach_ParseFloat(const char *text, double *value, uint8_t *fail)
{
    // Source literals always use '.', whatever the host locale says.
    char *end;
    // An out-of-range literal does not set fail: strtod gives infinity or a tiny value and reports
    // ERANGE in errno, which is cleared here so that an old error isn't taken for a new one.
    errno = 0;
    double d = strtod_l(text, &end, cLocale());
    if (end == text) {
        *fail = 1;
        *value = 0.0;
        return text + 1;
    }
    *fail = 0;
    *value = d;
    return end;
}

// ---------------------------------------------------------------- alignment

int16_t CMach_GetTypeAlign(Type *type, uint32_t qual)
{
    // An explicit alignment comes first and so wins even in packed mode, where everything else
    // gets 1.
    if (int16_t a = explicitAlign(qual))
        return a;
    if (alignMode() == AlignMode8_Packed)
        return 1;
    return typeAlign(type);
}

int16_t CMach_GetStructAlign(StructType *tstruct)
{
    bool done;
    int16_t align = aggregateHeadAlign(tstruct->size, &done);
    if (done)
        return align;
    align = 1;
    for (StructField *m = tstruct->members; m; m = m->next) {
        int16_t a = CMach_GetTypeAlign(m->type, m->qual);
        if (a > align)
            align = a;
        if (align == 16)
            return align;
    }
    return align;
}

int16_t CMach_GetClassAlign(ClassType *tclass)
{
    bool done;
    int16_t align = aggregateHeadAlign(tclass->size, &done);
    if (done)
        return align;
    // The hidden pointer of a class with a vtable or virtual base is not among the ivars, so its
    // alignment of 4 is put in as the starting value unless an option turns that off.
    align = (CClass_HasVTableOrVirtualBase(tclass) && !copts.abi_orb7 && !copts.vclass_align_ignore_vptr) ? 4 : 1;
    // Reads the stored alignment of each base, so the bases must be laid out before the derived
    // class.
    for (BaseClassRecord *b = tclass->bases; b; b = b->next) {
        if (int16_t(b->base->align) > align)
            align = int16_t(b->base->align);
        if (align == 16)
            return align;
    }
    for (ClassMember *m = tclass->ivars; m; m = m->next) {
        int16_t a = CMach_GetTypeAlign(m->type, m->qual);
        if (a > align)
            align = a;
        if (align == 16)
            return align;
    }
    return align;
}

// A separate object may be aligned more strictly than the same type as a member: a double gets 8
// here even where the pack limit gives 4 in a struct. The 12-byte long double must be tested
// before the rule for sizes over 4, which would return 12.
int16_t CMach_GetObjectAlign(Object *obj)
{
    if (int16_t a = explicitAlign(obj->qual))
        return a;
    Type *type = obj->type;
    if (type->kind == TK_FLOAT && type->size == 12)
        return 4;
    if ((type->kind == TK_INT || type->kind == TK_ENUM || type->kind == TK_FLOAT) && type->size > 4)
        return int16_t(type->size);
    if (type->kind == TK_ARRAY && obj->sclass == SCLASS_REGISTER)
        return int16_t(type->size);
    return CMach_GetTypeAlign(type, 0);
}

int32_t CMach_GetMemberPadding(Type *type, int32_t offset) { return memberPadding(type, offset); }

// ------------------------------------------------------------------- layout

void CMach_StructLayoutInitOffset(int32_t offset)
{
    layout.offset = uint32_t(offset);
    layout.bitsUsed = 0;
}

// An ordinary member closes any open bit-field unit and advances the offset past itself. A 4-byte
// int at offset 5 under 8-byte packing is padded by 3, returns 8 and leaves 12.
int32_t CMach_StructLayoutGetOffset(Type *type, uint32_t qual)
{
    layout.bitsUsed = 0;
    qual = CParser_GetTypeQualifiers(type, qual);
    uint32_t offset;
    // An explicit alignment replaces the normal padding, so it can lower as well as raise it:
    // aligned to 2, an int at offset 6 stays at 6 instead of moving to 8.
    if (int16_t a = explicitAlign(qual))
        offset = roundUp(layout.offset, uint32_t(a));
    else
        offset = layout.offset + uint32_t(memberPadding(type, int32_t(layout.offset)));
    layout.offset = offset + type->size;
    return int32_t(offset);
}

// Chooses between the two rule sets. The Mac modes use declared units unless the field has an
// explicit alignment, and oldbitfieldlayout forces them in every mode. Under the window rules, p
// is the explicit alignment or else the pack limit, which is 1 in packed mode.
int32_t StructLayoutBitfieldQZCC(BitfieldType *tbitfield, uint32_t qual)
{
    int16_t explicitA = explicitAlign(qual);
    if (copts.oldbitfieldlayout || (isMacMode() && !explicitA))
        return bitfieldDeclaredUnit(tbitfield);
    uint32_t p = explicitA ? uint32_t(explicitA) : uint32_t(packMax());
    return bitfieldWindow(tbitfield, p);
}

// The raw offset, with no tail padding to the alignment of the aggregate; the caller has to add
// that.
int32_t CMach_StructLayoutGetCurSize() { return int32_t(layout.offset); }

// -------------------------------------------------------------- target hooks

bool CMach_PassResultInHiddenArg(Type *funcType)
{
    // The cast is unchecked, so funcType must be a function type.
    Type *r = static_cast<FunctionType *>(funcType)->result;
    switch (r->kind) {
    case TK_STRUCT:
    case TK_CLASS: {
        // Tested before the options and the size, so these vector structs are never returned
        // through the hidden argument.
        if (r->kind == TK_STRUCT) {
            uint8_t k = static_cast<StructType *>(r)->stype;
            if (k >= STRUCT_KIND_M64 && k <= STRUCT_KIND_M128I)
                return false;
        }
        if (!copts.struct_reg_return)
            return true;
        // Other sizes don't match a register or register pair: a 3-byte struct goes to memory even
        // with struct_reg_return set.
        if (r->size != 1 && r->size != 2 && r->size != 4 && r->size != 8)
            return true;
        // A member function with `this` returns every struct or class in
        // memory: that is how the platform's compilers call it, so objects
        // of both can call each other's members.
        if (static_cast<FunctionType *>(funcType)->flags & FUNC_FLAGS_METHOD)
            return true;
        if (r->kind == TK_STRUCT)
            return false;
        auto *tclass = static_cast<ClassType *>(r);
        if (!copts.abi_orb7)
            return !CClass_IsPODClass(tclass);
        // Under abi_orb7 a class is returned in registers only if it has no bases, no vtable and
        // no member function other than compiler-generated ones. One declared member function is
        // enough to send it to memory.
        if (tclass->bases || tclass->vbases || tclass->vtable)
            return true;
        if (tclass->members) {
            ScopeIterator it;
            CScope_InitObjectIterator(&it, tclass->members);
            while (Object *obj = CScope_NextObject(&it)) {
                if (obj->type && obj->type->kind == TK_FUNC &&
                    !(static_cast<FunctionType *>(obj->type)->flags & FUNC_FLAGS_COMPILER_GENERATED))
                    return true;
            }
        }
        return false;
    }
    case TK_MEMBERPOINTER: return r->size != 4;
    default: return false;
    }
}

void CMach_SaveBackEndOptions(uint8_t *buffer)
{
    // The first byte of copts is left out, here and in the restore. Both must use the same start
    // and length, and the buffer must hold CMACH_BACKEND_OPTIONS_SIZE bytes.
    std::memcpy(buffer, reinterpret_cast<const uint8_t *>(&copts) + 1, CMACH_BACKEND_OPTIONS_SIZE);
}

void CMach_RestoreBackEndOptions(const uint8_t *buffer)
{
    std::memcpy(reinterpret_cast<uint8_t *>(&copts) + 1, buffer, CMACH_BACKEND_OPTIONS_SIZE);
    // Comes after the copy, so the reset runs with the restored options in place.
    MlReset();
}

void CMach_PragmaParameter()
{
    if (copts.warn_illpragma)
        CError_Warning(87);  // "illegal #pragma"
    while (CPrep_PragmaNotEndOfLine())
        CPrep_NextToken();
}

namespace {

// x86 messages of the register-variable checks.
constexpr int kX86InvalidRegisterName = 82;
constexpr int kX86InvalidRegisterPair = 83;
constexpr int kX86IllegalRegisterClass = 84;
constexpr int kX86RegisterSizeMismatch = 85;
constexpr int kX86RegisterInUse = 88;
constexpr int kX86RegisterNotPreserved = 89;

// Bytes for each size code that AsmExpr_ParseRegister gives. parseRegister rejects codes outside 0
// to 5, which keeps the index within the table.
constexpr int16_t kSizeCodeBytes[6] = {1, 2, 4, 8, 10, 16};
constexpr int16_t kSizeCodeDword = 2;
constexpr int16_t kSizeCodeQword = 3;

bool parseRegister(const std::string &text, Oper *op, int16_t *sizeCode)
{
    return !text.empty() && AsmExpr_ParseRegister(text.c_str(), 0, op, sizeCode) && *sizeCode >= 0 && *sizeCode <= 5;
}

// Both checks only report; the register is reserved in any case. The in-use test has to come
// before the bit is set, or each register would seem to be taken already.
void reserveOne(int regClass, int reg)
{
    uint32_t bit = 1u << reg;
    const char *name = RegAll_GetRegisterName(regClass, reg);
    if (RegAll_GetScratchRegs(regClass) & bit)
        X86Error_Report(kX86RegisterNotPreserved, 1, name);
    if (RegAll_GlobalRegisterVars[regClass] & bit)
        X86Error_Report(kX86RegisterInUse, 1, name);
    RegAll_GlobalRegisterVars[regClass] |= bit;
}

}  // namespace

uint16_t CMach_ParseRegisterVariable(NameNode *registerText, Type *type)
{
    if (!type)
        return 0;
    uint32_t allowed = RegAll_GetTypeRegType(type, true, false);

    // A missing name becomes an empty string, which fails to parse and is reported as an invalid
    // register name.
    std::string text = registerText ? std::string(registerText->text).substr(0, 256) : std::string();
    std::string first = text, second;
    size_t colon = text.find(':');
    bool pair = colon != std::string::npos;
    if (pair) {
        first = text.substr(0, colon);
        second = text.substr(colon + 1);
    }

    Oper op, pairOp;
    int16_t size, pairSize;
    if (!parseRegister(first, &op, &size)) {
        X86Error_Report(kX86InvalidRegisterName, 0);
        return 0;
    }
    int pairReg = -1;
    if (pair) {
        if (!parseRegister(second, &pairOp, &pairSize)) {
            X86Error_Report(kX86InvalidRegisterName, 0);
            return 0;
        }
        if (op.mode != OmReg || pairOp.mode != OmReg || size != kSizeCodeDword || pairSize != kSizeCodeDword) {
            X86Error_Report(kX86InvalidRegisterPair, 0);
            return 0;
        }
        // The pair is one 8-byte general register: the second register named
        // is the encoded register, the first its pair.
        pairReg = op.reg;
        op = pairOp;
        size = kSizeCodeQword;
    }

    uint32_t needed;
    switch (op.mode) {
    case OmReg: needed = REGTYPE_GENERAL; break;
    case OmFPReg: needed = REGTYPE_X87; break;
    case OmMMReg: needed = REGTYPE_MMX; break;
    case OmXMMReg: needed = REGTYPE_XMM; break;
    default: needed = 0; break;
    }
    // A type that may not live in this class of register, or an operand that is no register of the
    // four classes, is refused with the name of the type.
    if (!(allowed & needed)) {
        X86Error_Report(kX86IllegalRegisterClass, 0, CError_GetTypeName(type, 0, 0));
        return 0;
    }

    uint32_t regBytes = uint32_t(kSizeCodeBytes[size]);
    if (regBytes != type->size) {
        // A mismatch is refused where the register can't hold the value: a 1-byte type in
        // registers 4 to 7, which have no low-byte form in 32-bit code, an 8-byte type in one
        // general register, or a type of 2 to 4 bytes in a pair. Other mismatches, such as a char
        // in EAX, get a warning at most.
        if (op.mode == OmXMMReg && (type->size == 4 || (type->size == 8 && copts.sse2))) {
            // a scalar in an XMM register
        } else if (op.mode == OmReg && ((type->size == 1 && op.reg >= 4 && op.reg <= 7) || (type->size == 8 && !pair) ||
                                        (type->size >= 2 && type->size <= 4 && pair))) {
            X86Error_Report(kX86RegisterSizeMismatch, 0, text.c_str());
            return 0;
        } else if (copts.warn_possunwant) {
            X86Error_Report(kX86RegisterSizeMismatch, 1, text.c_str());
        }
    }

    // Bits 0 and 1 hold the register class, bits 2 to 4 the register, and bits 5 to 8 the paired
    // register plus one, with 0 for no pair. One is added to the whole so that 0 can mean failure.
    // Register 0 paired with register 2 gives 3 << 5 = 96 plus the class, and then plus 1.
    uint32_t value = uint32_t(op.mode - 1) & 3;
    value |= uint32_t(op.reg & 7) << 2;
    value |= uint32_t(pairReg + 1) << 5;
    return uint16_t(value + 1);
}

// Undoes the packing of CMach_ParseRegisterVariable. A spec of 0 reserves nothing, so a failed
// parse can be passed straight in. For a pair both registers are reserved, in the same class.
void CMach_ReserveGlobalRegister(uint16_t spec)
{
    if (spec == 0)
        return;
    uint32_t v = uint32_t(spec) - 1;
    int regClass = int(v & 3);
    int reg = int((v >> 2) & 7);
    int pairPlusOne = int((v >> 5) & 0xF);
    reserveOne(regClass, reg);
    if (pairPlusOne != 0)
        reserveOne(regClass, (pairPlusOne - 1) & 7);
}
