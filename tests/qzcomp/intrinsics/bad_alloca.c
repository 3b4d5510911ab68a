/* Calls _alloca with two arguments, which its empty parameter list permits. */
void *_alloca();
void f(void)
{
    _alloca(1, 2);
}
