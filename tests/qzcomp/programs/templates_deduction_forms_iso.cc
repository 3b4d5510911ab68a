// The program of deduction forms compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_deduction_forms.cc"
