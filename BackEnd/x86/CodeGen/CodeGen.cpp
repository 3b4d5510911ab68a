#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/ExX86.h"
#include "BackEnd/x86/CodeGen/MSExc.h"
#include "BackEnd/x86/CodeGen/MSExcSEH.h"
#include "BackEnd/x86/CodeGen/Peephole.h"
#include "BackEnd/x86/CodeGen/Schedule.h"
#include "BackEnd/x86/CodeGen/X86Opt.h"

#include "BackEnd/Common/Coff/COFF.h"
#include "BackEnd/Common/Coff/ObjGen.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"
#include "BackEnd/x86/CodeGen/Asm.h"
#include "BackEnd/x86/CodeGen/ConstPool.h"
#include "BackEnd/x86/CodeGen/GenExprFloat.h"
#include "BackEnd/x86/CodeGen/BEFModes.h"
#include "BackEnd/x86/CodeGen/K63DFloat.h"
#include "BackEnd/x86/CodeGen/SSEFloat.h"
#include "BackEnd/x86/CodeGen/StackFloat.h"
#include "FrontEnd/C/CFunc.h"
#include "BackEnd/x86/CodeGen/Brop.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "BackEnd/x86/CodeGen/FPRegAll.h"
#include "BackEnd/x86/CodeGen/FunctionCall.h"
#include "BackEnd/x86/CodeGen/GenExpr.h"
#include "BackEnd/x86/CodeGen/GenExprBitfield.h"
#include "BackEnd/x86/CodeGen/GenExprCond.h"
#include "BackEnd/x86/CodeGen/GenExprLongLong.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/Intrinsics.h"
#include "BackEnd/x86/CodeGen/CodeGenStats.h"
#include "BackEnd/x86/CodeGen/LocalScopes.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/CodeGen/Vector.h"
#include "BackEnd/x86/CodeGen/Switch.h"
#include "BackEnd/x86/Sym/SymGen.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Optimizer/COptimizer.h"
#include "FrontEnd/Optimizer/IroOptimizer.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

bool CodeGen_SetupDone = false;

MsgContext *CodeGen_MessageContext = nullptr;

void CodeGen_Init() {}

void CodeGen_Term() {}

uint32_t CodeGen_LabelCount = 0;

// The link name's reference is made on first use: functions and labels are
// code names (with the "__imp_" pair), anything else data names.
namespace {
int32_t declareLabelObject(Object *object);
}

int32_t CodeGen_GetLinkID(Object *object)
{
    if (object && object->datatype == DATA_KIND_LABEL)
        return declareLabelObject(object);
    ConstPool_EmitIfPooled(object);
    NameNode *linkName = CMangler_GetLinkName(object);
    if (linkName->number < 0) {
        bool code = object->datatype == DATA_KIND_FUNCTION || object->datatype == DATA_KIND_VFUNCTION ||
                    (object->type && object->type->kind == TK_LABEL);
        linkName->number = int32_t(code ? ObjGen_AddNameRef(linkName->text) : ObjGen_AddExternRef(linkName->text));
    }
    return linkName->number;
}

Statement *CodeGen_CurrentStatement = nullptr;

const SourceRef *CodeGen_CurrentStatementPos()
{
    return CodeGen_CurrentStatement ? &CodeGen_CurrentStatement->sourcePos : nullptr;
}
uint8_t CodeGen_CurrentLoopDepth = 0;

uint8_t CodeGen_LoopDepthOfStatement(const Statement *s, bool weightsAreLoopDepths)
{
    if (weightsAreLoopDepths)
        return uint8_t(s->loopWeight < 255 ? s->loopWeight : 255);
    // The parser's weight: times 8 while at most 0xFFF, then 0x1000 more
    // while at most 0xEFFF, then 1 more, for each loop entered. An inlined
    // body's weights add to its call's, so a weight between two steps
    // counts as the lower depth.
    uint32_t weight = 1, depth = 0;
    for (;;) {
        uint32_t deeper = weight <= 0xFFF ? weight * 8 : weight <= 0xEFFF ? weight + 0x1000 : weight + 1;
        if (deeper > s->loopWeight || depth == 255)
            return uint8_t(depth);
        weight = deeper;
        ++depth;
    }
}
Object *CodeGen_ThrowFunction = nullptr;

bool CodeGen_CallMayReturn(const Object *object)
{
    if (object->type && object->type->kind == TK_FUNC &&
        (static_cast<const FunctionType *>(object->type)->declspecFlags & FUNC_DECLSPEC_NORETURN))
        return false;
    return !CodeGen_ThrowFunction || object->name != CodeGen_ThrowFunction->name;
}

uint32_t CodeGen_NewLabel() { return CodeGen_LabelCount++; }

Object *CodeGen_StackAllocObject = nullptr;

void CodeGen_NotImplemented(const char *what)
{
    char text[256];
    std::snprintf(text, sizeof text, "code generation for %s is not implemented", what);
    CError_Report(0, text, 1, 0);
    CError_AnyErrors = 1;
    CError_JumpToRecovery();
    throw RegAll_FunctionAbandoned{};
}

