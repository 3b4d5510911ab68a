// The program of member bodies converting `this` to a dependent base
// compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_packed_bases_conversions.cc"
