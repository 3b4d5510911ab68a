// The program of conversion templates called by name, compiled with the
// ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_conversion_calls.cc"