namespace {

ENode *newNode(uint8_t kind, Type *type, ENode *left, ENode *right);
ENode *tempValue(Object *t);

constexpr const char *kModule = "BackEnd/x86/CodeGen/CodeGen";

struct FunctionState {
    FunctionBody body;
    FunctionType *type;
    Oper returnOp;
    uint16_t callingConvention;
    uint32_t functionCounter;
} fs;

// The label objects of the object file: a code label's own symbol, for
// label addresses that relocate against the label rather than the
// function. Declared at the label's place once the function is laid out.
struct LabelObjectInfo {
    Object *function;
    CodeLabel *label;
    Object *object;
    bool declared;
};
std::vector<LabelObjectInfo> labelObjects;
// Looked up by object, and by function for its own entries, so a file of
// many label addresses costs each lookup no walk of the file's list.
std::unordered_map<const Object *, size_t> labelObjectIndex;
std::unordered_map<const Object *, std::vector<size_t>> labelObjectsOf;

LabelObjectInfo *labelObjectInfo(const Object *object)
{
    auto it = labelObjectIndex.find(object);
    return it == labelObjectIndex.end() ? nullptr : &labelObjects[it->second];
}

[[noreturn]] void internal(const char *function, int line)
{
    MlInternalError(1, nullptr, kModule, function, line);
    throw RegAll_FunctionAbandoned{};
}

// The callee-saved registers that inline assembler reads or writes: the
// prologue saves them as it does for the allocator's own.
uint32_t inlineAsmSavedRegisters()
{
    uint32_t used = 0;
    for (Inst *i = InstList.first; i; i = i->next) {
        if (!(i->flags & INST_INLINEASM))
            continue;
        Inst_ComputeEffects(i, INST_STALE);
        used |= uint32_t(i->regUses[0] | i->regDefs[0]);
        for (const Oper &o : i->op) {
            if (o.mode == OmReg && o.reg < 8)
                used |= 1u << o.reg;
            if (o.opclass == OcMemory && o.mode == OmMem) {
                if (o.reg < 8)
                    used |= 1u << o.reg;
                if (o.index < 8)
                    used |= 1u << o.index;
            }
        }
    }
    return used & ((1u << 3) | (1u << 6) | (1u << 7));
}

uint32_t labelNumber(CodeLabel *label)
{
    if (label->number == kNoLabel)
        label->number = CodeGen_NewLabel();
    return label->number;
}

// The own exception model: a try block keeps the stack pointer in its
// exception record; a handler's end destroys the caught object (the run
// time left its destructor in the record, or none) and takes the stack
// pointer back, leaving what the unwinder had pushed.
Oper exceptionRecordWord(const Statement *s, int32_t offset)
{
    if (!s->expr || s->expr->type != EOBJREF || !s->expr->object || s->expr->object->datatype != DATA_KIND_LOCAL)
        internal("CodeGen_GenStatements", 12);
    return StackFrame_LocalOperand(s->expr->object, offset);
}

void genCatchStatement(Statement *s)
{
    Oper esp = Oper_Register(4);
    if (s->type == ST_BEGINCATCH) {
        Oper saved = exceptionRecordWord(s, 20);
        AppendInst(NewInst(OP_MOV, kNoCC, &saved, &esp, nullptr, SZ_DWORD, SZ_NONE));
        return;
    }
    if (s->type == ST_ENDCATCHDTOR) {
        uint32_t skip = CodeGen_NewLabel();
        Oper destructor = exceptionRecordWord(s, 8), object = exceptionRecordWord(s, 0);
        Oper zero = Oper_Immediate(0), minusOne = Oper_Immediate(0xFFFFFFFF), over = Oper_Label(skip);
        AppendInst(NewInst(OP_CMP, kNoCC, &destructor, &zero, nullptr, SZ_DWORD, SZ_NONE));
        AppendInst(NewInst(OP_JCC, uint8_t(4), &over, nullptr, nullptr, SZ_NONE, SZ_NONE));
        AppendInst(NewInst(OP_PUSH, kNoCC, &minusOne, nullptr, nullptr, SZ_DWORD, SZ_NONE));
        Oper ecx = RegAll_NewForcedTemp(1);
        AppendInst(NewInst(OP_MOV, kNoCC, &ecx, &object, nullptr, SZ_DWORD, SZ_NONE));
        Inst *call = NewInst(OP_CALL, kNoCC, &destructor, nullptr, nullptr, SZ_DWORD, SZ_NONE);
        AppendInst(call);
        if (copts.exceptions && s->actions)
            Inst_SetExcState(call, s->actions);
        AppendInst(NewInst(OP_NOOP, kNoCC, &ecx, nullptr, nullptr, SZ_NONE, SZ_NONE));
        Oper here = Oper_Label(skip);
        AppendInst(NewInst(OP_LABEL, kNoCC, &here, nullptr, nullptr, SZ_NONE, SZ_NONE));
    }
    Oper saved = exceptionRecordWord(s, 20);
    AppendInst(NewInst(OP_MOV, kNoCC, &esp, &saved, nullptr, SZ_DWORD, SZ_NONE));
}

}  // namespace

Object *CodeGen_GetLabelObject(Object *function, CodeLabel *label)
{
    if (auto it = labelObjectsOf.find(function); it != labelObjectsOf.end())
        for (size_t k : it->second)
            if (labelObjects[k].label == label)
                return labelObjects[k].object;
    Object *o = CParser_NewDataObject();
    o->datatype = DATA_KIND_LABEL;
    o->type = &stvoid;
    o->sclass = SCLASS_STATIC;
    o->name = label->uniquename ? label->uniquename : label->name;
    char text[512];
    if (label->uniquename && label->uniquename != label->name)
        std::snprintf(text, sizeof text, "@%s$%u", label->uniquename->text, unsigned(fs.functionCounter));
    else
        std::snprintf(text, sizeof text, "%s", label->name->text);
    o->linkName = NameTable_GetName(text);
    labelObjectIndex[o] = labelObjects.size();
    labelObjectsOf[function].push_back(labelObjects.size());
    labelObjects.push_back({function, label, o, false});
    return o;
}

