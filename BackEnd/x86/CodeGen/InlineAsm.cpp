// The inline assembler's statements and lines: the lexer switched into
// assembler mode, one kind-16 statement per machine instruction and a label
// statement per label definition.
#include "BackEnd/x86/CodeGen/InlineAsm.h"

#include <cctype>
#include <cstring>

#include "BackEnd/x86/CodeGen/AsmExpr.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "BackEnd/x86/CodeGen/StackFloat.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

// Scratch state for the line being parsed. tokens[0] is the mnemonic and tokens[1] to tokens[3]
// are the first tokens of the operands, so an error can point at operand n through tokens[n]. ops
// and sizes count from 0 instead, and a nonzero dollar is the one-based number of the operand that
// used '$'.
InlineAsmLineState InlineAsm_Line;
Token InlineAsm_PrevToken, InlineAsm_CurToken, InlineAsm_ErrorToken;

namespace {

constexpr int16_t kTokAsm = CTOK_ASM;
constexpr int16_t kTokThis = 335;
constexpr int16_t kTokLogOr = 360, kTokLogAnd = 361;
// The lexer's newline token. It appears only while KeepNewlineTokens is set, and the loops below
// rely on it to find where an instruction stops.
constexpr int16_t kEndOfLine = -7;

// Switched by the OPTIMIZE and NOOPTIMIZE directives and cleared at the start of each asm
// statement. While it is false, ordinary instructions are marked INST_VOLATILE.
bool gOptimize = false;
bool gNestedAsm = false;
// Set once the end of the file was met inside a block: every open block
// ends there.
bool gAtEnd = false;
// Position of the line's first token. Statements made from one line share it, so a label and the
// instruction after it report the same place.
SourceRef gLinePos{};

// '{' counts as an end because it opens the flag list after the operands. The end of the file,
// token 0, is not included, so callers test for it separately.
bool isLineEnd(int16_t c) { return c == kEndOfLine || c == ')' || c == '}' || c == ';' || c == kTokAsm || c == '{'; }

const char *identText() { return CurTokenCode == CTOK_IDENT && CurTokenName ? CurTokenName->text : nullptr; }

// The mnemonic word the current token spells, or null.
const char *mnemonicWord()
{
    // These mnemonics can arrive as a C keyword or an operator token instead of an identifier, so
    // their spelling has to be supplied here.
    switch (CurTokenCode) {
    case CTOK_INT: return "INT";
    case '!': return "NOT";
    case '^': return "XOR";
    case kTokLogOr: return "OR";
    case kTokLogAnd: return "AND";
    default: return identText();
    }
}

Statement *newStatement(uint8_t kind)
{
    Statement *s = CFunc_AppendStatement(kind);
    s->sourcePos = gLinePos;
    return s;
}

// A label may already be in CFunc_UserLabels without a statement, in which case this definition
// completes it. A second definition is reported with error 72. Its statement still gets the label,
// but label->stmt keeps pointing at the first definition.
void defineLabel(NameNode *name, const SourceRef &at)
{
    Statement *s = newStatement(ST_LABEL);
    CodeLabel *label = nullptr;
    for (CodeLabel *l = CFunc_UserLabels; l; l = l->next)
        if (l->name == name)
            label = l;
    if (label && label->stmt) {
        CError_SetErrorToken(&at);
        CError_Error(72, name->text);
    } else if (!label) {
        label = CFunc_NewLabel();
        label->name = name;
        label->next = CFunc_UserLabels;
        CFunc_UserLabels = label;
    }
    s->label = label;
    if (!label->stmt)
        label->stmt = s;
}

// What a mnemonic settles by itself. A size of SZ_NONE means the operands must decide it later, in
// makeInstruction.
struct Lookup {
    uint16_t opcode;
    int8_t size = SZ_NONE, size2 = SZ_NONE;
    uint8_t cc = kNoCC;
    bool aliasSize2 = false;
};

// Finds a mnemonic in any letter case by comparing its upper-case form, cut at 63 characters. The
// opcode table is searched before the aliases, so a name present in both resolves to the plain
// opcode with no preset size or condition.
bool lookUpMnemonic(const char *word, Lookup *out)
{
    char upper[64];
    size_t n = 0;
    for (; word[n] && n < 63; ++n)
        upper[n] = char(std::toupper(static_cast<unsigned char>(word[n])));
    upper[n] = 0;
    for (uint16_t op = OP_ALIGN; op <= OP_NOOP; ++op)
        if (!std::strcmp(OpcodeTable[op].name, upper)) {
            *out = Lookup{op};
            return true;
        }
    for (int i = 0; i < kMnemonicAliasCount && MnemonicAliasTable[i].opcode != OP_END; ++i) {
        const MnemonicAlias &a = MnemonicAliasTable[i];
        if (std::strcmp(a.name, upper))
            continue;
        *out = Lookup{a.opcode, int8_t(a.size), SZ_NONE, uint8_t(a.cc), false};
        // 255 in the alias table means that the alias sets no second size; size2 then stays
        // SZ_NONE.
        if (a.size2 != 255) {
            out->size2 = int8_t(a.size2);
            out->aliasSize2 = true;
        }
        return true;
    }
    return false;
}

// Statements carry expressions, so the instruction travels as the payload of an expression node.
// InlineAsm_StatementInst is the way back.
ENode *instructionNode(Inst *inst)
{
    ENode *e = CExpr_NewENode(EINSTRUCTION);
    e->rtype = &stsignedlong;
    e->payload = inst;
    return e;
}

// Judges a local by its declared type, because a local operand has no XMM register mode of its
// own. InlineAsm_NewAsmInst uses the answer to choose between the two meanings of MOVSD and CMPSD.
bool isVectorLocal(const Oper &o)
{
    if ((o.mode != OmAsmLocal && o.mode != OmAsmLocalMem) || !o.ref || !o.ref->type)
        return false;
    const Type *t = o.ref->type;
    if (t->kind != TK_STRUCT)
        return false;
    uint8_t kind = static_cast<const StructType *>(t)->stype;
    return kind >= 5 && kind <= 7;
}

// Mends the end of a line: ';' separates instructions, and the end of the
// line is passed.
void endOfLine()
{
    // The two tests run in this order so that a ';' just before the newline takes both tokens. In
    // "nop ; nop" only the ';' is passed and the second instruction is left for the next line
    // call. A closing bracket is left for the caller.
    if (CurTokenCode == ';')
        InlineAsm_NextToken();
    if (CurTokenCode == kEndOfLine)
        InlineAsm_NextToken();
}

// Makes one statement per item, so "db 1, 2, 3" appends three instructions in source order. They
// are volatile whatever gOptimize says. An empty list appends nothing.
void dataList(uint16_t opcode, int8_t size2)
{
    AsmParseContext ctx{opcode, 0, false};
    if (CurTokenCode == kEndOfLine || CurTokenCode == ')' || CurTokenCode == ';' || CurTokenCode == 0)
        return;
    for (;;) {
        InlineAsm_Line.tokens[0] = InlineAsm_PrevToken;
        InlineAsm_Line.tokens[1] = InlineAsm_CurToken;
        // Each item is judged on its own size.
        int8_t size = SZ_NONE;
        Oper op;
        NoneOp(&op);
        AsmExpr_ParseOr(&ctx, &op, &size);
        // A rejected item is reported and gets no statement, but the loop goes on to check the
        // items after it.
        if (size != SZ_NONE) {
            X86Error_ErrorAt(54, &InlineAsm_Line.tokens[1].pos, 61);
        } else if (op.opclass == OcMemory || op.opclass == OcRegister) {
            // Data is a constant, a label or an address: nothing to read.
            X86Error_ErrorAt(4, &InlineAsm_Line.tokens[1].pos, 33);
        } else {
            Oper none[2];
            NoneOp(&none[0]);
            NoneOp(&none[1]);
            Inst *inst = InlineAsm_NewAsmInst(0, opcode, kNoCC, SZ_NONE, size2, &op, &none[0], &none[1], INST_VOLATILE);
            Statement *s = newStatement(ST_ASM);
            s->expr = instructionNode(inst);
        }
        if (CurTokenCode != ',')
            break;
        // A trailing comma before the end of the line or a ')' closes the list without an error.
        InlineAsm_NextToken();
        if (CurTokenCode == kEndOfLine || CurTokenCode == ')' || CurTokenCode == 0)
            break;
    }
}

// Reads up to three operands and an optional flag list, turns a '$' into a label, settles the
// sizes and appends the instruction. The operands must be complete before the size is worked out,
// since it may depend on all of them.
void makeInstruction(uint16_t prefixes, const Lookup &l, uint16_t flags)
{
    // The caller has already moved past the mnemonic, so it is now the previous token.
    InlineAsm_Line.tokens[0] = InlineAsm_PrevToken;
    for (int i = 0; i < 3; ++i) {
        NoneOp(&InlineAsm_Line.ops[i]);
        InlineAsm_Line.sizes[i] = SZ_NONE;
    }
    InlineAsm_Line.dollar = 0;
    int8_t size = l.size, size2 = l.size2;
    uint16_t opcode = l.opcode;
    // Opcodes in this range that have no size of their own take SZ_DWORD, which also skips the
    // derivation from the operands further down.
    if (opcode >= OP_ADDS && opcode <= OP_MOVUP && size == SZ_NONE)
        size = SZ_DWORD;
    if (!isLineEnd(CurTokenCode) && CurTokenCode != 0) {
        for (int i = 0; i < 3; ++i) {
            InlineAsm_Line.tokens[i + 1] = InlineAsm_CurToken;
            InlineAsm_Line.dollar = 0;
            AsmParseContext ctx{opcode, i, false};
            AsmExpr_ParseOperand(&ctx, &InlineAsm_Line.ops[i], &InlineAsm_Line.sizes[i]);
            if (CurTokenCode != ',' || i == 2)
                break;
            InlineAsm_NextToken();
            if (isLineEnd(CurTokenCode) && CurTokenCode != '{')
                break;
            if (CurTokenCode == '{')
                break;
        }
    }
    // Flag words follow the operands in braces, as in "{ nopeep }", and also work on an
    // instruction without operands. An unknown word gives error 41 and ends the list at that
    // point.
    if (CurTokenCode == '{') {
        InlineAsm_NextToken();
        while (const char *w = identText()) {
            if (!std::strcmp(w, "dopeep"))
                flags |= INST_DOPEEP;
            else if (!std::strcmp(w, "nopeep"))
                flags |= INST_NOPEEP;
            else if (!std::strcmp(w, "doreplace"))
                flags |= INST_DOREPLACE;
            else {
                CError_SetErrorToken(&InlineAsm_CurToken.pos);
                CError_Error(41, w);
                InlineAsm_NextToken();
                break;
            }
            InlineAsm_NextToken();
        }
        if (CurTokenCode == '}')
            InlineAsm_NextToken();
    }
    Oper *ops = InlineAsm_Line.ops;
    // '$' means the address of this instruction, so it becomes a new label defined just in front
    // of it. For "jmp $+5" the operand arrives as the constant 5 and leaves as a reference to that
    // label with labelOffset 5.
    if (int k = InlineAsm_Line.dollar) {
        Oper &o = ops[k - 1];
        CodeLabel *label = CFunc_NewLabel();
        label->next = CFunc_UserLabels;
        CFunc_UserLabels = label;
        if (!Oper_IsIntConst(&o)) {
            // An offset from '$' that is no constant cannot be placed.
            X86Error_ErrorAt(4, &InlineAsm_Line.tokens[k].pos, 19);
            ConstOp(&o, 0);
            InlineAsm_Line.sizes[k - 1] = SZ_NONE;
        }
        // The offset has to be read before CLabelOp, which rebuilds the same operand as a label
        // reference.
        int32_t addend = int32_t(Oper_GetIntConst(&o));
        CLabelOp(&o, label);
        o.labelOffset = int16_t(addend);
        // The label stands right before the instruction.
        Statement *s = newStatement(ST_LABEL);
        s->label = label;
        label->stmt = s;
    }
    if (size == SZ_NONE) {
        if (!InlineAsm_Line.dollar) {
            // A temporary instruction with just the opcode and operands, enough for the size rules
            // to work on before the real one is allocated.
            Inst probe{};
            probe.opcode = opcode;
            for (int i = 0; i < 3; ++i)
                probe.op[i] = ops[i];
            int status = 0;
            size = Inst_GetAsmOperandSize(&probe, InlineAsm_Line.sizes, &status);
            // The sign of status chooses the severity and its magnitude names the operand: 2 is an
            // error at the second operand, -2 a warning there.
            if (status > 0)
                X86Error_ErrorAt(28, &InlineAsm_Line.tokens[status].pos);
            else if (status < 0)
                X86Error_WarningAt(28, &InlineAsm_Line.tokens[-status].pos);
        } else {
            // With '$' the operand is now a label. Jumps, loops and calls keep whatever size was
            // written on their first operand; other instructions use the label's address as a
            // 32-bit value.
            switch (opcode) {
            case OP_JMP:
            case OP_JCC:
            case OP_LOOP:
            case OP_LOOPE:
            case OP_LOOPNE:
            case OP_JCXZ:
            case OP_JECXZ:
            case OP_CALL:
            case OP_CALLI: size = InlineAsm_Line.sizes[0]; break;
            default: size = SZ_DWORD; break;
            }
        }
        if (OpcodeTable[opcode].hasSize2)
            size2 = InlineAsm_Line.sizes[0];
    }
    // This call may change the opcode and fold a constant predicate into cc, so the check after it
    // reads inst rather than the local opcode.
    Inst *inst = InlineAsm_NewAsmInst(prefixes, opcode, l.cc, size, size2, &ops[0], &ops[1], &ops[2], flags);
    if ((inst->opcode == OP_CMPP || inst->opcode == OP_CMPS) && inst->cc == kNoCC) {
        // A compare without a constant predicate has no encoding; report it
        // here and go on with one so the line is still checked.
        bool given = inst->op[2].opclass != OcNone;
        // Points at the third operand when one was written, otherwise at the mnemonic.
        X86Error_ErrorAt(44, &InlineAsm_Line.tokens[given ? 3 : 0].pos);
        inst->cc = CC_E;
        NoneOp(&inst->op[2]);
    }
    Statement *s = newStatement(ST_ASM);
    s->expr = instructionNode(inst);
}

}  // namespace

