// Differential test: the code sections of objects assembled by llvm-mc from
// data/disasm/corpus.s (every form of the opcode tables that llvm-mc takes,
// see make_corpus.py) and compiled by clang from data/disasm/code.c, and of
// the images qzlink links from code.c and image.c, are decoded by our
// disassembler and by llvm-objdump. Both texts are brought to one spelling
// (numbers, spacing, register aliases, branch targets as addresses); what
// is left must be one of the differences in kExpected. Over the corpus and
// the objects each of those must still occur, and every table row must be
// met (or be listed in kNotComparable). QZ_DISASM_SHOW_EXPECTED=1 prints
// the instructions each expected difference accepted.

#include "BackEnd/x86/Linker/Disasm.h"
#include "BackEnd/x86/Linker/DisasmTables.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string FindTool(const std::string &name)
{
    if (const char *path = std::getenv("PATH")) {
        std::stringstream dirs(path);
        for (std::string dir; std::getline(dirs, dir, ':');) {
            std::string candidate = dir + "/" + name;
            if (!dir.empty() && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
    }
    return "";
}

// --- Code sections, read field by field: those of a COFF object, each
// listed from address 0, or of a PE image, listed at their virtual
// addresses (image base + section RVA).

struct CodeSection {
    std::string name;
    std::uint32_t address = 0;  // listed address of the first byte
    std::vector<std::uint8_t> bytes;
};

// A little-endian field of `width` bytes at `offset`; false when it lies
// past the end of the file.
bool Field(const std::vector<std::uint8_t> &d, std::uint64_t offset, int width, std::uint32_t *value)
{
    if (offset + width > d.size())
        return false;
    std::uint32_t v = 0;
    for (int i = width; i-- > 0;)
        v = v << 8 | d[offset + i];
    *value = v;
    return true;
}

// The code sections of the object or image at `path`, in section-table
// order; an empty `*error` unless the file is cut short or malformed.
std::vector<CodeSection> ReadCodeSections(const std::string &path, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<CodeSection> sections;
    auto fail = [&](const std::string &why) {
        *error = path + ": " + why;
        return std::vector<CodeSection>();
    };
    error->clear();
    std::uint64_t header = 0;  // the COFF file header
    std::uint32_t imageBase = 0, magic, pe, signature;
    bool image = file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
    if (image) {
        if (!Field(file, 0x3C, 4, &pe) || !Field(file, pe, 4, &signature) || signature != 0x4550)
            return fail("no PE signature");
        header = std::uint64_t(pe) + 4;
    }
    std::uint32_t count, optionalSize;
    if (!Field(file, header + 2, 2, &count) || !Field(file, header + 16, 2, &optionalSize))
        return fail("cut short in the file header");
    std::uint64_t optional = header + 20;
    if (image && (!Field(file, optional, 2, &magic) || magic != 0x10B || optionalSize < 32 ||
                  !Field(file, optional + 28, 4, &imageBase)))
        return fail("no PE32 optional header");
    std::uint64_t table = optional + optionalSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t h = table + 40 * std::uint64_t(i);
        std::uint32_t virtualSize, rva, rawSize, rawOffset, flags;
        if (!Field(file, h + 8, 4, &virtualSize) || !Field(file, h + 12, 4, &rva) ||
            !Field(file, h + 16, 4, &rawSize) || !Field(file, h + 20, 4, &rawOffset) || !Field(file, h + 36, 4, &flags))
            return fail("section table cut short");
        if (!(flags & 0x20))
            continue;
        // An image's raw data is padded to the file alignment, its virtual
        // size may be smaller: llvm-objdump lists the smaller of the two.
        std::uint32_t size = image && virtualSize != 0 ? std::min(virtualSize, rawSize) : rawSize;
        if (std::uint64_t(rawOffset) + size > file.size())
            return fail("section " + std::to_string(i + 1) + " past the end");
        CodeSection s;
        s.name.assign(reinterpret_cast<const char *>(&file[h]), 8);
        s.name = s.name.c_str();
        s.address = image ? imageBase + rva : 0;
        s.bytes.assign(file.begin() + rawOffset, file.begin() + rawOffset + size);
        sections.push_back(std::move(s));
    }
    return sections;
}

// --- llvm-objdump's listing, one entry per instruction and section.

struct Listed {
    std::uint32_t address;
    std::string text;  // mnemonic and operands, tabs as blanks
};

std::vector<std::vector<Listed>> ParseObjdump(const std::string &text)
{
    std::vector<std::vector<Listed>> sections;
    std::istringstream in(text);
    static const std::regex line(R"(^\s*([0-9a-f]+):\s*\t(.*)$)");
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("Disassembly of section", 0) == 0) {
            sections.emplace_back();
            continue;
        }
        std::smatch m;
        if (sections.empty() || !std::regex_match(l, m, line))
            continue;
        std::string body = m[2];
        std::size_t hash = body.find('#');
        if (hash != std::string::npos)
            body.erase(hash);
        body = std::regex_replace(body, std::regex(" <[^>]*>"), "");
        for (char &c : body)
            if (c == '\t')
                c = ' ';
        sections.back().push_back({static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16)), body});
    }
    return sections;
}

