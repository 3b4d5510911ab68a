// Expression nodes: every expression is a tree of ENode records from parsing
// to code generation.
//
// Only the record and its kinds are declared so far; the constructors and
// walkers join this module later.
#pragma once

#include <cstdint>

struct Type;
struct Object;

// The kind byte of an expression node.
enum ENodeType : uint8_t {
    EPOSTINC = 0,
    EPOSTDEC = 1,
    EPREINC = 2,
    EPREDEC = 3,
    EINDIRECT = 4,
    EMONMIN = 5,
    EBINNOT = 6,
    ELOGNOT = 7,
    EFORCELOAD = 8,
    EMUL = 9,
    EMULV = 10,
    EDIV = 11,
    EMODULO = 12,
    EADDV = 13,
    ESUBV = 14,
    EADD = 15,
    ESUB = 16,
    ESHL = 17,
    ESHR = 18,
    ELESS = 19,
    EGREATER = 20,
    ELESSEQU = 21,
    EGREATEREQU = 22,
    EEQU = 23,
    ENOTEQU = 24,
    EAND = 25,
    EXOR = 26,
    EOR = 27,
    ELAND = 28,
    ELOR = 29,
    EASS = 30,
    EMULASS = 31,
    EDIVASS = 32,
    EMODASS = 33,
    EADDASS = 34,
    ESUBASS = 35,
    ESHLASS = 36,
    ESHRASS = 37,
    EANDASS = 38,
    EXORASS = 39,
    EORASS = 40,
    ECOMMA = 41,
    EMIN = 42,
    EMAX = 43,
    EPMODULO = 44,
    EROTL = 45,
    EROTR = 46,
    EBCLR = 47,
    EBTST = 48,
    EBSET = 49,
    ETYPCON = 50,
    EBITFIELD = 51,
    EINTCONST = 52,
    EFLOATCONST = 53,
    ESTRINGCONST = 54,
    ECOND = 55,
    EFUNCCALL = 56,
    EFUNCCALLP = 57,
    EOBJREF = 58,
    ENULLCHECK = 59,
    EPRECOMP = 60,
    ELABEL = 61,
    ESCOPEBEGIN = 62,
    ESCOPEEND = 63,
    EMFPOINTER = 64,
    ETEMP = 65,
    ELOCOBJ = 66,
    EARGOBJ = 67,
    ESETCONST = 68,
    ENEWEXCEPTION = 69,
    ENEWEXCEPTIONARRAY = 70,
    EINITTRYCATCH = 71,
    EOBJACCESS = 72,
    ETEMPLDEP = 73,
    EPOINTERSTAR = 74,
    EDOTSTAR = 75,
    ECTORINIT = 76,
    ESTMT = 77,
    ECOMPOUNDLITERAL = 78,
    EINSTRUCTION = 79,
    EDEFINE = 80,
    EREUSE = 81,
    EASSBLK = 82,
    ECONDASS = 83,
    EVECASS = 84,
    EVECADD = 85,
    EVECSUB = 86,
    EVECAND = 87,
    EVECOR = 88,
    EVECXOR = 89,
    EVECMUL = 90,
    EVECSHL = 91,
    EVECSHR = 92,
    EVECADDASS = 93,
    EVECSUBASS = 94,
    EVECMULASS = 95,
    EVECANDASS = 96,
    EVECORASS = 97,
    EVECXORASS = 98,
    EVECSHLASS = 99,
    EVECSHRASS = 100,
    EVECPREINC = 101,
    EVECPOSTINC = 102,
    EVECPREDEC = 103,
    EVECPOSTDEC = 104,
    EVECINDIRECT = 105,
    EVECADDACROSS = 106,
    EVECSUBACROSS = 107,
    EVECDIV = 108,
    EVECDIVASS = 109,
    EVECMODULO = 110,
    EVECMODASS = 111,
};
constexpr int ENODE_TYPE_COUNT = 112;

struct ENode {
    uint8_t type;     // ENodeType
    uint8_t cost;     // register need, 0..200
    uint16_t flags;   // bit 0 const, bit 1 volatile, further bits by kind
    Type *rtype;      // type of the value
    uint32_t reserved;
    uint32_t data[8]; // payload by kind (EINTCONST: low, high word)
    // Operands by kind: the unary operand or left side, the right side, the
    // third operand of ECOND, the object of EOBJREF, the arguments of a call.
    ENode *left;
    ENode *right;
    ENode *third;
    Object *object;
    struct ENodeList *args;
};

// A list of expressions (call arguments).
struct ENodeList {
    ENodeList *next;
    ENode *node;
};

// Whether the expression designates an lvalue. STAND-IN until the
// expression builders are built: indirections and object references.
bool CExpr_IsLValue(ENode *expr);
