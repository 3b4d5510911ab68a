#include "FrontEnd/C/CCompiler.h"

CompilerOptions copts;