// Depends on CurTokenName and CurTokenText, so it must run before another token is read. Codes it
// has already mapped come back unchanged, which lets callers map a token again without harm.
int16_t InlineAsm_MapToken(int16_t code)
{
    if (code == CTOK_IDENT && CurTokenName) {
        const char *t = CurTokenName->text;
        if (!std::strcmp(t, "asm") || !std::strcmp(t, "_asm") || !std::strcmp(t, "__asm"))
            return kTokAsm;
        if (!std::strcmp(t, "$"))
            return '$';
        if (!std::strcmp(t, "this"))
            return kTokThis;
    }
    if (code == -6 && CurTokenText && CurTokenText[0] == '$' && CurTokenText[1] == 0)
        return '$';
    return code;
}

int16_t InlineAsm_NextToken()
{
    InlineAsm_PrevToken = InlineAsm_CurToken;
    int16_t code = CPrep_GetToken(false);
    InlineAsm_ErrorToken = InlineAsm_PrevToken;
    if (code != kEndOfLine)
        code = InlineAsm_MapToken(code);
    // Copied by value, so that the previous token keeps its position and name after the lexer
    // moves on.
    InlineAsm_CurToken = *CPrep_CurrentTokenRecord();
    CurTokenCode = code;
    if (code == 0)
        gAtEnd = true;
    return code;
}

