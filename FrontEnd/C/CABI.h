// The C++ ABI's view of declarations.
//
// STAND-IN: only the parameter-list query the diagnostics use; the class
// and declaration code completes the module.
#pragma once

#include "FrontEnd/C/CDecl.h"

// The parameter list of a function type without the ABI's implicit
// parameters (the object parameter of a member function); an internal error
// for a type that is not a function type.
FunctionParam *CABI_GetFuncArgList(Type *type);
