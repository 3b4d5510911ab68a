// Instruction records: the list, the opcode and alias tables, effects,
// register sets, stack changes, availability, sizes and EFLAGS.
#include <cstring>

#include "BackEnd/x86/CodeGen/CodeGenFixture.h"
#include "FrontEnd/C/CFunc.h"

namespace {

class InstTest : public CodeGenMessagesTest {
protected:
    // Computes the effects anew before reading them, so a field a test sets after X, such as
    // fpDepth, counts. cls picks the register file: 0 integer, 1 x87, 2 MMX, 3 XMM. In the result
    // bit n stands for register n of that file.
    static uint8_t Uses(Inst *inst, int cls = 0)
    {
        Inst_ComputeEffects(inst, INST_REGSSTALE);
        return inst->regUses[cls];
    }
    static uint8_t Defs(Inst *inst, int cls = 0)
    {
        Inst_ComputeEffects(inst, INST_REGSSTALE);
        return inst->regDefs[cls];
    }
    // Positive when ESP goes down: a dword push gives 4, a dword pop -4.
    static int32_t EspDelta(Inst *inst)
    {
        Inst_ComputeEffects(inst, INST_REGSSTALE);
        return inst->espDelta;
    }
};

// Masks for the register sets, not register numbers: ESP is register 4, so R(4) in an operand but
// 16 here.
constexpr uint8_t EAX = 1, ECX = 2, EDX = 4, EBX = 8, ESP = 16, EBP = 32, ESI = 64, EDI = 128;

TEST_F(InstTest, OpcodeTableRowsAndNames)
{
    EXPECT_STREQ(OpcodeTable[OP_MOV].name, "MOV");
    EXPECT_STREQ(OpcodeTable[OP_NOOP].name, "NOOP");
    EXPECT_STREQ(OpcodeTable[OP_END].name, "........");
    // These numbers pin the opcode enumeration: an opcode inserted before either one shifts it and
    // fails here.
    EXPECT_EQ(OP_NOOP, 431);
    EXPECT_EQ(OP_PS_RET, 464);
    // Two rows carry the same name, so a name does not identify a row.
    EXPECT_STREQ(OpcodeTable[190].name, "FPREM1");
    EXPECT_STREQ(OpcodeTable[300].name, "FPREM1");
    EXPECT_EQ(OpcodeTable[OP_JCC].hasCC, 1);
    EXPECT_EQ(OpcodeTable[OP_MOVZX].hasSize2, 1);
    EXPECT_EQ(OpcodeTable[OP_MOV].hasCC, 0);
    EXPECT_EQ(OpcodeTable[OP_CMPXCHG].uopClass, 5);
    EXPECT_EQ(OpcodeTable[OP_PADDB].uopClass, 1);
    EXPECT_EQ(OpcodeTable[OP_DIV].latencyP6, 39);
    EXPECT_EQ(OpcodeTable[OP_ADD].latencyP4, 0);
    EXPECT_EQ(OpcodeTable[OP_FSIN].latencyP4, 255);
    // "O*S*Z*P*C*" read "C": every field modified, carry read.
    EXPECT_EQ(OpcodeTable[OP_ADC].flagsWritten, 0x36DBu);
    // An EFLAGS word has three bits a flag: O from bit 0, S from 3, Z from 6, P from 9, C from 12.
    // 0x36DB is thus 3 in all five fields, and a flag that is read has its whole field set, 7.
    EXPECT_EQ(OpcodeTable[OP_ADC].flagsRead, 7u << 12);
    // AND clears O and C, which is written as 2, while S, Z and P follow the result and hold 3.
    // STD sets its flag, written as 1 in the next field, at bit 15.
    EXPECT_EQ(OpcodeTable[OP_AND].flagsWritten, 2u | 3u << 3 | 3u << 6 | 3u << 9 | 2u << 12);
    EXPECT_EQ(OpcodeTable[OP_STD].flagsWritten, 1u << 15);
}

TEST_F(InstTest, SetupRefusesABrokenTable)
{
    // OpcodeTable is global and is changed in place here, so the name is kept to be put back.
    char saved[12];
    std::memcpy(saved, OpcodeTable[OP_END].name, sizeof saved);
    std::strcpy(OpcodeTable[OP_END].name, "END");
    EXPECT_THROW(Inst_Setup(), CErrorRecovery);
    // The end row is restored before the next fault is planted; otherwise the second setup could
    // stop at the name again and not reach the missing EFLAGS entry.
    std::memcpy(OpcodeTable[OP_END].name, saved, sizeof saved);
    EXPECT_TRUE(LastReportNames("Inst_Setup", 5518));
    // A flag-setting row without its EFLAGS entry.
    OpcodeTable[OP_NOP].setsFlags = 1;
    EXPECT_THROW(Inst_Setup(), CErrorRecovery);
    OpcodeTable[OP_NOP].setsFlags = 0;
    EXPECT_TRUE(LastReportNames("Inst_Setup", 5662));
    // Outside any EXPECT_THROW: the restored table must pass, and the tests that follow get a
    // completed setup.
    Inst_Setup();
}

TEST_F(InstTest, AliasTableLeavesOutTheDoubleReciprocalEstimates)
{
    int found = 0;
    // The table ends at a row with an empty name, so the loop leaves end on that row.
    const MnemonicAlias *end = MnemonicAliasTable;
    for (; end->name[0]; ++end) {
        for (const char *bad : {"RCPSD", "RSQRTSD", "RCPPD", "RSQRTPD"})
            EXPECT_STRNE(end->name, bad);
        if (std::strcmp(end->name, "RCPSS") == 0 || std::strcmp(end->name, "RSQRTPS") == 0)
            ++found;
    }
    // Finding the single-precision names shows that the search works and that the double ones are
    // really absent.
    EXPECT_EQ(found, 2);
    // The count leaves out the closing row, so it equals that row's index.
    EXPECT_EQ(end - MnemonicAliasTable, kMnemonicAliasCount);
    EXPECT_EQ(end->opcode, OP_END);
    // The first alias of a condition names the instruction text.
    const MnemonicAlias *jb = nullptr, *jnp = nullptr, *movapd = nullptr;
    for (const MnemonicAlias *a = MnemonicAliasTable; a->name[0]; ++a) {
        // The null checks keep the first row that fits. Several mnemonics can share a condition,
        // so the order of the rows decides which name is used, and sorting the table would change
        // it.
        if (!jb && a->opcode == OP_JCC && a->cc == 0)
            jb = a;
        if (!jnp && a->opcode == OP_JCC && a->cc == 15)
            jnp = a;
        if (!movapd && a->opcode == OP_MOVAP && a->size == 3)
            movapd = a;
    }
    ASSERT_TRUE(jb && jnp && movapd);
    EXPECT_STREQ(jb->name, "JB");
    EXPECT_STREQ(jnp->name, "JNP");
    EXPECT_STREQ(movapd->name, "MOVAPD");
}

TEST_F(InstTest, ListLinkingNumbersAndTheInsertionPoint)
{
    ResetInsts();
    Inst *a = AppendInst(X(OP_NOP, SZ_NONE));
    EXPECT_EQ(InstList.first, a);
    EXPECT_EQ(InstList.last, a);
    EXPECT_EQ(InstList.current, a);
    EXPECT_EQ(a->number, 0);
    Inst *b = AppendInst(X(OP_NOP, SZ_NONE));
    // Appending goes behind the insertion point and takes the next number.
    EXPECT_EQ(b->number, 1);
    // In the middle the neighbour's number repeats.
    Inst *mid = InsInstAfter(a, X(OP_CLC, SZ_NONE));
    EXPECT_EQ(mid->number, 0);
    // Both neighbours' links must include the new record, while a and mid now share number 0:
    // between renumberings a number does not identify an instruction.
    EXPECT_EQ(a->next, mid);
    EXPECT_EQ(mid->next, b);
    // With no insertion point, appending goes first.
    InstList.current = nullptr;
    Inst *first = AppendInst(X(OP_STC, SZ_NONE));
    EXPECT_EQ(InstList.first, first);
    // The check also returns the length of the list, here stc, a, mid and b.
    EXPECT_EQ(Insts_Validate(), 4);
    // Removing the insertion point moves it to the successor, or the
    // predecessor when it was last.
    InstList.current = mid;
    RemoveInst(mid);
    EXPECT_EQ(InstList.current, b);
    RemoveInst(b);
    // b was the last instruction, so the insertion point can only fall back to a.
    EXPECT_EQ(InstList.current, a);
    EXPECT_EQ(InstList.last, a);
    // Removal leaves gaps and insertion leaves repeats; renumbering counts from 0 along the list
    // again.
    Inst_Renumber();
    EXPECT_EQ(first->number, 0);
    EXPECT_EQ(a->number, 1);
    // Clearing this flag turns renumbering into a reported error, for times when the numbers must
    // not move.
    InstList.renumberAllowed = false;
    EXPECT_THROW(Inst_Renumber(), CErrorRecovery);
    EXPECT_TRUE(LastReportNames("Inst_Renumber", 586));
}

TEST_F(InstTest, NoopAwayKeepsPositionAndRefusesBlockEnds)
{
    ResetInsts();
    Inst *add = AppendInst(X(OP_ADD, SZ_DWORD, R(0), I(1)));
    Inst *jmp = AppendInst(X(OP_JMP, SZ_NONE, L(CodeGen_NewLabel())));
    // The record stays in the list with its number but loses its operands and effects, so pointers
    // to it remain usable.
    NoopAwayInst(add);
    EXPECT_EQ(add->opcode, OP_NOOP);
    EXPECT_EQ(add->number, 0);
    EXPECT_EQ(add->op[0].opclass, OcNone);
    EXPECT_EQ(add->effects, 0u);
    // A jump ends its block; blanking it out would leave the block without its end, so it is
    // refused.
    EXPECT_THROW(NoopAwayInst(jmp), CErrorRecovery);
    EXPECT_TRUE(LastReportNames("NoopAwayInst", 571));
    // The block-end mark cannot be put on by hand through FlagInst.
    EXPECT_THROW(FlagInst(add, INST_ENDNODE), CErrorRecovery);
    EXPECT_TRUE(LastReportNames("FlagInst", 275));
    // OP_MOV is no prefix, so there is no prefix bit it could set.
    EXPECT_THROW(PrefixInst(add, OP_MOV), CErrorRecovery);
    EXPECT_TRUE(LastReportNames("PrefixInst", 264));
}

TEST_F(InstTest, InvertBranchAround)
{
    ResetInsts();
    uint32_t target = CodeGen_NewLabel();
    Inst *je = AppendInst(X(OP_JCC, SZ_NONE, L(target), Oper{}, Oper{}, 4));
    // "je target" becomes "jne new; jmp target; new:". The condition goes from 4 to 5, and the
    // long way round is the same. The result is the new jump.
    Inst *jump = InvertBranchAround(je, true);
    ASSERT_NE(jump, nullptr);
    Inst *jne = InstList.first;
    EXPECT_EQ(jne->opcode, OP_JCC);
    EXPECT_EQ(jne->cc, 5);
    EXPECT_EQ(jne->next, jump);
    EXPECT_EQ(jump->opcode, OP_JMP);
    EXPECT_EQ(jump->op[0].value, target);
    Inst *label = jump->next;
    EXPECT_EQ(label->opcode, OP_LABEL);
    // The inverted branch must name the label placed right behind the jump, or it would not skip
    // it.
    EXPECT_EQ(label->op[0].value, jne->op[0].value);
    // A jump without a condition has nothing to invert, and the answer is null.
    EXPECT_EQ(InvertBranchAround(jump, true), nullptr);
    // Without the jump the label comes back.
    ResetInsts();
    Inst *jb = AppendInst(X(OP_JCC, SZ_NONE, L(target), Oper{}, Oper{}, 0));
    // With false no jump is made, and the caller gets the label, in front of which it can put the
    // code to be skipped. Condition 0 becomes 1.
    Inst *back = InvertBranchAround(jb, false);
    EXPECT_EQ(back->opcode, OP_LABEL);
    EXPECT_EQ(InstList.first->cc, 1);
}

TEST_F(InstTest, IntegerRegisterSetsAndStackChanges)
{
    struct Case {
        const char *text;
        Inst *inst;
        uint8_t uses, defs;
        // Bytes by which ESP goes down, or kUnknownDelta when the instruction alone does not tell,
        // as with LEAVE, which loads ESP from EBP.
        int32_t espDelta;
    };
    Oper exitRef;
    Object *noReturn = Obj("abort", DATA_KIND_FUNCTION);  // no function type: cannot return
    NameRefOp(&exitRef, noReturn, 0);
    // The sets follow the data and not just the operands. "xor eax,eax" reads nothing, as its
    // result is 0 whatever was there, but the word form of "sub ecx,ecx" keeps the upper half and
    // so reads ECX. "mov eax,eax" neither reads nor writes, and "or eax,eax" only reads. Byte
    // register 4 is AH and counts as EAX. A byte push still takes 4 bytes, and "call [eax] 8"
    // gives -8 for the argument bytes gone on return.
    const Case cases[] = {
        {"xor eax,eax", X(OP_XOR, SZ_DWORD, R(0), R(0)), 0, EAX, 0},
        {"mov eax,eax", X(OP_MOV, SZ_DWORD, R(0), R(0)), 0, 0, 0},
        {"or eax,eax", X(OP_OR, SZ_DWORD, R(0), R(0)), EAX, 0, 0},
        {"sub ecx,ecx word", X(OP_SUB, SZ_WORD, R(1), R(1)), ECX, ECX, 0},
        {"mov al,1", X(OP_MOV, SZ_BYTE, R(0), I(1)), EAX, EAX, 0},
        {"mov ah,cl", X(OP_MOV, SZ_BYTE, R(4), R(1)), EAX | ECX, EAX, 0},
        {"mov eax,1", X(OP_MOV, SZ_DWORD, R(0), I(1)), 0, EAX, 0},
        {"add [ebx+esi*4],edx", X(OP_ADD, SZ_DWORD, M(3, 0, 6, 2), R(2)), EBX | ESI | EDX, 0, 0},
        {"sub esp,12", X(OP_SUB, SZ_DWORD, R(4), I(12)), ESP, ESP, 12},
        {"add esp,12", X(OP_ADD, SZ_DWORD, R(4), I(12)), ESP, ESP, -12},
        {"and esp,-16", X(OP_AND, SZ_DWORD, R(4), I(0xFFFFFFF0)), ESP, ESP, kUnknownDelta},
        {"push byte 5", X(OP_PUSH, SZ_BYTE, I(5)), ESP, ESP, 4},
        {"push word ax", X(OP_PUSH, SZ_WORD, R(0)), EAX | ESP, ESP, 2},
        {"pop ecx", X(OP_POP, SZ_DWORD, R(1)), ESP, ECX | ESP, -4},
        {"lodsd", X(OP_LODSD, SZ_NONE), ESI, EAX | ESI, 0},
        {"rep stosd", PrefixInst(X(OP_STOSD, SZ_NONE), OP_REP), EAX | ECX | EDI, ECX | EDI, 0},
        {"pushf", X(OP_PUSHF, SZ_NONE), ESP, ESP, 2},
        {"pushad", X(OP_PUSHAD, SZ_NONE), 0xFF, ESP, 32},
        {"wrmsr", X(OP_WRMSR, SZ_NONE), EAX | ECX | EDX, 0, 0},
        {"cdq", X(OP_CDQ, SZ_NONE), EAX, EAX | EDX, 0},
        {"div ecx", X(OP_DIV, SZ_DWORD, R(1)), EAX | ECX | EDX, EAX | EDX, 0},
        {"mul edx", X(OP_MUL, SZ_DWORD, R(2)), EAX | EDX, EAX | EDX, 0},
        {"imul ecx,edx", X(OP_IMUL, SZ_DWORD, R(1), R(2)), ECX | EDX, ECX, 0},
        {"shl eax,cl", X(OP_SHL, SZ_DWORD, R(0), R(1)), EAX | ECX, EAX, 0},
        {"lea eax,[ebp-4]", X(OP_LEA, SZ_DWORD, R(0), M(5, -4)), EBP, EAX, 0},
        {"call [eax] 8", X(OP_CALL, SZ_DWORD, M(0), I(8)), EAX | ECX | EDX | ESP, EAX | ECX | EDX | ESP, -8},
        {"retn", X(OP_RETN, SZ_NONE), ESP, ESP, -4},
        {"leave", X(OP_LEAVE, SZ_NONE), ESP | EBP, ESP | EBP, kUnknownDelta},
        {"xlatb", X(OP_XLATB, SZ_NONE), EAX | EBX, EAX, 0},
        {"mov edi,esp", X(OP_MOV, SZ_DWORD, R(7), R(4)), ESP, EDI, 0},
        {"xchg eax,ecx", X(OP_XCHG, SZ_DWORD, R(0), R(1)), EAX | ECX, EAX | ECX, 0},
        {"xchg [ebx],edx", X(OP_XCHG, SZ_DWORD, M(3), R(2)), EBX | EDX, EDX, 0},
        {"xadd [esi],eax", X(OP_XADD, SZ_DWORD, M(6), R(0)), ESI | EAX, EAX, 0},
        {"xchg al,ch", X(OP_XCHG, SZ_BYTE, R(0), R(5)), EAX | ECX, EAX | ECX, 0},
        // a widening load's destination is a whole register, not AH to BH
        {"movzx esi,byte [ebx]", X(OP_MOVZX, SZ_BYTE, R(6), M(3), Oper{}, kNoCC, SZ_DWORD), EBX, ESI, 0},
        {"movsx ebp,ch", X(OP_MOVSX, SZ_BYTE, R(5), R(5), Oper{}, kNoCC, SZ_DWORD), ECX, EBP, 0},
        {"movzx edi,bh", X(OP_MOVZX, SZ_BYTE, R(7), R(7), Oper{}, kNoCC, SZ_DWORD), EBX, EDI, 0},
        {"cpuid", X(OP_CPUID, SZ_NONE), EAX | ECX, EAX | EBX | ECX | EDX, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Uses(c.inst), c.uses);
        EXPECT_EQ(Defs(c.inst), c.defs);
        EXPECT_EQ(EspDelta(c.inst), c.espDelta);
    }
    // The same AND has an unknown change in the table above; the stack allocation mark makes it
    // count as 0.
    Inst *alloc = FlagInst(X(OP_AND, SZ_DWORD, R(4), I(0xFFFFFFF0)), INST_STACKALLOC);
    EXPECT_EQ(EspDelta(alloc), 0);
    Inst *mov = X(OP_MOV, SZ_BYTE, R(0), I(1));
    // Writing AL leaves the rest of EAX as it was, so the operand is written and partial; the
    // dword write below is not partial.
    EXPECT_EQ(mov->op[0].flags & 7, OPER_WRITTEN | OPER_PARTIAL);
    EXPECT_EQ(X(OP_MOV, SZ_DWORD, R(0), I(1))->op[0].flags & 7, OPER_WRITTEN);
    EXPECT_EQ(Inst_RegisterUsage(mov, 0, OmReg), 2 | 32);
    EXPECT_EQ(Inst_RegisterUsage(X(OP_LODSD, SZ_NONE), 0, OmReg), 16);
    // Bit 2 stands for a read. EBX has it here because it forms the address of the store, and the
    // byte move above has it because it keeps the register's other bits.
    EXPECT_EQ(Inst_RegisterUsage(X(OP_ADD, SZ_DWORD, M(3), R(2)), 3, OmReg), 2);
}

// An instruction carries the loop depth of the statement that made it: the
// parser's weights (times 8 a loop, then 0x1000 more, then 1 more) read back
// to depths, an inlined body's weight in between counting as the lower one;
// the optimizer's statements carry the depth itself.
TEST_F(InstTest, InstructionsCarryTheirStatementsLoopDepth)
{
    struct Case {
        uint16_t weight;
        bool isDepth;
        uint8_t depth;
    };
    // Up to 4096 the depth is the power of 8 reached: 9 counts as 8 and gives 1, 4096 gives 4.
    // Then each 0x1000 adds one, so 0xF000 is 4 + 14 = 18. Above that each 1 adds one, so 0xF001
    // is 19, and 0xFFFF would be far more than a byte holds and stops at 255. A depth of 300 given
    // directly stops there too.
    const Case cases[] = {
        {0, false, 0},       {1, false, 0},        {7, false, 0},    {8, false, 1},    {9, false, 1},
        {64, false, 2},      {512, false, 3},      {4096, false, 4}, {8192, false, 5}, {0xF000, false, 18},
        {0xF001, false, 19}, {0xFFFF, false, 255}, {0, true, 0},     {3, true, 3},     {300, true, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.weight) + (c.isDepth ? " as a depth" : " as a weight"));
        Statement s{};
        s.loopWeight = c.weight;
        EXPECT_EQ(CodeGen_LoopDepthOfStatement(&s, c.isDepth), c.depth);
    }
    ResetInsts();
    // The depth is a global read while instructions are made; setting it back to 0 must not alter
    // body, which was made before.
    CodeGen_CurrentLoopDepth = 2;
    Inst *body = AppendInst(X(OP_NOP, SZ_NONE));
    CodeGen_CurrentLoopDepth = 0;
    Inst *after = AppendInst(X(OP_NOP, SZ_NONE));
    EXPECT_EQ(body->loopDepth, 2);
    EXPECT_EQ(after->loopDepth, 0);
    // what later passes put next to an instruction takes its depth
    EXPECT_EQ(InsInstAfter(body, X(OP_NOP, SZ_NONE))->loopDepth, 2);
    // The global depth is 0 by now, so the 2 can come only from the neighbour.
    EXPECT_EQ(InsInstBefore(body, X(OP_NOP, SZ_NONE))->loopDepth, 2);
    ResetInsts();
}

