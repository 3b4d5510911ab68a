#include "FrontEnd/C/CExcept.h"

// stand-in: answers that never let an optimization assume too much.
bool CExcept_CallMayThrow(Object *, bool) { return true; }

int32_t CExcept_ActionChainDepth(const void *chain) { return chain ? 1 : 0; }

uint8_t CExcept_InnermostActionKind(const void *) { return 0; }
