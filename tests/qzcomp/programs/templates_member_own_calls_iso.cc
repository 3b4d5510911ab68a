// The program of calls of members taking the class by reference or pointer
// compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_member_own_calls.cc"
