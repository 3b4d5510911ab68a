// The compiler-linker callback table of 'Comp' and 'Link' contexts.
//
// No slot is served yet; the compiler-linker callbacks fill this table.
#pragma once

#include "Src/CLPluginRequests.h"

extern const KXCompilerLinkerCallbacks gCompilerLinkerCallbacks;
