// A minimal option list shared by the programs whose full option tables are
// not built yet: help, version, verbosity, output name and plain file names,
// with a post-parse hook that checks that there is something to build.
//
// STAND-IN: each program's own option tables replace it.
#pragma once

struct OptionList;
struct PrefDataPanel;

extern OptionList* const gMinimalOptionLists[];
extern const int gMinimalOptionListCount;
// The driver's three panels as the parser keeps them.
extern PrefDataPanel gMinimalPrefs[];
extern const int gMinimalPrefCount;

bool MinimalOptions_PostParse();
