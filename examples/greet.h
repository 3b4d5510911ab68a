/* Numbers the string resources that greet.c loads through LoadStringA. */
#define IDS_GREETING 1
#define IDS_COUNT 2
