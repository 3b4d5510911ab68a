// The statement parser: reads the statements of a function body and
// lowers every control structure to labels, jumps and conditional jumps as
// it goes; keeps the block scopes and the lifetime markers of their locals;
// records switch cases; converts return values; parses GCC statement
// expressions for the expression parser.
#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/C/CExprNew.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserTentative.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

// The implicit conversion of a value to a type (the conversion module's).
ENode *CConv_ImplicitConvert(ENode *e, Type *type, uint32_t qual, bool report);

namespace {

// The innermost open block. CFunc_OpenBlock pushes by linking the old value through `enclosing`
// and CFunc_CloseBlock pops it, so blocks have to close in the reverse order of opening. Null
// means no block is open.
BlockRecord *gBlock = nullptr;

int16_t next() { return CParser_NextToken(); }

// No constructor runs: the record is raw function memory set to zero, so T must be a plain struct
// for which all-zero is a valid start. Callers lean on that. parseSwitch, for one, tests `cases`,
// `dependentcases` and `defaultlabel` without ever having set them.
template <typename T> T *functionRecord()
{
    T *record = static_cast<T *>(Mem_FunctionAlloc(sizeof(T)));
    Mem_Clear(record, sizeof(T));
    return record;
}

EHActionRecord *currentActions() { return CExcept_CurrentActions; }

bool isDependentType(Type *t);
// A null node or one without a type counts as not dependent, which lets parseCase ask about a
// missing upper bound without a test of its own.
bool isDependent(ENode *e) { return e && e->rtype && isDependentType(e->rtype); }
bool isDependentType(Type *t) { return t && (t->kind == TK_TEMPLDEP || t->kind == TK_TEMPLDEP_EXPR); }

// Ties the label and its statement together both ways. The link back from the label is what
// CFunc_ParseStatement tests to find a user label defined twice; appendGoto leaves it alone, so a
// label that has merely been jumped to does not look defined.
Statement *placeLabel(CodeLabel *l)
{
    Statement *s = CFunc_AppendStatement(ST_LABEL);
    s->label = l;
    l->stmt = s;
    return s;
}

Statement *appendGoto(CodeLabel *l)
{
    Statement *s = CFunc_AppendStatement(ST_GOTO);
    s->label = l;
    return s;
}

void appendExpression(ENode *e) { CFunc_AppendStatement(ST_EXPRESSION)->expr = e; }

// The label is made at its first mention, whether that is a goto or the definition, so a forward
// `goto done;` and the later `done:` share one CodeLabel.
CodeLabel *userLabel(NameNode *name)
{
    for (CodeLabel *l = CFunc_UserLabels; l; l = l->next)
        if (l->name == name)
            return l;
    CodeLabel *l = CFunc_NewLabel();
    l->name = name;
    l->next = CFunc_UserLabels;
    CFunc_UserLabels = l;
    return l;
}

// A token that a missing one is reported at: reported and parsing goes on.
void expect(int16_t token, int error)
{
    if (CurTokenCode == token)
        next();
    else
        CError_Error(error);
}

// The `;` that ends a statement.
void requireSemicolon()
{
    if (CurTokenCode == ';') {
        CPrep_ResetTokenBuffer();
        next();
        CError_ResetLastErrorPos();
        return;
    }
    // The skip may stop at something other than a semicolon. That token stays current for the
    // caller to deal with.
    CError_ErrorSkipConstruct(24);
    if (CurTokenCode == ';')
        next();
}

// `;` right after the `)` of if, while, for or after else.
void checkUnwantedSemicolon()
{
    if (copts.warn_possunwant && CurTokenCode == ';' && CurTokenFlags == 0)
        CError_Warning(107);
}

bool declarationAhead(bool withDeclarator, int16_t endToken)
{
    return CParser_IsDeclarationAhead(withDeclarator, false, false, false, endToken);
}

// The reference node stands for the object's address, so one EINDIRECT gives the object itself. If
// the object is a pointer whose qualifier has bit 0x20, a second EINDIRECT goes through it and the
// result has the target's type, not the pointer's.
ENode *objectValue(Object *o)
{
    ENode *ref = CExpr_NewObjRefNode(o, true);
    ENode *e = CExpr_NewMonadicNode(ref, EINDIRECT);
    e->rtype = o->type;
    if (o->type->kind == TK_POINTER && (static_cast<PointerType *>(o->type)->qual & 0x20)) {
        ENode *d = CExpr_NewMonadicNode(e, EINDIRECT);
        d->rtype = static_cast<PointerType *>(o->type)->target;
        return d;
    }
    return e;
}

// Joins the two halves. Passing through uint32_t keeps either half from being sign-extended: hi 0
// with lo 0xFFFFFFFF gives 4294967295, not -1.
int64_t signedValue(const CInt64 &v) { return int64_t((uint64_t(uint32_t(v.hi)) << 32) | uint32_t(v.lo)); }

// Relies on the order of the IT_ enumerators, with the integer types up to IT_ULONGLONG. An
// enumeration has a kind of its own and answers false.
bool isIntegral(Type *t) { return t && t->kind == TK_INT && static_cast<IntegralType *>(t)->integral <= IT_ULONGLONG; }

bool hasDestructedTemp(ENode *e)
{
    bool found = false;
    CExpr_WalkExpr(
        e,
        [](ENode *n, void *ctx) {
            if (n->type == ETEMP && n->needsDestruction)
                *static_cast<bool *>(ctx) = true;
        },
        &found);
    return found;
}

// warning 227 on the address of a local or a temporary
bool isLocalAddress(ENode *e)
{
    while (e->type == ECOMMA)
        e = e->right;
    if (e->type == ETEMP)
        return true;
    if (e->type == EOBJREF && e->object && e->object->datatype == DATA_KIND_LOCAL)
        return true;
    if (e->type == EADD || e->type == ESUB)
        return isLocalAddress(e->left) || isLocalAddress(e->right);
    return false;
}

// The checks cover everything the cast needs. A current function that is missing or has no
// function type is an internal error, so callers use the result untested.
FunctionType *currentFunctionType()
{
    Object *f = CScope_CurrentFunction;
    if (!f || f->otype != ENTRY_KIND_OBJECT ||
        (f->datatype != DATA_KIND_FUNCTION && f->datatype != DATA_KIND_VFUNCTION) || !f->type ||
        f->type->kind != TK_FUNC)
        CError_Internal("FrontEnd/C/CFunc", __LINE__);
    return static_cast<FunctionType *>(f->type);
}

bool isCtorOrDtor(FunctionType *ft) { return ft->flags & (FUNC_FLAGS_CONSTRUCTOR | FUNC_FLAGS_DESTRUCTOR); }

// ---- statements ---------------------------------------------------------

// After a label: whether the labelled statement follows (a `}` may end the
// block instead under gcc_extensions).
bool labelledStatementFollows(bool warnAtClose)
{
    // The brace is left current, since CFunc_CompoundStatement ends its block on it.
    if (CurTokenCode == '}' && copts.gcc_extensions) {
        if (warnAtClose && copts.extended_errorcheck)
            CError_Warning(24);
        return false;
    }
    return true;
}

// True sends CFunc_ParseStatement round its loop to read the labelled statement, false ends the
// statement here. Outside a switch the error is reported, but the values and the colon are still
// read so that parsing goes on at the right place.
bool parseCase(StatementContext *ctx)
{
    SwitchInfo *si = ctx->switchinfo;
    if (!si)
        CError_Error(70);
    next();
    ENode *low = CExpr_ParseIntegralConstExpr();
    ENode *high = nullptr;
    if (CurTokenCode == CTOK_ELLIPSIS && !copts.ANSI_strict) {
        next();
        high = CExpr_ParseIntegralConstExpr();
    }
    if (si) {
        CodeLabel *l = CFunc_NewLabel();
        placeLabel(l);
        // parseSwitch leaves the type null when the selector is dependent. There is then nothing
        // to convert the values to, so even constant cases are put aside as expressions, and the
        // duplicate check of CFunc_AddSwitchCase does not run for them.
        if (!si->type || isDependent(low) || isDependent(high)) {
            auto *dc = functionRecord<DependentCase>();
            dc->label = l;
            dc->lowexpr = low;
            dc->highexpr = high;
            dc->next = static_cast<DependentCase *>(si->dependentcases);
            si->dependentcases = dc;
        } else if (low->type != EINTCONST || (high && high->type != EINTCONST)) {
            CError_Error(25);
        } else {
            CFunc_AddSwitchCase(si, low, high, l);
        }
    }
    if (CurTokenCode != ':') {
        CError_ErrorSkipConstruct(71);
        if (CurTokenCode == ';')
            next();
        return false;
    }
    next();
    return labelledStatementFollows(true);
}

// Unlike parseCase, a missing colon does not give up the labelled statement. After a second
// `default` is reported, the newer label takes the place of the older one.
bool parseDefault(StatementContext *ctx)
{
    SwitchInfo *si = ctx->switchinfo;
    if (!si)
        CError_Error(70);
    next();
    if (CurTokenCode == ':')
        next();
    else
        CError_Error(71);
    if (si) {
        if (si->defaultlabel)
            CError_Error(74);
        CodeLabel *l = CFunc_NewLabel();
        placeLabel(l);
        si->defaultlabel = l;
    }
    return labelledStatementFollows(true);
}

// The condition jumps to elseLabel when false and otherwise falls into the first branch. With an
// else, that branch ends in a goto over the second one: ifnot c goto L1; A; goto L2; L1: B; L2.
void parseIf(StatementContext *ctx)
{
    next();
    expect('(', 15);
    BlockRecord *blk = nullptr;
    ENode *cond = CFunc_ParseCondition(&blk, true);
    CodeLabel *elseLabel = CFunc_NewLabel();
    CFunc_GenConditionalJump(false, cond, elseLabel, false);
    expect(')', 16);
    checkUnwantedSemicolon();
    CFunc_CompoundStatement(ctx);
    if (CurTokenCode == CTOK_ELSE) {
        next();
        CodeLabel *end = CFunc_NewLabel();
        appendGoto(end);
        placeLabel(elseLabel);
        checkUnwantedSemicolon();
        CFunc_CompoundStatement(ctx);
        placeLabel(end);
    } else {
        placeLabel(elseLabel);
    }
    // Set when the condition declared a variable. The block stays open over both branches, so the
    // name is visible in the else part too, and is closed after the last label so that either path
    // reaches its scope-end markers.
    if (blk)
        CFunc_CloseBlock(blk);
}

void parseSwitch(StatementContext *ctx)
{
    next();
    expect('(', 15);
    BlockRecord *blk = nullptr;
    ENode *value = CFunc_ParseCondition(&blk, false);
    // The statement goes in before the body is read, so the case labels follow it; `si` is then
    // filled through the context while the body is parsed.
    Statement *sw = CFunc_AppendStatement(ST_SWITCH);
    SwitchInfo *si = functionRecord<SwitchInfo>();
    sw->switchInfo = si;
    if (!isDependent(value)) {
        value = CExpr_ClassToIntegral(value);
        si->type = value->rtype;
    }
    sw->expr = value;
    expect(')', 16);
    // A copy, so the caller's context is untouched. The continue label is carried over as it is:
    // `continue` inside a switch goes to the enclosing loop, while `break` ends the switch.
    StatementContext inner = *ctx;
    inner.switchinfo = si;
    CodeLabel *breakLabel = inner.breaklabel = CFunc_NewLabel();
    CFunc_CompoundStatement(&inner);
    // A value that matches no case leaves the switch when there is no default.
    if (!si->defaultlabel)
        si->defaultlabel = breakLabel;
    // With no cases to choose from, the selector is still evaluated for its effects and an
    // unconditional jump follows. `switch (f()) { default: g(); }` becomes f(); goto L1; L1: g();
    // and then the break label.
    if (!si->cases && !si->dependentcases) {
        sw->type = ST_EXPRESSION;
        sw->switchInfo = nullptr;
        Statement *g = CFunc_InsertStatement(ST_GOTO, sw);
        g->label = si->defaultlabel;
        // This goto is inserted behind `sw`, not appended, so its action chain is set by hand. The
        // body's block has closed by now, and the current chain is again the one from outside the
        // body.
        g->actions = currentActions();
    }
    placeLabel(breakLabel);
    if (blk)
        CFunc_CloseBlock(blk);
}

// Lays the loop out in one of three ways. An expression condition is tested at the bottom: goto
// bottom; top: body; cont: increment; bottom: if c goto top; brk. A condition that declares a
// variable is tested at the top, with a goto back to top after the increment. An empty for
// condition has that goto and no test at all.
void parseLoop(StatementContext *ctx, bool isFor)
{
    next();
    if (CurTokenCode != '(') {
        CError_ErrorSkipConstruct(15);
        if (CurTokenCode == ';')
            next();
        return;
    }
    next();
    BlockRecord *blk = nullptr;
    if (isFor) {
        if (CurTokenCode != ';') {
            // C before C99 has no declarations here, so whatever stands first is read as an
            // expression.
            if (!(copts.cplusplus || copts.c9x) || !declarationAhead(true, 0)) {
                ENode *e = CExpr_ParseExpression();
                if (!isDependent(e))
                    CExpr_CheckNoSideEffect(e);
                appendExpression(e);
            } else {
                // Under ARM_scoping no block is opened, so the declared name goes into the
                // surrounding scope and outlives the loop.
                if (!copts.ARM_scoping)
                    blk = CFunc_OpenBlock();
                CFunc_ParseLocalDeclaration();
                // The declaration entered no name, so the block serves nothing. Clearing the
                // pointer keeps the end of the loop from closing it a second time.
                if (blk && CScope_IsEmpty(CScope_Current)) {
                    CFunc_CloseBlock(blk);
                    blk = nullptr;
                }
            }
        }
        if (CurTokenCode == ';')
            next();
        else {
            CError_ErrorSkipConstruct(24);
            if (CurTokenCode == ';')
                next();
        }
    }
    CodeLabel *top = CFunc_NewLabel(), *cont = CFunc_NewLabel(), *brk = CFunc_NewLabel();
    // Paired with the lowering at the end of the loop. The early return for a missing parenthesis
    // comes before this, so it leaves the weight balanced.
    CFunc_RaiseLoopWeight();
    ENode *cond = nullptr;
    CodeLabel *bottom = nullptr;
    bool hadCondition = true;
    // The first semicolon is already gone, so one here means an empty condition, as in `for (;;)`.
    // It is consumed at once, and hadCondition tells the code below not to ask for it again.
    if (isFor && CurTokenCode == ';') {
        placeLabel(top);
        next();
        hadCondition = false;
    } else if (!copts.cplusplus || copts.ARM_scoping || !declarationAhead(true, '=')) {
        bottom = CFunc_NewLabel();
        appendGoto(bottom);
        placeLabel(top);
        // Parsed now, because the source has it here, but held back until the body is done and
        // emitted behind the bottom label.
        cond = CFunc_ParseCondition(&blk, true);
    } else {
        placeLabel(top);
        cond = CFunc_ParseCondition(&blk, true);
        CFunc_GenConditionalJump(false, cond, brk, true);
    }
    ENode *increment = nullptr;
    if (isFor) {
        if (hadCondition) {
            if (CurTokenCode == ';')
                next();
            else
                CError_Error(24);
        }
        if (CurTokenCode != ')') {
            // Like the condition, the increment is read before the body and emitted after it. It
            // goes behind the continue label, so `continue` still runs it.
            increment = CExpr_ParseExpression();
            if (!isDependent(increment))
                CExpr_CheckNoSideEffect(increment);
        }
    }
    expect(')', 16);
    checkUnwantedSemicolon();
    StatementContext inner = *ctx;
    inner.continuelabel = cont;
    inner.breaklabel = brk;
    CFunc_CompoundStatement(&inner);
    placeLabel(cont);
    if (increment)
        appendExpression(increment);
    if (!bottom) {
        appendGoto(top);
    } else {
        placeLabel(bottom);
        CFunc_GenConditionalJump(true, cond, top, true);
    }
    CFunc_LowerLoopWeight();
    placeLabel(brk);
    // Closed after the break label, so the scope-end markers are reached both by a break and by a
    // failed condition.
    if (blk)
        CFunc_CloseBlock(blk);
}

void parseDo(StatementContext *ctx)
{
    next();
    CFunc_RaiseLoopWeight();
    CodeLabel *top = CFunc_NewLabel();
    placeLabel(top);
    // The continue label is placed in front of the condition, so `continue` in a do loop still
    // performs the test instead of starting the body again.
    StatementContext inner = *ctx;
    inner.continuelabel = CFunc_NewLabel();
    inner.breaklabel = CFunc_NewLabel();
    CFunc_CompoundStatement(&inner);
    placeLabel(inner.continuelabel);
    if (CurTokenCode != CTOK_WHILE)
        CError_Error(6);
    next();
    expect('(', 15);
    ENode *cond = CExpr_ParseExpression();
    // These are the steps CFunc_ParseCondition takes for an expression. That function is not used
    // because it would also accept a declaration, which a do condition cannot be.
    if (!isDependent(cond)) {
        CExpr_CheckUnwantedAssignment(cond);
        cond = CExpr_ConditionOperand(cond);
    }
    expect(')', 16);
    CFunc_GenConditionalJump(true, cond, top, true);
    CFunc_LowerLoopWeight();
    placeLabel(inner.breaklabel);
    requireSemicolon();
}

void parseGoto()
{
    next();
    if (CurTokenCode == CTOK_IDENT) {
        appendGoto(userLabel(CurTokenName));
        next();
        requireSemicolon();
        return;
    }
    if (CurTokenCode == '*' && !copts.ANSI_strict) {
        next();
        ENode *target = CExpr_ParseExpression();
        if (!isDependent(target) && target->rtype->kind != TK_POINTER) {
            CError_Error(47);
            // After the error a zero typed as a void pointer stands in, so the statement still
            // gets an operand of pointer type.
            target = CExpr_NewIntZero();
            target->rtype = CDecl_NewPointerType(&stvoid);
        }
        Statement *s = CFunc_AppendStatement(ST_GOTOEXPR);
        s->expr = target;
        // A computed jump has no known target, so the clean-ups it would
        // have to run cannot be placed.
        if (s->actions)
            CError_Error(91);
        requireSemicolon();
        return;
    }
    CError_ErrorSkipConstruct(8);
    if (CurTokenCode == ';')
        next();
}

// The target is null when the context has no loop or switch to leave or continue. That is reported
// and no jump is appended.
void parseJump(CodeLabel *target)
{
    next();
    if (target)
        appendGoto(target);
    else
        CError_Error(70);
    requireSemicolon();
}

// Chooses among three forms: a bare return, a value kept as written because its type or the result
// type still depends on a template, and a value converted for the result. A context without a
// result type counts as void.
void parseReturn(StatementContext *ctx)
{
    next();
    FunctionType *ft = currentFunctionType();
    Type *result = ctx->resulttype ? ctx->resulttype : &stvoid;
    if ((result->kind == TK_VOID && !copts.cplusplus) || isCtorOrDtor(ft)) {
        // The value is parsed just to get past it; no statement is made from it.
        if (CurTokenCode != ';') {
            CError_Error(216);
            CExpr_ParseCommaExpr();
        }
        CFunc_AppendStatement(ST_RETURN);
        requireSemicolon();
        return;
    }
    if (CurTokenCode == ';') {
        if (result->kind != TK_VOID && (copts.warn_missingreturn || copts.cplusplus))
            CError_Warning(85);
        CFunc_AppendStatement(ST_RETURN);
        requireSemicolon();
        return;
    }
    ENode *value = CExpr_ParseCommaExpr();
    if (!isDependent(value) && !isDependentType(result) && !CTemplFunc_KeepsReturnValue(value, result)) {
        // C++ lets `return f();` stand in a void function when f() is void too. The call becomes a
        // statement of its own, followed by a return without a value. A value of another type is
        // reported but emitted the same way.
        if (result->kind == TK_VOID) {
            if (value->rtype->kind != TK_VOID)
                CError_Error(216);
            appendExpression(value);
            CFunc_AppendStatement(ST_RETURN);
        } else {
            Statement *s = CFunc_AppendStatement(ST_RETURN);
            s->expr = CFunc_ConvertReturnValue(value);
            if (result->kind == TK_POINTER && isLocalAddress(s->expr))
                CError_Warning(227);
        }
    } else {
        CFunc_AppendStatement(ST_RETURN)->expr = value;
    }
    requireSemicolon();
}

void parseAsm()
{
    next();
    // Noted before the assembler parser moves on, since the closing token to ask for depends on
    // the opening one. The parenthesized form needs a semicolon, after a brace it is optional, and
    // with neither opener nothing more is read here.
    bool paren = CurTokenCode == '(', brace = CurTokenCode == '{';
    InlineAsm_ParseStatement();
    if (paren) {
        expect(')', 16);
        requireSemicolon();
    } else if (brace) {
        expect('}', 31);
        if (CurTokenCode == ';')
            next();
    }
}

void parseTry(StatementContext *ctx) { CExcept_ParseTryBlock(ctx, false); }

void parseNamespaceAlias()
{
    next();
    if (CurTokenCode != CTOK_IDENT) {
        CError_Error(8);
        CError_ErrorSkipConstruct(22);
        if (CurTokenCode == ';')
            next();
        return;
    }
    NameNode *name = CurTokenName;
    // Peeked at rather than read, because CScope_ParseNamespaceAlias wants the alias name current
    // with the `=` still to come.
    if (CParser_PeekToken() != '=') {
        CError_ErrorSkipConstruct(22);
        if (CurTokenCode == ';')
            next();
        return;
    }
    CScope_ParseNamespaceAlias(name);
    requireSemicolon();
}

void parseUsing()
{
    if (next() == CTOK_NAMESPACE) {
        next();
        CScope_ParseUsingDirective(CScope_Current);
    } else {
        CScope_ParseUsingDeclaration(CScope_Current, 0);
    }
    requireSemicolon();
}

// ---- conditions ------------------------------------------------------------

ENode *parseConditionDeclaration(BlockRecord **blockvar)
{
    // A block opened for the declaration in a for's first part is used again, so in `for (int i =
    // 0; int j = f(i); )` both names live in one scope.
    if (!*blockvar)
        *blockvar = CFunc_OpenBlock();
    CFunc_SetCurrentStatementPos();
    DeclaratorInfo d{};
    CParser_GetDeclSpecs(&d, false);
    // Copied before the declarator is parsed, since reading it moves the current token on.
    Token token = *CPrep_CurrentTokenRecord();
    CDecl_ParseDeclarator(&d);
    ENode *result = nullptr;
    if (!d.name) {
        CError_Error(35);
    } else if (d.storageclass == SCLASS_EXTERN || d.storageclass == SCLASS_TYPEDEF) {
        CError_Error(78);
    } else if (d.type->kind == TK_FUNC || d.type->kind == TK_ARRAY) {
        CError_Error(47);
    } else if (CurTokenCode == '=') {
        if (Object *o = CFunc_ParseLocalDeclarator(&d, &token))
            result = objectValue(o);
    }
    // Whatever went wrong, the caller gets an expression: a zero takes the place of the missing
    // value.
    if (!result) {
        if (d.name && CurTokenCode != '=')
            CError_Error(42);
        result = CExpr_NewIntZero();
    }
    // An empty block can only be one opened above, because parseLoop has already closed a
    // first-part block that holds no name. Clearing the pointer stops the caller from closing it
    // again.
    if (CScope_IsEmpty(CScope_Current)) {
        CFunc_CloseBlock(*blockvar);
        *blockvar = nullptr;
    }
    return result;
}

}  // namespace