// --- One spelling for both.

std::string Trim(const std::string &s)
{
    std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::vector<std::string> Split(const std::string &s, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::stringstream in(s);
    while (std::getline(in, part, separator))
        parts.push_back(Trim(part));
    return parts;
}

bool ParseNumber(std::string s, std::int64_t *value)
{
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s = s.substr(1);
    }
    if (s.empty())
        return false;
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x') {
        base = 16;
        s = s.substr(2);
    }
    for (char c : s)
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    std::int64_t v = static_cast<std::int64_t>(std::stoull(s, nullptr, base));
    *value = negative ? -v : v;
    return true;
}

std::string Hex(std::int64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%x", static_cast<std::uint32_t>(v));
    return text;
}

const std::set<std::string> kRegisters = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi",
                                          "ax",  "cx",  "dx",  "bx",  "sp",  "bp",  "si",  "di"};

// "[base + index*scale + disp]" in any order and spelling.
std::string CanonicalAddress(const std::string &inner)
{
    std::string s;
    for (char c : inner)
        if (c != ' ')
            s += c;
    std::vector<std::string> registers;
    std::string scaled;
    std::int64_t displacement = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        char sign = '+';
        if (s[i] == '+' || s[i] == '-')
            sign = s[i++];
        std::size_t j = i;
        while (j < s.size() && s[j] != '+' && s[j] != '-')
            ++j;
        std::string term = s.substr(i, j - i);
        i = j;
        std::int64_t v;
        std::size_t star = term.find('*');
        if (star != std::string::npos) {
            std::string a = term.substr(0, star), b = term.substr(star + 1);
            if (kRegisters.count(b))
                std::swap(a, b);
            scaled = a + "*" + b;
            if (b == "1")
                scaled = a;
        } else if (ParseNumber(term, &v)) {
            displacement += sign == '-' ? -v : v;
        } else {
            registers.push_back(term);
        }
    }
    std::string out = "[";
    for (const std::string &r : registers)
        out += (out.size() > 1 ? "+" : "") + r;
    if (!scaled.empty())
        out += (out.size() > 1 ? "+" : "") + scaled;
    std::int32_t d = static_cast<std::int32_t>(displacement);
    if (d != 0 || out.size() == 1) {
        if (out.size() > 1)
            out += d < 0 ? "-" : "+";
        out += std::to_string(out.size() > 1 && d < 0 ? -static_cast<std::int64_t>(d) : static_cast<std::uint32_t>(d));
    }
    return out + "]";
}

// Both print an immediate's bits, but llvm-objdump signed and we unsigned
// where the table says so: compare them at the operand's width.
std::uint32_t ImmediateMask(const std::string &first)
{
    static const std::set<std::string> byteRegisters = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
    static const std::set<std::string> wordRegisters = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
    if (byteRegisters.count(first) || first.rfind("byte ptr", 0) == 0)
        return 0xFF;
    if (wordRegisters.count(first) || first.rfind("word ptr", 0) == 0)
        return 0xFFFF;
    return 0xFFFFFFFF;
}

std::string CanonicalOperand(std::string op, std::uint32_t mask)
{
    static const std::regex sized(R"(^(byte|word|dword|fword|qword|tbyte|xmmword) ptr (.*)$)");
    static const std::regex segmented(R"(^(es|cs|ss|ds|fs|gs):(.*)$)");
    std::smatch m;
    std::string size, segment;
    if (std::regex_match(op, m, sized)) {
        size = m[1].str() + " ptr ";
        op = m[2];
    }
    if (std::regex_match(op, m, segmented)) {
        segment = m[1].str() + ":";
        op = m[2];
    }
    std::int64_t v;
    if (op.size() >= 2 && op.front() == '[' && op.back() == ']') {
        op = CanonicalAddress(op.substr(1, op.size() - 2));
    } else if (ParseNumber(op, &v)) {
        op = (!size.empty() || !segment.empty()) ? CanonicalAddress(op) : Hex(v & mask);
    } else if (op == "st") {
        op = "st(0)";
    }
    return size + segment + op;
}

// llvm-objdump's name -> the opcode tables' name, where the tables choose
// another spelling of the same instruction: the parity conditions as pe/po
// (jcc, setcc, cmovcc), the shift /4 as sal, the 32-bit stack and flag
// forms and iret with a "d", 9B as wait, D7 as xlatb, far branches by
// their "far" operand rather than an "l", the popping x87 compares as
// "...ip", and the descriptor-table loads and stores without a size letter.
const std::map<std::string, std::string> kLlvmSpellings = {
    {"jp", "jpe"},        {"jnp", "jpo"},         {"setp", "setpe"},    {"setnp", "setpo"},   {"cmovp", "cmovpe"},
    {"cmovnp", "cmovpo"}, {"pushal", "pushad"},   {"popal", "popad"},   {"pushfl", "pushfd"}, {"popfl", "popfd"},
    {"shl", "sal"},       {"iretl", "iretd"},     {"fwait", "wait"},    {"lcall", "call"},    {"ljmp", "jmp"},
    {"xlat", "xlatb"},    {"fucompi", "fucomip"}, {"fcompi", "fcomip"}, {"sgdtd", "sgdt"},    {"sidtd", "sidt"},
    {"lgdtd", "lgdt"},    {"lidtd", "lidt"},
};

