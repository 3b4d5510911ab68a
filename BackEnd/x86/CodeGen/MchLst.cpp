/*
 * Turns instructions, operands and register sets into listing text, and reports internal errors of
 * the back end. Text runs from MlInstruction through MlOp, MlOpReg and MlRegSet into MlString,
 * MlChar and MlPrintf, and from there one character at a time into the buffer of the context on
 * top of a stack. A caller sets up a context with MlNewContext, pushes it, writes, and pops it to
 * have the buffer terminated and, if it has a flush callback, handed over. One column counter is
 * shared by the whole stack, and the padding between fields is computed from it. Failed checks
 * here call MlInternalError with the fatal flag, which leaves through the recovery jump.
 */
#include "BackEnd/x86/CodeGen/MchLst.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CMangler.h"

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"

namespace {
// MlInternalError cuts this path after its last slash, so a message shows just MchLst.
constexpr const char *kSource = "BackEnd/x86/CodeGen/MchLst";
}

// With fatal zero the call returns to its caller and reports nothing. Callers that pass 1 rely on
// it not coming back: MlPopContext, for one, dereferences the null context right after its check.
void MlInternalError(int32_t fatal, const char *, const char *sourcePath, const char *function, int32_t line)
{
    const char *slash = std::strrchr(sourcePath, '/');
    const char *file = slash ? slash + 1 : sourcePath;
    // There may be no current function, or one without a name; the message then shows empty quotes
    // instead of reading through a null pointer.
    Object *current = CScope_CurrentFunction;
    const char *compiling = current && current->name ? current->name->text : "";
    CompilerRequestState *state = Compiler_CurrentState;
    const char *mainFile =
        state && state->mainFileSpec.path[0] ? PluginOS_StaticFileName(state->mainFileSpec.path) : "";
    char details[1024];
    if (function)
        std::snprintf(details, sizeof details, "while executing in file %s: '%s' (line %d)\n(compiling '%s' in '%s')",
                      file, function, int(line), compiling, mainFile);
    else
        std::snprintf(details, sizeof details, "while executing in file %s, line %d\n(compiling '%s' in '%s')", file,
                      int(line), compiling, mainFile);
    if (!fatal)
        return;
    // Before the back end has its own context the front end's reports it.
    if (MsgContext *context = CodeGen_MessageContext ? CodeGen_MessageContext : Compiler_MessageContext)
        Msg_ReportInternal(context, 1, "%s", nullptr, details);
    else
        std::fprintf(stderr, "internal compiler error\n%s\n", details);
    // Without a fatal jump in the back end's context the compile still ends.
    CError_JumpToRecovery();
}

void MlReset() {}

