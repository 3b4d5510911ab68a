// Shorthands for the programs' static option tables: parameter records,
// options and lists as aggregate definitions. Only the option table files
// include this.
#pragma once

#include "Src/Plugin/Option.h"
#include "Src/Plugin/Parameter.h"

// Option flags as the tables write them.
constexpr uint32_t G = OF_GLOBAL;
constexpr uint32_t C = OF_CASED;
constexpr uint32_t PFX = OF_PREFIX;
constexpr uint32_t NO = OF_NEG_NO;
constexpr uint32_t DASH = OF_NEG_DASH;
constexpr uint32_t DEP = OF_DEPRECATED | OF_NO_DEFAULT;
constexpr uint32_t IGN = OF_IGNORED | OF_NO_DEFAULT;
constexpr uint32_t SEC = OF_SECRET;
constexpr uint32_t ONCE = OF_ONCE;
constexpr uint32_t SUBST = OF_SUBSTITUTED;
constexpr uint32_t COMPAT = OF_COMPAT;
constexpr uint32_t ND = OF_NO_DEFAULT;

// The panel copies the parameter records write into.
#define CC gCompPanels.compiler
#define PP gCompPanels.preprocessor
#define CG gCompPanels.codegen
#define GO gCompPanels.optimizer
#define LK gCompPanels.linker
#define PJ gCompPanels.project
#define CF gCompPanels.coff
#define DS gCompPanels.disassembler
#define EX gCompPanels.extras
#define CL pCmdLine
#define CLC pCmdLineCompiler

// Tool bits of the options of a list.
constexpr uint32_t T_C = OF_TOOL_COMPILER;
constexpr uint32_t T_L = OF_TOOL_LINKER;
constexpr uint32_t T_D = OF_TOOL_DISASSEMBLER;
constexpr uint32_t T_ALL = T_C | T_L | T_D;

// A fixed value into a variable.
#define R_SET(id, var, val, next)                                                                                      \
    SET_T id = {{PT_SET, PF_NOARG, nullptr, next}, uint8_t(sizeof(var)), uint32_t(val), (void *)&(var)}
// Bits ORed in.
#define R_MASK(id, var, bits, next)                                                                                    \
    MASK_T id = {{PT_MASK, PF_NOARG, nullptr, next}, uint8_t(sizeof(var)), uint32_t(bits), 0, (void *)&(var)}
// "on" / "off".
#define R_ONOFF(id, var, next) ONOFF_T id = {{PT_ONOFF, 0, nullptr, next}, &(var)}
// A handler without argument, with attached data.
#define R_CALL(id, fn, data, next) GENERIC_T id = {{PT_CALLBACK, PF_NOARG, nullptr, next}, fn, (void *)(data), nullptr}
// A handler taking a required argument.
#define R_CALLARG(id, fn, data, argname, help, next)                                                                   \
    GENERIC_T id = {{PT_CALLBACK, 0, argname, next}, fn, (void *)(data), help}
// A handler taking an optional argument.
#define R_CALLOPT(id, fn, data, argname, help, next)                                                                   \
    GENERIC_T id = {{PT_CALLBACK, PF_OPTARG, argname, next}, fn, (void *)(data), help}
#define R_NUM(id, var, lo, hi, clip, argname, next)                                                                    \
    NUM_T id = {{PT_NUMBER, 0, argname, next}, uint8_t(sizeof(var)), clip, lo, hi, (void *)&(var)}
#define R_STRING(id, var, prefixed, argname, next)                                                                     \
    STRING_T id = {{PT_STRING, 0, argname, next}, int16_t(sizeof(var)), prefixed, (char *)(var)}
#define R_PATH(id, var, prefixed, argname, next)                                                                       \
    FILEPATH_T id = {{PT_FILEPATH, 0, argname, next}, prefixed, nullptr, (char *)(var), int32_t(sizeof(var) - 1)}

#define OPT(id, names, flags, param, sub, help) Option id = {names, flags, param, sub, nullptr, help}
// An option that excludes the others of `conflicts`.
#define OPTX(id, names, flags, param, sub, conflicts, help)                                                            \
    Option id = {names, (flags) | OF_CONFLICTS, param, sub, &(conflicts), help}
// An option followed by keywords.
#define OPTK(id, names, flags, param, sub, help) Option id = {names, (flags) | OF_SUBLIST, param, &(sub), nullptr, help}
#define OPTKX(id, names, flags, param, sub, conflicts, help)                                                           \
    Option id = {names, (flags) | OF_SUBLIST | OF_CONFLICTS, param, &(sub), &(conflicts), help}
#define LIST(id, header, flags, ...)                                                                                   \
    Option *id##_options[] = {__VA_ARGS__, nullptr};                                                                   \
    OptionList id = {header, flags, id##_options}

// Options whose records belong to the linker: the compiler only passes them on.
#define LINKER_ONLY(id) R_CALL(id, LinkerOption_Reached, nullptr, nullptr)
#define LINKER_ONLY_ARG(id, argname) R_CALLARG(id, LinkerOption_Reached, nullptr, argname, nullptr, nullptr)
#define LINKER_ONLY_OPT(id, argname) R_CALLOPT(id, LinkerOption_Reached, nullptr, argname, nullptr, nullptr)
// The optimizer and warning code languages.
#define OPTCODES(id, codes) R_CALL(id, CompGlue_OptimizerCodes, codes, nullptr)
#define WARNCODES(id, codes) R_CALL(id, CompGlue_WarningCodes, codes, nullptr)
