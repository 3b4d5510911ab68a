// The program of template template arguments named through qualifiers with
// arguments compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_template_args_through_ids.cc"