namespace {

// Head of a list linked through MlContext::next. The contexts belong to their callers and must
// stay alive for as long as they are on the stack.
MlContext *top = nullptr;
// Characters written since the last line break. Pushing or popping a context leaves it alone, and
// it advances even while no context is there to take the text.
int32_t column = 0;

// Stores one character without touching the column, which is the callers' job. A full buffer is
// emptied through flush; without a flush callback the last slot is overwritten from then on, so
// the start of the text survives. With capacity 4, writing "abcdef" leaves "abcf", and
// MlPopContext then replaces the f with the terminator.
void put(char c)
{
    MlContext *ctx = top;
    if (!ctx)
        return;
    if (ctx->used >= ctx->capacity) {
        if (ctx->flush) {
            ctx->flush(ctx);
            ctx->used = 0;
        } else {
            ctx->used = ctx->capacity - 1;
        }
    }
    ctx->buffer[ctx->used++] = c;
}

// Indexed by size + 5, so negative sizes name jump distances and sizes from 0 up name data widths:
// -4 gives SHORT, 0 gives BYTE, 2 gives DWORD.
const char *const kSizeNames[11] = {"INDIRECT", "SHORT", "NEAR",  "FAR",   "",       "BYTE",
                                    "WORD",     "DWORD", "QWORD", "TBYTE", "XMMWORD"};

const char *sizeName(int8_t size) { return size >= -5 && size <= 5 ? kSizeNames[size + 5] : ""; }

// Data sizes print as "DWORD PTR ", distances as "NEAR " without the PTR.
void sizePrefix(int8_t size)
{
    MlString(sizeName(size));
    MlString(size < 0 ? " " : " PTR ");
}

// Returns null for a number of 8 or more, which MlString can't take, so callers test the range
// first. A size other than byte or dword gets the 16-bit name.
const char *intRegName(uint16_t reg, int8_t size)
{
    static const char *const kByte[8] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
    static const char *const kWord[8] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
    static const char *const kDword[8] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
    if (reg >= 8)
        return nullptr;
    return size == SZ_BYTE ? kByte[reg] : size == SZ_DWORD ? kDword[reg] : kWord[reg];
}

// Writes one part of an address. The flag any is shared by the parts of the same address and tells
// whether a plus sign must come first; numbers from 8 up print as virtual registers.
void addressRegister(uint16_t reg, bool &any)
{
    if (reg == kNoReg)
        return;
    if (any)
        MlChar('+');
    if (reg < 8)
        MlString(intRegName(reg, SZ_DWORD));
    else
        MlPrintf("vr.%d", int(reg));
    any = true;
}

// Writes at least one space even when the target column is already passed, so neighbouring fields
// stay apart. With start 0 and width 8, text ending at column 5 gets three spaces and text ending
// at column 10 gets one.
void padTo(int32_t start, int32_t width)
{
    int32_t target = start + width;
    do
        MlChar(' ');
    while (MlColumn() < target);
}

// Looks for a more specific name in the alias table and falls back to the opcode's own name. The
// table is searched just for opcodes that have a condition code or lie between OP_ADDS and
// OP_MOVUP, so that test depends on the order of the opcode numbers.
const char *mnemonic(const Inst *inst)
{
    const OpcodeInfo &row = OpcodeTable[inst->opcode];
    if ((inst->opcode >= OP_ADDS && inst->opcode <= OP_MOVUP) || row.hasCC) {
        // The first matching row wins and an empty name ends the table. In a row, 255 matches
        // whatever size the instruction has and 18 whatever condition code, so a general row must
        // come after the specific ones it would hide.
        for (const MnemonicAlias *a = MnemonicAliasTable; a->name[0]; ++a) {
            if (a->opcode != inst->opcode)
                continue;
            if (a->size != 255 && a->size != uint8_t(inst->size))
                continue;
            if (a->size2 != 255 && a->size2 != uint8_t(inst->size2))
                continue;
            if (a->cc != 18 && a->cc != inst->cc)
                continue;
            return a->name;
        }
    }
    return row.name;
}

}  // namespace

// Fills in storage owned by the caller and does not push it. A capacity of at least 1 is required
// because put and MlPopContext write to slot capacity - 1 when the buffer is full.
MlContext *MlNewContext(MlContext *context, char *buffer, int32_t capacity, void (*flush)(MlContext *))
{
    if (!buffer || capacity <= 0)
        MlInternalError(1, nullptr, kSource, "MlNewContext", 57);
    context->next = nullptr;
    context->buffer = buffer;
    context->capacity = capacity;
    context->used = 0;
    context->flush = flush;
    return context;
}

// Overwrites the context's next link, so a context that is already on the stack must not be pushed
// again: the list would become a loop.
void MlPushContext(MlContext *context)
{
    context->next = top;
    top = context;
}

void MlPopContext()
{
    MlContext *ctx = top;
    if (!ctx)
        MlInternalError(1, nullptr, kSource, "MlPopContext", 89);
    // In a full buffer the terminator takes the place of the last character, as there is no slot
    // beyond it.
    ctx->buffer[ctx->used < ctx->capacity ? ctx->used : ctx->capacity - 1] = '\0';
    if (ctx->flush) {
        ctx->flush(ctx);
        ctx->used = 0;
    } else if (ctx->used > 0) {
        --ctx->used;
    }
    top = ctx->next;
}