bool IsStringMnemonic(const std::string &m)
{
    static const std::regex strings(R"(^(movs|cmps|stos|lods|scas|ins|outs)[bwd]$)");
    return std::regex_match(m, strings);
}

// "prefixes mnemonic operand,operand" in the shared spelling.
std::string Canonical(const std::string &text, const std::string &operandText, bool ours)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    if (words.empty())
        return "";
    std::string mnemonic = words.back();
    words.pop_back();
    std::string prefixes;
    for (const std::string &w : words)
        prefixes += w + " ";

    std::vector<std::string> operands;
    if (!operandText.empty())
        operands = Split(operandText, ',');
    if (ours) {
        // The near/far words of returns, indirect branches and far pointers.
        bool far = false;
        for (auto it = operands.begin(); it != operands.end();) {
            std::string &op = *it;
            for (const char *word : {" near", " far"}) {
                std::size_t n = std::strlen(word);
                if (op.size() > n && op.compare(op.size() - n, n, word) == 0) {
                    far |= word[1] == 'f';
                    op.erase(op.size() - n);
                }
            }
            if (op == "near" || op == "far") {
                far |= op == "far";
                it = operands.erase(it);
            } else {
                ++it;
            }
        }
        if (mnemonic == "ret" && far)
            mnemonic = "retf";
        if (operands.size() == 1 && std::regex_match(operands[0], std::regex(R"(^0x[0-9a-f]+:0x[0-9a-f]+$)")))
            operands = Split(std::regex_replace(operands[0], std::regex(":"), ","), ',');
        if (mnemonic == "lea" && operands.size() == 2) {
            // lea takes an address, not a size; a bare displacement (an
            // image's absolute address) is an address all the same.
            std::string address = std::regex_replace(operands[1], std::regex("^d?word ptr "), "");
            std::int64_t v;
            operands[1] = ParseNumber(address, &v) ? "[" + address + "]" : address;
        }
    } else {
        auto spelling = kLlvmSpellings.find(mnemonic);
        if (spelling != kLlvmSpellings.end())
            mnemonic = spelling->second;
        if (mnemonic == "int3") {
            mnemonic = "int";
            operands = {"3"};
        }
        static const std::set<std::string> shifts = {"rol", "ror", "rcl", "rcr", "sal", "shr", "sar"};
        if (shifts.count(mnemonic) && operands.size() == 1)
            operands.push_back("1");
        if (prefixes == "rep " && std::regex_match(mnemonic, std::regex("^(cmps|scas)[bwd]$")))
            prefixes = "repe ";
        bool stringOperands = operands.empty();
        for (const std::string &op : operands)
            stringOperands |= std::regex_search(op, std::regex(R"(\[e?[sd]i\])"));
        if (IsStringMnemonic(mnemonic) && stringOperands) {
            // Operands only where a segment override shows; then the
            // mnemonic loses its size letter and es:[edi] its size word.
            bool override = false;
            for (const std::string &op : operands)
                if (op.find(":[") != std::string::npos && op.find("es:[edi]") == std::string::npos &&
                    op.find("es:[di]") == std::string::npos)
                    override = true;
            if (!override || mnemonic.rfind("stos", 0) == 0 || mnemonic.rfind("scas", 0) == 0 ||
                mnemonic.rfind("ins", 0) == 0) {
                operands.clear();
            } else {
                mnemonic.pop_back();
                for (std::string &op : operands)
                    if (op.find("es:[") != std::string::npos)
                        op = op.substr(op.find("es:["));
                if (mnemonic == "lods" && operands.size() == 2)
                    operands.erase(operands.begin());
            }
        }
    }
    std::string out = prefixes + mnemonic;
    for (std::size_t i = 0; i < operands.size(); ++i)
        out += (i == 0 ? " " : ",") + CanonicalOperand(operands[i], i == 0 ? 0xFFFFFFFF : ImmediateMask(operands[0]));
    return out;
}

// Branch targets print as distances from the instruction ("$+0x12");
// named by their listed address instead, they show that the decoder places
// them where llvm-objdump does, in objects and in images alike.
const char *BranchTarget(void *, const std::uint8_t *, std::uint32_t, int kind, std::uint32_t value, std::uint32_t,
                         char *text)
{
    if (kind != kDisasmKindBranch)
        return nullptr;
    std::snprintf(text, kDisasmTextSize, "0x%x", value);
    return text;
}

// --- The differences the disassembler's own choices make.

struct Expected {
    const char *why;
    const char *ours;  // regular expressions over the canonical texts
    const char *llvm;
};

