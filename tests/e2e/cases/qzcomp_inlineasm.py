from e2e import Absent, Case, Contains, Exact

# Bad inline-assembler lines: each row's block sits in `int f(void)` after a
# global `int x`, with its first line on line 4; the message names the line
# of the offending token, the compile fails and leaves no object file.
PREFIX = "int x;\nint f(void) {\n"

# (name, block lines, expected diagnostics as "line: text")
ROWS = [
    ("an unknown opcode", ["foo eax"], ["4: illegal instruction: unknown opcode"]),
    ("a constant written to", ["mov 5, eax"], ["4: illegal operand: expected memory or register for operand 1"]),
    ("an INT number past a byte", ["int 300"], ["4: illegal operand: expected 8-bit constant"]),
    ("two MM registers for MOVD", ["movd mm0, mm1"], ["4: illegal instruction: MOVD takes only one MM register"]),
    ("two memory operands", ["mov eax, 1", "mov [ebx], [esi]"],
     ["5: illegal instruction: second memory operand present"]),
    ("a scale of three", ["mov eax, [esi*3]"], ["4: illegal operand: invalid operand scale (expected 1,2,4,8)"]),
    ("a register times a register", ["mov eax, [ebx*ecx]"], ["4: illegal operand: cannot multiply operands"]),
    ("ESP twice in an address", ["mov eax, [esp][esp]"], ["4: illegal operand: cannot combine operands"]),
    ("16-bit addressing", ["mov eax, [bx]"], ["4: illegal operand: only 32-bit addressing allowed"]),
    ("two segment overrides", ["mov eax, es:fs:[0]"],
     ["4: illegal instruction: multiple segment overrides present"]),
    ("nine x87 pushes", ["fld1"] * 9, ["12: FP stack overflow"]),
    ("a pop of the empty x87 stack", ["fldz", "fstp st(0)", "fstp st(0)"], ["6: FP stack underflow"]),
    ("a size on a data item, judged per item", ["db 1, x, 2, x"],
     ["4: illegal instruction: cannot specify size on data expressions"] * 2),
    # The item is memory after the two errors: nothing to encode.
    ("a data item left as memory", ["dw * * x"], ["4: illegal operand: bad expression",
                                                  "4: illegal operand: invalid operand scale (expected 1,2,4,8)",
                                                  "4: illegal operand: operand is not a label or constant"]),
    ("'$' plus a register", ["jmp $+eax"], ["4: illegal operand: bad expression"]),
    ("a label defined twice", ["L1:", "L1:"], ["5: label 'L1' redefined"]),
    ("an unknown line option", ["nop {foo}"], ["4: undefined identifier 'foo'"]),
    ("an MMX and an XMM register in one form", ["mov eax, 1", "paddb xmm0, mm1"],
     ["5: illegal operand size", "5: illegal operand combination"]),
    ("a compare without its predicate", ["cmpps xmm0, xmm1"], ["4: expected a constant"]),
    ("a compare with a register for its predicate", ["cmpss xmm0, xmm1, eax"], ["4: expected a constant"]),
    # An alignment past 16 bits would pad by gigabytes and wrap the offsets.
    ("an alignment past 16 bits", ["align 0x40000000"], ["4: illegal operand: expected 16-bit constant"]),
    # An immediate or data item is an integer: a floating value has no
    # encoding there (only where memory fits is it pooled).
    ("floating immediates", ["mov eax, 1.5", "push 2.5", "cmp dword ptr [ebx], 0.5", "ret 1.5", "int 3.7",
                             "db 1.5", "dw 1.5", "dd 1.5"],
     ["4: illegal operand: expected memory or register for operand 2",
      "5: illegal operand: expected memory or register for operand 1",
      "6: illegal operand: expected memory or register for operand 2",
      "7: illegal operand: expected 16-bit constant", "8: illegal operand: expected 8-bit constant",
      "9: illegal operand: expected 8-bit constant", "10: illegal operand: expected 16-bit constant",
      "11: illegal operand: expected immediate or constant for operand 1"]),
    ("an alignment that is no expression", ["align ~"], ["4: illegal operand: bad expression",
                                                          "4: illegal operand: expected 16-bit constant"]),
]

CASES = []
for name, lines, messages in ROWS:
    text = PREFIX + "__asm {\n" + "".join(" " + l + "\n" for l in lines) + "}\nreturn 0;\n}\n"
    CASES.append(Case(name=f"inline assembler: {name}", argv=["qzcomp", "-msgstyle", "gcc", "-c", "t.c", "-o", "t.obj"],
                      files={"t.c": text.encode()}, status=1,
                      stderr=Exact("".join(f"t.c:{m}\n" for m in messages) + "\nErrors caused tool to abort.\n"),
                      expect_files={"t.obj": Absent()}))

