// The linker's message list "Linker Errors": every diagnostic of a link, a
// disassembly and a command file is one of its numbers.
#pragma once

#include <cstdint>

inline constexpr const char *kLinkerMessagesName = "Linker Errors";
inline constexpr int16_t kLinkerMessagesID = 11010;
// The count leaves out the closing null, so Linker_Messages holds 134 pointers.
inline constexpr int32_t kLinkerMessageCount = 133;

// Texts 1 to 133 in order, then a null.
extern const char *const Linker_Messages[];

// Message numbers the linker's modules report by name.
enum LinkerMessage : int32_t {
    // Numbers start at 1 while the table starts at index 0: message 46 is the text at
    // Linker_Messages[45]. Only numbers reported by name appear here, so the gaps are texts
    // without a constant, and a new text must not shift the existing ones.
    kLinkMsgOutOfMemory = 1,
    kLinkMsgInternal = 2,
    kLinkMsgTooManyErrors = 3,
    kLinkMsgErrorOpening = 4,
    kLinkMsgErrorOpeningNumber = 5,
    kLinkMsgErrorReading = 6,
    kLinkMsgInvalidPath = 7,
    kLinkMsgInvalidObject = 8,
    kLinkMsgAddingDefaultLib = 11,
    kLinkMsgIgnoringDefaultLib = 12,
    // Link_LinkProject shows this number and the resolving, layout and writing ones as status
    // lines through Msg_ShowStatus, not as diagnostics.
    kLinkMsgReadingFiles = 15,
    kLinkMsgResolving = 17,
    kLinkMsgResolvingCommons = 19,
    kLinkMsgLayingOut = 20,
    kLinkMsgWriting = 21,
    kLinkMsgCreatingObjects = 26,
    kLinkMsgErrorCreating = 29,
    kLinkMsgErrorWriting = 30,
    kLinkMsgLinkOrder = 37,
    kLinkMsgUserBreak = 46,
    kLinkMsgBadFileInfo = 49,
    kLinkMsgMissingPanel = 60,
    kLinkMsgPanelTooNew = 61,
    // The number carries no severity; the caller passes the kind to Linker_Report, and this one
    // goes out as a warning.
    kLinkMsgNotCopying = 62,
    kLinkMsgNotText = 77,
    kLinkMsgFileAlignAboveSection = 82,
    kLinkMsgSectionAlignPowerOfTwo = 86,
    kLinkMsgFileAlignPowerOfTwo = 87,
    kLinkMsgUnknownCommand = 92,
    kLinkMsgExpectedString = 93,
    kLinkMsgExpectedSymbol = 94,
    kLinkMsgStringTooLong = 95,
    kLinkMsgExpectedNumber = 96,
    kLinkMsgExpectedExportQualifiers = 97,
    kLinkMsgQualifiersIgnored = 98,
    kLinkMsgExpectedFilename = 99,
    kLinkMsgExpectedFilepath = 100,
    kLinkMsgCouldNotResolve = 101,
    kLinkMsgUnexpectedToken = 102,
    kLinkMsgChangedOutput = 103,
    kLinkMsgCouldNotChangeOutput = 104,
    kLinkMsgExpectedSubsystem = 105,
    kLinkMsgFilenameTruncated = 106,
    kLinkMsgExpectedPowerOfTwo = 107,
    kLinkMsgExpectedSectionName = 108,
    kLinkMsgExpectedSectionFlags = 109,
    kLinkMsgNotImplemented = 114,
    // Takes two strings, the module name and then the reader's reason.
    kLinkMsgInvalidObjectReason = 128,
};
