// Machine instructions: the record, the function's instruction list, the
// opcode table and the alias table, and the queries every back-end pass asks
// of an instruction (effects, register sets, stack changes, availability,
// sizes and EFLAGS).
#pragma once

#include <cstdint>

#include "BackEnd/x86/CodeGen/Oper.h"

struct BEFNode;
struct SourceRef;

inline constexpr int kOpcodeCount = 470;
inline constexpr int kMnemonicAliasCount = 254;

enum Opcode : uint16_t {
    OP_LABEL = 0,
    OP_PROC = 1,
    OP_ENTRY = 2,
    OP_PROLOG = 3,
    OP_EPILOG = 4,
    OP_ALIGN = 5,
    OP_DB = 6,
    OP_DW = 7,
    OP_DD = 8,
    OP_EMIT = 9,
    OP_OPTIMIZE = 10,
    OP_NOOPTIMIZE = 11,
    OP_MOV = 12,
    OP_LEA = 13,
    OP_LES = 14,
    OP_LDS = 15,
    OP_XCHG = 16,
    OP_ADD = 17,
    OP_ADC = 18,
    OP_SUB = 19,
    OP_SBB = 20,
    OP_OR = 21,
    OP_XOR = 22,
    OP_AND = 23,
    OP_CMP = 24,
    OP_TEST = 25,
    OP_ROL = 26,
    OP_ROR = 27,
    OP_RCL = 28,
    OP_RCR = 29,
    OP_SHL = 30,
    OP_SHR = 31,
    OP_SAL = 32,
    OP_SAR = 33,
    OP_PUSH = 34,
    OP_POP = 35,
    OP_INC = 36,
    OP_DEC = 37,
    OP_NOT = 38,
    OP_NEG = 39,
    OP_MUL = 40,
    OP_IMUL = 41,
    OP_DIV = 42,
    OP_IDIV = 43,
    OP_JCC = 44,
    OP_LOOP = 45,
    OP_LOOPE = 46,
    OP_LOOPNE = 47,
    OP_JCXZ = 48,
    OP_JECXZ = 49,
    OP_SETCC = 50,
    OP_JMP = 51,
    OP_CALL = 52,
    OP_CALLI = 53,
    OP_RET = 54,
    OP_RETN = 55,
    OP_RETF = 56,
    OP_INT = 57,
    OP_LOCK = 58,
    OP_REP = 59,
    OP_REPE = 60,
    OP_REPNE = 61,
    OP_MOVSB = 62,
    OP_MOVSW = 63,
    OP_MOVSD = 64,
    OP_LODSB = 65,
    OP_LODSW = 66,
    OP_LODSD = 67,
    OP_STOSB = 68,
    OP_STOSW = 69,
    OP_STOSD = 70,
    OP_CMPSB = 71,
    OP_CMPSW = 72,
    OP_CMPSD = 73,
    OP_SCASB = 74,
    OP_SCASW = 75,
    OP_SCASD = 76,
    OP_INSB = 77,
    OP_INSW = 78,
    OP_INSD = 79,
    OP_OUTSB = 80,
    OP_OUTSW = 81,
    OP_OUTSD = 82,
    OP_CLC = 83,
    OP_CMC = 84,
    OP_CLD = 85,
    OP_CLI = 86,
    OP_STC = 87,
    OP_STD = 88,
    OP_STI = 89,
    OP_AAA = 90,
    OP_AAD = 91,
    OP_AAM = 92,
    OP_AAS = 93,
    OP_DAA = 94,
    OP_DAS = 95,
    OP_CDQ = 96,
    OP_XLAT = 97,
    OP_XLATB = 98,
    OP_PUSHF = 99,
    OP_POPF = 100,
    OP_PUSHA = 101,
    OP_POPA = 102,
    OP_PUSHFD = 103,
    OP_POPFD = 104,
    OP_PUSHAD = 105,
    OP_POPAD = 106,
    OP_WAIT = 107,
    OP_SAHF = 108,
    OP_LAHF = 109,
    OP_IRET = 110,
    OP_IRETD = 111,
    OP_NOP = 112,
    OP_HLT = 113,
    OP_INTO = 114,
    OP_INT3 = 115,
    OP_LEAVE = 116,
    OP_CLTS = 117,
    OP_CBW = 118,
    OP_CWD = 119,
    OP_IN = 120,
    OP_OUT = 121,
    OP_ESC = 122,
    OP_FADD = 123,
    OP_FMUL = 124,
    OP_FCOM = 125,
    OP_FCOMP = 126,
    OP_FSUB = 127,
    OP_FSUBR = 128,
    OP_FDIV = 129,
    OP_FDIVR = 130,
    OP_FADDP = 131,
    OP_FMULP = 132,
    OP_DUMMY1 = 133,
    OP_FCOMPP = 134,
    OP_FSUBP = 135,
    OP_FSUBRP = 136,
    OP_FDIVP = 137,
    OP_FDIVRP = 138,
    OP_FIADD = 139,
    OP_FIMUL = 140,
    OP_FICOM = 141,
    OP_FICOMP = 142,
    OP_FISUB = 143,
    OP_FISUBR = 144,
    OP_FIDIV = 145,
    OP_FIDIVR = 146,
    OP_FLD = 147,
    OP_FST = 148,
    OP_FSTP = 149,
    OP_FILD = 150,
    OP_FIST = 151,
    OP_FISTP = 152,
    OP_FBLD = 153,
    OP_FBSTP = 154,
    OP_FXCH = 155,
    OP_FFREE = 156,
    OP_FFREEP = 157,
    OP_FLDENV = 158,
    OP_FLDCW = 159,
    OP_FRSTOR = 160,
    OP_FSTENV = 161,
    OP_FSTCW = 162,
    OP_FSAVE = 163,
    OP_FNSTENV = 164,
    OP_FNSTCW = 165,
    OP_FNSAVE = 166,
    OP_FSTSW = 167,
    OP_FNSTSW = 168,
    OP_FNOP = 169,
    OP_FCHS = 170,
    OP_FLD1 = 171,
    OP_F2XM1 = 172,
    OP_FPREM = 173,
    OP_FABS = 174,
    OP_FLDL2T = 175,
    OP_FYL2X = 176,
    OP_FYL2XP1 = 177,
    OP_FLDL2E = 178,
    OP_FPTAN = 179,
    OP_FSQRT = 180,
    OP_FLDPI = 181,
    OP_FPATAN = 182,
    OP_FSINCOS = 183,
    OP_FTST = 184,
    OP_FLDLG2 = 185,
    OP_FXTRACT = 186,
    OP_FRNDINT = 187,
    OP_FXAM = 188,
    OP_FLDLN2 = 189,
    OP_FPREM1 = 190,
    OP_FSCALE = 191,
    OP_FLDZ = 192,
    OP_FDECSTP = 193,
    OP_FSIN = 194,
    OP_FINCSTP = 195,
    OP_FCOS = 196,
    OP_FSETPM = 197,
    OP_FENI = 198,
    OP_FDISI = 199,
    OP_FCLEX = 200,
    OP_FINIT = 201,
    OP_FNENI = 202,
    OP_FNDISI = 203,
    OP_FNCLEX = 204,
    OP_FNINIT = 205,
    OP_FWAIT = 206,
    OP_ENTER = 207,
    OP_ARPL = 208,
    OP_BOUND = 209,
    OP_LAR = 210,
    OP_LSL = 211,
    OP_MOVSX = 212,
    OP_MOVZX = 213,
    OP_LGDT = 214,
    OP_LIDT = 215,
    OP_LLDT = 216,
    OP_LMSW = 217,
    OP_LTR = 218,
    OP_SGDT = 219,
    OP_SIDT = 220,
    OP_SLDT = 221,
    OP_SMSW = 222,
    OP_STR = 223,
    OP_VERR = 224,
    OP_VERW = 225,
    OP_SHLD = 226,
    OP_SHRD = 227,
    OP_CWDE = 228,
    OP_EMMS = 229,
    OP_MOVD = 230,
    OP_MOVQ = 231,
    OP_PACKSSDW = 232,
    OP_PACKSSWB = 233,
    OP_PACKUSWB = 234,
    OP_PADDB = 235,
    OP_PADDD = 236,
    OP_PADDSB = 237,
    OP_PADDSW = 238,
    OP_PADDUSB = 239,
    OP_PADDUSW = 240,
    OP_PADDW = 241,
    OP_PAND = 242,
    OP_PANDN = 243,
    OP_PCMPEQB = 244,
    OP_PCMPEQD = 245,
    OP_PCMPEQW = 246,
    OP_PCMPGTB = 247,
    OP_PCMPGTD = 248,
    OP_PCMPGTW = 249,
    OP_PMADDWD = 250,
    OP_PMULHW = 251,
    OP_PMULLW = 252,
    OP_POR = 253,
    OP_PSLLD = 254,
    OP_PSLLQ = 255,
    OP_PSLLW = 256,
    OP_PSRAD = 257,
    OP_PSRAW = 258,
    OP_PSRLD = 259,
    OP_PSRLQ = 260,
    OP_PSRLW = 261,
    OP_PSUBB = 262,
    OP_PSUBD = 263,
    OP_PSUBSB = 264,
    OP_PSUBSW = 265,
    OP_PSUBUSB = 266,
    OP_PSUBUSW = 267,
    OP_PSUBW = 268,
    OP_PUNPCKHBW = 269,
    OP_PUNPCKHDQ = 270,
    OP_PUNPCKHWD = 271,
    OP_PUNPCKLBW = 272,
    OP_PUNPCKLDQ = 273,
    OP_PUNPCKLWD = 274,
    OP_PXOR = 275,
    OP_MASKMOVQ = 276,
    OP_PAVGB = 277,
    OP_PAVGW = 278,
    OP_PMAXSW = 279,
    OP_PMAXUB = 280,
    OP_PMINSW = 281,
    OP_PMINUB = 282,
    OP_PMULHUW = 283,
    OP_PSADBW = 284,
    OP_PUNPCKHQDQ = 285,
    OP_PUNPCKLQDQ = 286,
    OP_PADDQ = 287,
    OP_PSUBQ = 288,
    OP_PMULUDQ = 289,
    OP_BSF = 290,
    OP_BSR = 291,
    OP_BSWAP = 292,
    OP_BT = 293,
    OP_BTC = 294,
    OP_BTR = 295,
    OP_BTS = 296,
    OP_CMPXCHG = 297,
    OP_CMPXCHG8B = 298,
    OP_CPUID = 299,
    OP_FPREM1_2 = 300,
    OP_FUCOM = 301,
    OP_FUCOMP = 302,
    OP_FUCOMPP = 303,
    OP_INVD = 304,
    OP_INVLPG = 305,
    OP_LSS = 306,
    OP_LFS = 307,
    OP_LGS = 308,
    OP_RDMSR = 309,
    OP_RSM = 310,
    OP_WBINVD = 311,
    OP_WRMSR = 312,
    OP_UD2 = 313,
    OP_XADD = 314,
    OP_RDTSC = 315,
    OP_CMOVCC = 316,
    OP_RDPMC = 317,
    OP_SYSENTER = 318,
    OP_SYSEXIT = 319,
    OP_FCMOVCC = 320,
    OP_FCOMI = 321,
    OP_FCOMIP = 322,
    OP_FUCOMI = 323,
    OP_FUCOMIP = 324,
    OP_FXSAVE = 325,
    OP_FXRSTOR = 326,
    OP_PF2ID = 327,
    OP_PFACC = 328,
    OP_PFADD = 329,
    OP_PFCMPEQ = 330,
    OP_PFCMPGE = 331,
    OP_PFCMPGT = 332,
    OP_PFMAX = 333,
    OP_PFMIN = 334,
    OP_PFMUL = 335,
    OP_PFRCP = 336,
    OP_PFRCPIT1 = 337,
    OP_PFRCPIT2 = 338,
    OP_PFRSQIT1 = 339,
    OP_PFRSQRT = 340,
    OP_PFSUB = 341,
    OP_PFSUBR = 342,
    OP_PI2FD = 343,
    OP_PAVGUSB = 344,
    OP_PMULHRW = 345,
    OP_PF2IW = 346,
    OP_PFNACC = 347,
    OP_PFPNACC = 348,
    OP_PI2FW = 349,
    OP_PSWAPD = 350,
    OP_FEMMS = 351,
    OP_MOVNTQ = 352,
    OP_PEXTRW = 353,
    OP_PINSRW = 354,
    OP_PMOVMSKB = 355,
    OP_PSHUFW = 356,
    OP_PREFETCH = 357,
    OP_PREFETCHW = 358,
    OP_PREFETCHNTA = 359,
    OP_PREFETCHT0 = 360,
    OP_PREFETCHT1 = 361,
    OP_PREFETCHT2 = 362,
    OP_SFENCE = 363,
    OP_ADDS = 364,
    OP_CMPS = 365,
    OP_DIVS = 366,
    OP_MAXS = 367,
    OP_MINS = 368,
    OP_MULS = 369,
    OP_RCPS = 370,
    OP_RSQRTS = 371,
    OP_SQRTS = 372,
    OP_SUBS = 373,
    OP_ADDP = 374,
    OP_CMPP = 375,
    OP_DIVP = 376,
    OP_MAXP = 377,
    OP_MINP = 378,
    OP_MULP = 379,
    OP_RCPP = 380,
    OP_RSQRTP = 381,
    OP_SQRTP = 382,
    OP_SUBP = 383,
    OP_COMIS = 384,
    OP_UCOMIS = 385,
    OP_ANDNP = 386,
    OP_ANDP = 387,
    OP_ORP = 388,
    OP_SHUFP = 389,
    OP_UNPCKHP = 390,
    OP_UNPCKLP = 391,
    OP_XORP = 392,
    OP_CVTI2FP = 393,
    OP_CVTF2IP = 394,
    OP_CVTI2FS = 395,
    OP_CVTF2IS = 396,
    OP_CVTTF2IP = 397,
    OP_CVTTF2IS = 398,
    OP_CVTF2FP = 399,
    OP_CVTF2FS = 400,
    OP_MOVAP = 401,
    OP_MOVHLPS = 402,
    OP_MOVHP = 403,
    OP_MOVLHPS = 404,
    OP_MOVLP = 405,
    OP_MOVMSKP = 406,
    OP_MOVNTP = 407,
    OP_MOVS = 408,
    OP_MOVUP = 409,
    OP_LDMXCSR = 410,
    OP_STMXCSR = 411,
    OP_CLFLUSH = 412,
    OP_LFENCE = 413,
    OP_MFENCE = 414,
    OP_MOVNTI = 415,
    OP_PSRLDQ = 416,
    OP_PSLLDQ = 417,
    OP_MOVQ2DQ = 418,
    OP_MOVDQ2Q = 419,
    OP_MOVDQU = 420,
    OP_MOVDQA = 421,
    OP_PAUSE = 422,
    OP_CVTDQ2PS = 423,
    OP_CVTDQ2PD = 424,
    OP_CVTPS2DQ = 425,
    OP_CVTPD2DQ = 426,
    OP_CVTTPS2DQ = 427,
    OP_CVTTPD2DQ = 428,
    OP_PSHUFHW = 429,
    OP_PSHUFLW = 430,
    OP_NOOP = 431,
    OP_PS_FLOAD = 432,
    OP_PS_FILOAD = 433,
    OP_PS_FULOAD = 434,
    OP_PS_FSTORE = 435,
    OP_PS_FISTORE = 436,
    OP_PS_FUSTORE = 437,
    OP_PS_FCONVERT = 438,
    OP_PS_FADD = 439,
    OP_PS_FMUL = 440,
    OP_PS_FSUB = 441,
    OP_PS_FDIV = 442,
    OP_PS_FRET = 443,
    OP_PS_FNEG = 444,
    OP_PS_FABS = 445,
    OP_PS_FSIN = 446,
    OP_PS_FCOS = 447,
    OP_PS_FTAN = 448,
    OP_PS_FSINCOS = 449,
    OP_PS_FPOW = 450,
    OP_PS_FSQRT = 451,
    OP_PS_FATAN2 = 452,
    OP_PS_FCMPCCT = 453,
    OP_PS_FCMPCCF = 454,
    OP_PS_FCMPCC = 455,
    OP_PS_FCMOVCC = 456,
    OP_PS_ROUND = 457,
    OP_PS_TRUNC = 458,
    OP_PS_FPOP = 459,
    OP_PS_FPUSH = 460,
    OP_PS_QPUSH = 461,
    OP_PS_QRET = 462,
    OP_PS_FFIX = 463,
    OP_PS_RET = 464,
    OP_PS_LS = 465,
    OP_PS_LP = 466,
    OP_PS_LSO = 467,
    OP_PS_SEGMENT = 468,
    OP_END = 469,
};