// A write narrower than a virtual register keeps the register's other bits
// once a wider use of it is recorded, so the write also reads it: the value
// before it must stay live, as a physical register's does.
TEST_F(InstTest, NarrowWritesOfWiderVirtualRegistersAreReads)
{
    RegAll_ResetVirtRegs();
    // Each register stands for one widest use: wide as a dword, bytes as bytes, words as words,
    // and base inside an address, which reads it whole whatever the size of the data.
    uint16_t wide = RegAll_NewVirtReg(0), bytes = RegAll_NewVirtReg(0), words = RegAll_NewVirtReg(0),
             base = RegAll_NewVirtReg(0);
    struct Case {
        const char *text;
        Inst *inst;
        bool partial;
    };
    // The instructions have to be in the list, since RegAll_NoteOperandSizes is given no argument
    // and looks for operand sizes there.
    auto append = [](Inst *i) { return AppendInst(i); };
    const Case cases[] = {
        {"mov wide.b,1", append(X(OP_MOV, SZ_BYTE, R(wide), I(1))), true},
        {"setcc wide.b", append(X(OP_SETCC, SZ_BYTE, R(wide), Oper{}, Oper{}, 4)), true},
        {"mov wide.w,2", append(X(OP_MOV, SZ_WORD, R(wide), I(2))), true},
        {"mov wide,3", append(X(OP_MOV, SZ_DWORD, R(wide), I(3))), false},
        {"mov bytes.b,1 (named as bytes only)", append(X(OP_MOV, SZ_BYTE, R(bytes), I(1))), false},
        {"movzx wide,bytes.b", append(X(OP_MOVZX, SZ_BYTE, R(wide), R(bytes), Oper{}, kNoCC, SZ_DWORD)), false},
        {"mov words.w,1 (named as words only)", append(X(OP_MOV, SZ_WORD, R(words), I(1))), false},
        {"mov words.b,1", append(X(OP_MOV, SZ_BYTE, R(words), I(1))), true},
        {"mov base.b,1 (an address reads it whole)", append(X(OP_MOV, SZ_BYTE, R(base), I(1))), true},
        {"mov eax,[base]", append(X(OP_MOV, SZ_DWORD, R(0), M(int16_t(base)))), false},
    };
    // before the record every virtual register counts as written whole
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Numbers from 8 up are virtual registers. The last row writes EAX and is no concern of
        // this check.
        EXPECT_FALSE(c.inst->op[0].flags & OPER_PARTIAL && c.inst->op[0].reg >= 8);
    }
    // From here on the widest size of each register is known, so the same instructions must now
    // answer differently.
    RegAll_NoteOperandSizes();
    EXPECT_EQ(RegAll_WidestSize(wide), SZ_DWORD);
    EXPECT_EQ(RegAll_WidestSize(bytes), SZ_BYTE);
    EXPECT_EQ(RegAll_WidestSize(words), SZ_WORD);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The load through base is in the table for its address alone; its destination is a
        // physical register.
        if (c.inst->op[0].reg < 8)
            continue;
        uint16_t reg = c.inst->op[0].reg;
        // The usage query and the operand's flag must agree. If they differed, one pass could drop
        // an earlier value that another still counts as read.
        EXPECT_EQ((Inst_RegisterUsage(c.inst, reg, OmReg) & 2) != 0, c.partial);
        EXPECT_EQ((c.inst->op[0].flags & OPER_PARTIAL) != 0, c.partial);
    }
    // a new function forgets the record
    RegAll_ResetVirtRegs();
    // -1 means that no size is recorded. Without the reset, register numbers used again in the
    // next function would inherit widths from this one.
    EXPECT_EQ(RegAll_WidestSize(wide), -1);
    ResetInsts();
}

