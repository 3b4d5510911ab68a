// The program of member bodies naming a dependent base's members compiled
// with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_iso_dependent_bases.cc"