Object *CodeGen_GetNumberedLabelObject(uint32_t number)
{
    if (number == 0xFFFFFFFF)
        return nullptr;
    for (CodeLabel *l = CFunc_UserLabels; l; l = l->next)
        if (l->number == number)
            return CodeGen_GetLabelObject(fs.body.function, l);
    if (auto it = labelObjectsOf.find(fs.body.function); it != labelObjectsOf.end())
        for (size_t k : it->second)
            if (labelObjects[k].label->number == number)
                return labelObjects[k].object;
    char text[64];
    std::snprintf(text, sizeof text, "@%u$%u", unsigned(number), unsigned(fs.functionCounter));
    // kept with the file's list of label objects, which outlives the function
    auto *label = static_cast<CodeLabel *>(Mem_GlobalAlloc(sizeof(CodeLabel)));
    *label = CodeLabel{};
    label->name = label->uniquename = NameTable_GetName(text);
    label->number = number;
    return CodeGen_GetLabelObject(fs.body.function, label);
}

CodeLabel *CodeGen_GetObjectCLabel(Object *object)
{
    if (!object || object->datatype != DATA_KIND_LABEL)
        internal("CodeGen_GetObjectCLabel", 1);
    if (const LabelObjectInfo *e = labelObjectInfo(object))
        return e->label;
    internal("CodeGen_GetObjectCLabel", 2);
}

namespace {

// A label object's symbol, declared at its label's place in the function
// being laid out; its link ID comes from the declaration.
int32_t declareLabelObject(Object *object)
{
    LabelObjectInfo *e = labelObjectInfo(object);
    if (!e)
        internal("CodeGen_GetLinkID", 2);
    if (!e->label || e->label->number == 0xFFFFFFFF)
        internal("CodeGen_GetLinkID", 1);
    if (!e->declared) {
        e->declared = true;
        return int32_t(ObjGen_DeclareCodeLabel(e->function, Asm_GetLabelAddr(e->label->number), object));
    }
    return CMangler_GetLinkName(object)->number;
}

}  // namespace

void CodeGen_Setup()
{
    fs = FunctionState{};
    // The instruction tables, standard operands, branch alignment and the
    // assembler's per-file state are ready before the first function.
    Inst_Setup();
    Oper_InitStandardOperands();
    Brop_InitAlignment();
    Brop_Reset();
    Asm_InitFile();
    CodeGen_StackAllocObject = CodeGen_NewRuntimeFunction("_stack_alloc");
    Intrinsics_Setup();
    MSExc_SEH_SetupRuntime();
    MSExc_SetupRuntime();
    GenExpr_SetupLongLong();
    GenExpr_SetupBitfield();
    ConstPool_Init();
    GenExprFloat_InitConstants();
    CodeGen_CloseStats();
    CodeGen_SetupDone = true;
}

void CodeGen_Cleanup()
{
    labelObjects.clear();
    labelObjectIndex.clear();
    labelObjectsOf.clear();
    Asm_TermFile();
    InlineAsm_Reset();
    ResetInsts();
    CodeGen_StackAllocObject = nullptr;
    MSExc_SEH_Reset();
    MSExc_Reset();
    Intrinsics_Cleanup();
    GenExpr_CleanupLongLong();
    ConstPool_Term();
    CodeGen_CleanupFrontEndInterface();
    CodeGen_CloseStats();
    CodeGen_ResetScopes();
    CodeGen_SetupDone = false;
}

Object *CodeGen_NewRuntimeFunction(const char *name)
{
    auto *o = static_cast<Object *>(Mem_GlobalAlloc(sizeof(Object)));
    std::memset(o, 0, sizeof *o);
    o->otype = ENTRY_KIND_OBJECT;
    o->datatype = DATA_KIND_FUNCTION;
    o->name = NameTable_GetName(name);
    o->sclass = SCLASS_EXTERN;
    return o;
}

Oper *CodeGen_GetRuntimeObjectOp(Object *object, Oper *out) { return NameRefOp(out, object, 0); }

void CodeGen_GetReturnOp(FunctionType *type, Oper *out)
{
    if (!type || !type->result || type->result->kind == TK_VOID) {
        NoneOp(out);
        return;
    }
    Type *r = type->result;
    if (CMach_PassResultInHiddenArg(type)) {
        // the hidden result pointer comes back
        *out = StdOp_EAX;
        return;
    }
    if (r->kind == TK_FLOAT) {
        // the SSE conventions return in XMM0 where the unit is on
        uint16_t call = type->attributes;
        bool plain = !(call & (FUNC_CALL_STDCALL | FUNC_CALL_CDECL | FUNC_CALL_FASTCALL));
        bool inXMM = plain && (((call & FUNC_CALL_SSE2CALL) && copts.sse2 && (r->size == 4 || r->size == 8)) ||
                               ((call & FUNC_CALL_SSECALL) && copts.sse && r->size == 4));
        bool inMM = plain && (call & FUNC_CALL_3DCALL) && copts.k63d && r->size == 4;
        *out = inXMM ? StdOp_XMM0 : inMM ? StdOp_MM0 : StdOp_ST0;
        return;
    }
    if (r->kind == TK_STRUCT && static_cast<StructType *>(r)->stype == STRUCT_KIND_M64) {
        *out = StdOp_MM0;
        return;
    }
    if (r->kind == TK_STRUCT && static_cast<StructType *>(r)->stype >= STRUCT_KIND_M128 &&
        static_cast<StructType *>(r)->stype <= STRUCT_KIND_M128I) {
        *out = StdOp_XMM0;
        return;
    }
    *out = r->size > 4 ? StdOp_EDX : StdOp_EAX;
}

