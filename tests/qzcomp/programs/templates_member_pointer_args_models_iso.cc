// The member-pointer program of classes given their member pointers'
// size early, overloads declared apart and displaced virtual bases,
// compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_member_pointer_args_models.cc"