void MlString(const char *text)
{
    for (const char *p = text; *p; ++p) {
        // A carriage return, a line feed and the pair of both each become a single line feed.
        if (*p == '\r') {
            if (p[1] == '\n')
                ++p;
            put('\n');
            column = 0;
        } else if (*p == '\n') {
            put('\n');
            column = 0;
        } else {
            put(*p);
            ++column;
        }
    }
}

void MlChar(uint8_t c)
{
    // Character 8 is a backspace that takes back the last character. It stops at the start of a
    // line and at an empty buffer, since text that has been flushed can't be recalled.
    if (c == 8) {
        if (column > 0 && top && top->used > 0) {
            --top->used;
            --column;
        }
    } else if (c == '\r' || c == '\n') {
        put('\n');
        column = 0;
    } else {
        put(char(c));
        ++column;
    }
}

void MlPrintf(const char *format, ...)
{
    // One call yields at most 1023 characters; vsnprintf cuts off the rest. The result goes
    // through MlString so that line breaks in it reset the column.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    MlString(buffer);
}

void MlNewLine()
{
    column = 0;
    put('\n');
}

int32_t MlColumn() { return column; }

// Numbers below 8 are machine registers and higher ones virtual registers still without a machine
// register. The size prefix requested by showSize applies to virtual registers and to OmAsmLocal,
// because a name such as "vr.12" does not tell the width, while AL or EAX does.
void MlOpReg(const Oper *op, int8_t size, bool showSize)
{
    switch (op->mode) {
    case OmReg:
        if (op->reg < 8) {
            MlString(intRegName(op->reg, size));
        } else {
            if (showSize)
                sizePrefix(size);
            MlPrintf("vr.%d", int(op->reg));
        }
        break;
    case OmFPReg:
        if (op->reg == 0)
            MlString("ST");
        else if (op->reg < 8)
            MlPrintf("ST(%d)", int(op->reg));
        else {
            if (showSize)
                sizePrefix(size);
            MlPrintf("fpvr.%d", int(op->reg));
        }
        break;
    case OmMMReg:
        if (op->reg < 8)
            MlPrintf("MM%d", int(op->reg));
        else {
            if (showSize)
                sizePrefix(size);
            MlPrintf("mmvr.%d", int(op->reg));
        }
        break;
    case OmXMMReg:
        if (op->reg < 8)
            MlPrintf("XMM%d", int(op->reg));
        else
            MlPrintf("xmmvr.%d", int(op->reg));
        break;
    case OmSeg: {
        static const char *const kSeg[6] = {"ES", "CS", "SS", "DS", "FS", "GS"};
        // Segment registers are numbered from 8, so 8 is ES and 13 is GS.
        if (op->reg >= 8 && op->reg <= 13)
            MlString(kSeg[op->reg - 8]);
        else
            MlPrintf("??? (%d)", int(op->reg));
        break;
    }
    case OmControlReg: MlPrintf("CR%d", int(op->reg)); break;
    case OmDebugReg: MlPrintf("DR%d", int(op->reg)); break;
    case OmAsmLocal:
        if (showSize)
            sizePrefix(size);
        MlString(op->ref && op->ref->name ? op->ref->name->text : "???");
        break;
    default: MlPrintf("??? (%d)", int(op->reg)); break;
    }
    // Adds the link name of the object tied to the register, as in "EAX(name)". An OmAsmLocal
    // operand has already printed its object's name.
    if (op->ref && op->mode != OmAsmLocal)
        MlPrintf("(%s)", CMangler_GetLinkName(op->ref)->text);
}