// Copies the operands into a new instruction from the function's pool, then rewrites forms whose
// meaning depends on the operands. The order matters: CMPSD must become OP_CMPS before the
// predicate step, or its constant third operand would not be folded into cc.
Inst *InlineAsm_NewAsmInst(uint16_t prefixes, uint16_t opcode, uint8_t cc, int8_t size, int8_t size2, Oper *op1,
                           Oper *op2, Oper *op3, uint16_t flags)
{
    Inst *inst = static_cast<Inst *>(Mem_FunctionAlloc(sizeof(Inst)));
    std::memset(static_cast<void *>(inst), 0, sizeof *inst);
    inst->opcode = opcode;
    inst->cc = cc;
    inst->size = size;
    inst->size2 = size2;
    inst->op[0] = *op1;
    inst->op[1] = *op2;
    inst->op[2] = *op3;
    inst->flags = uint16_t(flags | INST_INLINEASM);
    inst->prefixes = prefixes;
    Oper *o = inst->op;
    if (opcode == OP_ALIGN)
        // An alignment or padding past 16 bits would pad the function by
        // gigabytes, and wrap the code offsets.
        for (int k = 0; k < 2; ++k)
            if (o[k].mode == OmConst && o[k].value > 0xFFFF) {
                // 65535 still passes; 65536 is reported and replaced by 1 so that parsing can go
                // on.
                X86Error_ErrorAt(4, &InlineAsm_CurToken.pos, 50);
                o[k].value = 1;
            }
    // Both names stand for a string instruction and for a scalar double SSE instruction. An XMM
    // register or vector local among the first two operands selects the SSE form with SZ_QWORD;
    // with no operands the string form stays.
    if ((opcode == OP_MOVSD || opcode == OP_CMPSD) &&
        (o[0].mode == OmXMMReg || o[1].mode == OmXMMReg || isVectorLocal(o[0]) || isVectorLocal(o[1]))) {
        inst->opcode = opcode == OP_MOVSD ? OP_MOVS : OP_CMPS;
        inst->size = SZ_QWORD;
    }
    if (inst->opcode == OP_CALL && o[0].ref && (o[0].ref->qual & 0x04))
        inst->opcode = OP_CALLI;
    // The address of a label or name is a constant, so loading it needs only a move.
    if (inst->opcode == OP_LEA && (o[1].mode == OmCLabel || o[1].mode == OmNameRef))
        inst->opcode = OP_MOV;
    if ((inst->opcode == OP_CMPP || inst->opcode == OP_CMPS) && Oper_IsIntConst(&o[2])) {
        static const uint8_t kPredicate[8] = {4, 0, 2, 16, 5, 1, 3, 17};
        // Only the low three bits of the constant count, so 9 selects the same entry as 1. The
        // operand is then removed, because cc carries the predicate from here on.
        inst->cc = kPredicate[Oper_GetIntConst(&o[2]) & 7];
        NoneOp(&o[2]);
    }
    // Interrupt 3 has its own one-byte encoding without an operand.
    if (inst->opcode == OP_INT && Oper_IsIntConst(&o[0]) && Oper_GetIntConst(&o[0]) == 3) {
        inst->opcode = OP_INT3;
        NoneOp(&o[0]);
    }
    return inst;
}

