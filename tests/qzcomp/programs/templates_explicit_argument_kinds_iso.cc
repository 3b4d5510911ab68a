// The explicit-argument program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
#include "templates_explicit_argument_kinds.cc"
