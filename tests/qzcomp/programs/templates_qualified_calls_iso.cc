// The same calls with the ISO template rules on.
// qz-flags: -iso_templates on
#include "templates_qualified_calls.cc"
