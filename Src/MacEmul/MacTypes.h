// Scalar types of the Mac toolbox interface that the framework emulates.
#pragma once

#include <cstdint>

typedef int16_t OSErr;
typedef uint32_t OSType;
typedef unsigned char Boolean;
typedef char *Ptr;
typedef Ptr *Handle;  // dereferencing yields the master pointer

constexpr OSErr noErr = 0;
constexpr OSErr memFullErr = -108;
constexpr OSErr nilHandleErr = -109;
constexpr OSErr notAMacHandleErr = -113;  // a record without the handle magic
