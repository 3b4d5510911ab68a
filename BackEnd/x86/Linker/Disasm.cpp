#include "BackEnd/x86/Linker/Disasm.h"

#include "BackEnd/x86/Linker/DisasmTables.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Thrown inside the decoder when the bytes are no valid instruction,
// including an encoding that runs past the bytes given; caught in
// Disasm_DecodeInstruction, which then writes the "db" line.
struct InvalidInstruction {};

constexpr int kTextLimit = kDisasmTextSize - 2;  // characters stored at most

constexpr int kNoRegister = -1;

// Lock/rep and segment/size mask bits.
constexpr std::uint32_t kRepne = 1, kRep = 2, kLock = 4;
constexpr std::uint32_t kOperandSize = 1, kAddressSize = 2, kSegmentBits = 0xFC;

// A caller's 512-byte text, appended to and cut at kTextLimit characters.
class Text {
public:
    void Attach(char *buffer)
    {
        buffer_ = buffer;
        Clear();
    }
    void Clear()
    {
        length_ = 0;
        buffer_[0] = '\0';
    }
    void Append(const char *text)
    {
        while (*text != '\0' && length_ < kTextLimit)
            buffer_[length_++] = *text++;
        buffer_[length_] = '\0';
    }
    void Format(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        char scratch[kDisasmTextSize];
        va_list args;
        va_start(args, format);
        std::vsnprintf(scratch, sizeof scratch, format, args);
        va_end(args);
        Append(scratch);
    }
    bool Empty() const { return length_ == 0; }
    const char *Str() const { return buffer_; }

private:
    char *buffer_ = nullptr;
    int length_ = 0;
};

