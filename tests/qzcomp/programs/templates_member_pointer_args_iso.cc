// The program of member pointers as template arguments compiled with the
// ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_member_pointer_args.cc"
