// The function-pointer arguments program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
#include "templates_function_pointer_args.cc"
