// The program of objects made by the class's name compiled with the ISO
// template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_member_own_casts.cc"
