/*
 * Fills the operator tables, each indexed by operator code. One helper writes 1 for the members of
 * a list and 0 elsewhere; the other writes partner operators and kNoOperator elsewhere. Before
 * IRO_InitOpTables runs the tables hold zeros, which the mapping tables would give out as operator
 * 0 and not as "none".
 */
#include "FrontEnd/Optimizer/IroOpTables.h"

#include "FrontEnd/C/CExpr2.h"

#include <cstring>
#include <initializer_list>
#include <utility>

uint8_t OpAssigns[112];
uint8_t OpReadsTarget[112];
uint8_t OpBaseOfCompound[112];
uint8_t OpCompoundOfBase[112];
uint8_t OpInverse[112];
uint8_t OpNegatedCompare[112];
uint8_t OpAssociative[112];
uint8_t OpCommutative[112];

namespace {

void flags(uint8_t *table, std::initializer_list<uint8_t> set)
{
    std::memset(table, 0, 112);
    for (uint8_t op : set)
        table[op] = 1;
}

// kNoOperator is one past the last index, so a result must be compared with it before it indexes a
// table. When two pairs share a key, the later one wins.
void map(uint8_t *table, std::initializer_list<std::pair<uint8_t, uint8_t>> pairs, bool bothWays)
{
    std::memset(table, kNoOperator, 112);
    for (auto [from, to] : pairs) {
        table[from] = to;
        if (bothWays)
            table[to] = from;
    }
}

// Both compound tables are built from this list, so a pair added here reaches each direction.
const std::initializer_list<std::pair<uint8_t, uint8_t>> kCompounds = {
    {EMULASS, EMUL}, {EDIVASS, EDIV}, {EMODASS, EMODULO}, {EADDASS, EADD}, {ESUBASS, ESUB},
    {ESHLASS, ESHL}, {ESHRASS, ESHR}, {EANDASS, EAND},    {EXORASS, EXOR}, {EORASS, EOR},
};

}  // namespace

void IRO_InitOpAssigns()
{
    flags(OpAssigns,
          {EPOSTINC,    EPOSTDEC,      EPREINC,       EPREDEC,    EASS,       EMULASS,    EDIVASS,     EMODASS,
           EADDASS,     ESUBASS,       ESHLASS,       ESHRASS,    EANDASS,    EXORASS,    EORASS,      EPMODULO,
           EBCLR,       EBTST,         EBSET,         ECONDASS,   EVECASS,    EVECADDASS, EVECSUBASS,  EVECMULASS,
           EVECANDASS,  EVECORASS,     EVECXORASS,    EVECSHLASS, EVECSHRASS, EVECPREINC, EVECPOSTINC, EVECPREDEC,
           EVECPOSTDEC, EVECADDACROSS, EVECSUBACROSS, EVECDIVASS, EVECMODASS});
}

void IRO_InitOpReadsTarget()
{
    // EASS and EVECASS are missing here though OpAssigns has them: a plain store overwrites its
    // target unread.
    flags(OpReadsTarget,
          {EPOSTINC,    EPOSTDEC,      EPREINC,       EPREDEC,    EMULASS,    EDIVASS,    EMODASS,     EADDASS,
           ESUBASS,     ESHLASS,       ESHRASS,       EANDASS,    EXORASS,    EORASS,     EPMODULO,    EROTL,
           EROTR,       EBCLR,         EBTST,         EBSET,      ECONDASS,   EVECADDASS, EVECSUBASS,  EVECMULASS,
           EVECANDASS,  EVECORASS,     EVECXORASS,    EVECSHLASS, EVECSHRASS, EVECPREINC, EVECPOSTINC, EVECPREDEC,
           EVECPOSTDEC, EVECADDACROSS, EVECSUBACROSS, EVECDIV,    EVECDIVASS, EVECMODULO, EVECMODASS});
}

void IRO_InitOpBaseOfCompound() { map(OpBaseOfCompound, kCompounds, false); }

void IRO_InitOpCompoundOfBase()
{
    // Keyed by the second of each pair: {EADDASS, EADD} sets the entry of EADD to EADDASS.
    std::memset(OpCompoundOfBase, kNoOperator, 112);
    for (auto [compound, base] : kCompounds)
        OpCompoundOfBase[base] = compound;
}

void IRO_InitOpInverse()
{
    // Not the negation: ELESS maps to EGREATER here but to EGREATEREQU in OpNegatedCompare.
    map(OpInverse,
        {{EPOSTINC, EPOSTDEC},
         {EPREINC, EPREDEC},
         {EMUL, EDIV},
         {EADDV, ESUBV},
         {EADD, ESUB},
         {ESHL, ESHR},
         {ELESS, EGREATER},
         {ELESSEQU, EGREATEREQU},
         {EEQU, ENOTEQU},
         {EAND, EOR},
         {ELAND, ELOR},
         {EMULASS, EDIVASS},
         {EADDASS, ESUBASS},
         {ESHLASS, ESHRASS},
         {EANDASS, EORASS},
         {EROTL, EROTR}},
        true);
    // After map, which clears the whole table first.
    for (uint8_t self : {EMONMIN, EBINNOT, ELOGNOT})
        OpInverse[self] = self;
}

void IRO_InitOpNegatedCompare()
{
    map(OpNegatedCompare, {{ELESS, EGREATEREQU}, {EGREATER, ELESSEQU}, {EEQU, ENOTEQU}}, true);
}

void IRO_InitOpAssociative() { flags(OpAssociative, {EMUL, EMULV, EADDV, EADD, EAND, EXOR, EOR, EMIN, EMAX}); }

void IRO_InitOpCommutative()
{
    // The equality tests commute but do not associate: (2 == 2) == 1 gives 1, 2 == (2 == 1) gives
    // 0.
    flags(OpCommutative, {EMUL, EMULV, EADDV, EADD, EEQU, ENOTEQU, EAND, EXOR, EOR, EMIN, EMAX});
}

void IRO_InitOpTables()
{
    IRO_InitOpAssigns();
    IRO_InitOpReadsTarget();
    IRO_InitOpBaseOfCompound();
    IRO_InitOpCompoundOfBase();
    IRO_InitOpInverse();
    IRO_InitOpNegatedCompare();
    IRO_InitOpAssociative();
    IRO_InitOpCommutative();
}