// ---- blocks ----------------------------------------------------------------

void CFunc_ParseStatementMovingOn(StatementContext *ctx)
{
    // Every token of one macro expansion has the same source position, and
    // the buffer restarts at each `;`: only the stream offset tells whether
    // the statement read anything.
    int16_t code = CurTokenCode;
    uint64_t before = CPrep_StreamOffset();
    CFunc_ParseStatement(ctx);
    // Guarantees progress. Without this step the loop in CFunc_CompoundStatement would spin
    // forever on a token that no statement takes. The closing brace and the end of input are left
    // alone because that loop stops on them.
    if (CurTokenCode == code && CPrep_StreamOffset() == before && CurTokenCode != '}' && CurTokenCode != CTOK_EOF)
        next();
}

BlockRecord *CFunc_CurrentBlock() { return gBlock; }

// Changes the block pointer alone. The current scope and the action chain, which CFunc_OpenBlock
// and CFunc_CloseBlock move along with it, are left to the caller.
void CFunc_SetCurrentBlock(BlockRecord *block) { gBlock = block; }

BlockRecord *CFunc_OpenBlock()
{
    BlockRecord *b = functionRecord<BlockRecord>();
    b->enclosing = gBlock;
    b->actions = currentActions();
    b->scope = CScope_Current;
    b->fpcontract = copts.stdc_fp_contract;
    b->fenvaccess = copts.stdc_fenv_access;
    ScopeRecord *scope = CScope_NewNamespace(nullptr, false);
    scope->parent = CScope_Current;
    CScope_Current = scope;
    gBlock = b;
    return b;
}

