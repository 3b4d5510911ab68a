// The signature-member program compiled with the ISO template rules on.
// qz-flags: -iso_templates on
#include "templates_signature_members.cc"