# Lines that are accepted: a wrapped quotient, a constant from the pool where
# memory is needed (an integer or a floating one), both readings of an INT
# number and of RET's 16 bits, SIZEOF.
GOOD = ["mov eax, 0x80000000 / -1", "cmp 5, eax", "int 255", "int -1", "ret -1", "ret 65535", "align 16",
        "mov eax, SIZEOF x + LENGTH x + TYPE x", "lock", "rep movsd", "fld dword ptr 1.5", "fadd qword ptr 2.5", "fld 1.5"]
CASES.append(Case(name="inline assembler: accepted edge lines",
                  argv=["qzcomp", "-msgstyle", "gcc", "-c", "t.c", "-o", "t.obj"],
                  files={"t.c": (PREFIX + "__asm {\n" + "".join(" " + l + "\n" for l in GOOD) + "}\nreturn 0;\n}\n").encode()},
                  stderr=Exact(""), expect_files={"t.obj": lambda data: None if data[:2] == b"\x4c\x01" else "no object"}))

# A block still open at the end of the file ends there.
CASES.append(Case(name="inline assembler: a block open at the end of the file",
                  argv=["qzcomp", "-msgstyle", "gcc", "-c", "t.c", "-o", "t.obj"],
                  files={"t.c": b"int f(void)\n{\n__asm {\n mov eax, 1\n"}, status=1, timeout=20,
                  stderr=Exact("t.c:5: '}' expected\n\nErrors caused tool to abort.\n"),
                  expect_files={"t.obj": Absent()}))

# The column too: the caret stands under the token the message is about.
for name, line, caret in [
    ("a bad scale", "mov eax, [esi*3]", "               ^"),
    ("a second segment override", "mov eax, es:fs:[0]", "             ^^"),
    ("an unknown opcode", "foo eax", " ^^^"),
]:
    CASES.append(Case(name=f"inline assembler: the position of {name}", argv=["qzcomp", "-c", "t.c", "-o", "t.obj"],
                      files={"t.c": (PREFIX + "__asm {\n " + line + "\n}\nreturn 0;\n}\n").encode()}, status=1,
                      stderr=Contains(f"#       4:  {line}\n#   Error: {caret}\n#   illegal")))

# Under asmpoundcomment a '#' that starts a line of a block is a comment,
# not a directive; without the pragma it is one.
for pragma, status, stderr in [("on", 0, Exact("")), ("off", 1, Contains("#   Error:"))]:
    CASES.append(Case(name=f"inline assembler: a '#' line with asmpoundcomment {pragma}",
                      argv=["qzcomp", "-c", "t.c", "-o", "t.obj"], status=status, stderr=stderr,
                      files={"t.c": (f"#pragma asmpoundcomment {pragma}\n" + PREFIX +
                                     "__asm {\n# no directive\n mov eax, 1\n}\nreturn 0;\n}\n").encode()}))


# Imported data under asm_fixup_dllimports: the import slot is loaded and
# the data read through it; without the pragma the slot itself is read.
def reads_through_the_slot(work, proc):
    import re
    import subprocess
    text = subprocess.run(["llvm-objdump", "-dr", "--x86-asm-syntax=intel", "t.obj"], cwd=work, check=True,
                          capture_output=True, text=True).stdout
    f, g = text.split("<_g>:")
    through = re.search(r"mov\t(e[a-d]x), dword ptr \[0\]\n\s+\S+:\s+IMAGE_REL_I386_DIR32\t__imp__imp\n"
                        r"[^\n]*mov\teax, dword ptr \[(e[a-d]x)\]", f)
    if not through or through.group(1) != through.group(2):
        return "f does not read imp through its import slot:\n" + f
    if not re.search(r"mov\teax, dword ptr \[0\]\n\s+\S+:\s+IMAGE_REL_I386_DIR32\t__imp__imp", g):
        return "g does not read the import slot itself:\n" + g
    return None


CASES.append(Case(name="inline assembler: imported data with and without asm_fixup_dllimports",
                  argv=["qzcomp", "-c", "t.c", "-o", "t.obj"], stderr=Exact(""), check=reads_through_the_slot,
                  files={"t.c": b"__declspec(dllimport) int imp;\n#pragma asm_fixup_dllimports on\n"
                                b"int f(void) { int r; __asm { mov eax, imp\n mov r, eax }\n return r; }\n"
                                b"#pragma asm_fixup_dllimports off\n"
                                b"int g(void) { int r; __asm { mov eax, imp\n mov r, eax }\n return r; }\n"}))


