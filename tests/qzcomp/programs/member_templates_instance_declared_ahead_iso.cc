// The program of member templates declared ahead for one instance with
// the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "member_templates_instance_declared_ahead.cc"
