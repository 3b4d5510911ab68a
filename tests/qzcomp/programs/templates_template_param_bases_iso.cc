// The template-parameter-base program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
#include "templates_template_param_bases.cc"
