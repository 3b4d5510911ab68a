// Pointers to members.
//
// Only the record is declared so far; the member-pointer code completes the
// module.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CDecl.h"

// Kind 10: size 12 when the member is a function, else 4.
struct MemberPointerType : Type {
    Type *ty1;         // member type
    ClassType *ty2;    // class whose member is pointed to
    uint32_t qual;     // const/volatile bits of the member pointer itself
};
