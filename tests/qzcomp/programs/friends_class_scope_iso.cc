// The friends program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "friends_class_scope.cc"