// Memory operands print as size, segment, address and a trailing mark for the mode. Base EBX,
// index ESI, scale 2 and displacement -8 at dword size give "DWORD PTR [EBX+ESI*4-08]".
void MlOp(const Oper *op, int8_t size)
{
    switch (op->opclass) {
    case OcNone: MlString("<none>"); break;
    case OcRegister: MlOpReg(op, size, false); break;
    case OcMemory: {
        sizePrefix(size);
        static const char *const kSeg[6] = {"ES:", "CS:", "SS:", "DS:", "FS:", "GS:"};
        if (op->segment == 1)
            MlString("seg:");
        else if (op->segment >= 8 && op->segment <= 13)
            MlString(kSeg[op->segment - 8]);
        MlChar('[');
        bool any = false;
        // A symbol or a stack slot replaces the registers in the text, so base and index are
        // printed just in the last branch.
        if ((Oper_IsGlobalRef(op) || op->mode == OmAsmLocalMem) && op->ref) {
            MlString(CMangler_GetLinkName(op->ref)->text);
            any = true;
        } else if (op->mode == OmLocal) {
            const StackLocation *l = StackFrame_GetStackLocation(op->ref);
            MlPrintf("Local.%d", l ? int(l->number) : -1);
            any = true;
        } else {
            addressRegister(op->reg, any);
            addressRegister(op->index, any);
            if (op->scale)
                MlPrintf("*%d", 1 << op->scale);
        }
        // A zero displacement is left out unless the brackets would be empty, which gives "[00]".
        // The value is widened to 64 bits so that the lowest 32-bit number can be negated too, and
        // the sign is written separately from the hexadecimal digits.
        if (op->disp != 0 || !any) {
            int64_t d = op->disp;
            if (any || d < 0)
                MlChar(d < 0 ? '-' : '+');
            MlPrintf("%02llX", static_cast<unsigned long long>(d < 0 ? -d : d));
        }
        MlChar(']');
        if (op->mode == OmLocal)
            MlPrintf("(%s)", op->ref && op->ref->name ? op->ref->name->text : "");
        else if (op->mode == OmAsmLocalMem)
            MlString("<a>");
        else if (op->mode == OmPoolConst)
            MlString("<c>");
        else if (op->mode == OmThreadLocal)
            MlString("<t>");
        else if (op->mode == OmPicPid)
            MlString("<p>");
        else if (op->mode == OmStaticLink)
            MlString("<s>");
        break;
    }
    case OcConstant:
        switch (op->mode) {
        case OmConst: MlPrintf("%02X", op->value); break;
        case OmLongConst: MlPrintf("%02X:%08X", uint32_t(op->disp), op->value); break;
        case OmFloatConst: {
            // The two halves of the double are kept in value and disp, in memory order. On a
            // little-endian host 1.0 has value 0 and disp 0x3FF00000.
            uint32_t words[2] = {op->value, uint32_t(op->disp)};
            double d;
            std::memcpy(&d, words, sizeof d);
            MlPrintf("%g", d);
            break;
        }
        case OmNameRef:
            if (size < 0)
                sizePrefix(size);
            else
                MlString("OFFSET ");
            MlString(op->ref ? CMangler_GetLinkName(op->ref)->text : "???");
            if (op->value)
                MlPrintf("+%X", op->value);
            break;
        default: MlPrintf("??? %d ???", int(op->mode)); break;
        }
        break;
    case OcLabel:
        // Sizes below -1 are jump distances, -1 prints the bare label, and sizes from 0 up mean
        // the label's address is used as data. Label 26 with size -4 prints "SHORT L001A".
        if (size < -1) {
            MlString(sizeName(size));
            MlChar(' ');
        } else if (size >= 0) {
            MlString("OFFSET ");
        }
        if (op->mode == OmLabel)
            MlPrintf("L%04X", op->value);
        else
            MlPrintf("??? %d ???", int(op->mode));
        if (op->labelOffset)
            MlPrintf("+%X", unsigned(uint16_t(op->labelOffset)));
        break;
    default: MlInternalError(1, nullptr, kSource, "MlOp", 1131);
    }
}

