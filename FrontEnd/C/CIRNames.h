// Names of the expression node kinds and of the exception action kinds, as
// the optimizer's listings print them.
#pragma once

#include <cstdint>

// The kind byte of an exception action record.
enum ExceptionActionKind : uint8_t {
    EAT_DESTROYLOCAL = 1,
    EAT_DESTROYLOCALCOND = 2,
    EAT_DESTROYLOCALOFFSET = 3,
    EAT_DESTROYLOCALPOINTER = 4,
    EAT_DESTROYLOCALARRAY = 5,
    EAT_DESTROYPARTIALARRAY = 6,
    EAT_DESTROYMEMBER = 7,
    EAT_DESTROYMEMBERCOND = 8,
    EAT_DESTROYMEMBERARRAY = 9,
    EAT_DELETEPOINTER = 10,
    EAT_DELETELOCALPOINTER = 11,
    EAT_DELETEPOINTERCOND = 12,
    EAT_CATCHBLOCK = 13,
    EAT_ACTIVECATCHBLOCK = 14,
    EAT_SPECIFICATION = 15,
    EAT_TERMINATE = 16,
    EAT_DESTROYBASE = 17,
    EAT_ABORTINIT = 18,
    EAT_DESTROYBASEVTTOBJECT = 19,
    EAT_DESTROYBASEVTTPOINTER = 20,
    EAT_DESTROYVLA = 21,
};
constexpr int EXCEPTION_ACTION_KIND_LAST = EAT_DESTROYVLA;

// The name of an ENodeType (0..111), or "" for any other value.
const char *CIRNames_ENodeTypeName(int kind);

// The name of an exception action kind (1..21), or "" for any other value.
const char *CIRNames_ExceptionActionName(int kind);