void CFunc_CloseBlock(BlockRecord *b)
{
    Statement *last = CFunc_InsertionPoint();
    // A statement carries the action chain in force when it was appended. If the chain has changed
    // since the last one, for instance through an object registered after its initialization, an
    // empty expression is added so that some statement carries the final chain.
    if (last && last->actions != currentActions())
        appendExpression(CExpr_NewIntZero());
    // Marks the end of each local's lifetime, newest first because CFunc_RegisterBlockLocal adds
    // at the front. The markers go in before the chain is restored below, so they still belong to
    // the block.
    for (ObjectList *l = b->locals; l; l = l->next) {
        ENode *end = CExpr_NewENode(ESCOPEEND);
        end->rtype = &stvoid;
        end->object = l->object;
        appendExpression(end);
    }
    copts.stdc_fp_contract = b->fpcontract;
    copts.stdc_fenv_access = b->fenvaccess;
    // The block's objects end here: what follows runs without their actions.
    CExcept_CurrentActions = b->actions;
    gBlock = b->enclosing;
    CScope_Current = b->scope;
}

void CFunc_RegisterBlockLocal(Object *object)
{
    if (!gBlock)
        return;
    ObjectList *cell = functionRecord<ObjectList>();
    cell->object = object;
    cell->next = gBlock->locals;
    gBlock->locals = cell;
}

