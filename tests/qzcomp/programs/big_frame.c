/* More locals than a page: the frame is allocated through the stack helper,
   and every byte of it can be used. */
static int fill_and_sum(int seed)
{
    unsigned char block[5000];
    int i, sum = 0;
    for (i = 0; i < (int)sizeof block; i++)
        block[i] = (unsigned char)(i * seed);
    for (i = 0; i < (int)sizeof block; i += 7)
        sum += block[i];
    return sum;
}

int main(void)
{
    return fill_and_sum(3) % 251;
}
