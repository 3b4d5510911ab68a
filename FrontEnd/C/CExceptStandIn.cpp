// stand-in for the exception support's action records of partly
// constructed objects: until try blocks and throw expressions are built
// (they report "not implemented"), nothing can unwind a constructor, so
// there is nothing to record.
#include "FrontEnd/C/CExcept.h"

void CExcept_RegisterMemberOrBase(Statement *, Object *, int32_t, Object *, Object *, uint8_t) {}

void CExcept_RegisterMemberArray(Statement *, Object *, int32_t, Object *, int32_t, int32_t) {}