// Also reads the body of an if, loop or switch that has no braces. Such a single statement gets a
// block too, so a name it declares does not leak into the surrounding scope.
void CFunc_CompoundStatement(StatementContext *ctx)
{
    BlockRecord *b = CFunc_OpenBlock();
    if (CurTokenCode == '{') {
        next();
        // In C before C99 declarations come first in a block. CFunc_ParseStatement does not look
        // for any in this mode, so they must be taken here.
        if (!copts.cplusplus && !copts.c9x) {
            while (CurTokenCode != '}' && CurTokenCode != CTOK_EOF && declarationAhead(false, 0)) {
                CFunc_ParseLocalDeclaration();
                requireSemicolon();
            }
        }
        while (CurTokenCode != '}' && CurTokenCode != CTOK_EOF)
            CFunc_ParseStatementMovingOn(ctx);
        // Done while the brace is still current, so that what closing the block appends gets the
        // position of the block's end.
        CFunc_SetCurrentStatementPos();
        if (CurTokenCode == '}')
            next();
        else
            CError_Error(31);
    } else {
        CFunc_ParseStatement(ctx);
    }
    CFunc_CloseBlock(b);
}

void CFunc_ParseStatement(StatementContext *ctx)
{
    // Nested statements recurse: a depth far beyond any real program ends
    // the compile before the stack does.
    constexpr int kMaxDepth = 1024;
    static int depth = 0;
    // The destructor lowers the count on every return path below, of which there are many.
    struct Depth {
        Depth() { ++depth; }
        ~Depth() { --depth; }
    } nesting;
    if (depth > kMaxDepth)
        CError_FatalError(42);
    // Labels are read in a loop: a long run of case labels nests nothing.
    for (;;) {
        CFunc_SetCurrentStatementPos();
        switch (CurTokenCode) {
        case '{': CFunc_CompoundStatement(ctx); return;
        case ';': next(); return;
        case CTOK_CASE:
            if (parseCase(ctx))
                continue;
            return;
        case CTOK_DEFAULT:
            if (parseDefault(ctx))
                continue;
            return;
        case CTOK_IF: parseIf(ctx); return;
        case CTOK_SWITCH: parseSwitch(ctx); return;
        case CTOK_WHILE: parseLoop(ctx, false); return;
        case CTOK_FOR: parseLoop(ctx, true); return;
        case CTOK_DO: parseDo(ctx); return;
        case CTOK_GOTO: parseGoto(); return;
        case CTOK_CONTINUE: parseJump(ctx->continuelabel); return;
        case CTOK_BREAK: parseJump(ctx->breaklabel); return;
        case CTOK_RETURN: parseReturn(ctx); return;
        case CTOK_ASM: parseAsm(); return;
        case CTOK_TRY:
            if (copts.cplusplus) {
                parseTry(ctx);
                return;
            }
            // Outside C++ this token starts no statement of its own and falls through to the
            // declaration and expression code below.
            break;
        case CTOK_SEH_TRY: CExcept_ParseSEHTry(ctx); return;
        case CTOK_SEH_LEAVE:
            CExcept_ParseLeave();
            requireSemicolon();
            return;
        case CTOK_NAMESPACE:
            if (copts.cplusplus) {
                parseNamespaceAlias();
                return;
            }
            break;
        case CTOK_USING:
            if (copts.cplusplus) {
                parseUsing();
                return;
            }
            break;
        case CTOK_IDENT:
            if (CParser_PeekToken() == ':') {
                CodeLabel *l = userLabel(CurTokenName);
                // Already placed, so this is a second definition of the label. It is reported and
                // then placed again, which keeps the parser going.
                if (l->stmt)
                    CError_Error(72, l->name->text);
                placeLabel(l);
                next();
                next();
                if (labelledStatementFollows(false))
                    continue;
                return;
            }
            break;
        default: break;
        }
        // The breaks in the switch arrive here and leave the loop. A label that is followed by its
        // statement uses `continue` instead, which reads the next token as a new statement without
        // recursing.
        break;
    }
    // Asked before an expression is tried, since something like `T *p;` can begin either. Without
    // C++ or C99 a declaration at this point goes to the expression parser.
    if ((copts.cplusplus || copts.c9x) && declarationAhead(true, 0)) {
        CFunc_ParseLocalDeclaration();
        requireSemicolon();
        return;
    }
    ENode *e = CExpr_ParseExpression();
    if (!isDependent(e))
        CExpr_CheckNoSideEffect(e);
    appendExpression(e);
    requireSemicolon();
}

