// The function-template names program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
#include "templates_function_names_as_arguments.cc"
