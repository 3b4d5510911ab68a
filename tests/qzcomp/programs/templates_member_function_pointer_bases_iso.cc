// The member-function-pointer program of classes with several and virtual
// bases compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_member_function_pointer_bases.cc"