// Bit r of the set stands for register r of the class, and just the low eight bits are looked at.
// Bits 0, 1 and 3 print as "XMM0-XMM1,XMM3" for class 3 but as "EAX,ECX,EBX" for class 0.
void MlRegSet(const char *label, uint32_t set, int regClass)
{
    if (regClass < 0 || regClass > 3)
        MlInternalError(1, nullptr, kSource, "MlRtReg", 417);
    MlString(label);
    static const char *const kPrefix[4] = {"", "ST", "MM", "XMM"};
    auto name = [&](int r) {
        if (regClass == 0)
            MlString(intRegName(uint16_t(r), SZ_DWORD));
        else if (regClass == 1)
            r == 0 ? MlString("ST") : MlPrintf("ST(%d)", r);
        else
            MlPrintf("%s%d", kPrefix[regClass], r);
    };
    bool first = true;
    for (int r = 0; r < 8; ++r) {
        if (!(set & (1u << r)))
            continue;
        int end = r;
        // Runs are joined for numbered registers; the integer names have no visible order, so a
        // range of them would be hard to read.
        if (regClass != 0)
            while (end + 1 < 8 && (set & (1u << (end + 1))))
                ++end;
        if (!first)
            MlChar(',');
        first = false;
        name(r);
        if (end > r) {
            MlChar('-');
            name(end);
            // The loop's own increment then moves past the end of the run.
            r = end;
        }
    }
}

