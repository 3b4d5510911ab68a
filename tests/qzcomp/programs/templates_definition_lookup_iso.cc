// The definition-lookup program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
#include "templates_definition_lookup.cc"
