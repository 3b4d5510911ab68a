// The program of members' addresses as conditions, compiled with the ISO
// template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "member_pointer_conditions.cc"
