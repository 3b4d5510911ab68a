// The program of parenthesized dependent values compiled with the ISO
// template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_parenthesized_dependent_values.cc"