// `blockvar` may come in holding an open block and goes out holding the one the caller must close,
// or null. `convert` is false for a switch, whose selector keeps its value instead of becoming a
// truth value.
ENode *CFunc_ParseCondition(BlockRecord **blockvar, bool convert)
{
    ENode *e;
    if (copts.cplusplus && !copts.ARM_scoping && declarationAhead(true, '=')) {
        e = parseConditionDeclaration(blockvar);
    } else {
        e = CExpr_ParseExpression();
        if (convert)
            CExpr_CheckUnwantedAssignment(e);
    }
    if (convert && !isDependent(e))
        e = CExpr_ConditionOperand(e);
    return e;
}

// ---- conditional jumps -------------------------------------------------------

void CFunc_GenConditionalJump(bool sense, ENode *cond, CodeLabel *target, bool looptest)
{
    // The condition stays whole in a single statement here. A dependent one cannot be taken apart
    // yet, and splitting one that destroys temporaries would spread a single full expression over
    // several statements.
    if ((cond && isDependent(cond)) || (cond && copts.cplusplus && copts.exceptions && hasDestructedTemp(cond))) {
        Statement *s = CFunc_AppendStatement(sense ? ST_IFGOTO : ST_IFNGOTO);
        s->expr = cond;
        s->label = target;
        if (looptest)
            s->flags |= STMT_FLAG_LOOPTEST;
        return;
    }
    CodeLabel *fallthrough = CFunc_NewLabel();
    CFunc_GenConditionJumps(cond, target, fallthrough, sense, looptest);
    placeLabel(fallthrough);
}