// Size codes.
enum : int8_t {
    SZ_INDIRECT = -5,
    SZ_SHORT = -4,
    SZ_NEAR = -3,
    SZ_FAR = -2,
    SZ_NONE = -1,
    SZ_BYTE = 0,
    SZ_WORD = 1,
    SZ_DWORD = 2,
    SZ_QWORD = 3,
    SZ_TBYTE = 4,
    SZ_XMMWORD = 5,
};

inline constexpr uint8_t kNoCC = 18;

// Instruction flags.
enum : uint16_t {
    INST_INLINEASM = 0x0001,
    INST_VOLATILE = 0x0002,
    INST_STACKALLOC = 0x0004,
    INST_FLAGSUSED = 0x0008,
    INST_SPILLCODE = 0x0010,
    INST_ENDNODE = 0x0020,
    INST_FALLTHROUGH = 0x0040,
    INST_SAVERESTORE = 0x0080,
    INST_KEEPJUMPSIZE = 0x0100,
    INST_AXUSED = 0x0200,
    INST_INTFLAGS = 0x0400,
    INST_REGSSTALE = 0x0800,
    INST_EFFECTSSTALE = 0x1000,
    INST_DOREPLACE = 0x2000,
    INST_DOPEEP = 0x4000,
    INST_NOPEEP = 0x8000,
    INST_STALE = 0x1800,
};