Statement *InlineAsm_NewInstStatement(Statement *after, const Inst *inst)
{
    Inst *copy = static_cast<Inst *>(Mem_FunctionAlloc(sizeof(Inst)));
    *copy = *inst;
    // The copy is not yet in any instruction list, so links taken over from the source would lead
    // into a foreign one.
    copy->next = copy->prev = nullptr;
    Statement *s = CFunc_InsertStatement(ST_ASM, after);
    s->expr = instructionNode(copy);
    return s;
}

Inst *InlineAsm_StatementInst(const Statement *stmt)
{
    if (!stmt || stmt->type != ST_ASM || !stmt->expr || stmt->expr->type != EINSTRUCTION)
        return nullptr;
    return static_cast<Inst *>(stmt->expr->payload);
}

// Handles one instruction with its optional label and prefixes, or a nested asm statement. Each
// path either consumes a token or stops at one that ends the enclosing block, which keeps the
// block loop moving.
void InlineAsm_ParseLine()
{
    gLinePos = InlineAsm_CurToken.pos;
    CurTokenCode = CurTokenCode == kEndOfLine ? CurTokenCode : InlineAsm_MapToken(CurTokenCode);
    if (CurTokenCode == kTokAsm && !gNestedAsm) {
        uint8_t saved = KeepNewlineTokens;
        // Newlines are ignored while looking past the keyword, so the opening bracket may stand on
        // a later line. The nested statement also sees this 0 as its outer setting and passes a
        // newline left at its end.
        KeepNewlineTokens = 0;
        InlineAsm_NextToken();
        InlineAsm_ParseStatement();
        KeepNewlineTokens = saved;
        return;
    }
    if (CurTokenCode == ';' || CurTokenCode == kEndOfLine) {
        endOfLine();
        return;
    }
    char word[64];
    const char *w = mnemonicWord();
    if (!w) {
        CError_SetErrorToken(&InlineAsm_ErrorToken.pos);
        CError_Error(8);
        InlineAsm_NextToken();
        return;
    }
    // A private copy, since the word is needed after the next token is read and may be shortened
    // below.
    std::strncpy(word, w, 63);
    word[63] = 0;
    InlineAsm_NextToken();
    bool haveWord = true;
    if (CurTokenCode == ':') {
        // The ':' is current now, so the label's name is in the previous token. An instruction may
        // follow on the same line, as in "top: dec ecx".
        SourceRef at = InlineAsm_PrevToken.pos;
        NameNode *name = InlineAsm_PrevToken.name;
        if (name)
            defineLabel(name, at);
        InlineAsm_NextToken();
        haveWord = false;
        if (CurTokenCode == ')' || CurTokenCode == '}' || CurTokenCode == '{' || CurTokenCode == kTokAsm)
            return;
        if (const char *next = identText()) {
            std::strncpy(word, next, 63);
            word[63] = 0;
            haveWord = true;
            InlineAsm_NextToken();
        }
    }
    if (!haveWord) {
        endOfLine();
        return;
    }
    uint16_t prefixes = 0;
    uint16_t flags = gOptimize ? 0 : INST_VOLATILE;
    // Goes round again only after a prefix; every other case leaves the loop.
    for (;;) {
        Lookup l{};
        if (!lookUpMnemonic(word, &l)) {
            size_t n = std::strlen(word);
            if (n == 3 && word[2] == ':')
                word[2] = 0;
            Oper seg;
            int16_t segSize;
            // A segment register in place of a mnemonic becomes an instruction of its own.
            // Whatever follows it on the line stays current, and inside a block the next call
            // parses it.
            if (AsmExpr_ParseRegister(word, 0, &seg, &segSize) && seg.mode == OmSeg) {
                Oper none[2];
                NoneOp(&none[0]);
                NoneOp(&none[1]);
                Inst *inst =
                    InlineAsm_NewAsmInst(0, OP_PS_SEGMENT, kNoCC, SZ_DWORD, SZ_NONE, &seg, &none[0], &none[1], flags);
                newStatement(ST_ASM)->expr = instructionNode(inst);
                endOfLine();
                return;
            }
            X86Error_ErrorAt(54, &InlineAsm_PrevToken.pos, 55);
            // The operands of an unknown instruction say nothing more.
            while (CurTokenCode != kEndOfLine && CurTokenCode != ';' && CurTokenCode != '}' && CurTokenCode != ')' &&
                   CurTokenCode != kTokAsm && CurTokenCode != 0)
                InlineAsm_NextToken();
            endOfLine();
            return;
        }
        switch (l.opcode) {
        case OP_DB:
        case OP_DW:
        case OP_DD: dataList(l.opcode, l.size2); break;
        case OP_OPTIMIZE: gOptimize = true; break;
        case OP_NOOPTIMIZE: gOptimize = false; break;
        case OP_LOCK:
        case OP_REP:
        case OP_REPE:
        case OP_REPNE:
            // Each prefix sets the bit given by its distance from OP_LOCK, so LOCK itself sets bit
            // 0. The bits collect until a real mnemonic arrives; a prefix with no mnemonic after
            // it is made an instruction itself.
            prefixes |= uint16_t(1u << (l.opcode - OP_LOCK));
            if (const char *next = mnemonicWord()) {
                std::strncpy(word, next, 63);
                word[63] = 0;
                InlineAsm_NextToken();
                continue;
            } else {
                Lookup alone{l.opcode};
                makeInstruction(0, alone, flags);
            }
            break;
        default: makeInstruction(prefixes, l, flags); break;
        }
        break;
    }
    endOfLine();
}

