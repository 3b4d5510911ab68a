// The own-class member templates compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "member_templates_own_class_results.cc"