# MMX, 3DNow!, SSE and SSE2 lines: the object holds, in line order, the bytes
# llvm-mc gives the same text.
VECTOR = ["movd mm0, dword ptr [eax]", "paddd mm0, mm1", "psllq mm0, 3", "pshufw mm1, mm0, 27",
          "movq qword ptr [ecx+8], mm0", "pfadd mm2, qword ptr [ebx+esi]", "pi2fd mm3, mm2", "femms", "emms",
          "movss xmm0, dword ptr [eax+4]", "cmpltss xmm1, xmm0", "cmpps xmm2, xmm3, 6", "cvttss2si ecx, xmm0",
          "movsd xmm2, qword ptr [eax+8]", "mulsd xmm2, xmm2", "cmpsd xmm2, xmm1, 1", "movsd qword ptr [eax+8], xmm2",
          "cvtsi2sd xmm4, edx", "sqrtpd xmm3, xmm2", "shufps xmm0, xmm1, 27", "movaps xmmword ptr [esp], xmm0",
          "pxor xmm5, xmm5", "paddq xmm5, xmmword ptr [edi]", "pshufd xmm6, xmm5, 78", "psrldq xmm6, 4",
          "movdqa xmm7, xmm6", "movq2dq xmm1, mm3", "ldmxcsr dword ptr [esp]", "prefetchnta byte ptr [eax]",
          "sfence", "mfence"]


def vector_lines_encode_as_llvm_mc(work, proc):
    import re
    import subprocess
    mc = subprocess.run(["llvm-mc", "-triple=i386-pc-win32", "-x86-asm-syntax=intel", "-mattr=+mmx,+3dnow,+sse2",
                         "-show-encoding"], input="\n".join(VECTOR) + "\n", capture_output=True, text=True,
                        check=True).stdout
    want = "".join(b[2:] for enc in re.findall(r"encoding: \[([^\]]*)\]", mc) for b in enc.split(","))
    dump = subprocess.run(["llvm-objdump", "-d", "t.obj"], cwd=work, check=True, capture_output=True,
                          text=True).stdout
    have = "".join("".join(m.group(1).split()) for m in re.finditer(r"^\s*[0-9a-f]+:\s((?:[0-9a-f]{2} )+)", dump, re.M))
    return None if want in have else f"llvm-mc's bytes\n{want}\nare not in the object's code\n{have}"


CASES.append(Case(name="inline assembler: MMX, 3DNow! and SSE lines encode as llvm-mc encodes them",
                  argv=["qzcomp", "-c", "t.c", "-o", "t.obj"], stderr=Exact(""), check=vector_lines_encode_as_llvm_mc,
                  files={"t.c": ("void f(void) {\n__asm {\n" + "".join(" " + l + "\n" for l in VECTOR) +
                                 "}\n}\n").encode()}))

# A local declared with an alignment above the stack's needs a frame aligned
# at run time, addressed from EBX: a function whose assembler names EBX, or
# whose frame the exception records describe, cannot have one. Either is an
# error at the function's end, with no object; the same function without the
# aligned local compiles.
ALIGNED = "__declspec(align(16)) int v[4];\nv[0] = 1;\n"
for name, body, message, status in [
    ("EBX named by assembler", ALIGNED + "__asm mov ebx, 1\n",
     "t.c:7: cannot align stack frame in this function due to explicit use of EBX\n", 1),
    ("EBX beside EBP in an address", ALIGNED + "__asm mov eax, [ebp+ebx]\n",
     "t.c:7: cannot align stack frame in this function due to explicit use of EBX\n", 1),
    ("EBX written without being named", ALIGNED + "__asm cpuid\n",
     "t.c:7: cannot align stack frame in this function due to explicit use of EBX\n", 1),
    ("a structured exception frame", ALIGNED + "__try { v[1] = 2; } __finally { v[2] = 3; }\n",
     "t.c:7: stack frame alignment is required in this function, but is impossible \n"
     "t.c:7: due to use of Microsoft exception handling\n", 1),
    ("EBX named without an aligned local", "int v = 1;\n__asm mov ebx, v\n", "", 0),
]:
    CASES.append(Case(name=f"inline assembler: an aligned frame and {name}",
                      argv=["qzcomp", "-msgstyle", "gcc", "-c", "t.c", "-o", "t.obj"],
                      files={"t.c": ("int f(void)\n{\n" + body + "return 0;\n}\n").encode()}, status=status,
                      stderr=Exact(message + ("\nErrors caused tool to abort.\n" if status else "")),
                      expect_files={"t.obj": Absent() if status else
                                    (lambda data: None if data[:2] == b"\x4c\x01" else "no object")}))

