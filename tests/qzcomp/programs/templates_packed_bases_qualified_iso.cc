// The program of member bodies naming a dependent base's members with its
// template id after `this->` compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_packed_bases_qualified.cc"