// Each pair of expressions must match and capture the same texts, so only
// the named difference may differ.
const Expected kExpected[] = {
    {"98 is named cbwde", "cbwde", "cwde"},
    {"mul, imul, div and idiv of F6/F7 name the accumulator", R"((mul|imul|div|idiv) (?:al|ax|eax),(.*))",
     R"((mul|imul|div|idiv) (.*))"},
    {"8C and 8E move a segment to and from r/m16 also without 66",
     R"(mov (?:(\w\w),(es|cs|ss|ds|fs|gs)|(es|cs|ss|ds|fs|gs),(\w\w)))",
     R"(mov (?:e(\w\w),(es|cs|ss|ds|fs|gs)|(es|cs|ss|ds|fs|gs),e(\w\w)))"},
    {"the wait prefix merges with the x87 instruction after it", R"(f(stenv|stcw|clex|init|save|stsw)(?: (.*))?)",
     R"(wait ; fn(stenv|stcw|clex|init|save|stsw)(?: (?:word ptr )?(.*))?)"},
    {"fldcw and fnstcw take m, without size word", R"((fldcw|fnstcw) (\[.*\]))", R"((fldcw|fnstcw) word ptr (\[.*\]))"},
    {"the DD memory forms are all m64real", R"((frstor|fnsave) qword ptr (\[.*\]))", R"((frstor|fnsave) (\[.*\]))"},
    {"the DD memory form of fnstsw is m64real too", R"(fnstsw qword ptr (\[.*\]))", R"(fnstsw word ptr (\[.*\]))"},
    {"descriptor-table loads and stores take m32", R"((sgdt|sidt|lgdt|lidt) dword ptr (\[.*\]))",
     R"((sgdt|sidt|lgdt|lidt) (\[.*\]))"},
    {"invlpg takes r/m16", R"(invlpg word ptr (\[.*\]))", R"(invlpg byte ptr (\[.*\]))"},
    {"far branches through memory take an fword", R"((call|jmp) fword ptr (\[.*\]))", R"((call|jmp) (\[.*\]))"},
    {"far pointer loads take an fword", R"((les|lds|lss|lfs|lgs) (\w+),fword ptr (\[.*\]))",
     R"((les|lds|lss|lfs|lgs) (\w+),(\[.*\]))"},
    {"lar and lsl take r/m32", R"((lar|lsl) (\w+),(?:e(\w\w)|dword ptr (\[.*\])))",
     R"((lar|lsl) (\w+),(?:(\w\w)|word ptr (\[.*\])))"},
    {"cache, prefetch, MXCSR and cmpxchg8b memory operands carry no size word",
     R"((clflush|prefetch\w*|ldmxcsr|stmxcsr|(?:lock )?cmpxchg8b) (\[.*\]))",
     R"((clflush|prefetch\w*|ldmxcsr|stmxcsr|(?:lock )?cmpxchg8b) (?:byte|dword|qword) ptr (\[.*\]))"},
    {"cvtps2dq and cvttps2dq read an xmm/m64", R"((cvtps2dq|cvttps2dq) (xmm\d),qword ptr (\[.*\]))",
     R"((cvtps2dq|cvttps2dq) (xmm\d),xmmword ptr (\[.*\]))"},
    {"the SSE2 movq forms take xmm/m128", R"(movq (xmm\d,)?xmmword ptr (\[.*\])(,xmm\d)?)",
     R"(movq (xmm\d,)?qword ptr (\[.*\])(,xmm\d)?)"},
    {"the low unpacks of MMX read mm/m64", R"((punpckl(?:bw|wd|dq)) (mm\d),qword ptr (\[.*\]))",
     R"((punpckl(?:bw|wd|dq)) (mm\d),dword ptr (\[.*\]))"},
};

bool Matches(const Expected &rule, const std::string &ours, const std::string &llvm)
{
    std::smatch a, b;
    if (!std::regex_match(ours, a, std::regex(rule.ours)) || !std::regex_match(llvm, b, std::regex(rule.llvm)))
        return false;
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 1; i < a.size(); ++i)
        if (a[i].str() != b[i].str())
            return false;
    return true;
}

// --- Which row of the opcode tables an instruction comes from: "XX" or
// "0F XX" for a map entry, "/n" for entry n of a group, and " F3", " 66" or
// " F2" for a variant chosen by that prefix.

std::string HexByte(unsigned b)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}

int X87Entry(int group, int b)
{
    int byEight = 8 + ((b - 0xC0) >> 3);
    switch (group) {
    case 15:
    case 19: return byEight;
    case 21: return b == 0xD9 ? 16 : byEight;
    case 16: return b <= 0xD1 ? byEight : b - 0xD5;
    case 17: return b == 0xE9 ? 12 : byEight;
    case 18: return b == 0xE2 ? 12 : b == 0xE3 ? 13 : b <= 0xDF ? byEight : 14 + ((b - 0xE8) >> 3);
    case 20: return byEight;
    default: return b <= 0xC7 ? 8 : b == 0xE0 ? 12 : 13 + ((b - 0xE8) >> 3);
    }
}