// Effect word.
enum : uint32_t {
    efFPReset = 0x200,
    efSerialize = 0x400,
    efRawData = 0x800,
    efLeaves = 0x1000,
    efMayContinue = 0x2000,
    efReadsFPControl = 0x4000,
    efWritesFPControl = 0x8000,
    efReadsFPStatus = 0x10000,
    efWritesFPStatus = 0x20000,
    efReadsMemory = 0x40000,
    efWritesMemory = 0x80000,
    efReadsFlags = 0x100000,
    efWritesFlags = 0x200000,
    efX87 = 0x400000,
    efFPState = 0x800000,
    efReadsStack = 0x1000000,
    efWritesStack = 0x2000000,
    efReadsData = 0x4000000,
    efWritesData = 0x8000000,
    efReadsPort = 0x10000000,
    efWritesPort = 0x20000000,
    efTransfer = 0x40000000,
    efExchange = 0x80000000,
};

inline constexpr int32_t kUnknownDelta = 0x7fffffff;

struct Inst {
    Inst *next, *prev;
    BEFNode *node;
    const SourceRef *srcPos;
    const void *excState;  // chain of live objects with destructors, or null
    int32_t espOffset;
    uint16_t number;
    int8_t fpDepth;
    // Everything from here on is cleared when the instruction becomes NOOP.
    int8_t size;
    int8_t size2;
    uint8_t cc;
    uint16_t flags;
    uint16_t prefixes;  // bit k: prefix opcode OP_LOCK + k
    uint16_t opcode;
    Oper op[3];
    uint32_t flagsIn;
    uint32_t effects;
    int32_t espDelta;
    uint8_t regUses[4], regDefs[4];
    int8_t fpDelta;
    uint8_t loopDepth;
    uint8_t issueMark;
    uint8_t length;
    uint8_t uopCount;
};

