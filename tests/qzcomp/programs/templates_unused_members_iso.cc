// The unused-members program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
#include "templates_unused_members.cc"