// Saves the lexer settings, parses a bracketed block or a single line in assembler mode, then
// restores them. It can be re-entered through InlineAsm_ParseLine for a nested asm, so the saved
// values live in locals.
void InlineAsm_ParseStatement()
{
    uint8_t savedNewlines = KeepNewlineTokens;
    bool savedNested = gNestedAsm;
    bool wasAsm = AsmMode != 0;
    bool previousMode = CPrep_SetAsmMode(true);
    KeepNewlineTokens = 1;
    gNestedAsm = false;
    gOptimize = false;
    // Cleared only by the outermost statement, so that the end of the file met in an inner block
    // also ends the blocks around it.
    if (!wasAsm)
        gAtEnd = false;
    // Gives all three tokens a valid position before the first read, in case an error is reported
    // at once.
    InlineAsm_CurToken = InlineAsm_PrevToken = InlineAsm_ErrorToken = *CPrep_CurrentTokenRecord();
    if (CScope_CurrentFunction)
        CScope_CurrentFunction->bodyFlags |= 0x01;
    if (CurTokenCode != 0) {
        // This token was read before assembler mode was switched on, so it is read again under the
        // assembler's rules.
        CurTokenCode = CPrep_RereadCurrentToken(false);
        CurTokenCode = InlineAsm_MapToken(CurTokenCode);
    }
    bool oneLine = false;
    if (CurTokenCode == '(' || CurTokenCode == '{') {
        int16_t close = CurTokenCode == '(' ? ')' : '}';
        InlineAsm_NextToken();
        // A block still open at the end of the file ends there, after the
        // line parser's report.
        while (CurTokenCode != close && !gAtEnd)
            InlineAsm_ParseLine();
        // A nested block consumes its own closing bracket, and after ')' it also requires a ';'.
        // The outermost block leaves the bracket current for its caller.
        if (wasAsm && CurTokenCode == close) {
            InlineAsm_NextToken();
            if (close == ')') {
                if (CurTokenCode != ';')
                    CError_ErrorSkipConstruct(24);
                else
                    InlineAsm_NextToken();
            }
        }
    } else if (CurTokenCode != 0) {
        oneLine = true;
        InlineAsm_ParseLine();
    }
    CPrep_SetAsmMode(previousMode);
    KeepNewlineTokens = savedNewlines;
    gNestedAsm = savedNested;
    // The token after a single line was read in assembler mode. It is read again now that the
    // outer mode is back, and mapped again if that mode is still the assembler's.
    if (oneLine && CurTokenCode != 0) {
        CurTokenCode = CPrep_RereadCurrentToken(!AsmMode);
        if (AsmMode)
            CurTokenCode = CurTokenCode == kEndOfLine ? CurTokenCode : InlineAsm_MapToken(CurTokenCode);
    }
    // A caller that does not keep newlines must not see one as the current token.
    if (CurTokenCode == kEndOfLine && !KeepNewlineTokens)
        CurTokenCode = CPrep_NextToken();
}

void InlineAsm_ErrorHook() {}

void Assembler() { MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/InlineAsm", "Assembler", 1); }
