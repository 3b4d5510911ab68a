// The program of members named through a class template's id, compiled
// with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_qualified_members.cc"
