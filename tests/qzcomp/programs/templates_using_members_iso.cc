// The using-declaration program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
#include "templates_using_members.cc"