uint32_t CodeGen_GetReturnClass(FunctionType *type)
{
    Oper op;
    CodeGen_GetReturnOp(type, &op);
    switch (op.mode) {
    case OmNone: return 0;
    case OmReg: return 0x02;
    case OmFPReg: return 0x04;
    case OmMMReg: return 0x08;
    case OmXMMReg: return 0x20;
    default: internal("CodeGen_GetReturnClass", 1);
    }
}

void CodeGen_GenStatements(Statement *statements, Object *)
{
    bool structured = MSExc_SEH_FunctionActive(), microsoft = MSExc_FunctionActive();
    for (Statement *s = statements; s; s = s->next) {
        CodeGen_CurrentStatement = s;
        CodeGen_CurrentLoopDepth = CodeGen_LoopDepthOfStatement(s, IRO_WeightsAreLoopDepths);
        if (structured && MSExc_SEH_GenStatement(s))
            continue;
        if (microsoft && MSExc_GenStatement(s))
            continue;
        switch (s->type) {
        case ST_NOP: break;
        case ST_LABEL: {
            Oper l = Oper_Label(labelNumber(s->label));
            AppendInst(NewInst(OP_LABEL, kNoCC, &l, nullptr, nullptr, SZ_NONE, SZ_NONE));
            break;
        }
        case ST_GOTO: {
            Oper l = Oper_Label(labelNumber(s->label));
            AppendInst(NewInst(OP_JMP, kNoCC, &l, nullptr, nullptr, SZ_NONE, SZ_NONE));
            break;
        }
        case ST_EXPRESSION:
            CodeGen_PullOutFloatCalls(&s->expr);
            GenExpr(s->expr, false);
            break;
        case ST_IFGOTO:
        case ST_IFNGOTO:
            CodeGen_PullOutFloatCalls(&s->expr);
            GenExpr_GenCondBranch(s->expr, labelNumber(s->label), s->type == ST_IFGOTO);
            break;
        case ST_RETURN:
            if (s->expr)
                CodeGen_PullOutFloatCalls(&s->expr);
            if (s->expr && structured && (fs.returnOp.mode == OmFPReg || fs.returnOp.mode == OmXMMReg) &&
                MSExc_SEH_ReturnRunsHandlers(s)) {
                // The termination handlers are called with the value computed:
                // it waits in memory, since the x87 stack must be empty at a
                // call and the handlers may use any floating register.
                Object *t = CFunc_NewTemporaryLocal(s->expr->rtype);
                GenExpr(newNode(EASS, s->expr->rtype, tempValue(t), s->expr), false);
                MSExc_SEH_PostStatement(s);
                GenExpr_GenReturnExpr(tempValue(t), &fs.returnOp);
            } else {
                if (s->expr)
                    GenExpr_GenReturnExpr(s->expr, &fs.returnOp);
                if (structured)
                    MSExc_SEH_PostStatement(s);
            }
            if (s->next || structured) {
                Oper l = Oper_Label(0);
                AppendInst(NewInst(OP_JMP, kNoCC, &l, nullptr, nullptr, SZ_NONE, SZ_NONE));
            }
            break;
        case ST_GOTOEXPR: {
            Oper v = GenExpr(s->expr, true);
            AppendInst(NewInst(OP_JMP, kNoCC, &v, nullptr, nullptr, SZ_DWORD, SZ_NONE));
            break;
        }
        case ST_SWITCH: GenSwitchWithTable(s); break;
        case ST_BEGINCATCH:
        case ST_ENDCATCH:
        case ST_ENDCATCHDTOR: genCatchStatement(s); break;
        case ST_ASM: {
            Inst *last = InstList.last;
            GenExpr_GenAsmInstr(s->expr);
            // A call made in inline assembler may throw as any other: the
            // unwinder finds its actions, the Microsoft run time its state.
            for (Inst *i = last ? last->next : InstList.first; i; i = i->next) {
                if (i->opcode != OP_CALL && i->opcode != OP_CALLI)
                    continue;
                if (copts.exceptions && !copts.microsoft_exceptions && s->actions)
                    Inst_SetExcState(i, s->actions);
                MSExc_CallState(i, s->actions);
                break;
            }
            break;
        }
        // No counter of its own runs a loop here.
        case ST_BEGINLOOP: internal("CodeGen_GenStatements", 17);
        case ST_ENDLOOP: internal("CodeGen_GenStatements", 18);
        default: internal("CodeGen_GenStatements", 19);
        }
    }
    CodeGen_CurrentStatement = nullptr;
    CodeGen_CurrentLoopDepth = 0;
}

namespace {

// The debug records' function range starts after the prologue, which is
// put ahead of everything in the list, and ends where the epilogue begins
// (the exit label).
void markProlog()
{
    Inst *mark = NewInst(OP_PROLOG, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE);
    if (InstList.first) {
        InsInstBefore(InstList.first, mark);
        mark->srcPos = mark->next ? mark->next->srcPos : nullptr;
    }
}

void markEpilog()
{
    for (Inst *i = InstList.last; i; i = i->prev)
        if (i->opcode == OP_LABEL && i->op[0].mode == OmLabel && i->op[0].value == 0) {
            Inst *mark = NewInst(OP_EPILOG, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE);
            InsInstAfter(i, mark);
            break;
        }
}

}  // namespace

