// The message module: numbered messages of a string table reported to the
// host through a message context.
//
// Only the numbered report is here so far.
#pragma once

#include <cstdint>

struct MsgContext;

// Message types.
enum : int32_t { MSG_NOTE = 0, MSG_WARNING = 1, MSG_ERROR = 2 };

// Reports message `number` of the context's table, formatted with the
// arguments, without location.
void Msg_ReportNumbered(MsgContext *context, int32_t type, int32_t number, ...);

// Until the message module is built: the last numbered report, so that its
// callers can be tested.
struct MsgStandInLog {
    MsgContext *context = nullptr;
    int32_t type = -1;
    int32_t number = 0;
    int count = 0;
};
extern MsgStandInLog Msg_StandInLog;
