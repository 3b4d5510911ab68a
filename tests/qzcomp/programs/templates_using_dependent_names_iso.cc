// The program of using-declarations of names only the instances know
// compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_using_dependent_names.cc"
