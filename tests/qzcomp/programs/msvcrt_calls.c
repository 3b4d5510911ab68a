/* Calls into the C library through its import table. */
int printf(const char *, ...);
int puts(const char *);
void *malloc(unsigned int);
void free(void *);
int strcmp(const char *, const char *);
char *strcpy(char *, const char *);

int main(void)
{
    char *p = malloc(32);
    int n;
    if (!p)
        return 1;
    strcpy(p, "qz");
    n = printf("%s %d %x\n", p, 42, 255);
    puts(p);
    n += strcmp(p, "qz") == 0;
    free(p);
    return n;
}
