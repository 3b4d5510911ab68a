// The dependent-enumerator program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
#include "templates_dependent_enumerators.cc"
