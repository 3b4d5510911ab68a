// Constant expressions of resource statements and the VERSIONINFO resource.
#include <string>

#include "Plugin_Tools/Win32/WinRC/ResFormat/ResData.h"
#include "Plugin_Tools/Win32/WinRC/ResFormat/ResEntry.h"
#include "Plugin_Tools/Win32/WinRC/Sources/CPrep_Sources/CMachine.h"
#include "Plugin_Tools/Win32/WinRC/Sources/CPrep_Sources/CPrep.h"
#include "Plugin_Tools/Win32/WinRC/WinRC.h"
#include "Plugin_Tools/Win32/WinRC/WinRCResources.h"
#include "Plugin_Tools/Win32/WinRC/WinRCTokens.h"

namespace {

// Operators and parentheses nest at most this deep, so that no script can
// exhaust the stack.
constexpr int kMaxNesting = 1000;

// An intermediate value, always 32 bits wide. The flags come from the literals: isUnsigned picks
// the arithmetic, isLong only tells the caller how the value was written.
struct Operand {
    std::uint32_t value = 0;
    bool isUnsigned = false;
    bool isLong = false;
};

// Shared by the whole recursion. The entry points reset depth and nesting but not lastValue, which
// therefore carries over from one expression to the next.
struct ExpressionState {
    // Parentheses open at the moment.
    std::uint16_t depth = 0;
    int nesting = 0;
    // An identifier leaves the value as it was: the last operand's value.
    std::uint32_t lastValue = 0;
};
ExpressionState gExpr;

// Holds one level of recursion for as long as it lives. With 1000 levels already open it reports
// error 124 and clears ok, and the owner must then return without going deeper.
struct Nest {
    bool ok;
    Nest() : ok(gExpr.nesting < kMaxNesting)
    {
        // Counted even when the limit is reached, because the destructor takes one off in either
        // case.
        ++gExpr.nesting;
        if (!ok)
            WinRC_ReportError(124);
    }
    ~Nest() { --gExpr.nesting; }
};

std::int16_t Tok() { return gRCToken.code; }

// Declared ahead because a parenthesis in WinRC_ParseUnary needs it, and it reads its operands
// through WinRC_ParseUnary in turn.
Operand WinRC_ParseBinary(Operand left, int minPrecedence);

// One operand with its prefix operators; leaves the current token on the
// operand's last token.
Operand WinRC_ParseUnary(bool readFirst)
{
    // False from the entry points, whose first token is already current; true after an operator or
    // an opening parenthesis.
    if (readFirst)
        WinRC_NextToken();
    // Unary plus changes nothing, so a run of them is passed in a loop without using up nesting
    // levels.
    while (Tok() == '+')
        WinRC_NextToken();
    Nest nest;
    Operand r;
    // Whatever is not a readable operand yields this value.
    r.value = gExpr.lastValue;
    if (!nest.ok)
        return r;
    switch (Tok()) {
    case '(': {
        ++gExpr.depth;
        r = WinRC_ParseUnary(true);
        WinRC_NextToken();
        // "(5)" is complete at this point; anything else after the first operand is parsed as
        // operators. The closing parenthesis stays current, as the operand's last token.
        if (!(Tok() == ')' && gExpr.depth > 0))
            r = WinRC_ParseBinary(r, 1);
        if (Tok() != ')')
            WinRC_ReportError(120);
        --gExpr.depth;
        break;
    }
    case '-':
        r = WinRC_ParseUnary(true);
        // Unsigned subtraction wraps by definition: 5 becomes 0xFFFFFFFB. The operand's flags are
        // kept.
        r.value = 0u - r.value;
        break;
    case '!':
        r = WinRC_ParseUnary(true);
        r.value = r.value == 0 ? 1 : 0;
        break;
    case '~':
    case kTokNOT:
        r = WinRC_ParseUnary(true);
        r.value = ~r.value;
        break;
    case kTokInteger: {
        r.value = gRCToken.value;
        std::int16_t kind = gRCToken.kind;
        r.isUnsigned = kind == 3 || kind == kIntUnsigned || kind == kIntUnsignedLong;
        r.isLong = kind == kIntLong || kind == kIntUnsignedLong;
        break;
    }
    case kTokIdentifier:
        // The name has to be set before the report, whose message can then show it.
        RCPrep_SetMessageName(gRCToken.text);
        WinRC_ReportError(140);
        break;
    default: WinRC_ReportError(105); break;
    }
    gExpr.lastValue = r.value;
    return r;
}

// A right operand: the unary part, then the next token.
Operand ReadOperand()
{
    Operand r = WinRC_ParseUnary(true);
    WinRC_NextToken();
    return r;
}

// The operators after `left` whose precedence is at least `minPrecedence`;
// the first token that is no such operator stays the current token.
Operand WinRC_ParseBinary(Operand left, int minPrecedence)
{
    // Precedence climbing: the loop folds operators from left to right and recurses only for
    // tighter ones on the right.
    Nest nest;
    if (!nest.ok)
        return left;
    for (;;) {
        std::int16_t op = Tok();
        int precedence = RCMach_Precedence(op);
        // Zero means the token is no operator, which is how a comma, END or a closing parenthesis
        // ends an expression.
        if (precedence == 0 || precedence < minPrecedence)
            return left;
        if (op == '?') {
            // Both arms are read and evaluated before one is chosen, so errors in the unused arm
            // are reported too. "0 ? 5 : 7" gives 7.
            Operand a = WinRC_ParseBinary(ReadOperand(), 1);
            if (Tok() != ':') {
                WinRC_ReportError(120);
                return a;
            }
            Operand b = WinRC_ParseBinary(ReadOperand(), 1);
            return left.value != 0 ? a : b;
        }
        Operand right = ReadOperand();
        // Lets tighter operators take the right operand first: in "2 + 3 * 4" right becomes 12
        // before the addition. An equal precedence stops the loop, so "10 - 4 - 3" is (10 - 4) - 3
        // = 3. A '?' is left to the outer loop, which makes the finished sum its condition.
        for (;;) {
            int next = RCMach_Precedence(Tok());
            if (next <= precedence || Tok() == '?')
                break;
            right = WinRC_ParseBinary(right, precedence + 1);
        }
        Operand r;
        // One unsigned side makes the operation unsigned, which matters where the sign changes the
        // result, as in division or comparison.
        r.isUnsigned = left.isUnsigned || right.isUnsigned;
        r.isLong = left.isLong || right.isLong;
        r.value = RCMach_BinaryOp(r.isUnsigned ? &kRCUnsignedType : &kRCSignedType, left.value, op, right.value);
        left = r;
        gExpr.lastValue = r.value;
    }
}

// ---- VERSIONINFO ------------------------------------------------------------

struct VersionRecord {
    // Fixed values of the resource; those whose statement is missing stay zero.
    std::uint32_t fileMS = 0, fileLS = 0, productMS = 0, productLS = 0;
    std::uint32_t flagsMask = 0, flags = 0, os = 0, type = 0, subtype = 0;
};

std::uint32_t Expression()
{
    std::uint32_t value = 0;
    WinRC_ParseExpression(&value);
    return value;
}

// Aligns relative to `base`, the start of the enclosing block. Offsets are even, so one zero word
// is enough: 30 from the base becomes 32.
std::uint32_t Align4(std::uint32_t offset, std::uint32_t base)
{
    if ((offset - base) & 2) {
        ResData_PutShort(offset, 0);
        offset += 2;
    }
    return offset;
}

// The text in UTF-16 with its NUL; returns the bytes written.
std::uint32_t PutWide(std::uint32_t offset, const std::string &text)
{
    const std::uint16_t *wide = Res_WidenBytes(text.data(), static_cast<std::uint32_t>(text.size()));
    for (std::size_t i = 0; i <= text.size(); ++i)
        ResData_PutShort(offset + std::uint32_t(2 * i), wide[i]);
    return static_cast<std::uint32_t>(2 * (text.size() + 1));
}

// MS and LS of a FILEVERSION or PRODUCTVERSION statement.
void ParseVersionPair(std::uint32_t *ms, std::uint32_t *ls)
{
    // "1, 2, 3, 4" gives ms 0x00010002 and ls 0x00030004. With only the first two numbers ls keeps
    // its value.
    WinRC_NextToken();
    std::uint32_t a = Expression();
    if (WinRC_Accept(',')) {
        std::uint32_t b = Expression();
        *ms = (a << 16) | b;
    }
    if (Tok() != ',')
        return;
    WinRC_NextToken();
    std::uint32_t c = Expression();
    if (WinRC_Accept(',')) {
        std::uint32_t d = Expression();
        *ls = (c << 16) | d;
    }
}

void SkipBlock()
{
    // Passes nested blocks up to the END that matches the first BEGIN and steps over it. The count
    // drops only on an END, and an END before any BEGIN finishes at once. The end of the script
    // stops it as well.
    int depth = 0;
    while (Tok() != kTokEnd) {
        if (Tok() == kTokBEGIN)
            ++depth;
        else if (Tok() == kTokEND && --depth <= 0) {
            WinRC_NextToken();
            return;
        }
        WinRC_NextToken();
    }
}

// The VarFileInfo block at `offset`; returns its end.
std::uint32_t ParseVarFileInfo(std::uint32_t offset)
{
    std::uint32_t start = offset;
    // A block starts with three words: total length, value length and type, where 1 stands for
    // text and 0 for binary. The length at `start` is written last. The key follows: 6 + 24 bytes
    // for "VarFileInfo", padded to 32.
    ResData_PutShort(offset + 2, 0);
    ResData_PutShort(offset + 4, 1);
    offset = Align4(offset + 6 + PutWide(offset + 6, "VarFileInfo"), start);
    WinRC_NextToken();
    if (!WinRC_Accept(kTokBEGIN))
        return offset;
    while (Tok() == kTokVALUE) {
        std::uint32_t child = offset;
        if (!WinRC_ExpectNext(kTokString))
            break;
        std::string key = gRCToken.text.substr(0, kResEntryMaxName);
        ResData_PutShort(child + 4, 0);
        offset = Align4(child + 6 + PutWide(child + 6, key), child);
        WinRC_NextToken();
        std::uint32_t pairs = 0;
        // Each round stores one pair of words, 4 bytes. A comma after a pair means another one
        // follows.
        for (;;) {
            if (Tok() == ',')
                WinRC_NextToken();
            ResData_PutShort(offset, static_cast<std::uint16_t>(Expression()));
            if (Tok() == ',')
                WinRC_NextToken();
            ResData_PutShort(offset + 2, static_cast<std::uint16_t>(Expression()));
            offset += 4;
            ++pairs;
            if (Tok() != ',')
                break;
        }
        // The value is binary, so its length is in bytes: two pairs give 8.
        ResData_PutShort(child + 2, static_cast<std::uint16_t>(4 * pairs));
        ResData_PutShort(child, static_cast<std::uint16_t>(offset - child));
    }
    WinRC_Accept(kTokEND);
    ResData_PutShort(start, static_cast<std::uint16_t>((offset - start) & ~1u));
    return offset;
}

}  // namespace

