// Constant arithmetic on 32 bits for "#if" and resource expressions.
#include "Plugin_Tools/Win32/WinRC/Sources/CPrep_Sources/CMachine.h"

#include "Plugin_Tools/Win32/WinRC/WinRC.h"
#include "Plugin_Tools/Win32/WinRC/WinRCTokens.h"

// The two types hold equal fields and are told apart by address alone, so pass these objects
// themselves; a copy of kRCUnsignedType would be taken as signed.
const RCIntegerType kRCUnsignedType{1, 4};
const RCIntegerType kRCSignedType{1, 4};

bool Res_IsUnsignedType(const RCIntegerType *type) { return type == &kRCUnsignedType; }

int RCMach_Precedence(std::int16_t op)
{
    switch (op) {
    case '*':
    case '/':
    case '%': return 11;
    case '+':
    case '-': return 10;
    case kTokShiftLeft:
    case kTokShiftRight: return 9;
    case '<':
    case '>':
    case kTokLessEq:
    case kTokGreaterEq: return 8;
    case kTokEqEq:
    case kTokNotEq: return 7;
    case '&': return 6;
    case '^': return 5;
    case '|': return 4;
    case kTokAndAnd: return 3;
    case kTokOrOr: return 2;
    case '?': return 1;
    default: return 0;
    }
}

// Operands and result travel as 32-bit patterns, and `type` matters just for division, remainder,
// right shift and ordering. Sums, differences and products wrap to the same bits either way;
// comparisons give 1 or 0.
std::uint32_t RCMach_BinaryOp(const RCIntegerType *type, std::uint32_t left, std::int16_t op, std::uint32_t right)
{
    bool u = Res_IsUnsignedType(type);
    std::int32_t sl = static_cast<std::int32_t>(left);
    std::int32_t sr = static_cast<std::int32_t>(right);
    switch (op) {
    case '+': return left + right;
    case '-': return left - right;
    case '*': return left * right;
    case '/':
    case '%':
        if (right == 0) {
            WinRC_ReportError(139);
            return 0;
        }
        if (u)
            return op == '/' ? left / right : left % right;
        // The most negative value by -1 wraps to itself, remainder 0.
        if (sl == INT32_MIN && sr == -1)
            return op == '/' ? left : 0;
        return static_cast<std::uint32_t>(op == '/' ? sl / sr : sl % sr);
    // The count is taken modulo 32, so 1 << 33 gives 2; C++ leaves a shift by 32 or more
    // undefined.
    case kTokShiftLeft: return left << (right & 31);
    case kTokShiftRight:
        if (u)
            return left >> (right & 31);
        // Complementing before and after fills with the sign bit from the left: -5 >> 1 becomes
        // ~(4 >> 1), which is -3.
        return static_cast<std::uint32_t>(sl < 0 ? ~(~sl >> (right & 31)) : sl >> (right & 31));
    case '<': return u ? left < right : sl < sr;
    case '>': return u ? left > right : sl > sr;
    case kTokLessEq: return u ? left <= right : sl <= sr;
    case kTokGreaterEq: return u ? left >= right : sl >= sr;
    case kTokEqEq: return left == right;
    case kTokNotEq: return left != right;
    case '&': return left & right;
    case '^': return left ^ right;
    case '|': return left | right;
    // Both operands have been evaluated by now, so there is no short circuit here.
    case kTokAndAnd: return (left != 0 && right != 0) ? 1 : 0;
    case kTokOrOr: return (left != 0 || right != 0) ? 1 : 0;
    default: return 0;
    }
}
