// Reading back what the loop services build in tests: the loops of a list
// built by hand, and the value of count code for given variable values.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

// Variables and flow graph of the list from `head` to `tail`.
inline void BuildListGraph(LinearNode *head, LinearNode *tail)
{
    IRO_FirstLinear = head;
    IRO_LastLinear = tail;
    IRO_SetReffedFlags(head);
    IRO_FindVariables();
    ASSERT_TRUE(IRO_BuildflowGraph(head));
}

// Flow graph, variables and loops of the list from `head` to `tail`.
inline void AnalyzeLoops(LinearNode *head, LinearNode *tail)
{
    ASSERT_NO_FATAL_FAILURE(BuildListGraph(head, tail));
    IRO_ComputeDominators();
    IRO_FindLoops();
    ASSERT_NE(IRO_LoopList, nullptr);
}

// The value of count code for given variable values: constants, loads of
// the variables, addresses of objects (the value given for the object),
// conversions, arithmetic and the tests a condition joins.
inline int64_t Evaluate(LinearNode *n, const std::function<int64_t(Object *)> &value)
{
    auto fit = [](int64_t v, Type *t) {
        uint64_t raw = uint64_t(v);
        IRO_NormalizeConstForType(&raw, t);
        return int64_t(raw);
    };
    auto isUnsigned = [](Type *t) { return IRO_IsUnsigned(t); };
    switch (n->kind) {
    case LK_OPERAND:
        if (n->op == EOBJREF)
            return value(n->enode->object);
        return fit(int64_t(IRO_IntConstValue(n)), n->type);
    case LK_MONADIC:
        if (n->op == EINDIRECT)
            return fit(value(n->a->enode->object), n->type);
        if (n->op == EMONMIN)
            return fit(int64_t(0 - uint64_t(Evaluate(n->a, value))), n->type);
        EXPECT_EQ(n->op, ETYPCON);
        return fit(Evaluate(n->a, value), n->type);
    case LK_DIADIC: {
        int64_t a = Evaluate(n->a, value), b = Evaluate(n->b, value);
        bool u = isUnsigned(n->a->type);
        switch (n->op) {
        case EADD: return fit(int64_t(uint64_t(a) + uint64_t(b)), n->type);
        case ESUB: return fit(int64_t(uint64_t(a) - uint64_t(b)), n->type);
        case EMUL: return fit(int64_t(uint64_t(a) * uint64_t(b)), n->type);
        case EDIV: return fit(u ? int64_t(uint64_t(a) / uint64_t(b)) : a / b, n->type);
        case EMODULO: return fit(u ? int64_t(uint64_t(a) % uint64_t(b)) : a % b, n->type);
        case ESHL: return fit(int64_t(uint64_t(a) << b), n->type);
        case EAND: return fit(a & b, n->type);
        case EOR: return fit(a | b, n->type);
        case EXOR: return fit(a ^ b, n->type);
        case EEQU: return a == b;
        case ENOTEQU: return a != b;
        case ELOR: return a || b;
        case ESHR: return fit(u ? int64_t(uint64_t(a) >> b) : a >> b, n->type);
        case ELESSEQU: return u ? uint64_t(a) <= uint64_t(b) : a <= b;
        case EGREATEREQU: return u ? uint64_t(a) >= uint64_t(b) : a >= b;
        case ELESS: return u ? uint64_t(a) < uint64_t(b) : a < b;
        case EGREATER: return u ? uint64_t(a) > uint64_t(b) : a > b;
        case ELAND: return a && b;
        default: ADD_FAILURE() << "operator " << int(n->op);
        }
    }
    default: ADD_FAILURE() << "node kind " << int(n->kind);
    }
    return 0;
}