const char *const kReg32[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
const char *const kReg16[8] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
const char *const kReg8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
const char *const kSegments[6] = {"es", "cs", "ss", "ds", "fs", "gs"};
const char *const kMMX[8] = {"mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7"};
const char *const kXMM[8] = {"xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"};

// Register numbers shared with the callback: 0-7 32-bit, 8-15 16-bit, 16-23
// 8-bit, 24-29 segment, 32-39 MMX, 40-47 XMM.
const char *RegisterName(int number)
{
    if (number >= 0 && number < 8)
        return kReg32[number];
    if (number >= 8 && number < 16)
        return kReg16[number - 8];
    if (number >= 16 && number < 24)
        return kReg8[number - 16];
    if (number >= 24 && number < 30)
        return kSegments[number - 24];
    if (number >= 32 && number < 40)
        return kMMX[number - 32];
    if (number >= 40 && number < 48)
        return kXMM[number - 40];
    return "?";
}

// The 16-bit addressing forms: rm -> base, index (32-bit register numbers).
struct Address16 {
    int base, index;
};
constexpr Address16 kAddress16[8] = {{3, 6},           {3, 7},           {5, 6},           {5, 7},
                                     {kNoRegister, 6}, {kNoRegister, 7}, {5, kNoRegister}, {3, kNoRegister}};

// Renames with 16-bit operand size of the one-byte map's string and stack
// instructions.
constexpr const char *kRenames16[][2] = {
    {"cmpsd", "cmpsw"},  {"cdq", "cwd"},     {"cbwde", "cbw"},   {"insd", "insw"},  {"lodsd", "lodsw"},
    {"movsd", "movsw"},  {"outsd", "outsw"}, {"popad", "popa"},  {"popfd", "popf"}, {"pushad", "pusha"},
    {"pushfd", "pushf"}, {"scasd", "scasw"}, {"stosd", "stosw"},
};

// Byte sequences compilers and assemblers pad code with.
struct Filler {
    std::uint8_t length;
    std::uint8_t bytes[9];
};
constexpr Filler kFillers[] = {
    {2, {0x89, 0xC0}},
    {3, {0xF3, 0xF3, 0x90}},
    {3, {0x8D, 0x40, 0x00}},
    {4, {0x8D, 0x44, 0x20, 0x00}},
    {5, {0xF3, 0x8D, 0x44, 0x20, 0x00}},
    {6, {0x8D, 0x80, 0x00, 0x00, 0x00, 0x00}},
    {7, {0x8D, 0x84, 0x20, 0x00, 0x00, 0x00, 0x00}},
    {8, {0xF3, 0x8D, 0x84, 0x20, 0x00, 0x00, 0x00, 0x00}},
    {9, {0xF3, 0xF3, 0x8D, 0x84, 0x20, 0x00, 0x00, 0x00, 0x00}},
};

const char *const kPredicates[8] = {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"};

DisasmDumpHooks gHooks;

bool IsPrintable(unsigned c) { return c >= 0x20 && c < 0x7F; }

// The decoder's one record, reset by every call.
class Decoder {
public:
    std::uint16_t Decode(const std::uint8_t *bytes, std::uint32_t bytesLeft, std::uint32_t address,
                         std::uint32_t modeFlags, char *mnemonic, char *operands, char *comment, void *context,
                         std::uint32_t *length, DisasmOperandCallback callback);

private:
    // Bytes.
    std::uint8_t Fetch()
    {
        if (index_ >= left_)
            throw InvalidInstruction{};
        return bytes_[index_++];
    }
    // A look-ahead byte at `position`, or -1 outside the first 16 bytes of
    // the instruction or beyond the bytes given.
    int Peek(std::uint32_t position) const
    {
        if (position >= 16 || position >= left_)
            return -1;
        return bytes_[position];
    }
    std::uint32_t ReadLE(int width)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= static_cast<std::uint32_t>(Fetch()) << (8 * i);
        return value;
    }

    void DecodeModRM();
    int SelectGroupEntry(int group);
    int SelectWaitEntry();
    int SelectX87Entry(int group);
    int Select3DNowEntry();
    void DecodeLoop();
    void FinishAndFormat();

    void PrintOperand(std::uint8_t code);
    void PrintRegister(int number);
    void PrintX87Register(int i);
    void PrintSpecialRegister(const char *prefix, int number, int space);
    void PrintSegments();
    void PrintMemory(const char *size);
    void PrintRegisterOrMemory(const char *size, int registerNumber);
    void PrintImmediate(int width, bool isSigned, bool omitTen);
    void PrintAbsolute(int width);
    void PrintBranch(int width);
    void PrintFarPointer();
    void PrintStringOperands(const char *mnemonic);

    void Annotate(const char *text);
    const char *OperandName(int kind, std::uint32_t value, std::uint32_t second, std::uint32_t position);
    const char *Readable(const char *name) const { return gHooks.unmangledName ? gHooks.unmangledName(name) : nullptr; }

    // Instruction.
    const std::uint8_t *bytes_ = nullptr;
    std::uint32_t left_ = 0;
    std::uint32_t address_ = 0;
    std::uint32_t index_ = 0;
    std::uint8_t opcode_ = 0;  // the byte whose entry is current

    // Tables.
    const DisasmEntry *table_ = nullptr;
    const DisasmEntry *entry_ = nullptr;
    int set_ = kDisasmMainSet;
    int group_ = 0;

    // Prefixes and sizes.
    std::uint32_t lockRep_ = 0;
    std::uint32_t segmentSize_ = 0;
    std::uint32_t allowance_ = 3;
    bool operand16_ = false;
    bool address16_ = false;

    // ModRM.
    bool modrmDone_ = false;
    std::uint8_t modrm_ = 0;
    int mod_ = 0, reg_ = 0, rm_ = 0;
    int memoryForm_ = 0;  // 0 register, 1 through registers, 2 absolute
    int base_ = kNoRegister, indexRegister_ = kNoRegister;
    int scale_ = 0;
    int displacementSize_ = 0;
    std::uint32_t modrmPosition_ = 0;  // the ModRM byte, or the SIB byte when there is one
    int x87Index_ = 0;

    // Operand list of the final entry and its mnemonic.
    const char *text_ = nullptr;
    std::uint8_t ops_[3] = {};
    bool fromVariant_ = false;

    // Output.
    Text mnemonic_, operands_, comment_;
    std::uint16_t result_ = 0;
    void *context_ = nullptr;
    DisasmOperandCallback callback_ = nullptr;
    char scratch_[kDisasmTextSize] = {};
    char name_[kDisasmTextSize] = {};
};

Decoder gDecoder;

void Decoder::Annotate(const char *text)
{
    comment_.Append(comment_.Empty() ? "; " : ", ");
    comment_.Append(text);
}

const char *Decoder::OperandName(int kind, std::uint32_t value, std::uint32_t second, std::uint32_t position)
{
    if (callback_ == nullptr)
        return nullptr;
    scratch_[0] = '\0';
    const char *name = callback_(context_, bytes_ + position, address_ + position, kind, value, second, scratch_);
    if (name == nullptr || *name == '\0')
        return nullptr;
    std::snprintf(name_, sizeof name_, "%s", name);
    return name_;
}

void Decoder::DecodeModRM()
{
    if (modrmDone_)
        return;
    modrmDone_ = true;
    modrmPosition_ = index_;
    std::uint8_t modrm = Fetch();
    modrm_ = modrm;
    mod_ = modrm >> 6;
    reg_ = (modrm >> 3) & 7;
    rm_ = modrm & 7;
    base_ = indexRegister_ = kNoRegister;
    scale_ = 0;
    displacementSize_ = 0;
    if (mod_ == 3) {
        memoryForm_ = 0;
        return;
    }
    if (!address16_) {
        int base = rm_;
        if (rm_ == 4) {
            modrmPosition_ = index_;
            std::uint8_t sib = Fetch();
            base = sib & 7;
            int index = (sib >> 3) & 7;
            if (index != 4)
                indexRegister_ = index;
            scale_ = 1 << (sib >> 6);
        }
        base_ = base;
        if (mod_ == 1) {
            displacementSize_ = 1;
        } else if (mod_ == 2) {
            displacementSize_ = 4;
        } else if (base == 5) {
            base_ = kNoRegister;
            displacementSize_ = 4;
        }
        memoryForm_ = (base_ == kNoRegister && indexRegister_ == kNoRegister) ? 2 : 1;
    } else if (mod_ == 0 && rm_ == 6) {
        displacementSize_ = 2;
        memoryForm_ = 2;
    } else {
        base_ = kAddress16[rm_].base;
        indexRegister_ = kAddress16[rm_].index;
        displacementSize_ = mod_;
        memoryForm_ = 1;
    }
}

int Decoder::SelectWaitEntry()
{
    int next = Peek(index_);
    int after = Peek(index_ + 1);
    if ((next == 0xD9 || next == 0xDD) && after >= 0 && (after >> 6) != 3) {
        int reg = (after >> 3) & 7;
        if (reg == 6 || reg == 7) {
            ++index_;
            DecodeModRM();
            set_ = kDisasmX87Set;
            return next == 0xD9 ? reg - 5 : reg;
        }
    }
    if (next == 0xDB && after >= 0xE2 && after <= 0xE4) {
        index_ += 2;
        set_ = kDisasmX87Set;
        return after - 0xE2 + 3;
    }
    if (next == 0xDF && after == 0xE0) {
        index_ += 2;
        set_ = kDisasmX87Set;
        return 8;
    }
    set_ = kDisasmMainSet;
    return 0;
}

int Decoder::SelectX87Entry(int group)
{
    DecodeModRM();
    int b = modrm_;
    if (b < 0xC0)
        return reg_;
    x87Index_ = b & 7;
    int byEight = 8 + ((b - 0xC0) >> 3);
    switch (group) {
    case 15:  // D8
    case 19:  // DC
        return byEight;
    case 21:  // DE
        return b == 0xD9 ? 16 : byEight;
    case 16:  // D9
        if (b <= 0xD1)
            return byEight;
        if (b >= 0xE0)
            return b - 0xD5;
        break;
    case 17:  // DA
        if (b == 0xE9)
            return 12;
        if (b <= 0xDF)
            return byEight;
        break;
    case 18:  // DB
        if (b == 0xE2)
            return 12;
        if (b == 0xE3)
            return 13;
        if (b <= 0xDF)
            return byEight;
        if (b >= 0xE8 && b <= 0xF7)
            return 14 + ((b - 0xE8) >> 3);
        break;
    case 20:  // DD
        if (b <= 0xEF)
            return byEight;
        break;
    case 22:  // DF
        if (b <= 0xC7)
            return 8;
        if (b == 0xE0)
            return 12;
        if (b >= 0xE8 && b <= 0xF7)
            return 13 + ((b - 0xE8) >> 3);
        break;
    }
    throw InvalidInstruction{};
}

int Decoder::Select3DNowEntry()
{
    DecodeModRM();
    int suffix = Peek(index_ + static_cast<std::uint32_t>(displacementSize_));
    if (suffix < 0)
        throw InvalidInstruction{};
    if (suffix >= 0x0C && suffix <= 0x0F)
        return suffix - 0x0C;
    if (suffix == 0x1C || suffix == 0x1D)
        return suffix - 0x1C + 4;
    if (suffix >= 0x8A && suffix <= 0xBF)
        return suffix - 0x84;
    throw InvalidInstruction{};
}

int Decoder::SelectGroupEntry(int group)
{
    if (group == 1) {
        opcode_ = Fetch();
        return opcode_;
    }
    if (group == 8)
        return SelectWaitEntry();
    if (group >= 15 && group <= 22)
        return SelectX87Entry(group);
    if (group == 30)
        return Select3DNowEntry();
    DecodeModRM();
    return reg_;
}

void Decoder::DecodeLoop()
{
    table_ = Disasm_OneByteMap;
    opcode_ = Fetch();
    entry_ = &table_[opcode_];
    while (entry_->form < 21) {
        switch (entry_->form) {
        case 1: {
            int group = entry_->arg;
            if (group < 1 || group > kDisasmGroupCount)
                throw InvalidInstruction{};
            const DisasmGroup &g = Disasm_Groups[group];
            set_ = g.set;
            group_ = group;
            int selected = SelectGroupEntry(group);
            if (selected < 0 || selected >= g.count)
                throw InvalidInstruction{};
            entry_ = &g.entries[selected];
            if (group == 1) {
                table_ = g.entries;
                continue;
            }
            switch (entry_->form) {
            case 4:
            case 14: allowance_ |= 4; break;
            case 19: allowance_ |= 0x80; break;
            case 5:
            case 21: break;
            default: throw InvalidInstruction{};
            }
            return;
        }
        case 2:
            lockRep_ |= entry_->arg;
            opcode_ = Fetch();
            entry_ = &table_[opcode_];
            continue;
        case 3: {
            std::uint32_t bit = entry_->arg;
            if (segmentSize_ & bit)
                throw InvalidInstruction{};
            if ((bit & kSegmentBits) && (segmentSize_ & kSegmentBits))
                throw InvalidInstruction{};
            if (bit == kOperandSize)
                operand16_ = !operand16_;
            if (bit == kAddressSize)
                address16_ = !address16_;
            segmentSize_ |= bit;
            opcode_ = Fetch();
            entry_ = &table_[opcode_];
            continue;
        }
        case 4:  // lockable
            allowance_ |= 4;
            DecodeModRM();
            return;
        case 17:  // F3, 66 or F2 selects a variant
            allowance_ |= 0x70;
            DecodeModRM();
            return;
        case 18:  // 66 selects the next mnemonic
            allowance_ |= 0x20;
            DecodeModRM();
            return;
        case 19:  // 66 selects the XMM form
        case 20:  // the same, lockable
            allowance_ |= entry_->form == 19 ? 0x80 : 0x84;
            DecodeModRM();
            return;
        case 5: DecodeModRM(); return;
        case 7:
            DecodeModRM();
            if (reg_ != 0)
                throw InvalidInstruction{};
            return;
        case 9:
            allowance_ |= 4;
            reg_ = opcode_ & 7;
            return;
        case 10:
        case 11:
        case 15: reg_ = opcode_ & 7; return;
        case 12:
            table_ = Disasm_ReservedTable;
            set_ = kDisasmReservedSet;
            if (entry_->arg >= 2)
                throw InvalidInstruction{};
            entry_ = &Disasm_ReservedTable[entry_->arg];
            continue;
        case 13: allowance_ |= 3; return;
        case 14: allowance_ |= 4; return;
        default: throw InvalidInstruction{};
        }
    }
}

bool IsOneOf(const char *text, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (std::strcmp(text, name) == 0)
            return true;
    return false;
}

void Decoder::FinishAndFormat()
{
    text_ = entry_->text;
    std::memcpy(ops_, entry_->ops, sizeof ops_);
    fromVariant_ = false;
    auto take = [this](const DisasmVariant &variant) {
        text_ = variant.text;
        std::memcpy(ops_, variant.ops, sizeof ops_);
        fromVariant_ = true;
    };

    // Prefix-selected SSE variants.
    if ((allowance_ & 0x70) == 0x70) {
        bool f3 = lockRep_ & kRep, f2 = lockRep_ & kRepne, p66 = segmentSize_ & kOperandSize;
        if (f3 + f2 + p66 > 1)
            throw InvalidInstruction{};
        if (f3) {
            lockRep_ &= ~kRep;
            take(entry_->variants[0]);
        } else if (p66) {
            segmentSize_ &= ~kOperandSize;
            operand16_ = false;
            take(entry_->variants[1]);
        } else if (f2) {
            lockRep_ &= ~kRepne;
            take(entry_->variants[2]);
        }
    }
    if ((allowance_ & 0x20) && (segmentSize_ & kOperandSize)) {
        segmentSize_ &= ~kOperandSize;
        operand16_ = false;
        if (entry_->variants != nullptr)
            take(entry_->variants[0]);
    }
    if ((allowance_ & 0x80) && (segmentSize_ & kOperandSize)) {
        segmentSize_ &= ~kOperandSize;
        operand16_ = false;
        for (std::uint8_t &code : ops_) {
            if (code == kOpMM)
                code = kOpXMM;
            else if (code == kOpMMM64 || code == kOpMMM64s)
                code = kOpXMMM128;
            else if (code == kOpMMRm)
                code = kOpXMMRm;
        }
        if (entry_->variants != nullptr) {
            text_ = entry_->variants[0].text;
            fromVariant_ = true;
        }
    }
    if (std::strcmp(text_, "sfence") == 0 && memoryForm_ != 0 && modrmDone_) {
        text_ = "clflush";
        ops_[0] = kOpM;
    }
    if (std::strcmp(text_, "nop") == 0 && (lockRep_ & kRep)) {
        lockRep_ &= ~kRep;
        text_ = "pause";
    }
    if (lockRep_ > allowance_)
        throw InvalidInstruction{};
    bool mainSet = set_ == kDisasmMainSet && !fromVariant_;
    if (operand16_ && mainSet)
        for (const auto &rename : kRenames16)
            if (std::strcmp(text_, rename[0]) == 0) {
                text_ = rename[1];
                break;
            }

    // Mnemonic.
    if (lockRep_ & kRepne) {
        mnemonic_.Append("repne ");
    } else if (lockRep_ & kRep) {
        bool compares = IsOneOf(text_, {"cmpsb", "cmpsd", "cmpsw", "scasb", "scasd", "scasw"});
        mnemonic_.Append(compares ? "repe " : "rep ");
    }
    if (lockRep_ & kLock)
        mnemonic_.Append("lock ");

    bool stringForm = entry_->form == 13 && mainSet;
    if (stringForm && (segmentSize_ & kSegmentBits) &&
        IsOneOf(text_, {"movsb", "movsw", "movsd", "cmpsb", "cmpsw", "cmpsd", "outsb", "outsw", "outsd", "lodsb",
                        "lodsw", "lodsd"})) {
        char base[5] = {text_[0], text_[1], text_[2], text_[3], '\0'};
        mnemonic_.Append(base);
        PrintStringOperands(text_);
    } else {
        const char *text = text_;
        if (mainSet && operand16_ && std::strcmp(text, "iretd") == 0)
            text = "iret";
        if (memoryForm_ == 0 && modrmDone_) {
            if (std::strcmp(text, "movlps") == 0)
                text = "movhlps";
            else if (std::strcmp(text, "movhps") == 0)
                text = "movlhps";
        }
        // The counter is cx or ecx by the address size; 66 only cuts the
        // target to 16 bits.
        if (mainSet && !address16_ && std::strcmp(text, "jcxz") == 0)
            text = "jecxz";
        mnemonic_.Append(text);
    }

    // Operands.
    int count = 0;
    while (count < 3 && ops_[count] != kOpNone)
        ++count;
    for (int i = 0; i < count; ++i) {
        PrintOperand(ops_[i]);
        if (i + 1 < count) {
            std::uint8_t next = ops_[i + 1];
            bool chained = i + 2 < count;  // the rest is a chain entry, never a bare code
            if (chained || (next != kOpFar && next != kOpNear && next != kOpSuffix && next != kOpPred))
                operands_.Append(",");
        }
    }

    // Comment.
    for (const Filler &filler : kFillers)
        if (filler.length == index_ && std::memcmp(filler.bytes, bytes_, index_) == 0) {
            Annotate("align");
            break;
        }
    result_ |= kDisasmValid;
}

void Decoder::PrintStringOperands(const char *mnemonic)
{
    const char *size = mnemonic[4] == 'b' ? "byte ptr " : mnemonic[4] == 'w' ? "word ptr " : "dword ptr ";
    const char *destination = address16_ ? "es:[di]" : "es:[edi]";
    const char *source = address16_ ? "[si]" : "[esi]";
    auto sourceOperand = [&] {
        operands_.Append(size);
        PrintSegments();
        operands_.Append(source);
    };
    switch (mnemonic[0]) {
    case 'm':  // movs
        operands_.Append(destination);
        operands_.Append(",");
        sourceOperand();
        break;
    case 'c':  // cmps
        sourceOperand();
        operands_.Append(",");
        operands_.Append(destination);
        break;
    case 'o':  // outs
        operands_.Append("dx,");
        sourceOperand();
        break;
    default:  // lods
        sourceOperand();
        break;
    }
}

void Decoder::PrintSegments()
{
    for (int i = 0; i < 6; ++i)
        if (segmentSize_ & (4u << i)) {
            operands_.Append(kSegments[i]);
            operands_.Append(":");
        }
}

void Decoder::PrintRegister(int number)
{
    const char *name = OperandName(kDisasmKindRegister, static_cast<std::uint32_t>(number), 0, index_);
    if (name != nullptr) {
        operands_.Append(name);
        Annotate(RegisterName(number));
    } else {
        operands_.Append(RegisterName(number));
    }
}

void Decoder::PrintX87Register(int i)
{
    char own[8];
    std::snprintf(own, sizeof own, "st(%d)", i);
    const char *name = OperandName(kDisasmKindX87, static_cast<std::uint32_t>(i), 0, index_);
    if (name != nullptr) {
        operands_.Append(name);
        Annotate(own);
    } else {
        operands_.Append(own);
    }
}

void Decoder::PrintSpecialRegister(const char *prefix, int number, int space)
{
    result_ |= kDisasmSpecialRegister;
    char own[8];
    std::snprintf(own, sizeof own, "%s%d", prefix, number);
    const char *name = OperandName(kDisasmKindSpecialRegister, static_cast<std::uint32_t>(space + number), 0, index_);
    if (name != nullptr) {
        operands_.Append(name);
        Annotate(own);
    } else {
        operands_.Append(own);
    }
}

void Decoder::PrintMemory(const char *size)
{
    DecodeModRM();
    operands_.Append(size);
    if (memoryForm_ == 0) {
        PrintSegments();
        return;
    }
    std::uint32_t displacementPosition = index_;
    std::uint32_t displacement = 0;
    bool signedDisplacement = true;
    bool framePointer = address16_ ? base_ == 5 : (base_ == 4 || base_ == 5);
    int displacementSize = displacementSize_;
    if (displacementSize == 1) {
        displacement = static_cast<std::uint32_t>(static_cast<std::int8_t>(Fetch()));
    } else if (displacementSize == 2) {
        displacement = ReadLE(2);
        signedDisplacement = framePointer;
        if (signedDisplacement)
            displacement = static_cast<std::uint32_t>(static_cast<std::int16_t>(displacement));
    } else if (displacementSize == 4) {
        displacement = ReadLE(4);
        signedDisplacement = framePointer;
    }
    PrintSegments();
    bool somethingBefore = false;
    if (memoryForm_ == 1) {
        operands_.Append("[");
        if (base_ != kNoRegister) {
            int number = address16_ ? 8 + base_ : base_;
            const char *name =
                displacementSize != 0
                    ? OperandName(kDisasmKindBaseDisp, displacement, static_cast<std::uint32_t>(number), modrmPosition_)
                    : OperandName(kDisasmKindRegister, static_cast<std::uint32_t>(number), 0, modrmPosition_);
            if (name != nullptr) {
                operands_.Append(name);
                char annotation[64];
                std::int32_t value = static_cast<std::int32_t>(displacement);
                if (displacementSize != 0 && value != 0)
                    std::snprintf(annotation, sizeof annotation, "%s%c0x%x", RegisterName(number),
                                  value < 0 ? '-' : '+', value < 0 ? 0u - displacement : displacement);
                else
                    std::snprintf(annotation, sizeof annotation, "%s", RegisterName(number));
                Annotate(annotation);
                displacementSize = 0;
            } else {
                operands_.Append(RegisterName(number));
            }
            somethingBefore = true;
        }
        if (indexRegister_ != kNoRegister) {
            if (somethingBefore)
                operands_.Append("+");
            int number = address16_ ? 8 + indexRegister_ : indexRegister_;
            if (address16_ || scale_ == 1) {
                const char *name =
                    OperandName(kDisasmKindRegister, static_cast<std::uint32_t>(number), 0, modrmPosition_);
                if (name != nullptr) {
                    operands_.Append(name);
                    Annotate(RegisterName(number));
                } else {
                    operands_.Append(RegisterName(number));
                }
            } else {
                operands_.Append(RegisterName(number));
                operands_.Format("*%d", scale_);
            }
            somethingBefore = true;
        }
    }
    if (displacementSize != 0) {
        const char *name = OperandName(kDisasmKindAddress, displacement, 0, displacementPosition);
        if (name != nullptr) {
            if (somethingBefore)
                operands_.Append("+");
            operands_.Append(name);
            if (const char *readable = Readable(name))
                Annotate(readable);
        } else {
            std::int32_t value = static_cast<std::int32_t>(displacement);
            if (!somethingBefore)
                operands_.Format("0x%x", displacement);
            else if (signedDisplacement && value < 0)
                operands_.Format("-0x%x", 0u - displacement);
            else
                operands_.Format("+0x%x", displacement);
            if (value < -16 || value > 16) {
                char decimal[16];
                std::snprintf(decimal, sizeof decimal, "%d", value);
                Annotate(decimal);
            }
        }
    }
    if (memoryForm_ == 1)
        operands_.Append("]");
}

void Decoder::PrintRegisterOrMemory(const char *size, int registerNumber)
{
    DecodeModRM();
    if (memoryForm_ != 0)
        PrintMemory(size);
    else
        PrintRegister(registerNumber);
}

void Decoder::PrintImmediate(int width, bool isSigned, bool omitTen)
{
    std::uint32_t position = index_;
    std::uint32_t value = ReadLE(width);
    if (isSigned && width < 4) {
        std::uint32_t sign = 1u << (8 * width - 1);
        value = (value ^ sign) - sign;
    }
    if (omitTen && value == 10)
        return;
    const char *name = OperandName(isSigned ? kDisasmKindSigned : kDisasmKindUnsigned, value, 0, position);
    if (name != nullptr) {
        operands_.Append("offset ");
        operands_.Append(name);
        if (value != 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%x", value);
            Annotate(hex);
        }
        return;
    }
    operands_.Format("0x%x", value);
    std::int32_t signedValue = static_cast<std::int32_t>(value);
    if ((signedValue < -16 || signedValue > 16) && value != 0xCCCCCCCCu) {
        char annotation[40];
        int n = std::snprintf(annotation, sizeof annotation, "%d", signedValue);
        int shown = (width + 1) / 2;
        bool printable = false;
        for (int i = 0; i < shown; ++i)
            printable |= IsPrintable((value >> (8 * i)) & 0xFF);
        if (printable) {
            n += std::snprintf(annotation + n, sizeof annotation - n, " ('");
            for (int i = 0; i < shown; ++i) {
                unsigned c = (value >> (8 * i)) & 0xFF;
                annotation[n++] = IsPrintable(c) ? static_cast<char>(c) : '.';
            }
            std::snprintf(annotation + n, sizeof annotation - n, "')");
        }
        Annotate(annotation);
    }
}

void Decoder::PrintAbsolute(int width)
{
    std::uint32_t position = index_;
    std::uint32_t value = ReadLE(width);
    const char *name = OperandName(kDisasmKindAddress, value, 0, position);
    if (name != nullptr) {
        operands_.Append(name);
        if (const char *readable = Readable(name))
            Annotate(readable);
    } else {
        operands_.Format("0x%0*x", 2 * width, value);
    }
}

void Decoder::PrintBranch(int width)
{
    std::uint32_t position = index_;
    std::uint32_t displacement = ReadLE(width);
    if (width < 4) {
        std::uint32_t sign = 1u << (8 * width - 1);
        displacement = (displacement ^ sign) - sign;
    }
    std::uint32_t distance = index_ + displacement;
    std::uint32_t target = address_ + distance;
    const char *name = OperandName(kDisasmKindBranch, target, 0, position);
    if (name != nullptr) {
        operands_.Append(name);
        if (const char *readable = Readable(name))
            Annotate(readable);
        return;
    }
    std::int32_t signedDistance = static_cast<std::int32_t>(distance);
    operands_.Format("$%c0x%x", signedDistance < 0 ? '-' : '+', signedDistance < 0 ? 0u - distance : distance);
    if (displacement != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%0*x", 2 * width, target);
        Annotate(hex);
    }
    if (gHooks.hex && !gHooks.comments)
        operands_.Format(" (0x%0*x)", 2 * width, target);
}

void Decoder::PrintFarPointer()
{
    int width = operand16_ ? 2 : 4;
    std::uint32_t offset = ReadLE(width);
    std::uint32_t selector = ReadLE(2);
    operands_.Format("0x%04x:0x%0*x far", selector, 2 * width, offset);
}

void Decoder::PrintOperand(std::uint8_t code)
{
    const char *dword = operand16_ ? "word ptr " : "dword ptr ";
    switch (code) {
    case kOpFar:
    case kOpNear:
        if (group_ == 26)
            operands_.Append(" ");
        operands_.Append(code == kOpFar ? "far" : "near");
        break;
    // The single registers an opcode implies are named like any other;
    // the register pairs of in and out are fixed text.
    case kOpAL: PrintRegister(16); break;
    case kOpALDX: operands_.Append("al,dx"); break;
    case kOpAX: PrintRegister(8); break;
    case kOpCL: PrintRegister(17); break;
    case kOpCS: PrintRegister(25); break;
    case kOpDS: PrintRegister(27); break;
    case kOpDX: PrintRegister(10); break;
    case kOpDXAL: operands_.Append("dx,al"); break;
    case kOpEAX: PrintRegister(operand16_ ? 8 : 0); break;
    case kOpES: PrintRegister(24); break;
    case kOpFS: PrintRegister(28); break;
    case kOpGS: PrintRegister(29); break;
    case kOpOne: operands_.Append("0x1"); break;
    case kOpSS: PrintRegister(26); break;
    case kOpThree: operands_.Append("3"); break;
    case kOpST0: operands_.Append("st(0)"); break;
    case kOpSTi: PrintX87Register(x87Index_); break;
    case kOpCReg: PrintSpecialRegister("cr", reg_, 0); break;
    case kOpDReg: PrintSpecialRegister("dr", reg_, 8); break;
    case kOpTReg: PrintSpecialRegister("tr", reg_, 16); break;
    case kOpR8: PrintRegister(16 + reg_); break;
    case kOpR32: PrintRegister(operand16_ ? 8 + reg_ : reg_); break;
    case kOpR16: PrintRegister(8 + reg_); break;
    case kOpMM: PrintRegister(32 + reg_); break;
    case kOpXMM: PrintRegister(40 + reg_); break;
    case kOpR32Rm:
        DecodeModRM();
        PrintRegister(rm_);
        break;
    case kOpMMRm:
        DecodeModRM();
        PrintRegister(32 + rm_);
        break;
    case kOpXMMRm:
        DecodeModRM();
        PrintRegister(40 + rm_);
        break;
    case kOpImm8: PrintImmediate(1, false, false); break;
    case kOpImm8a: PrintImmediate(1, false, true); break;
    case kOpSImm8:
    case kOpSImm8g: PrintImmediate(1, true, false); break;
    case kOpImm32: PrintImmediate(operand16_ ? 2 : 4, false, false); break;
    case kOpImm16: PrintImmediate(2, false, false); break;
    case kOpSuffix: Fetch(); break;
    case kOpPred: {
        int predicate = Fetch() & 7;
        if (IsOneOf(text_, {"cmpps", "cmpss", "cmppd", "cmpsd"})) {
            mnemonic_.Clear();
            mnemonic_.Format("cmp%s%s", kPredicates[predicate], text_ + 3);
        }
        break;
    }
    case kOpRel8: PrintBranch(1); break;
    case kOpRel32: PrintBranch(operand16_ ? 2 : 4); break;
    case kOpMoffs8:
        operands_.Append("byte ptr ");
        PrintSegments();
        PrintAbsolute(address16_ ? 2 : 4);
        break;
    case kOpMoffs32:
        operands_.Append(dword);
        PrintSegments();
        PrintAbsolute(address16_ ? 2 : 4);
        break;
    case kOpFarPtr: PrintFarPointer(); break;
    case kOpImm16Far:
    case kOpImm16Near:
        PrintAbsolute(2);
        operands_.Append(code == kOpImm16Far ? " far" : " near");
        break;
    case kOpM: PrintMemory(""); break;
    case kOpM8: PrintMemory("byte ptr "); break;
    case kOpM32: PrintMemory(dword); break;
    case kOpM16: PrintMemory("word ptr "); break;
    case kOpM32Real: PrintMemory("dword ptr "); break;
    case kOpM64Real: PrintMemory("qword ptr "); break;
    case kOpM80: PrintMemory("tbyte ptr "); break;
    case kOpM64Int: PrintMemory("qword ptr "); break;
    case kOpM32Int: PrintMemory("dword ptr "); break;
    case kOpM16Int: PrintMemory("word ptr "); break;
    case kOpM64: PrintMemory("qword ptr "); break;
    case kOpM128: PrintMemory("xmmword ptr "); break;
    case kOpRM8: PrintRegisterOrMemory("byte ptr ", 16 + rm_); break;
    case kOpRM32: PrintRegisterOrMemory(dword, operand16_ ? 8 + rm_ : rm_); break;
    case kOpRM16: PrintRegisterOrMemory("word ptr ", 8 + rm_); break;
    case kOpM1632:
        DecodeModRM();
        if (memoryForm_ != 0) {
            PrintMemory("fword ptr ");
        } else {
            if (segmentSize_ & kSegmentBits)
                PrintSegments();
            else
                operands_.Append("cs:");
            PrintRegister(rm_);
        }
        break;
    case kOpMMM64s:
    case kOpMMM64: PrintRegisterOrMemory("qword ptr ", 32 + rm_); break;
    case kOpR32M16: PrintRegisterOrMemory("word ptr ", rm_); break;
    case kOpXMMM128: PrintRegisterOrMemory("xmmword ptr ", 40 + rm_); break;
    case kOpXMMM64: PrintRegisterOrMemory("qword ptr ", 40 + rm_); break;
    case kOpXMMM32: PrintRegisterOrMemory("dword ptr ", 40 + rm_); break;
    default: break;
    }
}

std::uint16_t Decoder::Decode(const std::uint8_t *bytes, std::uint32_t bytesLeft, std::uint32_t address,
                              std::uint32_t modeFlags, char *mnemonic, char *operands, char *comment, void *context,
                              std::uint32_t *length, DisasmOperandCallback callback)
{
    mnemonic_.Attach(mnemonic);
    operands_.Attach(operands);
    comment_.Attach(comment);
    bytes_ = bytes;
    left_ = bytesLeft;
    address_ = address;
    index_ = 0;
    lockRep_ = segmentSize_ = 0;
    result_ = 0;
    allowance_ = 3;
    modrmDone_ = false;
    mod_ = reg_ = rm_ = 0;
    memoryForm_ = 0;
    base_ = indexRegister_ = kNoRegister;
    scale_ = displacementSize_ = 0;
    x87Index_ = 0;
    set_ = kDisasmMainSet;
    group_ = 0;
    operand16_ = address16_ = (modeFlags & kDisasm16Bit) != 0;
    context_ = context;
    callback_ = callback;
    if (bytesLeft == 0) {
        *length = 0;
        return 0;
    }
    try {
        DecodeLoop();
        FinishAndFormat();
        *length = index_;
        return result_;
    } catch (const InvalidInstruction &) {
        mnemonic_.Clear();
        operands_.Clear();
        comment_.Clear();
        mnemonic_.Append("db ");
        operands_.Format("0x%x", bytes[0]);
        comment_.Append("; Invalid opcode ");
        if (IsPrintable(bytes[0]))
            comment_.Format(" '%c'", bytes[0]);
        *length = 1;
        return 0;
    }
}

}  // namespace

void Disasm_SetDumpHooks(const DisasmDumpHooks &hooks) { gHooks = hooks; }

void Disasm_ResetDumpHooks() { gHooks = DisasmDumpHooks{}; }

std::uint16_t Disasm_DecodeInstruction(const std::uint8_t *bytes, std::uint32_t bytesLeft, std::uint32_t address,
                                       std::uint32_t modeFlags, char *mnemonic, char *operands, char *comment,
                                       void *context, std::uint32_t *length, DisasmOperandCallback callback)
{
    return gDecoder.Decode(bytes, bytesLeft, address, modeFlags, mnemonic, operands, comment, context, length,
                           callback);
}
