// The program of class values in function templates compiled with the ISO
// template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_packed_class_values.cc"
