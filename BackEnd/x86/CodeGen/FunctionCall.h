// Calling conventions: the call flags a function type implies.
#pragma once

#include <cstdint>

struct Type;

enum : uint8_t {
    CALL_THIS = 0x01,
    CALL_HIDDEN_RESULT = 0x02,
    CALL_VARARGS = 0x04,
    CALL_CALLER_POPS = 0x08,
    CALL_THIS_IN_ECX = 0x10,
};

// Calling-convention bits of a function type's flag word.
enum : uint16_t {
    CALLCONV_SSE2CALL = 0x0400,
    CALLCONV_SSECALL = 0x0800,
    CALLCONV_3DCALL = 0x1000,
    CALLCONV_STDCALL = 0x2000,
    CALLCONV_CDECL = 0x4000,
    CALLCONV_FASTCALL = 0x8000,
};

// The flags 0x01-0x10 of a function type alone.
uint8_t FunctionCall_GetTypeFlags(Type *functionType);