// Jumps to `target` when the condition's truth equals `sense`; otherwise control runs off the end
// or jumps to `fallthrough`, so the caller must place that label directly after. For `a && b` with
// sense false: ifnot a goto target; ifnot b goto target. For `a || b` with sense false: if a goto
// fallthrough; ifnot b goto target.
void CFunc_GenConditionJumps(ENode *cond, CodeLabel *target, CodeLabel *fallthrough, bool sense, bool looptest)
{
    for (;;) {
        // An absent condition counts as true.
        if (!cond) {
            if (sense)
                appendGoto(target);
            return;
        }
        // A conversion to an integer type at least as wide cannot change whether the value is
        // zero, so it is dropped. A narrowing one must stay: 256 converted to eight bits is 0.
        if (cond->type == ETYPCON && isIntegral(cond->rtype) && cond->left && isIntegral(cond->left->rtype) &&
            cond->left->rtype->size <= cond->rtype->size) {
            cond = cond->left;
            continue;
        }
        // A constant leaves no test behind, just a goto or nothing. The loop test of `while (1)`
        // thus becomes a plain jump to the top.
        if (CExpr_IsNonZeroConstant(cond)) {
            if (sense)
                appendGoto(target);
            return;
        }
        if (CExpr_IsConstZero(cond)) {
            if (!sense)
                appendGoto(target);
            return;
        }
        // Negation costs no code: the operand is tested with the opposite sense.
        if (cond->type == ELOGNOT) {
            cond = cond->left;
            sense = !sense;
            continue;
        }
        if (cond->type == ELOR || cond->type == ELAND) {
            CodeLabel *middle = CFunc_NewLabel();
            bool orNode = cond->type == ELOR;
            // The left operand decides alone when it is true for ||, false
            // for &&; it then jumps to the target or past the condition.
            CodeLabel *decided = (orNode == sense) ? target : fallthrough;
            // The left operand is tested for the value that settles the result. Its own
            // fall-through is `middle`, placed right after, where the right operand is then
            // handled by going round the loop with the caller's labels and sense.
            CFunc_GenConditionJumps(cond->left, decided, middle, orNode, looptest);
            placeLabel(middle);
            cond = cond->right;
            continue;
        }
        Statement *s = CFunc_AppendStatement(sense ? ST_IFGOTO : ST_IFNGOTO);
        s->expr = cond;
        s->label = target;
        if (looptest)
            s->flags |= STMT_FLAG_LOOPTEST;
        return;
    }
}

// ---- switch cases ------------------------------------------------------------

namespace {

// The values a switch's cases already take, in the selector's order, so that
// a case is checked against all of them in logarithmic time: a switch of
// tens of thousands of cases stays linear. The spans are the union of the
// recorded ranges; a reversed range (already reported) keeps its own list.
struct CaseIndex {
    // Compared with the switch's own list head to see whether the index is up to date. A new case
    // goes in at the front of the list, so a differing head means the two no longer match.
    const SwitchCase *head = nullptr;  // the case list this index reflects
    std::map<int64_t, int64_t> spans;  // low -> high, disjoint
    std::vector<std::pair<int64_t, int64_t>> reversed;
};

std::unordered_map<const SwitchInfo *, CaseIndex> gCaseIndexes;

// Joins the new range with the spans it overlaps or touches. With 1-3 and 5-7 recorded, adding 4
// steps back to 1-3 because 3 reaches 4 - 1, takes its start, then swallows 5-7 because 5 is
// within 4 + 1. One span, 1-7, is left.
void addSpan(CaseIndex &index, int64_t lo, int64_t hi)
{
    if (lo > hi) {
        index.reversed.emplace_back(lo, hi);
        return;
    }
    auto it = index.spans.upper_bound(lo);
    // The neighbouring value is computed only where it exists: subtracting from INT64_MIN, or
    // adding to INT64_MAX below, would be signed overflow.
    if (it != index.spans.begin() && std::prev(it)->second >= lo - (lo > INT64_MIN ? 1 : 0)) {
        --it;
        lo = it->first;
    }
    while (it != index.spans.end() && it->first <= hi + (hi < INT64_MAX ? 1 : 0)) {
        hi = std::max(hi, it->second);
        it = index.spans.erase(it);
    }
    index.spans.emplace(lo, hi);
}

// Values of an unsigned type are ordered as unsigned: flipping the sign bit
// keeps that order in signed compares.
int64_t orderedValue(const CInt64 &v, uint64_t flip) { return int64_t(uint64_t(signedValue(v)) ^ flip); }

// The last term catches a recorded range that encloses the new one. For a reversed range such as 5
// to 3 just the ends count: it clashes with 5 and with 3 but not with 4.
bool clashes(int64_t a, int64_t b, int64_t lo, int64_t hi)
{
    return (a >= lo && a <= hi) || (b >= lo && b <= hi) || (a < lo && b > hi);
}

// Whether [lo, hi] clashes with a recorded case: an end of one lies in the
// other, or it encloses the new range.
bool overlaps(const CaseIndex &index, const SwitchInfo *info, int64_t lo, int64_t hi, uint64_t flip)
{
    if (lo > hi) {
        // An empty range, already reported: compared case by case.
        for (const SwitchCase *c = info->cases; c; c = c->next)
            if (clashes(orderedValue(c->low, flip), orderedValue(c->high, flip), lo, hi))
                return true;
        return false;
    }
    for (const auto &[a, b] : index.reversed)
        if (clashes(a, b, lo, hi))
            return true;
    // Looks at the last span that starts at or below `hi`. The spans are sorted and disjoint, so
    // if this one ends before `lo`, the earlier ones do too. With 1-7 and 10-12 recorded, a new
    // 8-9 finds 1-7, and 7 < 8 means no clash.
    auto it = index.spans.upper_bound(hi);
    return it != index.spans.begin() && std::prev(it)->second >= lo;
}

}  // namespace

