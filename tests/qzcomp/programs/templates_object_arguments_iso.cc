// The program of arrays and objects as non-type template arguments
// compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_object_arguments.cc"
