// The program of member bodies of class templates with virtual functions and
// virtual bases compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_member_virtuals.cc"