namespace {

// The file offsets where a function's text begins and ends, for the
// symbolic debug records: the body's range when the parser gave one, else
// the first and the furthest statement of the function's file.
SourceRef functionSpan(const FunctionBody *body, const Statement *statements, uint32_t *begin, uint32_t *end)
{
    SourceRef first = body->begin, last = body->end;
    CPrep_FlattenSourceRef(&first);
    CPrep_FlattenSourceRef(&last);
    *begin = first.source ? SourceRef_Offset(first) : 0;
    *end = last.source ? SourceRef_Offset(last) : 0;
    if (first.source && last.source)
        return first;
    SourceFile *file = first.source;
    SourceRef start = first;
    for (const Statement *s = statements; s; s = s->next) {
        SourceRef at = s->sourcePos;
        if (!CPrep_FlattenSourceRef(&at) || (file && at.source != file))
            continue;
        if (!file) {
            file = at.source;
            start = at;
            if (!first.source)
                *begin = SourceRef_Offset(at);
        }
        if (!last.source && SourceRef_Offset(at) > *end)
            *end = SourceRef_Offset(at);
    }
    // A function generated where its definition ends begins where the
    // parser's current declaration began.
    SourceRef declaration = CParser_DeclarationPosition;
    if (!first.source && file && CPrep_FlattenSourceRef(&declaration) && declaration.source == file &&
        SourceRef_Offset(declaration) <= *begin)
        *begin = SourceRef_Offset(declaration);
    return start;
}

}  // namespace

