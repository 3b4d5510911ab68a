// The member-pointer program of classes with empty, packed and covariant
// parts compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_member_pointer_args_more.cc"
