// The program of member bodies that call on what a member call gives,
// compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_member_call_chains.cc"
