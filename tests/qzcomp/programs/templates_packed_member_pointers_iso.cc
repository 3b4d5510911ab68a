// The packed member-pointers program compiled with the ISO template rules
// on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_packed_member_pointers.cc"
