// The refused-forms program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
#include "templates_refused_forms.cc"
