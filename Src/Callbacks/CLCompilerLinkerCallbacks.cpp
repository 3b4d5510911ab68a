#include "Src/Callbacks/CLCompilerLinkerCallbacks.h"

const KXCompilerLinkerCallbacks gCompilerLinkerCallbacks = {};
