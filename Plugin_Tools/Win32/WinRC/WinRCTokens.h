// Token codes of resource scripts, shared by the preprocessor that makes
// them and the parsers that read them.
#pragma once

#include <cstdint>

// Ranges keep the kinds of code apart: zero ends the input, negative codes are token classes,
// keywords run from 256 to 335, and multi-character operators from 336 to 343. Only the first
// keyword and first operator have explicit values, so an entry inserted between shifts those after
// it.
enum RCToken : std::int16_t {
    kTokEnd = 0,
    kTokInteger = -1,
    kTokIdentifier = -3,
    kTokString = -4,

    kTokACCELERATORS = 256,
    kTokBITMAP,
    kTokCURSOR,
    kTokDIALOG,
    kTokDIALOGEX,
    kTokFONT,
    kTokICON,
    kTokMENU,
    kTokMENUEX,
    kTokMESSAGETABLE,
    kTokRCDATA,
    kTokSTRINGTABLE,
    kTokTOOLBAR,
    kTokVERSIONINFO,
    kTokHTML,
    kTokDLGINIT,
    kTokBEGIN,  // also '{'
    kTokEND,    // also '}'
    kTokDLGINCLUDE,
    kTokRCINCLUDE,
    kTokCHARACTERISTICS,
    kTokLANGUAGE,
    kTokVERSION,
    kTokAUTO3STATE,
    kTokAUTOCHECKBOX,
    kTokAUTORADIOBUTTON,
    kTokCAPTION,
    kTokCHECKBOX,
    kTokCLASS,
    kTokCOMBOBOX,
    kTokCONTROL,
    kTokCTEXT,
    kTokDEFPUSHBUTTON,
    kTokEDITTEXT,
    kTokEXSTYLE,
    kTokGROUPBOX,
    kTokLISTBOX,
    kTokLTEXT,
    kTokPUSHBOX,
    kTokPUSHBUTTON,
    kTokRADIOBUTTON,
    kTokRTEXT,
    kTokSTATE3,
    kTokSCROLLBAR,
    kTokSTYLE,
    kTokUSERBUTTON,
    kTokBUTTON,
    kTokEDIT,
    kTokSTATIC,
    kTokCHECKED,
    kTokGRAYED,
    kTokHELP,
    kTokINACTIVE,
    kTokMENUBARBREAK,
    kTokMENUBREAK,
    kTokMENUITEM,
    kTokPOPUP,
    kTokSEPARATOR,
    kTokASCII,
    kTokVIRTKEY,
    kTokNOINVERT,
    kTokALT,
    kTokSHIFT,
    kTokBLOCK,
    kTokVALUE,
    kTokFILEVERSION,
    kTokPRODUCTVERSION,
    kTokFILEFLAGSMASK,
    kTokFILEFLAGS,
    kTokFILEOS,
    kTokFILETYPE,
    kTokFILESUBTYPE,
    kTokPRELOAD,
    kTokLOADONCALL,
    kTokPURE,
    kTokIMPURE,
    kTokFIXED,
    kTokMOVEABLE,
    kTokDISCARDABLE,
    kTokNOT,  // 335

    kTokOrOr = 336,
    kTokAndAnd,
    kTokEqEq,
    kTokNotEq,
    kTokLessEq,
    kTokGreaterEq,
    kTokShiftLeft,
    kTokShiftRight,
};

// Both bounds are inclusive, giving 335 - 256 + 1 = 80 keywords. They name the first and last
// keyword entries, so a keyword added outside them needs the bound moved too.
inline constexpr std::int16_t kTokFirstKeyword = kTokACCELERATORS;
inline constexpr std::int16_t kTokLastKeyword = kTokNOT;

// Integer kinds of a constant token.
inline constexpr std::int16_t kIntPlain = 4;
// The kinds combine as bits on top of 4: adding 1 marks unsigned and adding 2 marks long, so 4 + 1
// + 2 = 7 is both.
inline constexpr std::int16_t kIntUnsigned = 5;
inline constexpr std::int16_t kIntLong = 6;
inline constexpr std::int16_t kIntUnsignedLong = 7;