// Returns whether the result is long, which control data uses to choose 2 or 4 bytes. On return
// the current token is the first one after the expression.
bool WinRC_ParseExpression(std::uint32_t *value)
{
    gExpr.depth = 0;
    gExpr.nesting = 0;
    Operand r = WinRC_ParseUnary(false);
    WinRC_NextToken();
    if (!(Tok() == ')' && gExpr.depth > 0))
        r = WinRC_ParseBinary(r, 1);
    *value = r.value;
    return r.isLong;
}

// Reads one operand with its prefixes and stops before any binary operator, so style lists can
// handle '|' themselves. A parenthesised expression counts as one operand.
std::uint32_t WinRC_ParseOperand()
{
    gExpr.depth = 0;
    gExpr.nesting = 0;
    Operand r = WinRC_ParseUnary(false);
    WinRC_NextToken();
    return r.value;
}

// Called with the block's name as the current token, and calls itself for nested blocks. Returns
// the size in 16-bit units, not bytes, so callers double it.
std::uint16_t WinRC_ParseVersionBlock(std::uint32_t offset, const std::string &name)
{
    std::uint32_t start = offset;
    ResData_PutShort(offset + 2, 0);
    ResData_PutShort(offset + 4, 1);
    offset = Align4(offset + 6 + PutWide(offset + 6, name), start);
    WinRC_NextToken();
    if (WinRC_Accept(kTokBEGIN)) {
        while (Tok() == kTokBLOCK || Tok() == kTokVALUE) {
            // Padding is added before each child rather than after it, so it counts in the
            // parent's length but not in that of the child before.
            offset = Align4(offset, start);
            if (Tok() == kTokBLOCK) {
                if (!WinRC_ExpectNext(kTokString))
                    break;
                std::string nested = gRCToken.text.substr(0, kResEntryMaxName);
                offset += 2u * WinRC_ParseVersionBlock(offset, nested);
                continue;
            }
            std::uint32_t child = offset;
            if (!WinRC_ExpectNext(kTokString))
                break;
            std::string key = gRCToken.text.substr(0, kResEntryMaxName);
            WinRC_NextToken();
            if (Tok() == ',')
                WinRC_NextToken();
            if (Tok() == kTokString) {
                ResData_PutShort(child + 4, 1);
                offset = child + 6 + PutWide(child + 6, key);
                if (!gRCToken.text.empty())
                    offset = Align4(offset, child);
                std::uint32_t units = 0;
                // Strings following each other, with or without commas, form one value, and each
                // non-empty one keeps its own NUL.
                while (Tok() == kTokString) {
                    if (!gRCToken.text.empty()) {
                        std::uint32_t n = PutWide(offset, gRCToken.text);
                        offset += n;
                        // Text values are measured in 16-bit units: "1.0" counts 4, its NUL
                        // included.
                        units += n / 2;
                    }
                    WinRC_NextToken();
                    if (Tok() == ',')
                        WinRC_NextToken();
                }
                ResData_PutShort(child + 2, static_cast<std::uint16_t>(units));
            } else {
                ResData_PutShort(child + 4, 0);
                // Without a string the value is binary, four words, and its length is given in
                // bytes.
                ResData_PutShort(child + 2, 8);
                offset = Align4(child + 6 + PutWide(child + 6, key), child);
                for (int i = 0; i < 4; ++i) {
                    if (i > 0 && !WinRC_Accept(','))
                        break;
                    ResData_PutShort(offset, static_cast<std::uint16_t>(Expression()));
                    offset += 2;
                }
            }
            ResData_PutShort(child, static_cast<std::uint16_t>(offset - child));
        }
        WinRC_Accept(kTokEND);
    }
    ResData_PutShort(start, static_cast<std::uint16_t>(offset - start));
    return static_cast<std::uint16_t>((offset - start) / 2);
}

