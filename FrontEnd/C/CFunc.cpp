#include "FrontEnd/C/CFunc.h"

ObjectList *CFunc_Arguments = nullptr;
