// The program of dependent base types brought in by using-declarations
// compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_using_base_types.cc"
