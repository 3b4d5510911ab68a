// The member-template program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
#include "templates_member_templates.cc"
