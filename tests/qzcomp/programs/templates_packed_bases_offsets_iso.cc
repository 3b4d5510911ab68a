// The program of member bodies reaching bases whose places depend on the
// parameters compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_packed_bases_offsets.cc"
