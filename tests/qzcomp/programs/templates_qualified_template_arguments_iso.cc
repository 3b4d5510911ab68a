// The program of qualified template template arguments compiled with the
// ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_qualified_template_arguments.cc"
