/* Reads the strings of greet.rc, which the linker put into this image. */
#include <stdio.h>
#include <windows.h>
#include "greet.h"

int main(void)
{
    char text[128];
    if (!LoadStringA(GetModuleHandleA(NULL), IDS_GREETING, text, sizeof text))
        return 1;
    puts(text);
    if (!LoadStringA(GetModuleHandleA(NULL), IDS_COUNT, text, sizeof text))
        return 1;
    printf(text, 2);
    printf("\n");
    return 0;
}
