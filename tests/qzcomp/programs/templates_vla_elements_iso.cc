// The same arrays with the ISO template rules on.
// qz-flags: -iso_templates on
#include "templates_vla_elements.cc"