std::string RowOf(const std::uint8_t *bytes, std::uint32_t length)
{
    std::uint32_t i = 0;
    bool p66 = false, f2 = false, f3 = false;
    while (i < length && (Disasm_OneByteMap[bytes[i]].form == 2 || Disasm_OneByteMap[bytes[i]].form == 3)) {
        const DisasmEntry &prefix = Disasm_OneByteMap[bytes[i++]];
        p66 |= prefix.form == 3 && prefix.arg == 1;
        f2 |= prefix.form == 2 && prefix.arg == 1;
        f3 |= prefix.form == 2 && prefix.arg == 2;
    }
    if (i >= length)
        return "";
    const DisasmEntry *e = &Disasm_OneByteMap[bytes[i]];
    std::string row = HexByte(bytes[i++]);
    if (e->form == 1 && e->arg == 1 && i < length) {
        e = &Disasm_Groups[1].entries[bytes[i]];
        row = "0F " + HexByte(bytes[i++]);
    }
    if (e->form == 1 && (i < length || e->arg == 8)) {
        int g = e->arg, n;
        int m = i < length ? bytes[i] : 0, reg = (m >> 3) & 7;
        if (g == 8) {
            int after = i + 1 < length ? bytes[i + 1] : 0;
            n = length == 1 ? 0
                : m == 0xD9 ? ((after >> 3) & 7) - 5
                : m == 0xDD ? (after >> 3) & 7
                : m == 0xDB ? after - 0xE2 + 3
                            : 8;
        } else if (g >= 15 && g <= 22) {
            n = m < 0xC0 ? reg : X87Entry(g, m);
        } else if (g == 30) {
            int suffix = bytes[length - 1];
            n = suffix <= 0x0F ? suffix - 0x0C : suffix <= 0x1D ? suffix - 0x1C + 4 : suffix - 0x84;
        } else {
            n = reg;
        }
        e = &Disasm_Groups[g].entries[n];
        row += "/" + std::to_string(n);
    }
    if (e->form == 17)
        row += f3 ? " F3" : p66 ? " 66" : f2 ? " F2" : "";
    else if ((e->form == 18 || e->form == 19 || e->form == 20) && p66)
        row += " 66";
    return row;
}

void AddRows(const DisasmEntry &e, const std::string &row, std::set<std::string> *rows)
{
    if (e.form == 0)
        return;
    rows->insert(row);
    if (e.form == 17)
        for (const char *prefix : {" F3", " 66", " F2"})
            rows->insert(row + prefix);
    if (e.form == 18 || e.form == 19 || e.form == 20)
        rows->insert(row + " 66");
}

std::set<std::string> AllRows()
{
    std::set<std::string> rows;
    auto addMap = [&](const DisasmEntry *map, const std::string &prefix) {
        for (int op = 0; op < 256; ++op) {
            const DisasmEntry &e = map[op];
            std::string row = prefix + HexByte(op);
            if (e.form == 2 || e.form == 3 || (e.form == 1 && e.arg == 1))
                continue;
            if (e.form != 1) {
                AddRows(e, row, &rows);
                continue;
            }
            const DisasmGroup &g = Disasm_Groups[e.arg];
            for (int n = 0; n < g.count; ++n)
                AddRows(g.entries[n], row + "/" + std::to_string(n), &rows);
        }
    };
    addMap(Disasm_OneByteMap, "");
    addMap(Disasm_Groups[1].entries, "0F ");
    return rows;
}

// Rows that llvm-mc cannot produce or llvm-objdump cannot read: texts of
// the table that name no instruction ("mov???" and the like), reserved
// opcodes, test registers, forms only old processors had, and the register
// form of the x87 fnop twin D9 D1.
const std::set<std::string> kNotComparable = {
    "F1",       "0F 07",    "0F 0A",    "0F 24",    "0F 26",    "DB/4",     "DD/5",     "9B/5",     "0F 0F/3",
    "0F 52 66", "0F 52 F2", "0F 53 66", "0F 53 F2", "0F 5B F2", "0F 6E F3", "0F 6E F2", "0F 6F F2", "0F 7E F2",
    "0F 7F F2", "0F D6",    "0F E6",    "0F 6C",    "0F 6D",    "0F 73/3",  "0F 73/7",
};

struct Difference {
    std::string bytes, ours, llvm;
};