struct OpcodeInfo {
    char name[12];
    uint8_t setsFlags;
    uint8_t writesOp1;
    uint8_t readsOp1;
    uint8_t isX87;
    uint8_t latency;
    uint8_t latencyK6;
    uint8_t pairing;
    uint8_t domain;
    uint16_t opClasses[3];
    uint8_t latencyAthlon;
    uint8_t directDecode;
    uint16_t features;
    // Completed by Inst_Setup.
    uint8_t uopClass;
    uint8_t latencyP6;
    uint8_t latencyP4;
    uint32_t flagsRead;
    uint32_t flagsWritten;
    uint8_t hasCC;
    uint8_t hasSize2;
};

struct MnemonicAlias {
    char name[12];
    uint16_t opcode;
    uint8_t size;   // 255: any
    uint8_t size2;  // 255: any
    uint16_t cc;    // 18: any
};

extern OpcodeInfo OpcodeTable[kOpcodeCount];
extern const MnemonicAlias MnemonicAliasTable[kMnemonicAliasCount + 1];

// The function's instruction list.
struct InstListState {
    Inst *first, *last;
    Inst *current;  // insertion point of AppendInst; null = start of the list
    uint32_t nextNumber;
    bool renumberAllowed;
    uint32_t effectCount;
};
extern InstListState InstList;