// Needs a switch with a known selector type and integer constants for both nodes, which parseCase
// checks first. A case that is reversed or clashes is reported and still recorded.
void CFunc_AddSwitchCase(SwitchInfo *info, ENode *lowNode, ENode *highNode, CodeLabel *label)
{
    Type *type = info->type;
    auto convert = [type](CInt64 v) {
        CInt64 r = CExpr_CalcIntAdd(type, type, v);
        // A bool selector can only be 0 or 1, so any other value is recorded as 1: `case 2`
        // clashes with `case 1`.
        if (isIntegral(type) && static_cast<IntegralType *>(type)->integral == IT_BOOL && (r.lo || r.hi))
            r = CInt64_FromLongLong(1);
        return r;
    };
    CInt64 low = convert(lowNode->intval);
    // A single value is a range whose two ends are equal, so the code below has one form to
    // handle.
    CInt64 high = highNode ? convert(highNode->intval) : low;
    uint64_t flip = CParser_IsUnsignedType(type) ? uint64_t(1) << 63 : 0;
    int64_t lo = orderedValue(low, flip), hi = orderedValue(high, flip);
    if (lo > hi)
        CError_Error(267);
    CaseIndex &index = gCaseIndexes[info];
    if (index.head != info->cases) {
        // Cases were recorded without this index (or it is another switch's
        // at the same address): rebuild it from the list.
        index = CaseIndex{};
        for (SwitchCase *c = info->cases; c; c = c->next)
            addSpan(index, orderedValue(c->low, flip), orderedValue(c->high, flip));
    }
    // Checked before the case enters the index, or it would clash with itself.
    if (overlaps(index, info, lo, hi, flip))
        CError_Error(73);
    SwitchCase *c = functionRecord<SwitchCase>();
    c->label = label;
    // The list keeps the converted values as they are. The flipped ones serve for comparing and
    // live in the index alone, so a rebuild has to flip them again.
    c->low = low;
    c->high = high;
    c->next = info->cases;
    info->cases = c;
    addSpan(index, lo, hi);
    index.head = c;
}

// The keys are addresses in function memory and mean nothing once that memory is released.
void CFunc_ForgetSwitchCases() { gCaseIndexes.clear(); }

// ---- return values -----------------------------------------------------------

namespace {

// The caller passes the address for the result in an argument found here by its reserved name. The
// result is stored through that pointer, and the returned expression does the storing. Without the
// argument there is nowhere to put the value, hence the internal error.
ENode *returnIntoHiddenResult(ENode *value, Type *type, uint32_t qual)
{
    Object *resultPtr = nullptr;
    for (ObjectList *a = CFunc_Arguments; a; a = a->next)
        if (a->object->name && !std::strcmp(a->object->name->text, "@temp_ptr@"))
            resultPtr = a->object;
    if (!resultPtr)
        CError_Internal("FrontEnd/C/CFunc", __LINE__);
    ENode *target = CExpr_NewMonadicNode(objectValue(resultPtr), EINDIRECT);
    target->rtype = type;
    if (type->kind == TK_CLASS) {
        // Built in place where the value is made for it, else copied in. A
        // value made for the result (return S(x);) is no copy, so no copy
        // constructor is chosen for it: S(S &) would be, for an lvalue.
        ENode *address = objectValue(resultPtr);
        address->rtype = CDecl_NewPointerType(type);
        // When this succeeds, `value` now builds the object at the address itself and is the
        // complete return expression. Otherwise the call below initializes the result from it.
        if (CExpr_ConstructResultInPlace(value, static_cast<ClassType *>(type), address, true))
            return value;
        return CExpr_InitClassObject(address, value, nullptr, static_cast<ClassType *>(type), qual, true, false, 1);
    }
    ENode *e = CExpr_NewDiadicNode(target, CConv_ImplicitConvert(value, type, qual, true), EASS);
    e->rtype = type;
    return e;
}

}  // namespace

// The calling convention decides between the two ways: the value is stored through the hidden
// argument, or converted and handed back as the expression's own value.
ENode *CFunc_ConvertReturnValue(ENode *value)
{
    FunctionType *ft = currentFunctionType();
    if (CMach_PassResultInHiddenArg(ft))
        return returnIntoHiddenResult(value, ft->result, ft->resultQual);
    return CConv_ImplicitConvert(value, ft->result, ft->resultQual, true);
}

// ---- statement expressions ---------------------------------------------------