class DisasmDifferential : public ::testing::Test {
protected:
    void SetUp() override
    {
        mc_ = FindTool("llvm-mc");
        objdump_ = FindTool("llvm-objdump");
        clang_ = FindTool("clang");
        ASSERT_FALSE(mc_.empty()) << "llvm-mc is needed";
        ASSERT_FALSE(objdump_.empty()) << "llvm-objdump is needed";
        ASSERT_FALSE(clang_.empty()) << "clang is needed";
        char dir[] = "/tmp/qz-disasm-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override
    {
        if (!dir_.empty())
            RunTool("rm -rf '" + dir_ + "'");
    }

    // Runs a command that makes a file of the test; the test fails with
    // what the tool said when it fails.
    void Make(const std::string &command)
    {
        ToolResult made = RunTool(command);
        ASSERT_EQ(made.status, 0) << command << "\n" << made.output;
    }
    // Compiles data/disasm/`source` for the target with `flags`.
    void CompileC(const std::string &source, const std::string &flags, const std::string &object)
    {
        Make("'" + clang_ + "' --target=i686-pc-windows-msvc -c " + flags + " '" + kData + source + "' -o '" + object +
             "'");
    }
    void Compare(const std::string &object);
    // The differences left over, as a failure listing the first of them.
    void ExpectNoUnexpected() const;

    const std::string kData = std::string(QZ_SOURCE_DIR) + "/tests/BackEnd/x86/Linker/data/disasm/";
    std::string mc_, objdump_, clang_, dir_;
    std::size_t compared_ = 0;
    std::vector<int> used_ = std::vector<int>(std::size(kExpected));
    std::vector<Difference> unexpected_;
    std::set<std::string> covered_;
};

void DisasmDifferential::ExpectNoUnexpected() const
{
    std::string report;
    for (std::size_t i = 0; i < unexpected_.size() && i < 400; ++i)
        report +=
            "  " + unexpected_[i].bytes + "| ours: " + unexpected_[i].ours + " | llvm: " + unexpected_[i].llvm + "\n";
    EXPECT_TRUE(unexpected_.empty()) << unexpected_.size() << " unexpected differences of " << compared_ << ":\n"
                                     << report;
}

void DisasmDifferential::Compare(const std::string &object)
{
    std::string error;
    std::vector<CodeSection> sections = ReadCodeSections(object, &error);
    ASSERT_TRUE(error.empty()) << error;
    // Runs of zero bytes too, so that every byte of a section is compared.
    ToolResult listing = RunTool("'" + objdump_ + "' -d -z --x86-asm-syntax=intel --no-show-raw-insn '" + object + "'");
    ASSERT_EQ(listing.status, 0) << listing.output;
    std::vector<std::vector<Listed>> listed = ParseObjdump(listing.output);
    ASSERT_EQ(listed.size(), sections.size()) << object;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const std::vector<std::uint8_t> &bytes = sections[s].bytes;
        const std::uint32_t base = sections[s].address;
        std::vector<Listed> &entries = listed[s];
        // From here on the listing's addresses are offsets in the section.
        for (Listed &e : entries) {
            ASSERT_TRUE(e.address >= base && e.address - base < bytes.size())
                << object << " " << sections[s].name << ": llvm-objdump lists " << Hex(e.address);
            e.address -= base;
        }
        // A prefix llvm-objdump lists on a line of its own joins the next.
        for (std::size_t i = 0; i + 1 < entries.size();) {
            static const std::set<std::string> lone = {"lock", "rep", "repne", "repe"};
            if (lone.count(Trim(entries[i].text))) {
                entries[i].text = Trim(entries[i].text) + " " + Trim(entries[i + 1].text);
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            } else {
                ++i;
            }
        }
        std::uint32_t position = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Listed &e = entries[i];
            EXPECT_EQ(e.address, position)
                << object << " " << sections[s].name << ": llvm-objdump skipped bytes at " << Hex(base + position);
            position = e.address;
            auto end = [&](std::size_t k) {
                return k + 1 < entries.size() ? entries[k + 1].address : static_cast<std::uint32_t>(bytes.size());
            };
            char mnemonic[kDisasmTextSize], operands[kDisasmTextSize], comment[kDisasmTextSize];
            std::uint32_t length = 0;
            Disasm_DecodeInstruction(bytes.data() + position, static_cast<std::uint32_t>(bytes.size() - position),
                                     base + position, 0, mnemonic, operands, comment, nullptr, &length, BranchTarget);
            // Our instruction may span several of llvm's (the merged wait).
            std::string theirs = e.text;
            std::size_t last = i;
            while (end(last) < position + length && last + 1 < entries.size())
                theirs += " ; " + entries[++last].text;
            std::uint32_t theirLength = end(last) - position;

            std::string ours = Canonical(mnemonic, operands, true);
            std::string words = Trim(theirs), llvmOperands;
            std::string llvm;
            for (const std::string &part : Split(theirs, ';')) {
                std::istringstream in(part);
                std::string head, word, rest;
                std::vector<std::string> tokens;
                while (in >> word)
                    tokens.push_back(word);
                // Prefix words, the mnemonic, then the operands.
                std::size_t k = 0;
                static const std::set<std::string> prefixWords = {"lock", "rep", "repne", "repe"};
                while (k < tokens.size() && prefixWords.count(tokens[k]))
                    head += tokens[k++] + " ";
                if (k < tokens.size())
                    head += tokens[k++];
                for (; k < tokens.size(); ++k)
                    rest += (rest.empty() ? "" : " ") + tokens[k];
                std::string one = Canonical(head, rest, false);
                llvm += (llvm.empty() ? "" : " ; ") + one;
            }
            ++compared_;
            position += theirLength;
            i = last;
            std::string row = RowOf(bytes.data() + e.address, length);
            if (ours == llvm && length == theirLength) {
                covered_.insert(row);
                continue;
            }
            char hex[64] = "";
            for (std::uint32_t b = 0; b < theirLength && b < 16; ++b)
                std::snprintf(hex + 3 * b, sizeof hex - 3 * b, "%02X ", bytes[e.address + b]);
            bool expected = false;
            if (length == theirLength || llvm.find(" ; ") != std::string::npos)
                for (std::size_t r = 0; r < std::size(kExpected) && !expected; ++r)
                    if (Matches(kExpected[r], ours, llvm)) {
                        ++used_[r];
                        expected = true;
                        covered_.insert(row);
                        if (std::getenv("QZ_DISASM_SHOW_EXPECTED"))
                            std::printf("rule %zu: %s| %s | %s\n", r, hex, ours.c_str(), llvm.c_str());
                    }
            if (!expected)
                unexpected_.push_back(
                    {hex, ours + (length != theirLength ? " [length " + std::to_string(length) + "]" : ""), llvm});
        }
    }
}

