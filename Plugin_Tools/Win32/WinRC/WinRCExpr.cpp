// Constant expressions of resource statements and the VERSIONINFO resource.
#include "Plugin_Tools/Win32/WinRC/Sources/CPrep_Sources/CPrep.h"
#include "Plugin_Tools/Win32/WinRC/WinRC.h"
#include "Plugin_Tools/Win32/WinRC/WinRCResources.h"
#include "Plugin_Tools/Win32/WinRC/WinRCTokens.h"

namespace {

// Prefix operators and parentheses nest at most this deep, so that no
// script can exhaust the stack.
constexpr int kMaxNesting = 1000;

struct ExpressionState {
    std::uint32_t value = 0;
    bool isUnsigned = false;
    bool isLong = false;
    std::uint16_t depth = 0;
    int nesting = 0;
};
ExpressionState gExpr;

bool IsBinaryOperator(std::int16_t t)
{
    switch (t) {
    case '*': case '/': case '%': case '+': case '-': case '<': case '>': case '&': case '^': case '|': case '?':
    case kTokLessEq: case kTokGreaterEq: case kTokShiftLeft: case kTokShiftRight: case kTokEqEq: case kTokNotEq:
    case kTokAndAnd: case kTokOrOr:
        return true;
    default:
        return false;
    }
}

void ParseBinary();

// One operand with its prefix operators; leaves the current token on the
// operand's last token.
void ParseUnary(bool readFirst)
{
    if (readFirst)
        WinRC_NextToken();
    while (gRCToken.code == '+')
        WinRC_NextToken();
    if (gExpr.nesting >= kMaxNesting) {
        WinRC_ReportError(124);
        return;
    }
    struct Nest {
        Nest() { ++gExpr.nesting; }
        ~Nest() { --gExpr.nesting; }
    } nest;
    switch (gRCToken.code) {
    case '(':
        ++gExpr.depth;
        ParseUnary(true);
        WinRC_NextToken();
        if (!(gRCToken.code == ')' && gExpr.depth > 0))
            ParseBinary();
        if (gRCToken.code != ')')
            WinRC_ReportError(120);
        --gExpr.depth;
        break;
    case '-':
        ParseUnary(true);
        gExpr.value = 0u - gExpr.value;
        break;
    case '!':
        ParseUnary(true);
        gExpr.value = gExpr.value == 0 ? 1 : 0;
        break;
    case '~':
    case kTokNOT:
        ParseUnary(true);
        gExpr.value = ~gExpr.value;
        break;
    case kTokInteger: {
        gExpr.value = gRCToken.value;
        std::int16_t kind = gRCToken.kind;
        if (kind == 3 || kind == kIntUnsigned || kind == kIntUnsignedLong)
            gExpr.isUnsigned = true;
        if (kind == kIntLong || kind == kIntUnsignedLong)
            gExpr.isLong = true;
        break;
    }
    case kTokIdentifier:
        RCPrep_SetMessageName(gRCToken.text);
        WinRC_ReportError(140);
        break;
    default:
        WinRC_ReportError(105);
        break;
    }
}

// stand-in: binary and conditional operators are not built yet; one met
// after an operand is reported and ends the expression.
void ParseBinary()
{
    if (IsBinaryOperator(gRCToken.code))
        WinRC_ReportNotImplemented("the operator in this expression");
}

}  // namespace

bool WinRC_ParseExpression(std::uint32_t* value)
{
    gExpr = ExpressionState{};
    ParseUnary(false);
    WinRC_NextToken();
    if (!(gRCToken.code == ')' && gExpr.depth > 0))
        ParseBinary();
    *value = gExpr.value;
    return gExpr.isLong;
}

// stand-in: VERSIONINFO resources are not built yet.
std::int16_t WinRC_ParseVersionInfo(std::uint8_t*)
{
    WinRC_ReportNotImplemented("VERSIONINFO");
    WinRC_SkipResourceBody();
    return 0;
}
