// The program of table pointers beside 8-byte members compiled with the
// ISO template rules on.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
#include "class_layout_table_pointers.cc"