TEST_F(DisasmDifferential, AgreesWithLlvmObjdump)
{
    std::string corpus = dir_ + "/corpus.obj";
    Make("'" + mc_ + "' -triple=i386-pc-win32 -filetype=obj '" + kData + "corpus.s' -o '" + corpus + "'");
    Compare(corpus);
    const char *builds[] = {"-O2", "-O2 -mno-sse", "-O1 -msse2 -mfpmath=sse", "-Os"};
    int n = 0;
    for (const char *flags : builds) {
        std::string object = dir_ + "/code" + std::to_string(n++) + ".obj";
        CompileC("code.c", flags, object);
        Compare(object);
    }
    EXPECT_GT(compared_, 4000u);
    ExpectNoUnexpected();
    for (std::size_t r = 0; r < std::size(kExpected); ++r)
        EXPECT_GT(used_[r], 0) << "expected difference no longer seen: " << kExpected[r].why;
    std::string missing;
    for (const std::string &row : AllRows())
        if (!covered_.count(row) && !kNotComparable.count(row))
            missing += " [" + row + "]";
    EXPECT_TRUE(missing.empty()) << "table rows no instruction of the corpus compared:" << missing;
    for (const std::string &row : kNotComparable)
        EXPECT_FALSE(covered_.count(row)) << row << " is compared after all";
}

// --- Mnemonics of whole clang objects, as the dump lists them.

// llvm-objdump's names that the opcode tables spell otherwise, beyond those
// of kLlvmSpellings: 98 is cbwde, CC is "int 3".
const std::map<std::string, std::string> kMoreSpellings = {{"cwde", "cbwde"}, {"int3", "int"}};

// The prefix words and the mnemonic at the start of an instruction text.
std::vector<std::string> MnemonicWords(const std::string &text)
{
    static const std::set<std::string> prefixWords = {"lock", "rep", "repe", "repne"};
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        words.push_back(w);
        if (!prefixWords.count(w))
            break;
    }
    return words;
}

using Mnemonics = std::map<std::string, int>;

// The mnemonics of the code parts of `qzlink -dis`'s dump: lines of
// address, opcode bytes, mnemonic and operands.
Mnemonics DumpMnemonics(const std::string &dump)
{
    static const std::regex code(R"(^0x[0-9a-f]{8}: [0-9A-F]+ +(\S.*)$)");
    Mnemonics counts;
    bool inCode = false;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) {
        if (line.find("\t\t\t*** ") != std::string::npos) {
            inCode = line.find("*** EXECUTABLE CODE") != std::string::npos;
            continue;
        }
        std::smatch m;
        if (inCode && std::regex_match(line, m, code))
            for (const std::string &w : MnemonicWords(m[1]))
                ++counts[w];
    }
    return counts;
}

// llvm-objdump's mnemonics, spelled as the tables spell them.
Mnemonics ObjdumpMnemonics(const std::string &listing)
{
    Mnemonics counts;
    for (const std::vector<Listed> &section : ParseObjdump(listing))
        for (const Listed &e : section)
            for (std::string w : MnemonicWords(e.text)) {
                for (const auto *spellings : {&kLlvmSpellings, &kMoreSpellings}) {
                    auto it = spellings->find(w);
                    if (it != spellings->end())
                        w = it->second;
                }
                ++counts[w];
            }
    return counts;
}

// "name" x count for each mnemonic `a` has more often than `b`.
std::string Excess(const Mnemonics &a, const Mnemonics &b)
{
    std::string out;
    for (const auto &[name, n] : a) {
        auto it = b.find(name);
        int extra = n - (it == b.end() ? 0 : it->second);
        if (extra > 0)
            out += " " + name + "x" + std::to_string(extra);
    }
    return out;
}

// C programs whose objects together hold every mnemonic that clang -O2
// -msse2 puts into the GCC torture programs and Lua (SSE2 arithmetic,
// conversions, shuffles and unpacks, x87, string instructions, bit tests,
// prefetch), and those in which the 66 forms of the unpacks once showed as
// their single-precision twins.
const char *const kTortureSources[] = {
    "ssad-run",   "pr39501",    "pr53645-2",  "20021120-1",    "pr51581-2",
    "990413-2",   "pr28982b",   "20071030-1", "divmod-1",      "builtin-prefetch-1",
    "990117-1",   "divcmp-1",   "regstack-1", "20050826-2",    "921013-1",
    "conversion", "pr29695-2",  "pr33142",    "pr37780",       "pr44683",
    "pr84524",    "20000224-1", "20000412-6", "20000801-1",    "20020201-1",
    "20020413-1", "20020418-1", "20090113-1", "frame-address", "memset-4",
    "pr27260",    "pr36038",    "pr60960",    "pr63659",       "pr64006",
    "pr68381",    "pr69691",    "pr98727",    "stdarg-4",      "usad-run",
    "pr47538",    "pr92618",    "pr92904",
};
const char *const kLuaSources[] = {"lstrlib", "lmathlib", "lvm", "ltable"};

