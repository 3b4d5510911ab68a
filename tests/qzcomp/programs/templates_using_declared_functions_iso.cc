// The using-declared function templates compiled with the ISO template rules on.
// qz-flags: -iso_templates on
#include "templates_using_declared_functions.cc"
