// The later members defaults program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "default_arguments_later_members.cc"
