// The program of locals initialised from `this` compiled with the ISO
// template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_member_this_locals.cc"
