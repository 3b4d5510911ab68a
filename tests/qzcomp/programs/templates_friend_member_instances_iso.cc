// The program of friends that are instances of member templates, compiled
// with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_friend_member_instances.cc"