void CodeGen_Generator(FunctionBody *body)
{
    if (body->isStaticInit || !body->function) {
        CodeGen_NotImplemented("static initializers");
    }
    fs.body = *body;
    Object *function = body->function;
    fs.type = function->type && function->type->kind == TK_FUNC ? static_cast<FunctionType *>(function->type) : nullptr;
    ++fs.functionCounter;
    ExX86_InitFunction();
    RegAll_ResetVirtRegs();
    ResetInsts();
    StackFrame_Reset();
    Switch_ResetTables();
    GenExpr_ResetPrecomputed();
    Vector_ResetCaches();
    RegAll_ResetVectorRegs();
    CodeGen_LabelCount = 1;
    CodeGen_CurrentStatement = nullptr;
    CodeGen_CurrentLoopDepth = 0;
    CodeGen_GetReturnOp(fs.type, &fs.returnOp);
    if (fs.type) {
        uint16_t bits = uint16_t(fs.type->attributes & FUNC_CALL_MASK);
        bool base = bits & 0xE000, vector = bits & 0x1C00;
        bool varargs = false;
        for (FunctionParam *p = fs.type->args; p && !CDecl_IsListMarker(p); p = p->next)
            if (p->next == &CDecl_EllipsisParam)
                varargs = true;
        if ((base && vector) || (varargs && (bits & 0xA000)))
            internal("CodeGen_Generator", 9);
        fs.callingConvention = bits ? bits : 0x4000;
    }
    COptimizer_RemoveUnreachableStatements(function, &body->statements);
    if (!IRO_Initialized)
        X86Opt_RegisterHooks();
    // The frame handler enters filters and handlers behind the flow graph's
    // back and the code tells a guarded body's own exits from other jumps
    // by their targets: a function with a `__try` keeps its statements.
    bool hasTry = function->bodyFlags & 0x02;
    Statement *statements = hasTry ? body->statements : IRO_OptimizeFunction(function, body->statements);
    MSExc_SEH_Reset();
    bool structured = hasTry && MSExc_SEH_InitFunction(statements);
    if (copts.exceptions && !copts.microsoft_exceptions && !structured)
        ExX86_KeepActionLocalsInMemory(statements);
    MSExc_Reset();
    if (!structured)
        MSExc_SpillActionVars(statements);
    CodeGen_OpenScopes(statements);
    StackFrame_AssignArgumentLocations(function);
    InlineAsm_MarkMemoryLocals(statements);
    if (copts.optimization_level >= 1)
        CodeGen_WeighLocals(statements, IRO_WeightsAreLoopDepths);
    InlineAsm_ReturnOp = &fs.returnOp;
    try {
        // after the marking of inline assembler's locals: the judgement asks
        // which locals have registers
        GenExpr_MatchConditionals(statements, IRO_WeightsAreLoopDepths);
        AppendInst(NewInst(OP_NOOP, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE));
        // The x87 stack keeps floating locals only where every way into
        // the code is the compiler's own: not past inline assembler, a
        // frame handler or a catch block, which start from an empty stack.
        // (inline assembler may also come in with an inlined function)
        bool foreign = false, catches = false;
        for (Statement *s = statements; s; s = s->next) {
            foreign = foreign || s->type == ST_BEGINCATCH || s->type == ST_ASM;
            catches = catches || s->type == ST_BEGINCATCH;
        }
        // The SSE lowering takes a floating variable's register over to the
        // XMM unit where it can hold every value of it. Under the 3DNow!
        // lowering MMX registers hold the floating values, and no x87 value
        // may live across its code.
        RegAll_AssignVarVirtRegs(!(function->bodyFlags & 0x03) && !structured && !foreign && !copts.k63d, statements,
                                 IRO_WeightsAreLoopDepths);
        // A naked function's code is all the program's own: no register
        // parameter is stored, no prologue or epilogue made, the x87 stack
        // left as its assembler leaves it.
        bool naked = function->qual & Q_ASM;
        if (!naked)
            FunctionCall_StoreRegisterParameters(fs.type);
        // Parameters that live in registers are loaded from their stack slots
        // before any statement reads them, or with `late_argument_loading`
        // where the integer allocation finds each first needed.
        RegAll_MarkArgumentEntry(naked);
        if (!copts.late_argument_loading)
            FindFirstArgumentRead(true);
        CodeGen_GenStatements(statements, function);
        if (naked) {
            AppendInst(NewInst(OP_NOOP, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE));
        } else {
            Oper exitLabel = Oper_Label(0);
            AppendInst(NewInst(OP_JMP, kNoCC, &exitLabel, nullptr, nullptr, SZ_NONE, SZ_NONE));
        }
        MSExc_AddExcHandlingCode();
        // A 3DNow! convention's function keeps its floats on the 3DNow!
        // unit unless SSE2 is there to hold its doubles too.
        bool threeDNowCall = fs.type && (fs.type->attributes & FUNC_CALL_3DCALL);
        if (copts.sse && !(copts.k63d && !copts.sse2 && threeDNowCall))
            generate_sse_code();
        else if (copts.k63d)
            generate_mmx_code();
        // vector code may name XMM registers in either case
        if (copts.sse)
            RegAll_AllocateXMMRegs();
        // MMX intrinsics need no option of their own
        RegAll_AllocateMMXRegs();
        FPRegAll_SetReturnMode(fs.returnOp.mode);
        GenRegAll_ColorFPRegs(threeDNowCall);
        if (naked)
            FPRegAll_Reset();
        else {
            StackFloat_GenInsts();
            if (function->bodyFlags & 0x01)
                StackFloat_FixupBadInlineFPAsm();
            else if (!FPRegAll_CheckStack(fs.returnOp.mode == OmFPReg))
                internal("FPRegAll_CheckStack", 1);
        }
        BEF_ComputeFPModes();
        StackFrame_ChooseFrame();
        RegAll_AllocateIntegerRegs();
        if ((function->bodyFlags & 0x01) && !naked)
            RegAll_UsedNonVolatile |= inlineAsmSavedRegisters();
        // The Microsoft run time comes back to a handler's continuation, and
        // the frame handler of structured exceptions jumps into an
        // `__except` handler, with EBX, ESI and EDI as its own unwinding left
        // them: the function keeps its caller's in the frame, and the
        // epilogue, which every way out passes, gives them back.
        if ((catches && MSExc_FunctionActive()) || (structured && MSExc_SEH_HasExceptHandler()))
            RegAll_UsedNonVolatile |= (1u << 3) | (1u << 6) | (1u << 7);
        if (structured)
            MSExc_SEH_KeepRuntimeRegisters();
        // The frame handler reads the frame behind the code's back: its
        // slots stay where they are.
        if (!(function->bodyFlags & 0x01) && !structured && !MSExc_FunctionActive()) {
            // Before the layout and the fixup: only then does every frame
            // access still name its own slot (the fixup leaves a base and a
            // displacement, and slots that share bytes the same ones), and
            // a store gone shortens a lifetime the overlapping can use.
            if (copts.opt_dead_assignments)
                StackFrame_RemoveDeadStores();
            if (copts.overlap_locals)
                StackFrame_LayoutLocals();
        }
        markProlog();
        if (naked)
            StackFrame_GenNakedFrame();
        else
            StackFrame_GenPrologueAndEpilogue(fs.type ? fs.type->result : nullptr);
        StackFrame_FixupLocalOperands();
        CodeGen_FrameLaidOut = true;
        markEpilog();
        if (copts.peephole)
            Peephole_ValueNumbering(1);
        if (copts.scheduling)
            Schedule_Instructions(nullptr, false);
    } catch (RegAll_FunctionAbandoned &) {
        // The error is reported; this function gets no code.
        MSExc_SEH_Reset();
        MSExc_Reset();
        ResetInsts();
        RegAll_ResetVirtRegs();
        StackFrame_Reset();
        CodeGen_CurrentStatement = nullptr;
        CodeGen_CurrentLoopDepth = 0;
        return;
    } catch (...) {
        // A fatal report ends the file: leave no half-built function behind.
        MSExc_SEH_Reset();
        MSExc_Reset();
        ResetInsts();
        RegAll_ResetVirtRegs();
        StackFrame_Reset();
        CodeGen_CurrentStatement = nullptr;
        CodeGen_CurrentLoopDepth = 0;
        throw;
    }
    uint32_t symBegin = 0, symEnd = 0;
    if (copts.sym && copts.syminfo) {
        SourceRef start = functionSpan(body, statements, &symBegin, &symEnd);
        if (start.source)
            CPrep_SetDebugSourceFile(&start);
    }
    COFFSection *section = ObjGen_BeginFunction(function);
    CodeGen_CurrentFunctionRef = int32_t(ObjGen_AddObjectRef(section));
    MSExc_SEH_BeginTables();
    MSExc_BeginTables();
    if (copts.sym && copts.syminfo)
        SymGen_BeginFunction(function, COFF_GetSectionNumber(section), symBegin);
    if (copts.sym || copts.coff_debug) {
        // The function's lines count from its first line; the first entry
        // names the function's symbol.
        uint32_t baseLine = body->begin.line & 0x3FFFFFF;
        for (Statement *s = statements; s && !baseLine; s = s->next)
            if (s->sourcePos.source)
                baseLine = s->sourcePos.line & 0x3FFFFFF;
        if (baseLine)
            ObjGen_AddLineNumber(nullptr, baseLine, 0, 0xFFFFFFFF);
        ObjGen_AddLineNumber(nullptr, 0, 0, uint32_t(CodeGen_GetLinkID(function)));
    }
    // line records come only from a body that carries positions
    CodeGen_HasSourcePositions = false;
    for (Statement *s = statements; s && !CodeGen_HasSourcePositions; s = s->next)
        CodeGen_HasSourcePositions = s->sourcePos.source || (s->sourcePos.line & 0x3FFFFFF);
    uint32_t codeStart = ObjGen_GetSectionSize(section);
    Asm_SetStartAddr(codeStart);
    Asm_GetInstLengthsAndLabels();
    CodeGen_HasSourcePositions = false;
    // label objects made before the layout get their symbols now
    if (auto it = labelObjectsOf.find(function); it != labelObjectsOf.end()) {
        const std::vector<size_t> own = it->second;
        for (size_t k : own) {
            const LabelObjectInfo &e = labelObjects[k];
            if (!e.declared && e.label->number < CodeGen_LabelCount && Asm_GetLabelAddr(e.label->number) != 0xFFFFFFFF)
                declareLabelObject(e.object);
        }
    }
    if (SymGen_FunctionOpen()) {
        SymGen_AddLine(symEnd, 0xFFFFFFFF);
        SymGen_AddCodeSize(Asm_GetCodeSize());
        SymGen_ContainedVars(0);
    }
    CodeGen_FinishScopes(body);
    ObjGen_EndFunctionHook();
    ObjGen_EndFunction(function);
    if (structured)
        MSExc_SEH_OutputTables();
    else if (copts.exceptions && copts.cplusplus && !copts.microsoft_exceptions)
        ExX86_WriteAction(function);
    else
        MSExc_OutputTables();
    MSExc_SEH_Reset();
    MSExc_Reset();
    Switch_WriteTables(function, codeStart);
    CodeGen_DumpFunctionStats(function);
    CodeGen_ResetScopes();
    ResetInsts();
    CodeGen_FrameLaidOut = false;
    CodeGen_CurrentFunctionRef = -1;
}

