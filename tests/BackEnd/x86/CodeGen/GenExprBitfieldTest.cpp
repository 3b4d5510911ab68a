// Bit-field reads and writes: structs laid out by the front end's layout
// functions, accessed by hand-built functions, and checked by a clang-built
// driver that declares the same structs: every write must leave the same
// bytes as clang's, every read give clang's value.
#include <functional>
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/ProgramRun.h"
#include "FrontEnd/C/CMachine.h"

using namespace sb;

namespace {

// The helpers hand out the front end's own type objects, since cTypeName tells types apart by
// address, not by content.
Type *LL() { return &stsignedlonglong; }
Type *ULL() { return &stunsignedlonglong; }

// Prelude of the driver: it declares the two system calls it needs itself and takes no headers.
// Being a raw string, it passes escapes such as \n to the C compiler unchanged. The values in TV
// are wider than most fields, so stores must also drop the excess bits.
const char *kHead = R"(
typedef long long s64;
typedef unsigned long long u64;
__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long);
__declspec(dllimport) int __stdcall WriteFile(void *, const void *, unsigned long, unsigned long *, void *);
static void put(const char *s) { unsigned long n = 0, w; while (s[n]) n++; WriteFile(GetStdHandle((unsigned long)-11), s, n, &w, 0); }
static void hex(u64 v) { char b[19]; int i; b[0] = '0'; b[1] = 'x'; for (i = 0; i < 16; i++) b[2 + i] = "0123456789abcdef"[(v >> (60 - 4 * i)) & 15]; b[18] = 0; put(b); put(" "); }
static int failures;
static void fail(const char *what, u64 v) { put(what); put(" "); hex(v); put("\n"); failures++; }
static const u64 TV[] = {0, 1, 2, 3, 7, 31, 32, 0x55555555, 0xAAAAAAAA, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678,
    0xFFFFFFFFFFFFFFFFull, 0x123456789ABull, 0xFFFFFF0000000001ull, 0x8000000000ull};
#define NT (sizeof TV / sizeof TV[0])
/* Both copies start from the same non-zero bytes. */
static void fill(unsigned char *a, unsigned char *b, unsigned n, unsigned k) {
    unsigned i; for (i = 0; i < n; i++) a[i] = b[i] = (unsigned char)(0xA5 + 37 * i + 11 * k);
}
static int same(const unsigned char *a, const unsigned char *b, unsigned n) {
    unsigned i; for (i = 0; i < n; i++) if (a[i] != b[i]) return 0; return 1;
}
)";

// One member of a struct: a bit-field of a type and width, or a plain int.
struct Member {
    // Used both in the C declaration and in the driver's accesses to the member.
    const char *name;
    Type *type;
    int width;  // -1: not a bit-field
};

// A struct laid out by the front end, its C declaration and its fields.
struct Layout {
    // Gets a kind and a size but no member list, so accesses take their positions from the two
    // vectors below.
    StructType *type;
    // Runs parallel to offsets; plain members take a slot in both, so one index serves for the
    // member list and both vectors.
    std::vector<BitfieldType *> fields;  // per member, null for plain ones
    std::vector<uint32_t> offsets;       // the unit's byte offset per member
    std::string c;
};

// Spelling of a type in the driver's C. A type without a case here comes out as "int", so a member
// of a new type needs a case of its own, or clang would lay out a different struct.
std::string cTypeName(Type *t)
{
    if (t == LL())
        return "s64";
    if (t == ULL())
        return "u64";
    if (t == UInt())
        return "unsigned";
    if (t == UChar())
        return "unsigned char";
    if (t == SChar())
        return "signed char";
    if (t == Short())
        return "short";
    if (t == &stunsignedshort)
        return "unsigned short";
    return "int";
}

