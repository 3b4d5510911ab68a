// The object image of a precompiled header (CPrecImage.cpp): the front end's
// state stored as records and loaded back into a fresh compile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CPrec.h"
#include "FrontEnd/C/CPrep.h"

// Thrown by the image reader for any inconsistency; the caller reports it as
// illegal data in the precompiled header.
struct CPrecBadData {};
[[noreturn]] void CPrecImage_Bad();

struct PrecImageOut {
    std::vector<std::uint8_t> image;
    std::vector<std::uint32_t> fixups;
    std::vector<FixedRefGroup> fixedRefs;
    std::string unsupported;  // set: the state holds a record that cannot be stored yet
    std::string refused;      // set: the state holds what the file has no place for
};

// Stores the compile's state (names, source files, macros, the global
// namespace) and fills the header's root fields.
void CPrecImage_Write(PrecompHeader &header, PrecImageOut &out);
// Loads an image, its fix-ups and fixed-record references; throws
// CPrecBadData before anything of the compile's state is changed when the
// image does not hold together.
// `functions` receives the header's static functions, to be generated once
// the load is complete, and `data` its data definitions, written among them.
// `changedFile` receives the path of a stored header whose modification
// time is not the stored one; nothing is loaded then.
// `localClasses` receives the function and number of each local class, for
// the mangler once it is set up again.
struct PrecLocalClass {
    const ClassType *tclass;
    Object *function;
    std::int32_t index;
};
// A field of the options record the header's pragmas left changed: its
// place in the record, its width in bytes, its value.
struct PrecOption {
    std::uint16_t offset;
    std::uint8_t width;
    std::uint32_t value;
};
// What the header's pragmas leave for the text after it: the changed
// option fields, the records "#pragma push" saved (newest first, each as
// the fields that differ from the header's starting options) and the
// stacks and settings the pragma module keeps.
struct PrecPragmaState {
    std::vector<PrecOption> options;
    std::vector<std::vector<PrecOption>> pushed;
    PragmaLastingState lasting;
    bool empty() const
    {
        return options.empty() && pushed.empty() && lasting.optionSaves.empty() && lasting.warningSaves.empty() &&
               lasting.warnings.empty() && lasting.pack.empty() && !lasting.templateDepth;
    }
};
// The fields a pragma can change, by place in the options record.
struct PrecOptionField {
    std::uint16_t offset;
    std::uint8_t width;
};
const std::vector<PrecOptionField> &CPrecImage_OptionFields();
void CPrecImage_ApplyOptions(CompilerOptions &to, const std::vector<PrecOption> &options);
// `pragmas` receives that state, to be set once the header's functions are
// made, and `lateBodies` the bodies to hold until the loading unit's first
// declaration ends.
void CPrecImage_Load(const PrecompHeader &header, const std::uint8_t *image, std::uint32_t size,
                     const std::vector<std::uint32_t> &fixups, const std::vector<FixedRefGroup> &fixedRefs,
                     std::vector<InlineHeaderFunction> &functions, std::vector<CInitHeaderData> &data,
                     std::vector<PrecLocalClass> &localClasses, PrecPragmaState &pragmas,
                     std::vector<std::pair<Object *, InlineBody *>> &lateBodies, std::string &changedFile);
