// The program of member types of template template parameters compiled
// with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_template_parameter_members.cc"