// The front end lays out bit-fields of 64-bit types nowhere (it refuses
// them), so their positions are given here in Microsoft's rule: one 8-byte
// unit filled from bit 0.
Layout MakeLayout(const std::string &name, const std::vector<Member> &members)
{
    Layout l;
    l.type = make<StructType>();
    l.type->kind = TK_STRUCT;
    l.c = "struct " + name + " {";
    // The layout's running position is kept inside the front end, not in l, so each struct starts
    // by resetting it and must be finished before the next one begins.
    CMach_StructLayoutInitOffset(0);
    // wideBits counts the bits taken in the open 8-byte unit, 0 meaning that none is open; wideEnd
    // is the byte offset at which that unit starts.
    uint32_t wideBits = 0, wideEnd = 0;
    for (const Member &m : members) {
        if (m.width < 0) {
            l.fields.push_back(nullptr);
            l.offsets.push_back(uint32_t(CMach_StructLayoutGetOffset(m.type, 0)));
            // A plain member closes the unit: a 64-bit field after it has to open a new one.
            wideBits = 0;
            l.c += " " + cTypeName(m.type) + " " + m.name + ";";
            continue;
        }
        auto *bf = make<BitfieldType>();
        bf->kind = TK_BITFIELD;
        bf->size = m.type->size;
        bf->bitfieldType = m.type;
        bf->bitlength = uint8_t(m.width);
        if (m.type->size == 8) {
            // A field may not straddle two units. With 40 bits taken, a field of 30 would end at
            // bit 70, so it goes to bit 0 of a new unit.
            if (wideBits + uint32_t(m.width) > 64 || wideBits == 0) {
                wideBits = 0;
                // Rounds the current size up to a multiple of 8, then restarts the front end's
                // layout behind the unit so that later members land after it. A size of 12 gives a
                // unit at 16 and moves the layout on to 24.
                wideEnd = (uint32_t(CMach_StructLayoutGetCurSize()) + 7) & ~7u;
                CMach_StructLayoutInitOffset(int32_t(wideEnd + 8));
            }
            bf->offset = uint8_t(wideBits);
            wideBits += uint32_t(m.width);
            l.offsets.push_back(wideEnd);
        } else {
            // The front end returns the unit's byte offset here, and the bit position is its job
            // too: nothing in this branch sets bf->offset, and EveryWidthAtEveryPosition asserts
            // the value found there.
            l.offsets.push_back(uint32_t(StructLayoutBitfieldQZCC(bf, 0)));
            wideBits = 0;
        }
        l.fields.push_back(bf);
        // The same member, written for clang; order, type and width must match what was just laid
        // out, or the byte comparisons mean nothing.
        l.c += " " + cTypeName(m.type) + " " + m.name + " : " + std::to_string(m.width) + ";";
    }
    uint32_t align = 1;
    for (const Member &m : members)
        align = std::max(align, m.type->size);
    // Rounds the size up to the largest member size, which stands for the alignment of these
    // scalar types: 5 bytes with an int among the members become 8. The driver compares the result
    // with clang's sizeof.
    l.type->size = (uint32_t(CMach_StructLayoutGetCurSize()) + align - 1) / align * align;
    l.c += " };\n";
    return l;
}

// The type C gives arithmetic on the field: int for the fields that fit in
// one, else the declared type.
Type *Promoted(const BitfieldType *bf)
{
    if (bf->bitfieldType->size == 8)
        return bf->bitfieldType;
    // An unsigned field of 31 bits fits in int and becomes int; only an unsigned one of the full
    // 32 bits stays unsigned.
    return bf->bitlength < 32 || !CParser_IsUnsignedType(bf->bitfieldType) ? Int() : UInt();
}

// The EINDIRECT of the field `k` of the struct *p.
ENode *FieldRef(Layout &l, size_t k, Object *p)
{
    // The field must be a bit-field, as its entry in l.fields is dereferenced below. Every call
    // builds a new tree, so no nodes are shared between uses.
    ENode *address = Var(p);
    // The offset is added in bytes, without scaling by the pointed-to size; a unit at offset 0
    // uses the pointer itself.
    if (l.offsets[k])
        address = Bin(EADD, Var(p), Const(int32_t(l.offsets[k])), p->type);
    ENode *bf = Node(EBITFIELD, l.fields[k], address);
    return Node(EINDIRECT, l.fields[k]->bitfieldType, bf);
}

