// The object image of a precompiled header (CPrecImage.cpp): the front end's
// state stored as records and loaded back into a fresh compile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CPrec.h"

// Thrown by the image reader for any inconsistency; the caller reports it as
// illegal data in the precompiled header.
struct CPrecBadData {};
[[noreturn]] void CPrecImage_Bad();

struct PrecImageOut {
    std::vector<std::uint8_t> image;
    std::vector<std::uint32_t> fixups;
    std::vector<FixedRefGroup> fixedRefs;
    std::string unsupported;   // set: the state holds a record that cannot be stored yet
};

// Stores the compile's state (names, source files, macros, the global
// namespace) and fills the header's root fields.
void CPrecImage_Write(PrecompHeader& header, PrecImageOut& out);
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
    const ClassType* tclass;
    Object* function;
    std::int32_t index;
};
// An option a pragma of the header left changed: its pragma row and value.
struct PrecOption {
    std::uint16_t row;
    std::uint8_t value;
};
// `options` receives them, to be set once the header's functions are made.
void CPrecImage_Load(const PrecompHeader& header, const std::uint8_t* image, std::uint32_t size,
                     const std::vector<std::uint32_t>& fixups, const std::vector<FixedRefGroup>& fixedRefs,
                     std::vector<InlineHeaderFunction>& functions, std::vector<CInitHeaderData>& data,
                     std::vector<PrecLocalClass>& localClasses, std::vector<PrecOption>& options,
                     std::string& changedFile);
