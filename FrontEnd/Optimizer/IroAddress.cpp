/*
 * Takes address sums apart and reorders them. The IRO_DecomposeAddress overloads share `walk`,
 * which hands over the leaves of a linear EADD tree from left to right; one sorts them into the
 * three lists of AddrTerms, the other just collects them. IRO_RearrangeSubscripts works
 * separately, on front-end expression trees, and changes them in place.
 */
#include "FrontEnd/Optimizer/IroAddress.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/Optimizer/IroLinear.h"

namespace {

bool isAdd(const LinearNode *n) { return n && n->kind == LK_DIADIC && n->op == EADD; }

bool isIntConstTerm(const LinearNode *n)
{
    // The type must be an integer too: a constant typed as a pointer ends up among the variable
    // terms.
    return n->kind == LK_OPERAND && n->enode && n->enode->type == EINTCONST && n->type && n->type->kind == TK_INT;
}

void classify(LinearNode *n, AddrTerms *t, IRO_Allocator allocate)
{
    if (isIntConstTerm(n)) {
        ++t->numConstTerms;
        IRO_PushNodeCell(n, &t->ConstTerms, allocate);
    } else if (n->kind == LK_OPERAND && n->enode && n->enode->type == EOBJREF) {
        ++t->numBaseTerms;
        IRO_PushNodeCell(n, &t->BaseTerms, allocate);
    } else {
        ++t->numVarTerms;
        IRO_PushNodeCell(n, &t->VarTerms, allocate);
    }
}

// Recurses to the left and loops to the right, so a long right-hand chain costs no stack. `root`
// must be a sum, because its operands are read without a test and it is never visited itself.
template <typename Visit> void walk(LinearNode *root, Visit &&visit)
{
    LinearNode *cur = root;
    for (;;) {
        if (isAdd(cur->a))
            walk(cur->a, visit);
        else if (cur->a)
            visit(cur->a);
        if (isAdd(cur->b)) {
            cur = cur->b;
            continue;
        }
        if (cur->b)
            visit(cur->b);
        return;
    }
}

int64_t intOf(const ENode *e)
{
    // Going through uint32_t keeps a negative low word from spreading its sign over the high one.
    return int64_t(uint64_t(uint32_t(e->intval.lo)) | uint64_t(uint32_t(e->intval.hi)) << 32);
}

void setInt(ENode *e, int64_t v)
{
    e->intval.lo = decltype(e->intval.lo)(uint32_t(uint64_t(v)));
    e->intval.hi = decltype(e->intval.hi)(uint32_t(uint64_t(v) >> 32));
}

}  // namespace

void IRO_InitAddrTerms(AddrTerms *terms, LinearNode *root)
{
    *terms = AddrTerms{};
    terms->root = root;
}

AddrTermCell *IRO_PushNodeCell(LinearNode *node, AddrTermCell **head, IRO_Allocator allocate)
{
    auto *cell = static_cast<AddrTermCell *>(allocate(sizeof(AddrTermCell)));
    AddrTermCell *old = *head;
    cell->node = node;
    cell->next = old;
    *head = cell;
    return old;
}

void IRO_DecomposeAddress(LinearNode *root, AddrTerms *terms, IRO_Allocator allocate)
{
    walk(root, [&](LinearNode *n) { classify(n, terms, allocate); });
}

void IRO_DecomposeAddress(LinearNode *root, std::vector<LinearNode *> &terms)
{
    walk(root, [&](LinearNode *n) { terms.push_back(n); });
}

void IRO_RearrangeSubscripts(ENode *n)
{
    if (!n || n->type != EADD || !n->left || !n->right)
        return;
    if (n->left->type == EMUL) {
        ENode *t = n->left;
        n->left = n->right;
        n->right = t;
        n->flags ^= 0x20;
    }
    // Inner sums first, so that longer chains fold step by step: x + i*400 + j*40 + k*4 becomes x
    // + (j + i*10)*40 + k*4, then x + (k + (j + i*10)*10)*4.
    if (n->left->type == EADD)
        IRO_RearrangeSubscripts(n->left);
    ENode *l = n->left, *r = n->right;
    if (l->type == EADD && l->right && l->right->type == EMUL && r->type == EMUL && l->right->right &&
        l->right->right->type == EINTCONST && r->right && r->right->type == EINTCONST) {
        int64_t c1 = intOf(l->right->right), c2 = intOf(r->right);
        // The first two tests must precede the remainder, which is undefined for a zero divisor
        // and for INT64_MIN with -1. Scales 6 and 4 leave a remainder of 2, so that sum stays as
        // it is.
        if (c2 != 0 && !(c2 == -1 && c1 == INT64_MIN) && c1 % c2 == 0) {
            ENode *x = l->left, *mulY = l->right, *z = r->left;
            setInt(mulY->right, c1 / c2);
            // n = x + ((z + y * (c1 / c2)) * c2), reusing the nodes.
            l->left = z;
            l->right = mulY;
            // The reused node was an address sum and now adds indexes, so it takes the product's
            // type.
            l->rtype = r->rtype;
            r->left = l;
            n->left = x;
            n->right = r;
        }
    }
}
