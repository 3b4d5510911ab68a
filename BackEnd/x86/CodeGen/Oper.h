// Operands of x86 machine instructions: the record, its constructors, the
// identity and overlap queries, and the address arithmetic and encoding
// predicates the expression generator, the encoder and the inline assembler
// share.
#pragma once

#include <cstdint>

struct Object;
struct CodeLabel;

enum OperMode : uint8_t {
    OmNone = 0,
    OmReg = 1,
    OmFPReg = 2,
    OmMMReg = 3,
    OmXMMReg = 4,
    OmSeg = 5,
    OmControlReg = 6,
    OmDebugReg = 7,
    OmAsmLocal = 8,
    OmMem = 9,
    OmLocal = 10,
    OmPicPid = 11,
    OmThreadLocal = 12,
    OmStaticLink = 13,
    OmPoolConst = 14,
    OmAsmLocalMem = 15,
    OmConst = 16,
    OmLongConst = 17,
    OmNameRef = 18,
    OmFloatConst = 19,
    OmLabel = 20,
    OmCLabel = 21,
};

enum OperClass : uint8_t {
    OcNone = 0,
    OcRegister = 1,
    OcMemory = 2,
    OcConstant = 3,
    OcLabel = 4,
};

// Operand flag bits. 0x01, 0x02 and 0x04 are the use bits the effect
// computation keeps (read, written, partial write).
enum : uint16_t {
    OPER_READ = 0x0001,
    OPER_WRITTEN = 0x0002,
    OPER_PARTIAL = 0x0004,
    OBJREF_ADDRESS = 0x0008,
    REGISTER_HIGHWORD = 0x0010,
    LABEL_REFFED = 0x0020,
    MOVED_ARGUMENT = 0x0040,
    INTRINSIC_X87 = 0x0080,
    ASM_POOL_CONST = 0x0100,
    // memory a volatile lvalue reaches through a pointer or an address,
    // which no object on the operand says is volatile
    OPER_VOLATILE = 0x0200,
};

inline constexpr uint16_t kNoReg = 0xFFFF;
inline constexpr uint32_t kNoLabel = 0xFFFFFFFF;

struct Oper {
    Object *ref;      // variable in the register, addressed object, symbol, pool entry
    uint8_t opclass;  // OperClass, fixed by the mode
    uint8_t mode;     // OperMode
    uint16_t flags;
    // Register operands: the register number in `reg`. Memory operands: the
    // base register in `reg` and the index in `index` (kNoReg = none).
    // Constants, symbol references, labels: the 32-bit value / label number.
    union {
        struct {
            uint16_t reg;
            uint16_t index;
        };
        uint32_t value;
    };
    int32_t disp;         // memory displacement; high word of 64-bit and float constants
    int16_t labelOffset;  // label operands: byte offset added to the label's address
    uint8_t scale;        // memory: 0..3 for index factors 1, 2, 4, 8
    uint8_t segment;      // memory: segment override register, 0 = none, else 8..13
    CodeLabel *clabel;    // OmCLabel: the front-end label
};

// The standard operands, filled once by Oper_InitStandardOperands.
extern Oper StdOp_EAX, StdOp_ECX, StdOp_EDX, StdOp_EBX, StdOp_ESP, StdOp_EBP, StdOp_ESI, StdOp_EDI;
extern Oper StdOp_StackPointer, StdOp_None, StdOp_Zero, StdOp_One, StdOp_Two;
extern Oper StdOp_ST0, StdOp_ST1, StdOp_MM0, StdOp_XMM0;
extern Oper StdOp_ES, StdOp_CS, StdOp_SS, StdOp_DS, StdOp_FS, StdOp_GS;
extern Oper StdOp_StackTop;
void Oper_InitStandardOperands();

// Constructors: each clears the caller's storage, fills and validates it and
// returns the same pointer.
Oper *NoneOp(Oper *op);
Oper *RegClassOp(Oper *op, uint8_t mode, Object *ref, uint16_t reg, uint16_t forcedReg);
// A base or index of -1 or kNoReg is none.
Oper *MemClassOp(Oper *op, uint8_t mode, Object *ref, int32_t disp, int32_t base, int32_t index, uint8_t scale,
                 uint8_t segment);
Oper *ConstOp(Oper *op, uint32_t value);
Oper *LongConstOp(Oper *op, uint32_t low, uint32_t high);
Oper *FloatConstOp(Oper *op, uint32_t first, uint32_t second);
Oper *NameRefOp(Oper *op, Object *object, uint32_t offset);
Oper *LabelOp(Oper *op, uint32_t label);
Oper *CLabelOp(Oper *op, CodeLabel *label);
// The same by value, for code that builds instructions: an integer register
// (physical or virtual number), an immediate, [base + disp], a code label.
Oper Oper_Register(uint16_t reg);
Oper Oper_Immediate(uint32_t value);
Oper Oper_Memory(uint16_t base, int32_t disp);
Oper Oper_Label(uint32_t label);

void Oper_Validate(const Oper *op);
// The line of the first check `op` fails, or 0; Oper_Validate reports it.
int Oper_Fault(const Oper *op);
bool Oper_IsIntConst(const Oper *op);
uint32_t Oper_GetIntConst(const Oper *op);
uint32_t Oper_GetIntConstHi(const Oper *op);
int32_t Oper_GetSizedIntConst(const Oper *op, int8_t size, bool isSigned);
bool Oper_IsMemory(const Oper *op);
bool Oper_IsGlobalRef(const Oper *op);
bool Oper_IsFrameRef(const Oper *op);
bool Oper_IsIntRegister(const Oper *op);
bool Oper_IsRegOrImm(const Oper *op);
bool Oper_UsesVirtualReg(const Oper *op);
bool Oper_SameCore(const Oper *a, const Oper *b);
bool Oper_CanOverlapCore(const Oper *a, const Oper *b, int32_t sizeA, int32_t sizeB, int flag);

// Address arithmetic and encoding predicates.
extern const uint8_t ScaleCodeTable[9];
enum : uint8_t {
    OtMemory = 0x01,
    OtIntReg = 0x02,
    OtFPReg = 0x04,
    OtMMReg = 0x08,
    OtImmediate = 0x10,
    OtXMMReg = 0x20,
    OtLabel = 0x40,
    OtNone = 0x80,
};
bool Oper_CombineOperands(const Oper *a, const Oper *b, Oper *out, bool *changed);
bool Oper_CombineMemoryOperands(const Oper *a, const Oper *b, Oper *out);
bool Oper_ScaleOperand(const Oper *op, int32_t factor, Oper *out, bool *changed);
bool Oper_Canonicalize(const Oper *op, Oper *out);
bool Oper_NeedsSIB(const Oper *op);
bool Oper_NeedsDisplacement(const Oper *op, uint8_t sibDisplacement);
bool Oper_FitsInByte(const Oper *op);
bool Oper_FitsInByteImm(int8_t size, const Oper *op);
bool Oper_ShortenScaledIndex(const Oper *op, Oper *out);
uint8_t Oper_OperandToOperandType(const Oper *op);
