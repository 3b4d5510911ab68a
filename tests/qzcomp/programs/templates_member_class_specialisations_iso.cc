// The member-class specialisation program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
#include "templates_member_class_specialisations.cc"
