// A host that records what a plug-in reports through the plug-in API's
// message calls, with the compiler's message tables registered. It needs
// nothing above the support library.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>
#include <string>
#include <vector>

#include "FrontEnd/Common/MessageTables.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginAPI.h"

// A name node outside the name table.
struct FixedName {
    explicit FixedName(const char *text)
    {
        // The node is built at the start of storage and its text runs on into the 400 extra bytes.
        // At most 399 characters and a terminator are kept; longer text is cut. The node points
        // into this object, so it lives no longer than the object does.
        node = new (storage) NameNode{};
        std::snprintf(node->text, sizeof storage - sizeof(NameNode), "%s", text);
    }
    alignas(NameNode) char storage[sizeof(NameNode) + 400];
    NameNode *node;
};

// One recorded message. When hasRef is false the path, line and token fields keep their defaults
// and say nothing about a position.
struct HostReport {
    bool hasRef = false;
    std::string path;
    uint32_t line = 0;
    uint16_t tokenOffset = 0;
    uint16_t tokenLength = 0;
    std::string text;
    std::string second;
    int16_t kind = -1;
    int32_t code = 0;
};

// The state is static because the host callbacks are plain functions with no pointer to an object.
// All users share it, so Install must run before a test reads it.
struct HostCapture {
    static inline std::vector<HostReport> reports;
    static inline std::vector<std::string> statuses;
    static inline std::vector<int32_t> lines;
    // The result Report gives its caller. A test that wants a failure sets it after Install, which
    // puts it back to success.
    static inline KXResult reportResult = kKXNoErr;
    static inline KXResult displayResult = kKXNoErr;

    static KXResult Report(KXPluginPrivateContext *, const KXMessageRefOS *ref, const char *text, const char *second,
                           int16_t kind, int32_t number)
    {
        HostReport r;
        // The reference may be null, for a message without a source position.
        if (ref) {
            r.hasRef = true;
            // Folder and file name are joined without a separator, so the path has to end with its
            // own.
            r.path = std::string(ref->sourceFile.path.s) + ref->sourceFile.name.s;
            r.line = ref->fileReference;
            r.tokenOffset = ref->tokenOffset;
            r.tokenLength = ref->tokenLength;
        }
        // A null pointer is recorded as "<null>" to keep it apart from an empty string.
        r.text = text ? text : "<null>";
        r.second = second ? second : "<null>";
        r.kind = kind;
        r.code = number;
        // Recorded before the result is returned, so a refused message still appears in the list.
        reports.push_back(r);
        return reportResult;
    }
    static KXResult Status(KXPluginPrivateContext *, const char *text, const char *)
    {
        statuses.push_back(text ? text : "<null>");
        return kKXNoErr;
    }
    static KXResult Lines(KXPluginPrivateContext *, int32_t count)
    {
        lines.push_back(count);
        return displayResult;
    }
    static KXResult Allocate(KXPluginPrivateContext *, uint32_t size, uint8_t, void **out)
    {
        *out = std::malloc(size ? size : 1);
        // A request for 0 bytes takes 1, since malloc(0) may return null and would look like
        // exhausted memory here.
        return *out ? kKXNoErr : kKXOutOfMemory;
    }
    static KXResult Free(KXPluginPrivateContext *, void *memory, uint8_t)
    {
        std::free(memory);
        return kKXNoErr;
    }

    // A compiler request context whose callback tables serve the message
    // calls and plain memory blocks.
    static KXPluginPrivateContext *PluginContext()
    {
        static KXShadowRecord shadow{};
        static KXBaseCallbacks base{};
        static KXCompilerLinkerCallbacks clTable{};
        static KXCompilerLinkerContext context{};
        // The tables are filled on the first call, and later calls return the same context.
        // Callbacks not set here stay null, so code run with this context may use just the five
        // assigned below.
        if (!context.base.callbacks) {
            shadow.apiLevel = KXAPILEVEL_PATH;
            base.ReportMessage = Report;
            base.ShowStatus = Status;
            base.AllocateMemory = Allocate;
            base.FreeMemory = Free;
            clTable.DisplayLines = Lines;
            context.base.apiVersion = 15;
            context.base.shadow = &shadow;
            context.base.shellSignature = KXSHELLSIGNATURE;
            context.base.pluginType = 0x436F6D70;  // 'Comp'
            context.base.callbacks = &base;
            context.clCallbacks = &clTable;
        }
        return &context.base;
    }

    static void Install()
    {
        // The static makes registration happen once per process, while the assertion repeats its
        // result for each test. On failure Install returns before clearing the records.
        static const bool registered = MsgTables_RegisterCompilerTables();
        ASSERT_TRUE(registered);
        reports.clear();
        statuses.clear();
        lines.clear();
        reportResult = kKXNoErr;
        displayResult = kKXNoErr;
    }
    // Nothing to undo: the tables stay registered and the next Install clears the records.
    static void Remove() {}
};