Inst *NewInst(uint16_t opcode, uint8_t cc, const Oper *op1, const Oper *op2, const Oper *op3, int8_t size,
              int8_t size2);
Inst *CopyInst(const Inst *inst);
Inst *AppendInst(Inst *inst);
Inst *InsInstAfter(Inst *after, Inst *inst);
Inst *InsInstBefore(Inst *before, Inst *inst);
Inst *RemoveInst(Inst *inst);
Inst *RemoveInsts(Inst *from, Inst *to);
int NoopAwayInst(Inst *inst);
Inst *PrefixInst(Inst *inst, uint16_t prefix);
Inst *FlagInst(Inst *inst, uint16_t bits);
Inst *InvertBranchAround(Inst *inst, bool withJump);
void ResetInsts();
void Inst_Setup();

// Effects and register sets.
void Inst_ComputeEffects(Inst *inst, uint16_t which);
uint32_t Inst_GetEffects(Inst *inst);
void Inst_GetImplicitIntEffects(Inst *inst, uint8_t *uses, uint8_t *defs, int32_t *espDelta);
void Inst_GetImplicitFPEffects(Inst *inst, uint8_t *uses, uint8_t *defs, int32_t *fpDelta);
void Inst_GetRegEffects(Inst *inst, uint8_t mode, uint8_t *uses, uint8_t *defs, int32_t *delta);
uint8_t Inst_RegisterUsage(Inst *inst, uint16_t reg, uint8_t mode);
uint8_t Inst_UsesOperand(Inst *inst, const Oper *op, int8_t size);
uint8_t Inst_GetMemoryUses(Inst *inst, const Oper *mem, int8_t size);
// The size operand `slot` is read or written in: a widening load (MOVZX,
// MOVSX) writes its destination in the second size, the whole register.
inline int8_t Inst_OperandSize(const Inst *inst, int slot)
{
    return slot == 0 && OpcodeTable[inst->opcode].hasSize2 ? inst->size2 : inst->size;
}
bool Inst_IsZeroIdiom(Inst *inst);
bool Inst_IsBranch(const Inst *inst);
bool Inst_IsUncondTransfer(const Inst *inst);
bool Inst_IsReturn(const Inst *inst);
bool Inst_IsFunctionExit(const Inst *inst);
bool Inst_IsCallLike(const Inst *inst);
bool Inst_IsCall(const Inst *inst);
bool Inst_Equal(const Inst *a, const Inst *b);
Inst *Inst_NextNonNoop(Inst *inst);
Inst *Inst_NextSkipNoops(Inst *inst);
bool Inst_RegReadAndWritten(Inst *inst, const Oper *op);
bool Inst_RegUsedInAddress(Inst *inst, const Oper *op);
bool Inst_RefsNegativeLocal(const Inst *inst);
void Inst_SetExcState(Inst *inst, const void *state);
int32_t Inst_GetResourceMask(Inst *inst);
Inst *Inst_FindNextUsing(Inst *inst, int32_t mask);
// The operand sizes of an inline-assembler instruction from the declared
// sizes; `status` tells of undeclared (-1, -2) or mismatched (1, 2) sizes.
int8_t Inst_GetAsmOperandSize(const Inst *inst, int8_t declared[3], int *status);
void Inst_Validate(Inst *inst);
// The line of the first check the instruction fails (-1 - k when operand k
// fails its own), or 0; Inst_Validate reports it.
int Inst_Fault(const Inst *inst);
int Insts_Validate();
void Inst_Renumber();

// Processor, size and EFLAGS queries.
bool Inst_IsAvailable(const Inst *inst);
int32_t Inst_GetInstSizeBytes(const Inst *inst, int8_t size);
// The bytes of a size code from BYTE to XMMWORD; 0 for any other code.
int32_t Inst_SizeCodeBytes(int8_t size);
void Inst_GetOperandSizes(const Inst *inst, int8_t sizes[3]);
uint32_t Inst_GetFlagsRead(const Inst *inst);
uint32_t Inst_MergeFlags(uint32_t state, uint32_t effects);
uint32_t Inst_GetFlagsEffects(const Inst *inst);
uint32_t Inst_WidenFlags(uint32_t mask);
// Micro-operations per port of a P6-class core: ports 0, 1, 2 (load),
// 3 (store address), 4 (store data), then those either of ports 0 and 1 runs.
void Inst_GetUopsByPort(const Inst *inst, uint32_t ports[6]);
uint32_t Inst_GetUopCount(Inst *inst);
bool Inst_Op1MustBeRegister(const Inst *inst, int regClass);
uint16_t Inst_GetOperandRegClasses(const Inst *inst, int slot);

// The condition codes' flag reads, by code 0..17.
uint32_t Inst_ConditionFlags(uint8_t cc);
