// The program of nested classes and enumerations in member signatures
// compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_member_signatures.cc"