namespace {

void findDestroyedTemp(ENode *e, void *context)
{
    if (e->type == ETEMP && e->needsDestruction)
        *static_cast<bool *>(context) = true;
}

// In C++ the value statement of a statement expression is a full
// expression of its own, and the block's objects end with the block: when
// either destroys something, the value is computed into a local first, and
// a new last statement yields that local. A class value is always held so,
// built in the local directly, as the temporary the expression yields; it
// lives until the end of the full expression that uses it, whose statement
// takes the chain with the local's destruction, and the new statement
// yields its address. A void value leaves nothing. Answers the value
// statement, `value` itself when nothing is held.
Statement *holdStatementExprValue(Statement *value, Statement *last, EHActionRecord *entryActions, bool *classHeld)
{
    *classHeld = false;
    // Objects alive at the value: its own chain or the block ends after it
    // hold actions (objects of inner blocks that ended before it do not).
    bool ownActions = false;
    // Runs from the value statement to the end of the list, because objects still alive at the
    // value show up in the chains of the statements that follow it.
    for (Statement *s = value; s; s = s->next)
        ownActions |= s->actions != entryActions;
    bool destroys = false;
    Type *type = &stvoid;
    if (value->type == ST_EXPRESSION && value->expr) {
        CExpr_WalkExpr(value->expr, findDestroyedTemp, &destroys);
        type = value->expr->rtype;
    }
    switch (type->kind) {
    case TK_CLASS:
        if (CTemplTool_IsDependentType(type))
            return value;
        break;
    case TK_VOID:
    case TK_INT:
    case TK_FLOAT:
    case TK_ENUM:
    case TK_POINTER:
    case TK_MEMBERPOINTER:
        // With nothing to destroy, a scalar can be used straight from its statement and needs no
        // local.
        if (!ownActions && !destroys)
            return value;
        break;
    default:
        // An array or a value of a type still to be known is used where it
        // is: the objects cannot end before it.
        if (ownActions && !CTemplTool_IsDependentType(type))
            CError_Error(91);
        return value;
    }
    // Goes behind the last statement, with the chain from before the statement expression, so it
    // is read after the block's objects are gone. In `({ T t; t.size(); })` the value statement
    // stores the size in a local, t ends, and this statement reads the local.
    Statement *held = CFunc_InsertStatement(ST_EXPRESSION, last);
    held->actions = entryActions;
    if (type->kind == TK_VOID) {
        ENode *none = CExpr_NewMonadicNode(CExpr_NewIntZero(), ETYPCON);
        none->rtype = &stvoid;
        held->expr = none;
        return held;
    }
    Object *local = CFunc_NewTemporaryLocal(type);
    if (type->kind == TK_CLASS) {
        auto *tclass = static_cast<ClassType *>(type);
        value->expr = CExpr_InitClassObject(CExpr_NewObjRefNode(local, true), value->expr, nullptr, tclass, 0, true,
                                            false, 1);
        if (Object *destructor = CClass_Destructor(tclass)) {
            // Registering pushes the destruction onto the current chain. That chain is handed to
            // `held` and the old one put back at once, so statements appended later do not inherit
            // the destruction.
            CExcept_RegisterLocal(local, 0, destructor);
            held->actions = CExcept_CurrentActions;
            CExcept_CurrentActions = entryActions;
        }
        held->expr = CExpr_NewObjRefNode(local, true);
        held->expr->rtype = CDecl_NewPointerType(type);
        *classHeld = true;
        return held;
    }
    ENode *store = CExpr_NewDiadicNode(CExpr_NewObjectLValue(local), value->expr, EASS);
    store->rtype = type;
    value->expr = store;
    held->expr = CExpr_NewObjectLValue(local);
    return held;
}

struct HeldObject {
    Object *local;
    ENode *target;
};

void retargetHeldObject(ENode *e, void *context)
{
    auto *held = static_cast<HeldObject *>(context);
    // Overwrites the node in place, since its parent keeps pointing at it. Each place gets its own
    // copy of the target, so the tree shares no nodes.
    if (e->type == EOBJREF && e->object == held->local)
        *e = *CExpr_CopyNode(held->target);
}

}  // namespace

// Makes a held class value be built directly at `target` by replacing the references to its local.
// The checks come before the first change, so after false the node is as it was and the caller can
// still copy from it.
bool CFunc_BuildStatementExprValueAt(ENode *node, ENode *target)
{
    if (node->type != ESTMT || node->number != 1 || !node->statements)
        return false;
    // The target is repeated wherever the local was named, so it must be cheap and free of side
    // effects: an object's address or the reading of a pointer variable.
    if (!(target->type == EOBJREF ||
          (target->type == EINDIRECT && target->left->type == EOBJREF && target->rtype->kind == TK_POINTER)))
        return false;
    Statement *held = node->statements;
    while (held->next)
        held = held->next;
    if (!held->expr || held->expr->type != EOBJREF || !held->expr->object)
        return false;
    Object *local = held->expr->object;
    HeldObject context{local, target};
    for (Statement *s = node->statements; s != held; s = s->next)
        if (s->expr)
            CExpr_WalkExpr(s->expr, retargetHeldObject, &context);
    held->expr = CExpr_CopyNode(target);
    // The object at the target has its own destruction.
    if (held->actions && held->actions->kind == EAT_DESTROYLOCAL && held->actions->op1 == uintptr_t(local))
        held->actions = held->actions->next;
    return true;
}

ENode *CFunc_ParseStatementExpression()
{
    if (!CScope_CurrentFunction) {
        CError_Error(399);
        CError_SkipTokens();
        if (CurTokenCode == ')')
            next();
        return CExpr_NewIntZero();
    }
    Statement *savedInsertion = CFunc_InsertionPoint();
    EHActionRecord *entryActions = CExcept_CurrentActions;
    // A dummy head starts a separate list. The block's statements are collected behind it, away
    // from the function's own, until the insertion point is put back below.
    Statement *head = functionRecord<Statement>();
    head->type = ST_NOP;
    head->actions = entryActions;
    head->loopWeight = uint16_t(CFunc_CurrentWeight());
    CFunc_SetInsertionPoint(head);
    // Empty on purpose for the body: it carries no labels or switch from outside, so a `break` or
    // `case` here does not attach to a surrounding loop or switch.
    StatementContext ctx{};
    CFunc_CompoundStatement(&ctx);
    expect(')', 16);
    CFunc_SetInsertionPoint(savedInsertion);
    Statement *value = head, *last = head;
    for (Statement *s = head; s; s = s->next) {
        // The value is the last statement that is not a scope-end marker. For `({ int x = 1; x;
        // })` the list ends with the marker for x, and the `x;` before it is the one taken. An
        // empty block leaves `value` at the dummy head.
        if (!(s->type == ST_EXPRESSION && s->expr && s->expr->type == ESCOPEEND))
            value = s;
        last = s;
        // A C object that needs code at its end (a variable-length array)
        // would need clean-ups where the value is used.
        if (!copts.cplusplus && s->actions != entryActions)
            CError_Error(91);
    }
    bool classHeld = false;
    if (copts.cplusplus && value != head)
        value = holdStatementExprValue(value, last, entryActions, &classHeld);
    ENode *e = CExpr_NewENode(ESTMT);
    e->statements = head->next;
    // After holding, `value` is the added statement, so a held class value gives a pointer type
    // here. Anything that is not an expression makes the whole void.
    if (value->type == ST_EXPRESSION && value->expr) {
        e->rtype = value->expr->rtype;
        e->flags = value->expr->flags;
    } else {
        e->rtype = &stvoid;
    }
    CFunc_HasStatementExprs = true;
    if (classHeld) {
        // The object the value is held in.
        e->number = 1;
        ENode *object = CExpr_NewMonadicNode(e, EINDIRECT);
        object->rtype = static_cast<PointerType *>(e->rtype)->target;
        object->flags = 0;
        return object;
    }
    return e;
}