class BitfieldRunTest : public ProgramRunTest {
protected:
    void SetUp() override
    {
        ProgramRunTest::SetUp();
        copts.oldbitfieldlayout = 1;  // the x86 target's rule
    }
    // Text gathered for the driver while functions are generated: declarations of the generated
    // functions, and the check functions that call them.
    std::string decls, checks;
    // Number of the next check function. Run calls check0 up to checkCount - 1, so each function
    // added to checks must take exactly one number.
    int checkCount = 0;

    // get_N(S *) and set_N(S *, v) for the field, checked against clang's
    // bytes and values for every test value.
    void GetAndSet(Layout &l, const std::string &sname, size_t k, const std::string &field)
    {
        Type *ptr = PtrTo(l.type);
        // Fields of narrower types are passed and returned as int, whatever their declared type;
        // 64-bit ones keep their own type, as int would cut them off.
        Type *vt = l.fields[k]->bitfieldType->size == 8 ? l.fields[k]->bitfieldType : Int();
        std::string n = sname + "_" + field, V = cTypeName(vt);
        {
            Object *p = Local("p", ptr);
            Body b;
            b.ret(Cast(vt, FieldRef(l, k, p)));
            GenerateFunction(Function(("get_" + n).c_str(), Func(vt, {ptr})), b, {p});
        }
        {
            Object *p = Local("p", ptr), *v = Local("v", vt);
            Body b;
            // The assignment has the field's declared type while v has the parameter type, so
            // cutting the value down to the field's width is left to the generated store.
            b.expr(Bin(EASS, FieldRef(l, k, p), Var(v), l.fields[k]->bitfieldType));
            b.ret(Const(0));
            GenerateFunction(Function(("set_" + n).c_str(), Func(Int(), {ptr, vt})), b, {p, v});
        }
        decls += V + " get_" + n + "(struct " + sname + " *);\nint set_" + n + "(struct " + sname + " *, " + V + ");\n";
        // For each test value, set_N writes m1 and clang writes m2, and all bytes of the union are
        // compared, so a store that disturbs a neighbouring field or padding shows up. The getter
        // is then tried on the stored value, and again after a refill with k + 3, on bits that no
        // setter wrote. The struct's size is compared last.
        checks += "static void check" + std::to_string(checkCount++) +
                  "(void) { unsigned k; for (k = 0; k < NT; k++) { "
                  "union { struct " +
                  sname + " s; unsigned char b[sizeof(struct " + sname + ")]; } m1, m2; " + V + " v = (" + V +
                  ")TV[k]; fill(m1.b, m2.b, sizeof m1.b, k); set_" + n + "(&m1.s, v); m2.s." + field +
                  " = v; if (!same(m1.b, m2.b, sizeof m1.b)) fail(\"set_" + n + "\", (u64)v); if (get_" + n +
                  "(&m1.s) != (" + V + ")m1.s." + field + ") fail(\"get_" + n +
                  "\", (u64)v); fill(m1.b, m2.b, sizeof m1.b, k + 3); "
                  "if (get_" +
                  n + "(&m1.s) != (" + V + ")m1.s." + field + ") fail(\"get_" + n +
                  "\", k); } "
                  "if (sizeof(struct " +
                  sname + ") != " + std::to_string(l.type->size) + ") fail(\"size " + sname + "\", sizeof(struct " +
                  sname + ")); }\n";
    }