void CodeGen_GenThunk(Object *thunk, Object *target, int32_t delta, int32_t vbaseOffset, int32_t toComplete,
                      const int32_t *path, int pathCount)
{
    auto *ft = target->type && target->type->kind == TK_FUNC ? static_cast<FunctionType *>(target->type) : nullptr;
    bool onStack = false;
    if (ft) {
        for (FunctionParam *p = ft->args; p; p = p->next)
            if (p == &CDecl_EllipsisParam)
                onStack = true;
            else if (CDecl_IsListMarker(p))
                break;
        onStack = onStack || (ft->attributes & (FUNC_CALL_STDCALL | FUNC_CALL_CDECL));
    }
    Oper self = onStack ? Oper_Memory(StdOp_ESP.reg, 4) : StdOp_ECX;
    RegAll_ResetVirtRegs();
    ResetInsts();
    StackFrame_Reset();
    CodeGen_LabelCount = 1;
    if (vbaseOffset >= 0) {
        Oper eax = StdOp_EAX, slot = Oper_Memory(StdOp_EAX.reg, vbaseOffset);
        AppendInst(NewInst(OP_MOV, kNoCC, &eax, &self, nullptr, SZ_DWORD, SZ_NONE));
        AppendInst(NewInst(OP_MOV, kNoCC, &eax, &slot, nullptr, SZ_DWORD, SZ_NONE));
        AppendInst(NewInst(OP_ADD, kNoCC, &self, &eax, nullptr, SZ_DWORD, SZ_NONE));
    }
    if (pathCount > 0) {
        // The overrider's subobject lies where the object's own virtual-base
        // pointers say, which the displacement alone cannot.
        Oper eax = StdOp_EAX;
        AppendInst(NewInst(OP_MOV, kNoCC, &eax, &self, nullptr, SZ_DWORD, SZ_NONE));
        if (toComplete != 0) {
            Oper amount = Oper_Immediate(uint32_t(toComplete));
            AppendInst(NewInst(OP_ADD, kNoCC, &eax, &amount, nullptr, SZ_DWORD, SZ_NONE));
        }
        for (int i = 0; i < pathCount; ++i) {
            Oper pointer = Oper_Memory(StdOp_EAX.reg, path[i]);
            AppendInst(NewInst(OP_MOV, kNoCC, &eax, &pointer, nullptr, SZ_DWORD, SZ_NONE));
        }
        AppendInst(NewInst(OP_MOV, kNoCC, &self, &eax, nullptr, SZ_DWORD, SZ_NONE));
    }
    if (delta != 0) {
        Oper amount = Oper_Immediate(uint32_t(delta));
        AppendInst(NewInst(OP_ADD, kNoCC, &self, &amount, nullptr, SZ_DWORD, SZ_NONE));
    }
    Oper jump;
    if (ft && (ft->attributes & FUNC_ATTR_DLLIMPORT)) {
        MemClassOp(&jump, OmMem, target, 0, -1, -1, 0, 0);
        AppendInst(NewInst(OP_JMP, kNoCC, &jump, nullptr, nullptr, SZ_DWORD, SZ_NONE));
    } else {
        NameRefOp(&jump, target, 0);
        AppendInst(NewInst(OP_JMP, kNoCC, &jump, nullptr, nullptr, SZ_NONE, SZ_NONE));
    }
    CodeGen_WriteThunkCode(thunk);
}

void CodeGen_WriteThunkCode(Object *thunk)
{
    COFFSection *section = ObjGen_BeginFunction(thunk);
    CodeGen_CurrentFunctionRef = int32_t(ObjGen_AddObjectRef(section));
    CodeGen_FrameLaidOut = true;
    Asm_SetStartAddr(ObjGen_GetSectionSize(section));
    Asm_GetInstLengthsAndLabels();
    ObjGen_EndFunctionHook();
    // No debug records: a thunk has no source lines, and the front end's
    // lists of parameters and locals belong to some earlier function.
    ResetInsts();
    RegAll_ResetVirtRegs();
    StackFrame_Reset();
}

int32_t CodeGen_CurrentFunctionRef = -1;
bool CodeGen_FrameLaidOut = false;
bool CodeGen_HasSourcePositions = false;

