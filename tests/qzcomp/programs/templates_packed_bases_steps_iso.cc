// The program of member bodies stepping to another base beside a dependent
// one from other than `this` compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_packed_bases_steps.cc"