    // r = <op on s->field with v>; returns r, checked with the bytes.
    void Compound(Layout &l, const std::string &sname, size_t k, const std::string &field, const std::string &tag,
                  uint8_t kind, const std::string &cexpr)
    {
        // The caller's cexpr has to work on m2.s and may use v. It appears once in the check, so
        // its side effect on m2 happens once per test value, like that of op_N on m1.
        Type *ptr = PtrTo(l.type);
        Type *vt = l.fields[k]->bitfieldType->size == 8 ? l.fields[k]->bitfieldType : Int();
        std::string n = sname + "_" + field + "_" + tag, V = cTypeName(vt);
        Object *p = Local("p", ptr), *v = Local("v", vt);
        Body b;
        // Relies on the order of the node kinds: those up to EPREDEC are built as unary steps,
        // those above as binary operators with v on the right. For the steps, v remains a
        // parameter that the tree doesn't use.
        ENode *e = kind <= EPREDEC ? Un(kind, FieldRef(l, k, p)) : Bin(kind, FieldRef(l, k, p), Var(v));
        // The result has the promoted type, not the field's declared one, so the value that op_N
        // returns follows C's rules.
        e->rtype = Promoted(l.fields[k]);
        b.ret(Cast(vt, e));
        GenerateFunction(Function(("op_" + n).c_str(), Func(vt, {ptr, vt})), b, {p, v});
        decls += V + " op_" + n + "(struct " + sname + " *, " + V + ");\n";
        checks += "static void check" + std::to_string(checkCount++) +
                  "(void) { unsigned k; for (k = 0; k < NT; k++) { "
                  "union { struct " +
                  sname + " s; unsigned char b[sizeof(struct " + sname + ")]; } m1, m2; " + V + " v = (" + V +
                  ")TV[k], g, w; fill(m1.b, m2.b, sizeof m1.b, k); g = op_" + n + "(&m1.s, v); w = (" + V + ")(" +
                  cexpr + "); if (!same(m1.b, m2.b, sizeof m1.b)) fail(\"bytes op_" + n +
                  "\", (u64)v); if (g != w) "
                  "fail(\"value op_" +
                  n + "\", (u64)v); } }\n";
    }

    // Call it once, after all functions of the test are generated. An ASSERT that fails here
    // leaves only this function, so a caller goes on with objectText still empty.
    void Run(const std::string &stem, const std::string &structs)
    {
        ASSERT_TRUE(Reports().empty()) << Reported();
        std::string obj = WriteObject(stem);
        std::string calls;
        for (int i = 0; i < checkCount; ++i)
            calls += "check" + std::to_string(i) + "();\n";
        // The order matters to the C compiler: struct definitions, then the prototypes that name
        // them, then the checks that use both, then main.
        std::string driver = std::string(kHead) + structs + decls + checks + "int main(void) {\n" + calls +
                             "return failures ? 1 : 0; }\n";
        int status = LinkAndRun("'" + obj + "' " + CompileC(driver, stem + "-driver"), stem);
        // The driver prints a line per mismatch, and one bad layout can give very many, so the
        // message is cut to 4000 characters.
        EXPECT_EQ(status, 0) << runOutput.substr(0, 4000);
        objectText = Disassemble(obj);
    }
    std::string objectText;
};

// Fields of widths 1 to 32 at every position of a 32-bit unit, signed and
// unsigned, after a member that moves the unit to offset 4 or not.
TEST_F(BitfieldRunTest, EveryWidthAtEveryPosition)
{
    std::string structs;
    for (Type *t : {Int(), UInt()}) {
        // Each width w has 33 - w positions, which makes 528 structs per type and 1056 in all.
        for (int w = 1; w <= 32; ++w)
            for (int p = 0; p + w <= 32; ++p) {
                // Shifts the structs whose field ends at bit 5, 10, 15, 20, 25 or 30, 105 per
                // type; a width of 3 at position 2 is one of them and is named S3_2x or U3_2x.
                bool shifted = (w + p) % 5 == 0;
                std::string sname = std::string(t == Int() ? "S" : "U") + std::to_string(w) + "_" + std::to_string(p) +
                                    (shifted ? "x" : "");
                std::vector<Member> members;
                if (shifted)
                    members.push_back({"x", Int(), -1});
                // At position 0 the padding is left out, because C doesn't allow a named bit-field
                // of width 0.
                if (p)
                    members.push_back({"pad", UInt(), p});
                members.push_back({"f", t, w});
                Layout l = MakeLayout(sname, members);
                size_t k = members.size() - 1;
                // Makes sure that the padding really put the field at bit p, as otherwise the test
                // would pass without covering that position.
                ASSERT_EQ(l.fields[k]->offset, p) << sname;
                structs += l.c;
                GetAndSet(l, sname, k, "f");
            }
    }
    Run("widths", structs);
}