// ---------------------------------------------------------------------------
// Expression pre-analysis: a call inside a floating operation would find
// the other operand waiting on the x87 stack, which every call must find
// empty; the operand is computed into a temporary first instead.

namespace {

bool isUnaryKind(uint8_t k)
{
    return k <= EFORCELOAD || k == ETYPCON || k == EBITFIELD || (k >= EVECPREINC && k <= EVECSUBACROSS);
}
bool isBinaryKind(uint8_t k)
{
    return (k >= EMUL && k <= EBSET) || k == EPOINTERSTAR || k == EDOTSTAR || (k >= EVECASS && k <= EVECSHRASS) ||
           (k >= EVECDIV && k <= EVECMODASS);
}
bool isLeafKind(uint8_t k)
{
    return k == EINTCONST || k == EFLOATCONST || k == ESTRINGCONST || k == EOBJREF || k == EPRECOMP || k == ESETCONST;
}
bool isFloatType(const Type *t) { return t && t->kind == TK_FLOAT; }

ENode *newNode(uint8_t kind, Type *type, ENode *left, ENode *right)
{
    auto *n = static_cast<ENode *>(Mem_GlobalAlloc(sizeof(ENode)));
    std::memset(static_cast<void *>(n), 0, sizeof *n);
    n->type = kind;
    n->rtype = type;
    n->left = left;
    n->right = right;
    return n;
}

// *T: the temporary's value.
ENode *tempValue(Object *t)
{
    auto *pointer = static_cast<PointerType *>(Mem_GlobalAlloc(sizeof(PointerType)));
    std::memset(static_cast<void *>(pointer), 0, sizeof *pointer);
    pointer->kind = TK_POINTER;
    pointer->size = 4;
    pointer->target = t->type;
    ENode *ref = newNode(EOBJREF, pointer, nullptr, nullptr);
    ref->object = t;
    return newNode(EINDIRECT, t->type, ref, nullptr);
}

bool hasFuncCalls(ENode *e)
{
    uint8_t k = e->type;
    if (isUnaryKind(k))
        return hasFuncCalls(e->left);
    if (isBinaryKind(k) || k == ENULLCHECK)
        return hasFuncCalls(e->left) || hasFuncCalls(e->right);
    if (k == ECOND)
        return hasFuncCalls(e->left) || hasFuncCalls(e->right) || hasFuncCalls(e->third);
    if (k == EFUNCCALL || k == EFUNCCALLP)
        return true;
    if (isLeafKind(k))
        return false;
    internal("has_func_calls", 957);
}

// Operand `which` (the left or right slot of *slot) goes into a temporary
// computed before the operation.
void hoist(ENode **slot, ENode **operand)
{
    ENode *x = *operand;
    Object *t = CFunc_NewTemporaryLocal(x->rtype);
    ENode *assign = newNode(EASS, x->rtype, tempValue(t), x);
    ENode *use = tempValue(t);
    use->cost = 0;
    *operand = use;
    ENode *n = *slot;
    ENode *comma = newNode(ECOMMA, n->rtype, assign, n);
    *slot = comma;
}

void pullOut(ENode **slot)
{
    for (;;) {
        ENode *n = *slot;
        uint8_t k = n->type;
        if (isUnaryKind(k) || k == ENULLCHECK) {
            slot = &n->left;
            continue;
        }
        if (isLeafKind(k) || k == ELABEL || k == ESCOPEBEGIN || k == ESCOPEEND || k == EINSTRUCTION)
            return;
        if (k == ECOND || k == ECONDASS) {
            pullOut(&n->left);
            pullOut(&n->right);
            slot = &n->third;
            continue;
        }
        if (k == EFUNCCALL || k == EFUNCCALLP) {
            pullOut(&n->left);
            for (ENodeList *a = n->args; a; a = a->next)
                pullOut(&a->node);
            return;
        }
        if (!isBinaryKind(k))
            internal("pull_out_fp_function_calls_expr", 1101);
        pullOut(&n->left);
        pullOut(&n->right);
        switch (k) {
        case EMUL:
        case EDIV:
        case EMODULO:
        case EADD:
        case ESUB:
        case ELESS:
        case EGREATER:
        case ELESSEQU:
        case EGREATEREQU:
        case EEQU:
        case ENOTEQU:
        case EVECADD:
        case EVECSUB:
        case EVECMUL:
        case EVECDIV:
        case EVECMODULO:
            if (isFloatType(n->rtype) || isFloatType(n->left->rtype)) {
                if (n->left->cost > n->right->cost) {
                    if (hasFuncCalls(n->right))
                        hoist(slot, &n->left);
                } else if (hasFuncCalls(n->left)) {
                    hoist(slot, &n->right);
                }
            }
            return;
        case EASS:
        case EMULASS:
        case EDIVASS:
        case EMODASS:
        case EADDASS:
        case ESUBASS:
        case EVECASS:
        case EVECADDASS:
        case EVECSUBASS:
        case EVECMULASS:
        case EVECDIVASS:
        case EVECMODASS:
            if (isFloatType(n->rtype)) {
                if (hasFuncCalls(n->right))
                    n->left->cost = 0;
                if (n->left->cost <= n->right->cost && hasFuncCalls(n->left))
                    hoist(slot, &n->right);
            }
            return;
        default: return;
        }
    }
}

}  // namespace

bool CodeGen_HasFuncCalls(ENode *e) { return hasFuncCalls(e); }

void CodeGen_PullOutFloatCalls(ENode **slot)
{
    if (slot && *slot)
        pullOut(slot);
}
