// The program of function-template ids used as values, compiled with the
// ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_instance_values.cc"
