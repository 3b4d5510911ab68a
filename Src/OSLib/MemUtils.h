// Checked allocation: running out of memory prints
// "*** Out of memory when allocating N bytes[ for LABEL]" on stderr and ends
// the process with -23. The label may be null.
#pragma once

#include <cstddef>

void *xmalloc(const char *label, size_t size);
void *xcalloc(const char *label, size_t size);
void *xcalloc_nolabel(size_t size);
void *xrealloc(const char *label, void *block, size_t size);
char *xstrdup(const char *text);
void *nmalloc(size_t size);  // null on exhaustion
void xfree(void *block);