TEST_F(InstTest, EffectWords)
{
    Oper call;
    FunctionType funcType{};
    funcType.kind = TK_FUNC;
    // the throw routine never returns
    Object *noReturn = Obj("__throw", DATA_KIND_FUNCTION, &funcType);
    NameRefOp(&call, noReturn, 0);
    Object *savedThrow = CodeGen_ThrowFunction;
    // The throw routine is recognised by its object and not by its name. The global stays replaced
    // until the last call below is appended, and is put back at the end.
    CodeGen_ThrowFunction = noReturn;
    // Despite its name this call counts as returning: its type has no noreturn mark and it is not
    // the throw function.
    Object *returns = Obj("exit", DATA_KIND_FUNCTION, &funcType);
    Oper callReturns;
    NameRefOp(&callReturns, returns, 0);
    // a function whose type carries the noreturn mark
    FunctionType markedType{};
    markedType.kind = TK_FUNC;
    markedType.declspecFlags = FUNC_DECLSPEC_NORETURN;
    Oper callMarked;
    NameRefOp(&callMarked, Obj("fatal", DATA_KIND_FUNCTION, &markedType), 0);
    // a runtime helper made without a function type returns like any call
    Oper helper;
    NameRefOp(&helper, Obj("__rt_divs64", DATA_KIND_FUNCTION), 0);
    struct Case {
        const char *text;
        Inst *inst;
        // set lists bits that must be there and clear bits that must not; a bit in neither is left
        // unchecked.
        uint32_t set, clear;
    };
    // A jump to a label stays within the function, while one through a register may go anywhere
    // and so counts as leaving. A conditional jump both transfers and may continue. The string
    // move reads the flags because the direction flag steers it.
    const Case cases[] = {
        {"call noreturn", X(OP_CALL, SZ_NEAR, call), efTransfer | efLeaves, efMayContinue},
        {"call marked noreturn", X(OP_CALL, SZ_NEAR, callMarked), efTransfer | efLeaves, efMayContinue},
        {"call", X(OP_CALL, SZ_NEAR, callReturns), efTransfer | efLeaves | efMayContinue | efWritesFlags, 0},
        {"call helper", X(OP_CALLI, SZ_NEAR, helper), efTransfer | efLeaves | efMayContinue, 0},
        {"jmp label", X(OP_JMP, SZ_NONE, L(CodeGen_NewLabel())), efTransfer, efLeaves | efMayContinue},
        {"jmp ecx", X(OP_JMP, SZ_INDIRECT, R(1)), efTransfer | efLeaves, efMayContinue},
        {"je", X(OP_JCC, SZ_NONE, L(0), Oper{}, Oper{}, 4), efTransfer | efReadsFlags | efMayContinue, efLeaves},
        {"push", X(OP_PUSH, SZ_DWORD, R(0)), efWritesStack, efWritesFlags},
        {"add", X(OP_ADD, SZ_DWORD, R(0), I(1)), efWritesFlags, efReadsFlags},
        {"adc", X(OP_ADC, SZ_DWORD, R(0), I(1)), efWritesFlags | efReadsFlags, 0},
        {"rep movsb", PrefixInst(X(OP_MOVSB, SZ_NONE), OP_REP), efReadsMemory | efWritesMemory | efReadsFlags, 0},
        {"db", X(OP_DB, SZ_NONE, I(1)), efRawData, 0},
        {"in", X(OP_IN, SZ_BYTE, R(0), R(2)), efReadsPort, efReadsFlags},
        {"xchg", X(OP_XCHG, SZ_DWORD, R(0), R(1)), efExchange, 0},
        {"fld", X(OP_FLD, SZ_NONE, FP(1)), efX87, 0},
        {"paddb", X(OP_PADDB, SZ_QWORD, MM(0), MM(1)), efFPState, 0},
        {"retn", X(OP_RETN, SZ_NONE), efTransfer | efLeaves, efMayContinue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t e = Inst_GetEffects(c.inst);
        EXPECT_EQ(e & c.set, c.set);
        EXPECT_EQ(e & c.clear, 0u);
    }
    // A call that cannot return ends its block without falling through.
    ResetInsts();
    Inst *inst = AppendInst(X(OP_CALL, SZ_NEAR, call));
    // The end of the block is marked in both calls; the fall-through mark alone tells whether the
    // code behind the call can be reached from it.
    EXPECT_EQ(inst->flags & (INST_ENDNODE | INST_FALLTHROUGH), INST_ENDNODE);
    Inst *other = AppendInst(X(OP_CALL, SZ_NEAR, callReturns));
    EXPECT_EQ(other->flags & (INST_ENDNODE | INST_FALLTHROUGH), INST_ENDNODE | INST_FALLTHROUGH);
    CodeGen_ThrowFunction = savedThrow;
}

TEST_F(InstTest, X87AndVectorRegisterSets)
{
    Inst *fld = X(OP_FLD, SZ_NONE, FP(2));
    // ST(i) is register fpDepth + i. With 4, ST(2) is register 6, and the pushed value lands one
    // below the old top, in 3.
    fld->fpDepth = 4;
    EXPECT_EQ(Uses(fld, 1), 1u << 6);
    EXPECT_EQ(Defs(fld, 1), 1u << 3);
    EXPECT_EQ(fld->fpDelta, 1);
    Inst *fstp = X(OP_FSTP, SZ_NONE, FP(0));
    fstp->fpDepth = 5;
    // Storing ST(0) into itself only pops: no register is read or written, and the stack gets one
    // shorter.
    EXPECT_EQ(Uses(fstp, 1), 0);
    EXPECT_EQ(Defs(fstp, 1), 0);
    EXPECT_EQ(fstp->fpDelta, -1);
    Inst *finit = X(OP_FINIT, SZ_NONE);
    finit->fpDepth = 3;
    // Called for the computation alone. FINIT empties the stack, so the change is minus the depth
    // it starts from.
    Uses(finit, 1);
    EXPECT_EQ(finit->fpDelta, -3);
    Inst *faddp = X(OP_FADDP, SZ_NONE);
    faddp->fpDepth = 6;
    // The top, 6, is added into the register under it, 7, and then popped; the sum is in 7 alone.
    EXPECT_EQ(Uses(faddp, 1), (1u << 6) | (1u << 7));
    EXPECT_EQ(Defs(faddp, 1), 1u << 7);
    // FADD ST(i) alone is ST(0) = ST(0) + ST(i): the top is read as well.
    Inst *fadd = X(OP_FADD, SZ_NONE, FP(2));
    fadd->fpDepth = 4;
    EXPECT_EQ(Uses(fadd, 1), (1u << 4) | (1u << 6));
    EXPECT_EQ(Defs(fadd, 1), 1u << 4);
    // MMX instructions take the whole register file.
    Inst *pxor = X(OP_PXOR, SZ_QWORD, MM(1), MM(1));
    // A register combined with itself by XOR gives 0 whatever it held, so no MMX register is read,
    // though MM1 is still written.
    EXPECT_EQ(Uses(pxor, 2), 0);
    EXPECT_EQ(Defs(pxor, 2), 1u << 1);
    // MMX and x87 share their registers, so a write to one MMX register spoils whatever the x87
    // stack holds.
    EXPECT_EQ(Defs(pxor, 1), 0xFF);
    Inst *por = X(OP_POR, SZ_QWORD, MM(2), MM(3));
    EXPECT_EQ(Uses(por, 2), (1u << 2) | (1u << 3));
    Inst *xorps = X(OP_XORP, 2, XMM(4), XMM(4));
    EXPECT_EQ(Uses(xorps, 3), 0);
    EXPECT_EQ(Defs(xorps, 3), 1u << 4);
    EXPECT_TRUE(Inst_IsZeroIdiom(xorps));
    EXPECT_TRUE(Inst_IsZeroIdiom(X(OP_XOR, SZ_DWORD, R(3), R(3))));
    // The word form leaves the upper half of the register, so it does not make the whole register
    // zero.
    EXPECT_FALSE(Inst_IsZeroIdiom(X(OP_XOR, SZ_WORD, R(3), R(3))));
    EXPECT_FALSE(Inst_IsZeroIdiom(X(OP_XOR, SZ_DWORD, R(3), R(2))));
    Inst *call = X(OP_CALL, SZ_DWORD, M(0));
    // A call is taken to read XMM0 to XMM3 and to overwrite all eight MMX registers, so no value
    // may be kept in those across it.
    EXPECT_EQ(Uses(call, 3), 0x0F);
    EXPECT_EQ(Defs(call, 2), 0xFF);
}

TEST_F(InstTest, ValidationNamesTheFailedCheck)
{
    struct Case {
        const char *text;
        // A function and not a finished instruction, so that making and checking it both happen
        // inside EXPECT_THROW.
        std::function<void()> build;
        int line;
    };
    const Case cases[] = {
        {"mov with an MMX register", [] { Inst_Validate(X(OP_MOV, SZ_DWORD, MM(0), R(1))); }, 75},
        {"lea with an XMM register", [] { Inst_Validate(X(OP_LEA, SZ_DWORD, XMM(0), M(0))); }, 80},
        {"jmp with a register where a label goes", [] { Inst_Validate(X(OP_LOOP, SZ_NONE, R(1))); }, 70},
        {"push of memory? no: cpuid with memory", [] { Inst_Validate(X(OP_CPUID, SZ_NONE, M(0))); }, 92},
        {"jcc without a condition", [] { Inst_Validate(X(OP_JCC, SZ_NONE, L(0))); }, 120},
        {"movzx without its second size", [] { Inst_Validate(X(OP_MOVZX, SZ_BYTE, R(0), R(1))); }, 115},
        {"mov with a second size", [] { Inst_Validate(X(OP_MOV, SZ_DWORD, R(0), R(1), Oper{}, kNoCC, SZ_BYTE)); }, 117},
        {"a size out of range", [] { Inst_Validate(X(OP_MOV, 6, R(0), R(1))); }, 123},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THROW(c.build(), CErrorRecovery);
        EXPECT_TRUE(LastReportNames("Inst_Validate", c.line)) << Reports().back().text;
    }
    // The memory operand of a user-written instruction passes on any row.
    Inst *asmInst = X(OP_CPUID, SZ_NONE, M(0));
    // The same CPUID with a memory operand fails in the table above; the inline-asm mark alone
    // lets it through.
    asmInst->flags |= INST_INLINEASM;
    Inst_Validate(asmInst);
    // A removed insertion point that was not cleared.
    ResetInsts();
    AppendInst(X(OP_NOP, SZ_NONE));
    // The insertion point now names a record that is not in the list, which the list check must
    // notice.
    InstList.current = X(OP_NOP, SZ_NONE);
    EXPECT_THROW(Insts_Validate(), CErrorRecovery);
    EXPECT_TRUE(LastReportNames("Insts_Validate", 185));
}

TEST_F(InstTest, AvailabilityFollowsTheProcessorAndOptions)
{
    // The instructions are made once; availability is asked of copts at the time of each call, so
    // changing the options changes the answer.
    Inst *movd = X(OP_MOVD, SZ_DWORD, MM(0), R(1));
    Inst *emms = X(OP_EMMS, SZ_NONE);
    Inst *cmov = X(OP_CMOVCC, SZ_DWORD, R(0), R(1), Oper{}, 4);
    Inst *addss = X(OP_ADDS, 2, XMM(0), XMM(1));
    copts.x86_processor = 1;  // pentium
    EXPECT_FALSE(Inst_IsAvailable(movd));
    // EMMS passes where MOVD does not, so the two are not governed by the same condition.
    EXPECT_TRUE(Inst_IsAvailable(emms));
    EXPECT_FALSE(Inst_IsAvailable(cmov));
    copts.mmx = 1;
    EXPECT_TRUE(Inst_IsAvailable(movd));
    copts.use_cmov = 1;
    EXPECT_TRUE(Inst_IsAvailable(cmov));
    // Options start afresh: with use_cmov still on, the loop would not show that the processor
    // alone is enough.
    copts = CompilerOptions{};
    for (uint16_t cpu : {2, 3, 5, 6, 7, 8}) {
        copts.x86_processor = cpu;
        EXPECT_TRUE(Inst_IsAvailable(cmov)) << cpu;
    }
    // 4 is left out of the loop because the numbers are not a rising scale of features: 3 has
    // CMOVcc and 4 does not.
    copts.x86_processor = 4;  // k6: no CMOVcc
    EXPECT_FALSE(Inst_IsAvailable(cmov));
    EXPECT_FALSE(Inst_IsAvailable(addss));
    copts.x86_processor = 6;
    EXPECT_TRUE(Inst_IsAvailable(addss));
    copts.x86_processor = 0;
    EXPECT_FALSE(Inst_IsAvailable(X(OP_CMPXCHG, SZ_DWORD, M(0), R(1))));
    EXPECT_TRUE(Inst_IsAvailable(X(OP_ADD, SZ_DWORD, R(0), R(1))));
}

TEST_F(InstTest, FlagEffectsOfShiftsAndPrefixes)
{
    constexpr uint32_t O = 7u, C = 7u << 12;
    uint32_t shl1 = Inst_GetFlagsEffects(X(OP_SHL, SZ_DWORD, R(0), I(1)));
    // By one bit the overflow flag has a defined result, so its field is 3 like the carry's.
    EXPECT_EQ(shl1 & O, 3u);
    EXPECT_EQ(shl1 & C, 3u << 12);
    // A count of 0 changes no flag at all, so flags set earlier are still good behind it. ROL by
    // 32 is the same case, since the processor keeps only five bits of the count.
    EXPECT_EQ(Inst_GetFlagsEffects(X(OP_SHL, SZ_DWORD, R(0), I(0))), 0u);
    EXPECT_EQ(Inst_GetFlagsEffects(X(OP_ROL, SZ_DWORD, R(0), I(32))), 0u);
    uint32_t shl4 = Inst_GetFlagsEffects(X(OP_SHL, SZ_DWORD, R(0), I(4)));
    // An undefined carry leaves nothing known of it; S, Z and P hold results.
    EXPECT_EQ(shl4 & O, 0u);
    EXPECT_EQ(shl4 & C, 0u);
    EXPECT_EQ(shl4 & (7u << 3), 3u << 3);
    // One bit again, so a rotate gives a defined overflow too.
    EXPECT_EQ(Inst_GetFlagsEffects(X(OP_ROL, SZ_DWORD, R(0), I(1))) & O, 3u);
    EXPECT_EQ(Inst_GetFlagsEffects(X(OP_ADD, SZ_DWORD, R(0), R(1))), 0x36DBu);
    // A REP prefix writes Z before the operation's own effects.
    EXPECT_EQ(Inst_GetFlagsEffects(PrefixInst(X(OP_MOVSB, SZ_NONE), OP_REP)), 3u << 6);
    // Condition 8 depends on O, S and Z, and each of them is marked as read with its whole field,
    // 7.
    EXPECT_EQ(Inst_GetFlagsRead(X(OP_JCC, SZ_NONE, L(0), Oper{}, Oper{}, 8)), 7u | 7u << 3 | 7u << 6);
    EXPECT_EQ(Inst_GetFlagsRead(X(OP_ADC, SZ_DWORD, R(0), R(1))), C);
    // A field of 7 in the second word wipes that flag from the first: 0x36DB without its carry
    // field, 0x3000, is 0x06DB. Other fields of the first word stay, and into an empty one the
    // second word's value is taken over, as 2 is below.
    EXPECT_EQ(Inst_MergeFlags(0x36DB, 7u << 12), 0x06DBu);
    EXPECT_EQ(Inst_MergeFlags(0, 2u), 2u);
    // Widening fills each field that is not 0: O goes from 1 to 7 and P from 3 to 7, while the
    // empty ones stay 0. The result can then serve as a mask.
    EXPECT_EQ(Inst_WidenFlags(1u | 3u << 9), 7u | 7u << 9);
}

TEST_F(InstTest, SizeQueries)
{
    // The state images have a size of their own that comes from the opcode, as the instruction
    // carries none.
    EXPECT_EQ(Inst_GetInstSizeBytes(X(OP_FSAVE, SZ_NONE, M(0)), SZ_NONE), 108);
    EXPECT_EQ(Inst_GetInstSizeBytes(X(OP_FXSAVE, SZ_NONE, M(0)), SZ_NONE), 512);
    EXPECT_EQ(Inst_GetInstSizeBytes(X(OP_JMP, SZ_SHORT, L(0)), SZ_SHORT), 1);
    EXPECT_EQ(Inst_GetInstSizeBytes(X(OP_MOV, SZ_NONE), SZ_TBYTE), 10);
    // No size counts as 0 bytes, but a number past the known sizes is an error.
    EXPECT_EQ(Inst_GetInstSizeBytes(X(OP_MOV, SZ_NONE), SZ_NONE), 0);
    EXPECT_THROW(Inst_GetInstSizeBytes(X(OP_MOV, SZ_NONE), 6), CErrorRecovery);
    EXPECT_TRUE(LastReportNames("Inst_GetInstSizeBytes", 3076));
    int8_t sizes[3];
    Inst_GetOperandSizes(X(OP_SHL, SZ_DWORD, R(0), R(1)), sizes);
    EXPECT_EQ(sizes[0], SZ_DWORD);
    // The shift count is in CL, so its operand is a byte although the instruction is a dword one.
    EXPECT_EQ(sizes[1], SZ_BYTE);
    EXPECT_EQ(sizes[2], SZ_NONE);
    // A widening move has two sizes: size2 belongs to the destination and size to the source.
    Inst_GetOperandSizes(X(OP_MOVZX, SZ_BYTE, R(0), M(1), Oper{}, kNoCC, SZ_DWORD), sizes);
    EXPECT_EQ(sizes[0], SZ_DWORD);
    EXPECT_EQ(sizes[1], SZ_BYTE);
    Inst *paddbXmm = X(OP_PADDB, SZ_XMMWORD, XMM(0), XMM(1));
    Inst *paddbMmx = X(OP_PADDB, SZ_QWORD, MM(0), MM(1));
    // One opcode serves both register files, and the instruction's size picks between them. The
    // answers are bits, so they can be tested as a set.
    EXPECT_EQ(Inst_GetOperandRegClasses(paddbXmm, 0), 0x20);
    EXPECT_EQ(Inst_GetOperandRegClasses(paddbMmx, 0), 0x08);
    EXPECT_EQ(Inst_GetOperandRegClasses(X(OP_MOV, SZ_DWORD, R(0), R(1)), 1), 0x02);
    EXPECT_TRUE(Inst_Op1MustBeRegister(X(OP_LEA, SZ_DWORD, R(0), M(1)), 0));
    EXPECT_FALSE(Inst_Op1MustBeRegister(X(OP_MOV, SZ_DWORD, R(0), R(1)), 0));
    // IMUL with two operands can write its result only to a register; a MOV may also store to
    // memory.
    EXPECT_TRUE(Inst_Op1MustBeRegister(X(OP_IMUL, SZ_DWORD, R(0), R(1)), 0));
}

TEST_F(InstTest, BranchPredicates)
{
    Inst *jmp = X(OP_JMP, SZ_NONE, L(0));
    Inst *ret = X(OP_RETN, SZ_NONE);
    Inst *call = X(OP_CALL, SZ_DWORD, M(0));
    Inst *add = X(OP_ADD, SZ_DWORD, R(0), R(1));
    EXPECT_TRUE(Inst_IsBranch(jmp));
    EXPECT_TRUE(Inst_IsBranch(call));
    EXPECT_FALSE(Inst_IsBranch(add));
    EXPECT_TRUE(Inst_IsUncondTransfer(ret));
    // A conditional jump is a branch but may fall through, so code behind it cannot be taken as
    // unreachable.
    EXPECT_FALSE(Inst_IsUncondTransfer(X(OP_JCC, SZ_NONE, L(0), Oper{}, Oper{}, 1)));
    EXPECT_TRUE(Inst_IsReturn(ret));
    // OP_PS_RET is an opcode of its own that the return test does not count, so a pass looking for
    // RETN will not find it here.
    EXPECT_FALSE(Inst_IsReturn(X(OP_PS_RET, SZ_NONE)));
    EXPECT_TRUE(Inst_IsFunctionExit(jmp));  // to label 0
    EXPECT_TRUE(Inst_IsCallLike(call));
    // INT3 counts as call-like, so code that looks for calls must expect an instruction without a
    // target.
    EXPECT_TRUE(Inst_IsCallLike(X(OP_INT3, SZ_NONE)));
    EXPECT_FALSE(Inst_IsCallLike(jmp));
    // Equality goes by content and not by record: a fresh ADD with the same operands is equal,
    // while another register or another size is enough to differ.
    EXPECT_TRUE(Inst_Equal(add, X(OP_ADD, SZ_DWORD, R(0), R(1))));
    EXPECT_FALSE(Inst_Equal(add, X(OP_ADD, SZ_DWORD, R(0), R(2))));
    EXPECT_FALSE(Inst_Equal(add, X(OP_ADD, SZ_WORD, R(0), R(1))));
}

TEST_F(InstTest, AsmOperandSizes)
{
    struct Case {
        const char *text;
        Inst *inst;
        // The size written for each operand in the source, SZ_NONE where there is none. size and
        // status are what the call should return and report.
        int8_t d[3];
        int8_t size;
        int status;
    };
    // The destination register outweighs a smaller source: "mov eax, byte [mem]" is a dword. Some
    // opcodes have a size of their own whatever is declared, so SETCC on a word stays a byte and a
    // push stays a dword, with the mismatch shown in status. Without a declared size the opcode
    // supplies one, a byte for INC and a dword for PUSH.
    const Case cases[] = {
        {"mov eax, byte [mem]", X(OP_MOV, SZ_NONE, R(0), M(3)), {SZ_DWORD, SZ_BYTE, SZ_NONE}, SZ_DWORD, 0},
        {"mov eax, cl", X(OP_MOV, SZ_NONE, R(0), R(1)), {SZ_DWORD, SZ_BYTE, SZ_NONE}, SZ_DWORD, 2},
        {"mov [mem], cx", X(OP_MOV, SZ_NONE, M(3), R(1)), {SZ_NONE, SZ_WORD, SZ_NONE}, SZ_WORD, 0},
        {"movzx undeclared", X(OP_MOVZX, SZ_NONE, R(0), M(3)), {SZ_NONE, SZ_NONE, SZ_NONE}, SZ_BYTE, -2},
        {"push undeclared", X(OP_PUSH, SZ_NONE, M(3)), {SZ_NONE, SZ_NONE, SZ_NONE}, SZ_DWORD, 0},
        {"push byte", X(OP_PUSH, SZ_NONE, M(3)), {SZ_BYTE, SZ_NONE, SZ_NONE}, SZ_DWORD, -1},
        {"setcc word memory", X(OP_SETCC, SZ_NONE, M(3), Oper{}, Oper{}, 4), {SZ_WORD, SZ_NONE, SZ_NONE}, SZ_BYTE, -1},
        {"fstsw dword", X(OP_FSTSW, SZ_NONE, M(3)), {SZ_DWORD, SZ_NONE, SZ_NONE}, SZ_WORD, -1},
        {"inc [mem] undeclared", X(OP_INC, SZ_NONE, M(3)), {SZ_NONE, SZ_NONE, SZ_NONE}, SZ_BYTE, 0},
        {"fld [mem] undeclared", X(OP_FLD, SZ_NONE, M(3)), {SZ_NONE, SZ_NONE, SZ_NONE}, SZ_DWORD, -1},
        {"jmp [mem]", X(OP_JMP, SZ_NONE, M(3)), {SZ_NONE, SZ_NONE, SZ_NONE}, SZ_DWORD, 0},
        {"ret", X(OP_RET, SZ_NONE), {SZ_NONE, SZ_NONE, SZ_NONE}, SZ_NEAR, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The rows are const and the call takes an array it could write to, so it works on a copy.
        int8_t d[3] = {c.d[0], c.d[1], c.d[2]};
        // No row expects 99, so a call that leaves status unset fails.
        int status = 99;
        EXPECT_EQ(Inst_GetAsmOperandSize(c.inst, d, &status), c.size);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(InstTest, ResourceMasksAndSearch)
{
    // Raw bytes may be any instruction; -1 has all bits set and so meets whatever mask it is
    // compared with.
    EXPECT_EQ(Inst_GetResourceMask(X(OP_DB, SZ_NONE, I(1))), -1);
    EXPECT_EQ(Inst_GetResourceMask(X(OP_MOV, SZ_DWORD, R(0), M(3))) & 3, 3);
    Oper mm;
    RegClassOp(&mm, OmMMReg, nullptr, 1, kNoReg);
    EXPECT_EQ(Inst_GetResourceMask(X(OP_PADDB, SZ_QWORD, mm, mm)) & 8, 8);
    ResetInsts();
    Inst *first = AppendInst(X(OP_MOV, SZ_DWORD, R(0), I(1)));
    AppendInst(X(OP_NOOP, SZ_NONE));
    Inst *mmx = AppendInst(X(OP_PADDB, SZ_QWORD, mm, mm));
    // The mask is that of the MMX operand checked above; the search passes over the NOOP and
    // returns the first instruction that has the bit.
    EXPECT_EQ(Inst_FindNextUsing(first, 8), mmx);
    EXPECT_EQ(Inst_NextNonNoop(first), mmx);
    EXPECT_TRUE(Inst_RegReadAndWritten(X(OP_ADD, SZ_DWORD, R(0), R(1)), &StdOp_EAX) == false);
    Inst *xadd = X(OP_XADD, SZ_DWORD, R(0), R(1));
    // XADD writes the old destination back into its second operand, so ECX is read and written
    // although it is the source.
    EXPECT_TRUE(Inst_RegReadAndWritten(xadd, &StdOp_ECX));
    EXPECT_TRUE(Inst_RegUsedInAddress(X(OP_MOV, SZ_DWORD, R(0), M(3)), &StdOp_EBX));
    // LODSD names no operand, yet reads memory through ESI, so the implied address has to be found
    // as well.
    EXPECT_TRUE(Inst_RegUsedInAddress(X(OP_LODSD, SZ_NONE), &StdOp_ESI));
    // EBX is only the destination here; the address is formed from EAX.
    EXPECT_FALSE(Inst_RegUsedInAddress(X(OP_MOV, SZ_DWORD, R(3), M(0)), &StdOp_EBX));
}

}  // namespace
