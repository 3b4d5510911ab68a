// The packed queries-and-arrays program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing -frtti
#include "templates_packed_queries_arrays.cc"