// Gathers the fixed statements in any order up to BEGIN, lays out the root block with the fixed
// record, then appends the child blocks. The entry is written only if the closing END is there.
std::int16_t WinRC_ParseVersionInfo(std::uint8_t *header)
{
    WinRC_NextToken();
    WinRC_ParseMemoryFlags(header, 0x30);
    WinRC_ParseResourceOptions(header);
    VersionRecord v;
    for (bool fixed = true; fixed && Tok() != kTokBEGIN;) {
        switch (Tok()) {
        case kTokFILEVERSION: ParseVersionPair(&v.fileMS, &v.fileLS); break;
        case kTokPRODUCTVERSION: ParseVersionPair(&v.productMS, &v.productLS); break;
        case kTokFILEFLAGSMASK:
            WinRC_NextToken();
            v.flagsMask = Expression();
            break;
        case kTokFILEFLAGS:
            WinRC_NextToken();
            v.flags = Expression();
            break;
        case kTokFILEOS:
            WinRC_NextToken();
            v.os = Expression();
            break;
        case kTokFILETYPE:
            WinRC_NextToken();
            v.type = Expression();
            break;
        case kTokFILESUBTYPE:
            WinRC_NextToken();
            v.subtype = Expression();
            break;
        default:
            WinRC_ReportError(120);
            // Ends the loop at an unknown statement. As the token is not BEGIN, the check further
            // down skips the block and returns 0.
            fixed = false;
            break;
        }
    }
    // Value length in bytes of the fixed record below, 13 fields of 4 bytes; the two must change
    // together.
    ResData_PutShort(2, 52);
    ResData_PutShort(4, 0);
    // 6 + 32 bytes of header and key make 38, padded to 40, so the record fills 40 to 91 and the
    // first child starts at 92.
    std::uint32_t offset = Align4(6 + PutWide(6, "VS_VERSION_INFO"), 0);
    const std::uint32_t fixedInfo[13] = {0xFEEF04BD,  0x00010000,  v.fileMS, v.fileLS, v.productMS,
                                         v.productLS, v.flagsMask, v.flags,  v.os,     v.type,
                                         v.subtype,   0,           0};
    for (std::uint32_t field : fixedInfo) {
        ResData_PutLong(offset, field);
        offset += 4;
    }
    if (!WinRC_Accept(kTokBEGIN)) {
        SkipBlock();
        return 0;
    }
    while (Tok() == kTokBLOCK) {
        if (!WinRC_ExpectNext(kTokString))
            break;
        std::string name = gRCToken.text;
        // Compared exactly, so a different case counts as an unknown block.
        if (name == "StringFileInfo") {
            offset += 2u * WinRC_ParseVersionBlock(offset, name);
        } else if (name == "VarFileInfo") {
            offset = ParseVarFileInfo(offset);
        } else {
            WinRC_ReportError(120);
            // Steps over the name first, then drops the block with everything nested in it;
            // parsing goes on with the next one.
            WinRC_NextToken();
            SkipBlock();
        }
        offset = Align4(offset, 0);
    }
    if (!WinRC_Accept(kTokEND))
        return 0;
    // The root length covers all children and their padding, so it can be set only now; the entry
    // gets the same size.
    ResData_PutShort(0, static_cast<std::uint16_t>(offset));
    ResEntry_SetDataSize(header, offset);
    return static_cast<std::int16_t>(ResFile_WriteEntry(header, ResData_Base()));
}
