// The block arrays of incomplete classes compiled with the ISO template
// rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "incomplete_class_arrays_local.cc"
