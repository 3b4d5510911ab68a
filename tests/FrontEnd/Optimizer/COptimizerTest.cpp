// The statement clean-up over small hand-built bodies: each case is a body in
// a short notation and the body that must remain.
//
// Notation: "L<n>" defines label n; "goto <n>"; "if <n> <c>" and "ifn <n> <c>"
// jump to label n when the condition c is true (if) or false (ifn), c being
// "0", "1" or "x" (not constant); "e" is an expression statement, "e&<n>"
// one that takes the address of label n; "ret" returns; "nop".
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "FrontEnd/Optimizer/COptimizer.h"

namespace {

// Build turns the notation into a linked statement list and Show turns what remains back into
// text. The deques own the nodes: adding at the end of a deque does not move its elements, so the
// raw pointers between statements, expressions and labels stay valid while a body grows.
class COptimizerTest : public PoolTest {
protected:
    std::deque<Statement> statements;
    std::deque<ENode> enodes;
    std::deque<CodeLabel> labels;

    // Creates labels up to n on demand, so a goto can name a label whose "L" line comes later.
    // Until that line is built, the label's stmt is null.
    CodeLabel *Label(size_t n)
    {
        while (labels.size() <= n) {
            labels.emplace_back();
            std::memset(static_cast<void *>(&labels.back()), 0, sizeof(CodeLabel));
        }
        return &labels[n];
    }
    // Makes a zeroed node of signed int type. Only the low half of the value is set, which is
    // enough for the small constants here.
    ENode *E(uint8_t kind, int value = 0)
    {
        enodes.emplace_back();
        ENode *e = &enodes.back();
        std::memset(static_cast<void *>(e), 0, sizeof *e);
        e->type = kind;
        e->rtype = &stsignedint;
        e->intval.lo = uint32_t(value);
        return e;
    }
    ENode *Condition(const std::string &c)
    {
        if (c == "x") {
            // "x" is a comparison whose left side is turned from a constant into an object
            // reference, so it has no constant value to decide the jump. No object is attached to
            // that node.
            ENode *e = E(EEQU);
            e->left = E(EINTCONST, 1);
            e->right = E(EINTCONST, 2);
            e->left->type = EOBJREF;  // anything but a constant
            return e;
        }
        // The comparison yields 1 for "1" and 0 for anything else.
        return E(EINTCONST, c == "1");
    }

    // Builds the statements in order and returns the first, or null for an empty body.
    Statement *Build(const std::vector<std::string> &body)
    {
        // link points at the field that must receive the next statement, first head and then each
        // next, so the first one needs no special case. The last next is null from the memset.
        Statement *head = nullptr, **link = &head;
        for (const std::string &text : body) {
            std::istringstream in(text);
            std::string word;
            in >> word;
            statements.emplace_back();
            Statement *s = &statements.back();
            std::memset(static_cast<void *>(s), 0, sizeof *s);
            size_t n = 0;
            std::string c;
            if (word[0] == 'L') {
                s->type = ST_LABEL;
                s->label = Label(std::stoul(word.substr(1)));
                // A label and its statement point at each other, so a jump can be followed from
                // its label to the place in the list.
                s->label->stmt = s;
            } else if (word == "goto") {
                in >> n;
                s->type = ST_GOTO;
                s->label = Label(n);
            } else if (word == "if" || word == "ifn") {
                in >> n >> c;
                s->type = word == "if" ? ST_IFGOTO : ST_IFNGOTO;
                s->label = Label(n);
                s->expr = Condition(c);
            } else if (word == "e") {
                s->type = ST_EXPRESSION;
                s->expr = E(EINTCONST, 7);
                // Changing the kind keeps the node from being a constant.
                s->expr->type = EOBJREF;
            } else if (word.rfind("e&", 0) == 0) {
                // Matches the prefix "e&". A plain "e" was taken by the branch above.
                s->type = ST_EXPRESSION;
                s->expr = E(ELABEL);
                s->expr->label = Label(std::stoul(word.substr(2)));
            } else if (word == "ret") {
                s->type = ST_RETURN;
            } else if (word == "nop") {
                s->type = ST_NOP;
            } else {
                ADD_FAILURE() << "bad notation " << text;
            }
            *link = s;
            link = &s->next;
        }
        return head;
    }

