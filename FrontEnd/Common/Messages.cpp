#include "FrontEnd/Common/Messages.h"

#include <cstdio>

MsgStandInLog Msg_StandInLog;

void Msg_ReportNumbered(MsgContext *context, int32_t type, int32_t number, ...)
{
    Msg_StandInLog.context = context;
    Msg_StandInLog.type = type;
    Msg_StandInLog.number = number;
    ++Msg_StandInLog.count;
    std::fprintf(stderr, "%s %d\n", type == MSG_ERROR ? "error" : type == MSG_WARNING ? "warning" : "note",
                 int(number));
}
