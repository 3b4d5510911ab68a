// The "-help" option with its keyword records, shared by every tool's
// general option list.
#include "Src/Library/ParserHelpOptions.h"

#include "Src/Plugin/Parameter.h"
#include "Src/Plugin/ParserState.h"

namespace {

// Builds a record that takes no argument and changes the four-byte help flag word: bits in `set`
// go on, bits in `clear` go off. The records made here all point at the same word, so keywords
// given together accumulate, and a new keyword needs a bit that no other one uses.
MASK_T helpMask(uint32_t set, uint32_t clear)
{
    return MASK_T{{PT_MASK, PF_NOARG, nullptr, nullptr}, 4, set, clear, &parseopts.helpFlags};
}

MASK_T kwUsageMask = helpMask(0x4000, 0);
MASK_T kwSpacesMask = helpMask(0x100, 0);
// Turns on four categories at once: 0x2 + 0x8 + 0x20 + 0x40 = 0x6A. Obsolete (0x4) and secret
// (0x10) are left out and have to be asked for by their own keywords.
MASK_T kwAllMask = helpMask(0x2 | 0x8 | 0x20 | 0x40, 0);
// 0xE is ignored (0x2), obsolete (0x4) and deprecated (0x8) together, so a flag word of 0x68E goes
// back to 0x680.
MASK_T kwNormalMask = helpMask(0x80, 0xE);
MASK_T kwObsoleteMask = helpMask(0x4, 0);
MASK_T kwIgnoredMask = helpMask(0x2, 0);
MASK_T kwDeprecatedMask = helpMask(0x8, 0);
MASK_T kwMeaninglessMask = helpMask(0x20, 0);
MASK_T kwCompatibleMask = helpMask(0x40, 0);
MASK_T kwSecretMask = helpMask(0x10, 0);
// The three key records write to the same helpKey buffer with a limit of 64, so only one key is
// held at a time. Bit 0x1 marks it as an option name and 0x8000 as text to find in a list header.
STRING_T kwOptKey = {{PT_STRING, 0, "name", nullptr}, 64, 0, parseopts.helpKey};
// PF_NOARG keeps this record from taking the word after the keyword; the chained kwOptKey takes
// it. One keyword thus both sets 0x1 and stores the name.
MASK_T kwOptMask = {{PT_MASK, PF_NOARG, nullptr, &kwOptKey}, 4, 0x1, 0, &parseopts.helpFlags};
STRING_T kwSearchKey = {{PT_STRING, 0, "keyword", nullptr}, 64, 0, parseopts.helpKey};
STRING_T kwGroupKey = {{PT_STRING, 0, "keyword", nullptr}, 64, 0, parseopts.helpKey};
MASK_T kwGroupMask = {{PT_MASK, PF_NOARG, nullptr, &kwGroupKey}, 4, 0x8000, 0, &parseopts.helpFlags};
MASK_T kwToolMask = helpMask(0x200, 0);
MASK_T kwToolAll = helpMask(0xC00, 0);
// This record and the next each clear the bit that the other sets, so the last one applied wins:
// `other` turns 0x680 into 0xA80, and `this` turns that back into 0x680.
MASK_T kwToolThis = helpMask(0x400, 0x800);
MASK_T kwToolOther = helpMask(0x800, 0x400);
// Sets the same two bits as `all` but also drops the grouping bit 0x200: from 0x680 it gives
// 0xC80, where `all` gives 0xE80.
MASK_T kwToolBoth = helpMask(0xC00, 0x200);

Option optToolAll = {"all", OF_GLOBAL, &kwToolAll, nullptr, nullptr, "show all options"};
Option optToolThis = {"this", OF_GLOBAL, &kwToolThis, nullptr, nullptr, "show options executed by this tool"};
Option optToolOther = {"other|skipped", OF_GLOBAL, &kwToolOther,
                       nullptr,         nullptr,   "show options passed to another tool"};
Option optToolBoth = {"both", OF_GLOBAL, &kwToolBoth, nullptr, nullptr, "show the options that every tool carries out"};
Option *toolKeywords[] = {&optToolAll, &optToolThis, &optToolOther, &optToolBoth, nullptr};
OptionList toolList = {nullptr, OL_LIST_OF, toolKeywords};

Option optUsage = {
    "usage", OF_GLOBAL | OF_NO_DEFAULT, &kwUsageMask, nullptr, nullptr, "show the guide to the help notation"};
Option optSpaces = {"spaces", OF_GLOBAL | OF_NEG_NO | OF_NO_DEFAULT, &kwSpacesMask, nullptr,
                    nullptr,  "put a blank line between options"};
Option optAll = {"all",      OF_GLOBAL | OF_NO_DEFAULT,
                 &kwAllMask, nullptr,
                 nullptr,    "show the ignored, deprecated, meaningless and compatibility options too"};
Option optNormal = {"normal", OF_GLOBAL | OF_NEG_NO | OF_NO_DEFAULT, &kwNormalMask, nullptr,
                    nullptr,  "show only the ordinary options"};
Option optObsolete = {
    "obsolete", OF_GLOBAL | OF_NEG_NO | OF_NO_DEFAULT, &kwObsoleteMask, nullptr, nullptr, "show obsolete options"};
Option optIgnored = {
    "ignored", OF_GLOBAL | OF_NEG_NO | OF_NO_DEFAULT, &kwIgnoredMask, nullptr, nullptr, "show ignored options"};
Option optDeprecated = {"deprecated",      OF_GLOBAL | OF_NEG_NO | OF_NO_DEFAULT,
                        &kwDeprecatedMask, nullptr,
                        nullptr,           "show deprecated options"};
Option optMeaningless = {"meaningless", OF_GLOBAL | OF_NEG_NO | OF_NO_DEFAULT,    &kwMeaninglessMask, nullptr,
                         nullptr,       "show options meaningless for the target"};
Option optCompatible = {"compatible", OF_GLOBAL | OF_NEG_NO | OF_NO_DEFAULT, &kwCompatibleMask, nullptr,
                        nullptr,      "show compatibility options"};
Option optSecret = {"secret",      OF_GLOBAL | OF_NEG_NO | OF_SECRET | OF_NO_DEFAULT,
                    &kwSecretMask, nullptr,
                    nullptr,       "show secret options"};
Option optOpt = {"opt|option", OF_GLOBAL | OF_NO_DEFAULT, &kwOptMask, nullptr, nullptr, "show the help of one option"};
Option optSearch = {"search",     OF_GLOBAL | OF_NO_DEFAULT,
                    &kwSearchKey, nullptr,
                    nullptr,      "show options whose name or help holds 'keyword' (case matters)"};
Option optGroup = {"group",      OF_GLOBAL | OF_NO_DEFAULT,
                   &kwGroupMask, nullptr,
                   nullptr,      "show only the lists whose header contains 'keyword' (case matters)"};
Option optTool = {"tool",      OF_GLOBAL | OF_SUBLIST,
                  &kwToolMask, &toolList,
                  nullptr,     "group the options by the tool that carries them out"};

// A keyword can be reached only if it is listed here, ahead of the null that ends the list.
Option *helpKeywords[] = {&optUsage,   &optSpaces,     &optAll,         &optNormal,     &optObsolete,
                          &optIgnored, &optDeprecated, &optMeaningless, &optCompatible, &optSecret,
                          &optOpt,     &optSearch,     &optGroup,       &optTool,       nullptr};
OptionList helpList = {nullptr, OL_LIST_OF, helpKeywords};

// The chain runs helpFlags, helpRequested, helpOther. It is written back to front because each
// record holds the address of the next, which must already be declared.
SET_T helpOther = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &parseopts.hasOtherActions};
SET_T helpRequested = {{PT_SET, PF_NOARG, nullptr, &helpOther}, 1, 1, &parseopts.helpRequested};
// The defaults of a bare help request: 0x680 = 0x400 + 0x200 + 0x80, so this tool's options,
// grouped by tool, ordinary ones. No bit is cleared. A keyword that clears one of these bits, as
// `other` does with 0x400, has a lasting effect only if it is applied after this record.
MASK_T helpFlags = {{PT_MASK, PF_NOARG, nullptr, &helpRequested}, 4, 0x680, 0, &parseopts.helpFlags};
}  // namespace

// OF_SUBLIST_OPTIONAL lets the option stand without a keyword, which is why the defaults sit in
// its own record chain and not in a keyword.
Option ParserHelp_Option = {
    "help||-help", OF_GLOBAL | OF_ONCE | OF_SUBLIST | OF_SUBLIST_OPTIONAL | OF_TOOL_COMPILER | OF_NO_DEFAULT,
    &helpFlags,    &helpList,
    nullptr,       "display help"};