// Prints one line without a line break at its end, except that a null instruction prints the
// column headings and a blank line. The columns bits choose the fields, and the headings test the
// same bits so that both line up.
void MlInstruction(Inst *inst, uint32_t columns)
{
    int32_t start = MlColumn();
    if (!inst) {
        if (columns & ML_NUMBER)
            MlString("instr ");
        if (columns & ML_FPDEPTH)
            MlString("Fp ");
        if (columns & ML_LOOPDEPTH)
            MlString("Lp ");
        if (columns & ML_LABELFIELD)
            MlString("Label ");
        MlString("Code");
        MlNewLine();
        MlNewLine();
        return;
    }
    if (columns & ML_QUOTE)
        MlChar('"');
    if (columns & ML_NUMBER)
        MlPrintf("%04d: ", int(inst->number));
    if (columns & ML_FPDEPTH)
        MlPrintf("%2d ", int(inst->fpDepth));
    if (columns & ML_LOOPDEPTH)
        MlPrintf("%2d ", int(inst->loopDepth));
    const OpcodeInfo &row = OpcodeTable[inst->opcode];
    if (inst->opcode == OP_LABEL || inst->opcode == OP_PROC) {
        MlOp(&inst->op[0], inst->size);
        // A question mark after a label means that its LABEL_REFFED flag is not set.
        if (!(inst->op[0].flags & LABEL_REFFED))
            MlChar('?');
    } else if (columns & ML_LABELFIELD) {
        MlString("      ");
    }
    int32_t mnemonicStart = MlColumn();
    // Prefix bit k takes its name from opcode OP_LOCK + k, so those four opcodes must stay
    // consecutive and in the order of the bits.
    for (int k = 0; k < 4; ++k)
        if (inst->prefixes & (1u << k)) {
            MlString(OpcodeTable[OP_LOCK + k].name);
            MlChar(' ');
        }
    if (inst->opcode != OP_LABEL)
        MlString(mnemonic(inst));
    if (inst->opcode >= 2) {
        bool any = inst->op[0].opclass || inst->op[1].opclass || inst->op[2].opclass;
        if (any) {
            if (columns & ML_LABELFIELD)
                padTo(mnemonicStart, 8);
            else
                MlChar(' ');
        }
        // A memory operand prints its own size. When there is none, virtual integer registers are
        // asked to show theirs, or the width of the operation would not appear.
        bool plain = true;
        for (const Oper &o : inst->op)
            plain &= o.opclass != OcMemory;
        auto operand = [&](const Oper &o, int8_t size) {
            if (plain && o.mode == OmReg)
                MlOpReg(&o, size, true);
            else
                MlOp(&o, size);
        };
        bool isReturn = inst->opcode == OP_RET || inst->opcode == OP_RETN || inst->opcode == OP_RETF;
        // The first operand can have a size of its own, as in widening moves; the other operands
        // use the instruction's main size.
        if (inst->op[0].opclass)
            operand(inst->op[0], row.hasSize2 ? inst->size2 : inst->size);
        if (inst->op[1].opclass) {
            // A return can have its second operand without a first one, and a comma would then
            // follow the mnemonic directly.
            if (!isReturn || inst->op[0].opclass)
                MlChar(',');
            if (inst->opcode == OP_JMP)
                MlString("jumptable");
            else
                operand(inst->op[1], isReturn ? int8_t(SZ_DWORD) : inst->size);
        }
        if (inst->op[2].opclass) {
            MlChar(',');
            operand(inst->op[2], inst->size);
        }
    }
    // INST_STALE does not count here, so an instruction with just that flag gets no empty "<< >>".
    if ((columns & ML_FLAGS) && (inst->excState || (inst->flags & ~INST_STALE))) {
        padTo(start, 32);
        if (inst->excState)
            MlString("<< dobjstack >> ");
        MlString("<<");
        struct Name {
            uint16_t bit;
            const char *text;
        };
        static const Name kNames[] = {
            {INST_VOLATILE, "volatile"},       {INST_STACKALLOC, "stackalloc"},   {INST_FLAGSUSED, "flagsused"},
            {INST_INLINEASM, "inlineasm"},     {INST_SPILLCODE, "spillcode"},     {INST_ENDNODE, "endnode"},
            {INST_FALLTHROUGH, "fallthrough"}, {INST_SAVERESTORE, "saverestore"}, {INST_KEEPJUMPSIZE, "keepjumpsize"},
            {INST_AXUSED, "axused"},           {INST_INTFLAGS, "intflags"},       {INST_NOPEEP, "nopeep"},
            {INST_DOPEEP, "dopeep"},           {INST_DOREPLACE, "doreplace"},
        };
        for (const Name &n : kNames) {
            if (!(inst->flags & n.bit))
                continue;
            // Falling through has a meaning just at the end of a node, so the flag is shown
            // together with INST_ENDNODE or not at all.
            if (n.bit == INST_FALLTHROUGH && !(inst->flags & INST_ENDNODE))
                continue;
            MlChar(' ');
            MlString(n.text);
        }
        MlString(" >>");
    }
    // Stale register sets are left out rather than printed with wrong contents. If the flags have
    // already passed column 32, padTo separates the two fields with one space.
    if ((columns & ML_REGSETS) && !(inst->flags & INST_REGSSTALE)) {
        padTo(start, 32);
        for (int cls = 0; cls < 4; ++cls) {
            // Registers that are just read go under "r:", those read and written under "w:", and
            // those just written under "k:". Uses 0x03 with definitions 0x06 print "r:EAX w:ECX
            // k:EDX ".
            uint8_t u = inst->regUses[cls], d = inst->regDefs[cls];
            if (u & ~d) {
                MlRegSet("r:", u & ~d, cls);
                MlChar(' ');
            }
            if (u & d) {
                MlRegSet("w:", u & d, cls);
                MlChar(' ');
            }
            if (d & ~u) {
                MlRegSet("k:", d & ~u, cls);
                MlChar(' ');
            }
            // A positive delta moves the stack pointer down, so an espDelta of 4 prints "ESP-=04".
            if (cls == 0 && inst->espDelta)
                MlPrintf("ESP%c=%02X ", inst->espDelta > 0 ? '-' : '+',
                         unsigned(inst->espDelta > 0 ? inst->espDelta : -inst->espDelta));
            if (cls == 1 && inst->fpDelta)
                MlPrintf("FPSP%c=%02X ", inst->fpDelta > 0 ? '-' : '+',
                         unsigned(inst->fpDelta > 0 ? inst->fpDelta : -inst->fpDelta));
        }
    }
    if (columns & ML_QUOTE)
        MlChar('"');
}
