// The program of friend member templates of instances with the ISO
// template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "templates_friend_member_template_of_argument_instance.cc"
