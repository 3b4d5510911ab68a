// The ordering program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
#include "templates_ordering_with_defaults.cc"
