// Numbered message texts: the registry of static string tables and
// GetIndString, which also falls back to 'STR#' resources.
#pragma once

#include <cstdint>

#include "Src/MacEmul/PStrings.h"

// Registers a table of texts (string 1 first, ended by a null entry) under a
// resource number. Neither the name nor the list is copied. Answers 1, or 0
// for an id already registered (with a message on stderr) or a full registry.
int StaticStrings_Add(const char *name, int16_t id, const char *const *list);

// Forgets every registered table; the tool's start and end call it so a
// second run in one process registers its tables afresh.
void StaticStrings_Reset();

// Text number `index` (from 1) of the table `id`; a bracketed fallback text
// (in a static buffer overwritten by the next fallback) for a missing text;
// null when no table has that id.
const char *StaticStrings_Get(int16_t id, int16_t index);

// Text number `index` of list `id` as a Str255: from a static table, else
// from the 'STR#' resource `id`, else a bracketed not-found text. Mac Roman
// quotes and the ellipsis come out as ASCII.
void GetIndString(Str255 out, int16_t id, int16_t index);
