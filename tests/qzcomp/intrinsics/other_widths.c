/* The 32-bit bit counts declared without a prototype take a 64-bit
   argument: they count in their own width, as if the argument had been
   converted, and see its low word. */
int printf(const char *, ...);
int __builtin___count_trailing_zero32();
int __builtin___count_leading_zero32();

static volatile long long wide = 0x100000010LL;

int main(void)
{
    printf("%d %d %d %d\n", __builtin___count_trailing_zero32(wide), __builtin___count_trailing_zero32(0x100000000LL),
           __builtin___count_leading_zero32(0x100000000LL), __builtin___count_leading_zero32(wide));
    return 0;
}