// Compound assignments, increments and decrements read the unit once and
// yield the stored value (the old one for the post forms); narrow base
// types and units at offsets.
TEST_F(BitfieldRunTest, CompoundAssignmentsAndSteps)
{
    // The first three fields share a unit of 32 bits and take 24 of them; x separates them from
    // the narrow types. The 3 and 5 bits of d and e fill a char exactly, g and h take 13 bits of a
    // short, and i fills its unit and is the one field here that promotes to unsigned.
    std::vector<Member> members = {{"a", Int(), 5},   {"b", UInt(), 7},           {"c", Int(), 12},
                                   {"x", Int(), -1},  {"d", UChar(), 3},          {"e", SChar(), 5},
                                   {"g", Short(), 9}, {"h", &stunsignedshort, 4}, {"i", UInt(), 32}};
    Layout l = MakeLayout("C", members);
    std::string structs = l.c;
    struct Op {
        // Becomes the end of the generated function's name, so it must differ for each operator.
        const char *tag;
        uint8_t kind;
        const char *c;
    } ops[] = {{"add", EADDASS, "m2.s.F += v"},
               {"sub", ESUBASS, "m2.s.F -= v"},
               {"mul", EMULASS, "m2.s.F *= v"},
               {"and", EANDASS, "m2.s.F &= v"},
               {"or", EORASS, "m2.s.F |= v"},
               {"xor", EXORASS, "m2.s.F ^= v"},
               {"shl", ESHLASS, "m2.s.F <<= (v & 7)"},
               {"shr", ESHRASS, "m2.s.F >>= (v & 7)"},
               {"div", EDIVASS, "m2.s.F /= (v | 1)"},
               {"mod", EMODASS, "m2.s.F %= (v | 1)"},
               {"ass", EASS, "m2.s.F = v"},
               {"postinc", EPOSTINC, "m2.s.F++"},
               {"postdec", EPOSTDEC, "m2.s.F--"},
               {"preinc", EPREINC, "++m2.s.F"},
               {"predec", EPREDEC, "--m2.s.F"}};
    for (size_t k = 0; k < members.size(); ++k) {
        if (members[k].width < 0)
            continue;
        std::string f = members[k].name;
        GetAndSet(l, "C", k, f);
        for (const Op &op : ops) {
            std::string c = op.c;
            // Replaces the first F only, so each expression names the field once: "m2.s.F += v"
            // becomes "m2.s.a += v". Without an F, replace would throw.
            c.replace(c.find('F'), 1, f);
            Type *ptr = PtrTo(l.type);
            (void)ptr;
            // shifts and divisions take a bounded right operand
            if (op.kind == ESHLASS || op.kind == ESHRASS || op.kind == EDIVASS || op.kind == EMODASS) {
                // Built here instead of in Compound, whose right operand is v itself. A count of v
                // & 7 stays below the operand's width, and v | 1 is never zero: 32 gives a shift
                // by 0 and a division by 33. The divisor can be -1, which is harmless because the
                // signed fields have at most 12 bits; a signed one of 32 bits could overflow the
                // quotient and trap.
                std::string n = "C_" + f + "_" + op.tag;
                Object *p = Local("p", PtrTo(l.type)), *v = Local("v", Int());
                Body b;
                ENode *right =
                    op.kind == ESHLASS || op.kind == ESHRASS ? Bin(EAND, Var(v), Const(7)) : Bin(EOR, Var(v), Const(1));
                ENode *e = Bin(op.kind, FieldRef(l, k, p), right, Promoted(l.fields[k]));
                b.ret(Cast(Int(), e));
                GenerateFunction(Function(("op_" + n).c_str(), Func(Int(), {PtrTo(l.type), Int()})), b, {p, v});
                decls += "int op_" + n + "(struct C *, int);\n";
                // The same check as in Compound, with v and the results fixed to int and the
                // bounds on v repeated in C through the text of c.
                checks += "static void check" + std::to_string(checkCount++) +
                          "(void) { unsigned k; for (k = 0; k < NT; k++) { "
                          "union { struct C s; unsigned char b[sizeof(struct C)]; } m1, m2; int v = (int)TV[k], g, w; "
                          "fill(m1.b, m2.b, sizeof m1.b, k); g = op_" +
                          n + "(&m1.s, v); w = (int)(" + c + "); if (!same(m1.b, m2.b, sizeof m1.b)) fail(\"bytes op_" +
                          n +
                          "\", (u64)v); if (g != w) "
                          "fail(\"value op_" +
                          n + "\", (u64)v); } }\n";
                continue;
            }
            Compound(l, "C", k, f, op.tag, op.kind, c);
        }
    }
    Run("compound", structs);
}

