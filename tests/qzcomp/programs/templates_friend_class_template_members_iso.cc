// The program of friends that are members of class templates, compiled
// with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_friend_class_template_members.cc"