# A stack alignment the pragma asks for is a warning where the frame cannot
# have it (with warn_stack_alignment; the function still compiles), an
# alignment declared under it stays an error, and a gain of the optimizer's
# alone is silent.
DOUBLE = "double d = 1;\ndouble *p = &d;\n"
PRAGMAS = "#pragma warn_stack_alignment on\n#pragma stack_alignment(16)\n"
for name, head, level, body, message, status in [
    ("EBX under the pragma", PRAGMAS, "-O0", DOUBLE + "__asm mov ebx, 1\n",
     "t.c:9: warning: cannot align stack frame in this function due to explicit use \nt.c:9: warning: of EBX\n", 0),
    ("an exception frame under the pragma", PRAGMAS, "-O0", DOUBLE + "__try { d = 2; } __finally { d = 3; }\n",
     "t.c:9: warning: cannot align stack frame in this function due to use of \n"
     "t.c:9: warning: Microsoft exception handling\n", 0),
    ("a declared alignment and an exception frame under the pragma", PRAGMAS, "-O0",
     ALIGNED + "__try { v[1] = 2; } __finally { v[2] = 3; }\n",
     "t.c:9: stack frame alignment is required in this function, but is impossible \n"
     "t.c:9: due to use of Microsoft exception handling\n", 1),
    ("EBX and an optimized double", "#pragma warn_stack_alignment on\n", "-O2", DOUBLE + "__asm mov ebx, 1\n",
     "", 0),
]:
    CASES.append(Case(name=f"inline assembler: {name}",
                      argv=["qzcomp", "-msgstyle", "gcc", level, "-c", "t.c", "-o", "t.obj"],
                      files={"t.c": (head + "int f(void)\n{\n" + body + "return 0;\n}\n").encode()}, status=status,
                      stderr=Exact(message + ("\nErrors caused tool to abort.\n" if status else "")),
                      expect_files={"t.obj": Absent() if status else
                                    (lambda data: None if data[:2] == b"\x4c\x01" else "no object")}))

# A declared alignment beside a local with a destructor: the own exception
# model's tables find the local from EBX in an aligned frame; Microsoft's
# tables find it from EBP only, so there it is an error, not a failure
# inside the compiler. Without the destructor the frame is aligned.
for name, member, args, message, status in [
    ("a destructor", "~D();", [], "", 0),
    ("a destructor under Microsoft's tables", "~D();", ["-exceptions", "ms"],
     "t.cc:10: stack frame alignment is required in this function, but is impossible \n"
     "t.cc:10: due to use of Microsoft exception handling\n", 1),
    ("no destructor", "", [], "", 0),
]:
    CASES.append(Case(name=f"inline assembler: a declared alignment beside a C++ local with {name}",
                      argv=["qzcomp", "-msgstyle", "gcc", *args, "-c", "t.cc", "-o", "t.obj"],
                      files={"t.cc": ("struct D { int v; " + member + " };\nvoid use(void *);\nint f(int k)\n{\n"
                                      "    __declspec(align(16)) int a[4];\n    D d;\n    d.v = k;\n    use(a);\n"
                                      "    return a[1] + d.v;\n}\n").encode()}, status=status,
                      stderr=Exact(message + ("\nErrors caused tool to abort.\n" if status else "")),
                      expect_files={"t.obj": Absent() if status else
                                    (lambda data: None if data[:2] == b"\x4c\x01" else "no object")}))

# An error in a macro's text read as assembler stands at the macro's use.
CASES.append(Case(name="inline assembler: an error in a macro's text",
                  argv=["qzcomp", "-msgstyle", "gcc", "-c", "t.c", "-o", "t.obj"],
                  files={"t.c": b"#define BAD mov 5, eax ; a comment\nint f(void)\n{\n__asm {\n BAD\n}\nreturn 0;\n}\n"},
                  status=1,
                  stderr=Exact("t.c:5: illegal operand: expected memory or register for operand 1\n"
                               "\nErrors caused tool to abort.\n"),
                  expect_files={"t.obj": Absent()}))