    // Prints kinds and label numbers but no expressions: "e&0" and a condition kept from a removed
    // jump both read "e", and "if 0 x" reads "if 0".
    std::string Show(Statement *s)
    {
        std::string out;
        for (; s; s = s->next) {
            if (!out.empty())
                out += "; ";
            // Finds a label's number by its address in the deque, and gives "?" for a label that
            // is not there.
            auto labelNumber = [&](CodeLabel *l) {
                for (size_t i = 0; i < labels.size(); ++i)
                    if (&labels[i] == l)
                        return std::to_string(i);
                return std::string("?");
            };
            switch (s->type) {
            case ST_LABEL: out += "L" + labelNumber(s->label); break;
            case ST_GOTO: out += "goto " + labelNumber(s->label); break;
            case ST_IFGOTO: out += "if " + labelNumber(s->label); break;
            case ST_IFNGOTO: out += "ifn " + labelNumber(s->label); break;
            case ST_EXPRESSION: out += "e"; break;
            case ST_RETURN: out += "ret"; break;
            case ST_NOP: out += "nop"; break;
            default: out += "?"; break;
            }
        }
        return out;
    }
};

// One body in the notation and the text Show must give for it after the clean-up.
struct CleanupCase {
    const char *what;
    std::vector<std::string> body;
    const char *left;
};

TEST_F(COptimizerTest, TidiesJumpsAndRemovesWhatNoPathReaches)
{
    // Several cases need more than one step. In the inverted branch, "if 0 x; goto 1; L0" becomes
    // "ifn 1", and L0 goes because nothing jumps to it any more. In the chain, both gotos end at
    // L1, the code between is unreachable, and the jump left over then leads to the next label, so
    // just "ret" remains.
    const CleanupCase cases[] = {
        {"a jump never taken keeps its condition as an expression", {"if 0 0", "e", "L0", "ret"}, "e; e; ret"},
        {"a jump always taken skips the code before its label", {"ifn 0 0", "e", "L0", "e", "ret"}, "e; e; ret"},
        {"a taken jump on a constant true condition", {"if 0 1", "e", "L0", "ret"}, "e; ret"},
        {"a goto to the next label goes, then the label", {"goto 0", "nop", "L0", "ret"}, "ret"},
        {"a jump to where control falls becomes its condition", {"if 0 x", "L0", "ret"}, "e; ret"},
        {"a branch over one goto is inverted", {"if 0 x", "goto 1", "L0", "e", "L1", "ret"}, "ifn 1; e; L1; ret"},
        {"a branch and goto to one label: the branch goes", {"if 1 x", "goto 1", "e", "L1", "ret"}, "e; ret"},
        {"a chain of gotos shrinks to the end", {"goto 0", "e", "L0", "goto 1", "e", "L1", "ret"}, "ret"},
        {"code after a return goes", {"e", "ret", "e", "ret"}, "e; ret"},
        {"an address-taken label keeps its code", {"e&0", "ret", "L0", "e", "ret"}, "e; ret; L0; e; ret"},
        {"a goto to its own label stays when reached", {"e", "L0", "goto 0"}, "e; L0; goto 0"},
        {"a body of nops comes back empty", {"nop", "nop"}, ""},
        {"a loop stays", {"L0", "e", "if 0 x", "ret"}, "L0; e; if 0; ret"},
    };
    for (const CleanupCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Labels go together with the statements they point to, and numbering starts again at 0
        // for the next body. Expression nodes may stay, as no later body refers to them.
        statements.clear();
        labels.clear();
        Statement *head = Build(c.body);
        // The head is passed by address because the first statement can be removed. For the body
        // of nops it comes back null, which Show prints as an empty string.
        COptimizer_RemoveUnreachableStatements(nullptr, &head);
        EXPECT_EQ(Show(head), c.left);
    }
}

}  // namespace