// Each object clang builds at -O2 -msse2 lists the same multiset of
// mnemonics in qzlink's dump as in llvm-objdump's, once the tables' own
// spellings are mapped.
TEST_F(DisasmDifferential, ClangObjectsListTheMnemonicsLlvmObjdumpLists)
{
    const std::string qzlink = std::string(QZ_BINARY_DIR) + "/qzlink";
    ASSERT_EQ(access(qzlink.c_str(), X_OK), 0) << qzlink << " is not built";
    const std::string torture = "/var/cache/qz/gcc-torture/execute/";
    ToolResult found = RunTool("ls -d /var/cache/qz-corpus/lua5.4-*/src | tail -n 1");
    ASSERT_EQ(found.status, 0) << "Lua's sources are needed (.ci/setup fetches them)";
    const std::string lua = Trim(found.output.substr(0, found.output.find('\n'))) + "/";
    std::vector<std::string> sources;
    for (const char *name : kTortureSources)
        sources.push_back(torture + name + ".c");
    for (const char *name : kLuaSources)
        sources.push_back(lua + name + ".c");
    // Wine's msvcrt <signal.h> has no sig_atomic_t, which Lua's lstate.h
    // uses unless it is given the type of its signal flag.
    const std::string flags = " --target=i686-pc-windows-msvc -O2 -msse2 -w -c -Dl_signalT=int"
                              " -isystem /usr/include/wine/wine/msvcrt -isystem /usr/include/wine/wine/windows ";
    std::string differing;
    int agree = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        ASSERT_EQ(access(sources[i].c_str(), R_OK), 0) << sources[i] << " is needed";
        std::string object = dir_ + "/m" + std::to_string(i) + ".obj";
        Make("'" + clang_ + "'" + flags + "'" + sources[i] + "' -o '" + object + "'");
        ToolResult dump = RunTool("'" + qzlink + "' -nostdlib -dis '" + object + "'");
        ASSERT_EQ(dump.status, 0) << dump.output;
        ToolResult listing =
            RunTool("'" + objdump_ + "' -d --no-show-raw-insn --x86-asm-syntax=intel '" + object + "'");
        ASSERT_EQ(listing.status, 0) << listing.output;
        Mnemonics ours = DumpMnemonics(dump.output), theirs = ObjdumpMnemonics(listing.output);
        EXPECT_FALSE(theirs.empty()) << sources[i] << ": no code listed";
        if (ours == theirs) {
            ++agree;
            continue;
        }
        differing += sources[i] + "\n  only qzlink:" + Excess(ours, theirs) +
                     "\n  only llvm-objdump:" + Excess(theirs, ours) + "\n";
    }
    EXPECT_TRUE(differing.empty()) << agree << " of " << sources.size() << " objects agree; the others:\n" << differing;
}

// Images our linker makes of clang objects: their code sections sit at the
// image base plus their RVA, branch targets and absolute operands are
// image addresses, and the import thunks of the import library lie between
// the objects' code. Each build is linked as a DLL without entry point at
// an image base of its own, and the first also as a program.
TEST_F(DisasmDifferential, AgreesWithLlvmObjdumpOnQzlinkImages)
{
    const std::string qzlink = std::string(QZ_BINARY_DIR) + "/qzlink";
    ASSERT_EQ(access(qzlink.c_str(), X_OK), 0) << qzlink << " is not built";
    const std::string kernel32 = "/usr/i686-w64-mingw32/lib/libkernel32.a";
    ASSERT_EQ(access(kernel32.c_str(), R_OK), 0) << "MinGW-w64's " << kernel32 << " is needed";
    const std::string link = "'" + qzlink + "' -nostdlib -nodefaultlibs ";
    struct Build {
        const char *flags, *imageBase;
    };
    const Build builds[] = {
        {"-O2", "0x10000000"}, {"-O2 -mno-sse", "0x00400000"}, {"-O1 -msse2 -mfpmath=sse", "0x7ff00000"},
        {"-Os", "0x00010000"}, {"-O0", "0x20000000"},
    };
    int n = 0;
    for (const Build &build : builds) {
        std::string stem = dir_ + "/image" + std::to_string(n);
        CompileC("code.c", build.flags, stem + "code.obj");
        CompileC("image.c", std::string(build.flags) + " -ffreestanding", stem + "image.obj");
        std::string objects = " '" + stem + "code.obj' '" + stem + "image.obj' '" + kernel32 + "'";
        Make(link + "-shared -noimplib -noentry -imagebase " + build.imageBase + " -o '" + stem + ".dll'" + objects);
        Compare(stem + ".dll");
        if (n++ == 0) {
            Make(link + "-subsystem console -main _image_start -o '" + stem + ".exe'" + objects);
            Compare(stem + ".exe");
        }
    }
    EXPECT_GT(compared_, 5000u);
    ExpectNoUnexpected();
}

}  // namespace