// Fields of 64-bit types: `unsigned long long f : 40`, fields that cross
// bit 32 of their unit (two-word access), signed ones, and the steps.
TEST_F(BitfieldRunTest, SixtyFourBitFields)
{
    // The plain ints keep the groups in separate units. In its unit, b takes bits 20 to 39 and so
    // crosses bit 32; c no longer fits behind it and opens another unit. After y, e takes bits 30
    // to 60, and after z, h takes bits 7 to 63, right up to the end of the unit.
    std::vector<Member> members = {{"f", ULL(), 40}, {"x", Int(), -1}, {"a", ULL(), 20}, {"b", ULL(), 20},
                                   {"c", LL(), 30},  {"y", Int(), -1}, {"d", LL(), 30},  {"e", LL(), 31},
                                   {"z", Int(), -1}, {"g", ULL(), 7},  {"h", ULL(), 57}};
    Layout l = MakeLayout("L", members);
    std::string structs = l.c;
    for (size_t k = 0; k < members.size(); ++k) {
        if (members[k].width < 0)
            continue;
        std::string f = members[k].name;
        GetAndSet(l, "L", k, f);
        struct {
            const char *tag;
            uint8_t kind;
            // None of these operators needs a bounded right operand, so all of them can go through
            // Compound.
            const char *c;
        } ops[] = {{"add", EADDASS, "m2.s.F += v"},
                   {"xor", EXORASS, "m2.s.F ^= v"},
                   {"postinc", EPOSTINC, "m2.s.F++"},
                   {"predec", EPREDEC, "--m2.s.F"}};
        for (auto &op : ops) {
            std::string c = op.c;
            c.replace(c.find('F'), 1, f);
            Compound(l, "L", k, f, op.tag, op.kind, c);
        }
    }
    Run("wide", structs);
}

