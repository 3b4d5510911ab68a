// The template handlers program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
#include "eh_templates_handlers.cc"
