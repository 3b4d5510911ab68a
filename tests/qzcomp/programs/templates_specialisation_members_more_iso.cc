// The second specialisation-members program compiled with the ISO template
// rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_specialisation_members_more.cc"
