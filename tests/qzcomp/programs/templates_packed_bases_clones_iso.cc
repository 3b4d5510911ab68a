// The program of member bodies using what a member giving the class by
// value gives compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_packed_bases_clones.cc"
