// What the optimizer asks of the target: 21 callback slots that the back end
// hands over once per file; a null slot means the target offers nothing
// there and the matching transformation is left out.
#pragma once

struct Object;

using OptHook = void *;

struct OptHookTable {
    OptHook slots[21];
};

// The slots in force; indexes as in `OptHookTable`.
extern OptHook IRO_Hooks[21];

// The function being optimized, or null for initialization code.
extern Object *IRO_CurrentFunction;
// The function being optimized was marked as holding a `__try` statement.
bool IRO_CurrentFunctionHasTry();
