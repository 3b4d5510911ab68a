/* One block of many names: each local found again after dozens more are
   declared, locals of an inner block that hide outer ones and the outer
   ones again after it, a tag, a typedef and a variable of one name, and
   compound assignments by constants whose reads some other store reaches
   too, so that they must stay where they are. */
int printf(const char *, ...);

int table[8] = {3, 1, 4, 1, 5, 9, 2, 6};

static int many(int k)
{
    int v0 = k + 0;
    int v1 = k + 1;
    int v2 = (v1 * 3 + v0 - table[2]) & 0xffff;
    int v3 = (v2 * 3 + v1 - table[3]) & 0xffff;
    int v4 = (v3 * 3 + v2 - table[4]) & 0xffff;
    int v5 = (v4 * 3 + v3 - table[5]) & 0xffff;
    int v6 = (v5 * 3 + v4 - table[6]) & 0xffff;
    int v7 = (v6 * 3 + v5 - table[7]) & 0xffff;
    int v8 = (v7 * 3 + v6 - table[0]) & 0xffff;
    int v9 = (v8 * 3 + v7 - table[1]) & 0xffff;
    int v10 = (v9 * 3 + v8 - table[2]) & 0xffff;
    int v11 = (v10 * 3 + v9 - table[3]) & 0xffff;
    int v12 = (v11 * 3 + v10 - table[4]) & 0xffff;
    int v13 = (v12 * 3 + v11 - table[5]) & 0xffff;
    int v14 = (v13 * 3 + v12 - table[6]) & 0xffff;
    int v15 = (v14 * 3 + v13 - table[7]) & 0xffff;
    int v16 = (v15 * 3 + v14 - table[0]) & 0xffff;
    int v17 = (v16 * 3 + v15 - table[1]) & 0xffff;
    int v18 = (v17 * 3 + v16 - table[2]) & 0xffff;
    int v19 = (v18 * 3 + v17 - table[3]) & 0xffff;
    int v20 = (v19 * 3 + v18 - table[4]) & 0xffff;
    int v21 = (v20 * 3 + v19 - table[5]) & 0xffff;
    int v22 = (v21 * 3 + v20 - table[6]) & 0xffff;
    int v23 = (v22 * 3 + v21 - table[7]) & 0xffff;
    int v24 = (v23 * 3 + v22 - table[0]) & 0xffff;
    int v25 = (v24 * 3 + v23 - table[1]) & 0xffff;
    int v26 = (v25 * 3 + v24 - table[2]) & 0xffff;
    int v27 = (v26 * 3 + v25 - table[3]) & 0xffff;
    int v28 = (v27 * 3 + v26 - table[4]) & 0xffff;
    int v29 = (v28 * 3 + v27 - table[5]) & 0xffff;
    int v30 = (v29 * 3 + v28 - table[6]) & 0xffff;
    int v31 = (v30 * 3 + v29 - table[7]) & 0xffff;
    int v32 = (v31 * 3 + v30 - table[0]) & 0xffff;
    int v33 = (v32 * 3 + v31 - table[1]) & 0xffff;
    int v34 = (v33 * 3 + v32 - table[2]) & 0xffff;
    int v35 = (v34 * 3 + v33 - table[3]) & 0xffff;
    int v36 = (v35 * 3 + v34 - table[4]) & 0xffff;
    int v37 = (v36 * 3 + v35 - table[5]) & 0xffff;
    int v38 = (v37 * 3 + v36 - table[6]) & 0xffff;
    int v39 = (v38 * 3 + v37 - table[7]) & 0xffff;
    int v40 = (v39 * 3 + v38 - table[0]) & 0xffff;
    int v41 = (v40 * 3 + v39 - table[1]) & 0xffff;
    int v42 = (v41 * 3 + v40 - table[2]) & 0xffff;
    int v43 = (v42 * 3 + v41 - table[3]) & 0xffff;
    int v44 = (v43 * 3 + v42 - table[4]) & 0xffff;
    int v45 = (v44 * 3 + v43 - table[5]) & 0xffff;
    int v46 = (v45 * 3 + v44 - table[6]) & 0xffff;
    int v47 = (v46 * 3 + v45 - table[7]) & 0xffff;
    int v48 = (v47 * 3 + v46 - table[0]) & 0xffff;
    int v49 = (v48 * 3 + v47 - table[1]) & 0xffff;
    int v50 = (v49 * 3 + v48 - table[2]) & 0xffff;
    int v51 = (v50 * 3 + v49 - table[3]) & 0xffff;
    int v52 = (v51 * 3 + v50 - table[4]) & 0xffff;
    int v53 = (v52 * 3 + v51 - table[5]) & 0xffff;
    int v54 = (v53 * 3 + v52 - table[6]) & 0xffff;
    int v55 = (v54 * 3 + v53 - table[7]) & 0xffff;
    int v56 = (v55 * 3 + v54 - table[0]) & 0xffff;
    int v57 = (v56 * 3 + v55 - table[1]) & 0xffff;
    int v58 = (v57 * 3 + v56 - table[2]) & 0xffff;
    int v59 = (v58 * 3 + v57 - table[3]) & 0xffff;
    struct v7 { int a; } tagged;
    typedef int vt;
    vt typed = v59 - v0;
    tagged.a = v7;
    {
        int v10 = 1000, v50 = v10 + v59;
        vt vt = 77;   /* the variable hides the typedef from here on */
        printf("inner %d %d %d %d\n", v10, v50, vt, v5);
    }
    printf("outer %d %d %d %d %d\n", v10, v50, tagged.a, typed, v59);
    return v58 ^ v59;
}

static int stores(int c)
{
    int x = c, y = c * 2, z = c + 9, r;
    x += 5;
    if (c & 1)
        x = c - 1;
    y ^= 6;
    z <<= 3;
    r = x + y;   /* y's read is reached by its ^= alone, x's by two stores */
    if (c > 2)
        z >>= 1;
    return r * 100 + z + (y & 3);
}

int main(void)
{
    int c;
    printf("%d\n", many(3));
    printf("%d\n", many(-7));
    for (c = 0; c < 5; ++c)
        printf("stores %d %d\n", c, stores(c));
    return 0;
}
