/* Functions declared dllimport and then defined here, and dllexport
   functions and data, called directly and through pointers. */
__declspec(dllimport) int imported_then_defined(int);
int early_caller(int v) { return imported_then_defined(v) * 10; }
int imported_then_defined(int x) { return x + 1; }

__declspec(dllexport) int exported(int x) { return x * 3; }
__declspec(dllexport) int exported_data = 7;

static int twice(int (*p)(int), int v) { return p(p(v)); }

int main(void)
{
    /* 3 + 50 + 7 + 6 + 9 + 7 */
    return imported_then_defined(2) + early_caller(4) + twice(imported_then_defined, 5) + exported(2) +
           twice(exported, 1) + exported_data;
}