// The read of a byte: MOV of the byte, SHR by the position, no mask when the
// field ends at the byte's top; 8 bits at 0 read as 255.
TEST_F(BitfieldRunTest, ByteAccessInstructions)
{
    // pad takes bits 0 to 2, f bits 3 to 7 up to the top of the first byte, and s the low half of
    // the second byte.
    Layout l = MakeLayout("B", {{"pad", UInt(), 3}, {"f", UInt(), 5}, {"s", Int(), 4}});
    GetAndSet(l, "B", 1, "f");
    GetAndSet(l, "B", 2, "s");
    // constants are masked and shifted at compile time: 7 merges 0x38, 0
    // merges nothing, 32 stores 0 in the field
    for (int v : {7, 0, 32}) {
        Object *p = Local("p", PtrTo(l.type));
        Body b;
        // The value is a constant node, not a parameter, so the masking and shifting can be done
        // at compile time.
        b.expr(Bin(EASS, FieldRef(l, 1, p), Const(v), UInt())).ret(Const(0));
        GenerateFunction(Function(("setk" + std::to_string(v)).c_str(), Func(Int(), {PtrTo(l.type)})), b, {p});
        decls += "int setk" + std::to_string(v) + "(struct B *);\n";
        // The fill with k = 1 makes the first byte 0xB0, so f starts as 22 and storing 0 has to
        // clear real bits. The byte must end as 0x38 for 7, and as 0 for both 0 and 32, whose low
        // five bits are zero.
        checks += "static void check" + std::to_string(checkCount++) +
                  "(void) { union { struct B s; unsigned char b[4]; } m1, m2; "
                  "fill(m1.b, m2.b, 4, 1); setk" +
                  std::to_string(v) + "(&m1.s); m2.s.f = " + std::to_string(v) +
                  "; if (!same(m1.b, m2.b, 4)) fail(\"setk" + std::to_string(v) + "\", 0); }\n";
    }
    // a 2-byte record: a field across its two bytes takes a word access
    Layout w = MakeLayout("W", {{"a", &stunsignedshort, 6}, {"b", &stunsignedshort, 7}});
    // b takes bits 6 to 12, so neither byte holds all of it, and a dword read would run past the
    // end of the 2-byte struct.
    GetAndSet(w, "W", 1, "b");
    Run("bytes", l.c + w.c);
    // Symbols carry the leading underscore of 32-bit cdecl names; a function's text is taken from
    // its label up to the first "ret".
    size_t wat = objectText.find("<_get_W_b>:");
    ASSERT_NE(wat, std::string::npos);
    std::string wb = objectText.substr(wat, objectText.find("ret", wat) - wat);
    EXPECT_NE(wb.find("word ptr"), std::string::npos) << wb;
    // The two positions agree when the first dword access through an e-register uses ebp, as
    // loading p from the frame does, or when there is no such access. If it went through another
    // register, they would differ.
    EXPECT_EQ(wb.find("dword ptr [e"), wb.find("dword ptr [ebp")) << wb;
    auto text = [&](const std::string &name) {
        size_t from = objectText.find("<_" + name + ">:");
        return from == std::string::npos ? std::string() : objectText.substr(from, objectText.find("ret", from) - from);
    };
    std::string k7 = text("setk7"), k0 = text("setk0"), k32 = text("setk32");
    // The 7 is the mask that keeps the three bits of pad, and 56 is the value 7 shifted left by 3,
    // merged in by the OR.
    EXPECT_NE(k7.find(", 7\n"), std::string::npos) << k7;
    EXPECT_NE(k7.find(", 56\n"), std::string::npos) << k7;
    // Clearing the field already stores 0, so an OR would have nothing to add; 32 masked to five
    // bits is the same case.
    EXPECT_EQ(k0.find("or\t"), std::string::npos) << k0;
    EXPECT_EQ(k32.find("or\t"), std::string::npos) << k32;
    size_t at = objectText.find("<_get_B_f>:");
    ASSERT_NE(at, std::string::npos);
    std::string f = objectText.substr(at, objectText.find("ret", at) - at);
    EXPECT_NE(f.find("byte ptr"), std::string::npos) << f;
    EXPECT_NE(f.find("shr\t"), std::string::npos) << f;
    // f sits at the top of its byte, so the shift by 3 already drops pad and brings in zeros
    // above: 0xB0 gives 22 with nothing left to mask.
    EXPECT_EQ(f.find("and\t"), std::string::npos) << f;
}

}  // namespace
