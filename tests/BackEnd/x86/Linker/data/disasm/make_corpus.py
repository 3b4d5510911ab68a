#!/usr/bin/env python3
"""Writes corpus.s: every instruction form of the disassembler's opcode
tables that llvm-mc assembles, each with several registers and addressing
modes, for the differential test against llvm-objdump. Rerun after changing
the lists below: python3 make_corpus.py > corpus.s"""

import itertools

R8 = ["al", "cl", "dl", "bh", "ah", "bl", "ch", "dh"]
R16 = ["ax", "cx", "si", "bp", "di"]
R32 = ["eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"]
ADDR = ["[eax]", "[ebp+8]", "[ebp-0x10]", "[esp+4]", "[eax+ecx*4+0x100]", "[ebx+esi]",
        "[edi*8+0x1000]", "[esp+eax*2-4]", "[ebp+0x12345678]", "[ecx-0x7f]", "[esp]",
        "[ebp+esi*1]", "[edx+0x7fffffff]", "[ebp-0x80000000]"]
MM = ["mm0", "mm1", "mm7", "mm3"]
XMM = ["xmm0", "xmm1", "xmm7", "xmm4"]
STI = ["st(1)", "st(2)", "st(7)", "st(0)"]


def mem(size):
    return [size + " ptr " + a if size else a for a in ADDR]


SHAPES = {
    "r8": R8, "r16": R16, "r32": R32,
    "rm8": R8 + mem("byte"), "rm16": R16 + mem("word"), "rm32": R32 + mem("dword"),
    "m8": mem("byte"), "m16": mem("word"), "m32": mem("dword"), "m64": mem("qword"),
    "m80": mem("tbyte"), "m128": mem("xmmword"), "m": mem(""), "mf": mem("fword"),
    "imm8": ["5", "0x7f", "0xff", "0x41", "0"], "simm8": ["-4", "5", "-128", "127", "0"],
    "imm16": ["0x1234", "8", "0xfffe"], "imm32": ["0x12345678", "-0x1000", "0x41424344", "0x80"],
    "mm": MM, "mmm": MM + mem("qword"), "mmm32": MM + mem("dword"), "xmm": XMM, "xm128": XMM + mem("xmmword"),
    "xm64": XMM + mem("qword"), "xm32": XMM + mem("dword"), "sti": STI,
    "cl": ["cl"], "al": ["al"], "ax": ["ax"], "eax": ["eax"], "dx": ["dx"], "st": ["st"],
    "one": ["1"], "cr": ["cr0", "cr2", "cr3", "cr4"], "dr": ["dr0", "dr1", "dr6", "dr7"],
    "seg": ["es", "ss", "ds", "fs", "gs"], "segall": ["es", "cs", "ss", "ds", "fs", "gs"],
    "pred": [str(i) for i in range(8)],
}

lines = []


def emit(mnemonic, *shapes, count=6):
    if not shapes:
        lines.append(mnemonic)
        return
    lists = [SHAPES[s] for s in shapes]
    n = max(count, max(len(l) for l in lists)) if count == 0 else count
    for i in range(n):
        ops = [l[(i * (k + 1)) % len(l)] for k, l in enumerate(lists)]
        lines.append(mnemonic + " " + ", ".join(ops))


def emit_all(mnemonic, *shapes):
    for ops in itertools.product(*[SHAPES[s] for s in shapes]):
        lines.append(mnemonic + " " + ", ".join(ops))


# --- One-byte map.
for op in ["add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"]:
    emit(op, "rm8", "r8", count=8)
    emit(op, "rm32", "r32", count=8)
    emit(op, "r8", "m8")
    emit(op, "r32", "m32")
    emit(op, "al", "imm8")
    emit(op, "eax", "imm32")
    emit(op, "rm8", "imm8", count=8)
    emit(op, "rm32", "imm32", count=8)
    emit(op, "rm32", "simm8", count=8)
    emit(op, "rm16", "r16")
    emit(op, "r16", "m16")
    emit(op, "rm16", "imm16")
    emit(op, "rm16", "simm8")
    if op != "cmp":
        lines.append("lock %s dword ptr [eax], ecx" % op)
        lines.append("lock %s byte ptr [ebx+4], 0x11" % op)
for s in ["es", "cs", "ss", "ds", "fs", "gs"]:
    lines.append("push " + s)
    if s != "cs":
        lines.append("pop " + s)
lines += ["daa", "das", "aaa", "aas", "pushad", "popad", "pushfd", "popfd", "sahf", "lahf",
          "cwde", "cdq", "cbw", "cwd", "pusha", "popa", "pushf", "popf", "nop", "pause", "wait",
          "leave", "into", "iretd", "iret", "xlatb", "hlt", "cmc", "clc", "stc", "cli", "sti",
          "cld", "std", "int3", "int 0x21", "int 0x80", "aam", "aad", "aam 16", "aad 7"]
emit_all("inc", "r32")
emit_all("dec", "r32")
emit_all("push", "r32")
emit_all("pop", "r32")
emit_all("inc", "r16")
emit("bound", "r32", "m")
emit("arpl", "rm16", "r16")
emit("push", "imm32")
emit("push", "simm8")
emit("imul", "r32", "rm32", "imm32", count=8)
emit("imul", "r32", "rm32", "simm8", count=8)
emit("imul", "r16", "rm16", "imm16")
lines += ["insb", "insd", "outsb", "outsd", "insw", "outsw", "movsb", "movsd", "cmpsb", "cmpsd",
          "stosb", "stosd", "lodsb", "lodsd", "scasb", "scasd", "movsw", "cmpsw", "stosw",
          "lodsw", "scasw", "rep movsd", "rep movsb", "rep stosd", "repe cmpsb", "repne scasb",
          "repe cmpsd", "rep movsw", "rep stosb", "rep lodsb", "rep insb", "rep outsd"]
emit("test", "rm8", "r8")
emit("test", "rm32", "r32")
emit("test", "al", "imm8")
emit("test", "eax", "imm32")
emit("test", "rm8", "imm8")
emit("test", "rm32", "imm32")
emit("xchg", "m8", "r8")
emit("xchg", "m32", "r32")
lines += ["xchg eax, " + r for r in R32[1:]]
lines += ["lock xchg dword ptr [ecx], eax"]
emit("mov", "rm8", "r8", count=10)
emit("mov", "rm32", "r32", count=10)
emit("mov", "r8", "m8")
emit("mov", "r32", "m32")
emit("mov", "rm16", "r16")
emit("mov", "r16", "m16")
emit_all("mov", "m16", "segall")
emit_all("mov", "r32", "segall")
emit("mov", "seg", "rm16")
emit("lea", "r32", "m", count=14)
emit("lea", "r16", "m")
emit("pop", "m32")
emit_all("mov", "r8", "imm8")
emit_all("mov", "r32", "imm32")
emit("mov", "m8", "imm8")
emit("mov", "m32", "imm32")
emit("mov", "m16", "imm16")
for op in ["rol", "ror", "rcl", "rcr", "shl", "shr", "sar"]:
    emit(op, "rm8", "imm8")
    emit(op, "rm32", "imm8")
    emit(op, "rm8", "one")
    emit(op, "rm32", "one")
    emit(op, "rm8", "cl")
    emit(op, "rm32", "cl")
    emit(op, "rm16", "cl")
lines += ["ret", "ret 8", "ret 0x100", "retf", "retf 4"]
emit("les", "r32", "mf")
emit("lds", "r32", "mf")
lines += ["enter 8, 0", "enter 0x100, 3"]
for op, r in [("in", "al"), ("in", "eax"), ("in", "ax")]:
    lines += ["%s %s, 0x60" % (op, r), "%s %s, dx" % (op, r)]
lines += ["out 0x60, al", "out 0x43, eax", "out dx, al", "out dx, eax", "out dx, ax"]
for op in ["test", "not", "neg", "mul", "imul", "div", "idiv"]:
    if op == "test":
        continue
    emit(op, "rm8")
    emit(op, "rm32")
    emit(op, "rm16", count=2)
lines += ["lock not dword ptr [eax]", "lock neg byte ptr [ecx]"]
for op in ["inc", "dec"]:
    emit(op, "m8")
    emit(op, "m32")
    lines.append("lock %s dword ptr [esi]" % op)
emit("call", "rm32", count=10)
emit("jmp", "rm32", count=10)
emit("call", "mf")
emit("jmp", "mf")
emit("push", "m32")

# --- Branches: short ones to the next label, near ones to the far end.
JCC = ["jo", "jno", "jb", "jae", "je", "jne", "jbe", "ja", "js", "jns", "jp", "jnp", "jl", "jge", "jle", "jg"]
for i, j in enumerate(JCC + ["loopne", "loope", "loop", "jecxz", "jmp", "call"]):
    lines += ["%s .Lnear%d" % (j, i), ".Lnear%d:" % i]
for j in JCC + ["jmp", "call"]:
    lines.append("%s .Lfar_end" % j)
    lines.append("%s .Lfar_start" % j)

# --- x87.
for i, op in enumerate(["fadd", "fmul", "fcom", "fcomp", "fsub", "fsubr", "fdiv", "fdivr"]):
    emit(op, "m32")
    emit(op, "m64")
    emit("fi" + op[1:], "m32")
    emit("fi" + op[1:], "m16")
for op in ["fadd", "fmul", "fsub", "fsubr", "fdiv", "fdivr"]:
    emit_all(op, "st", "sti")
    emit_all(op, "sti", "st")
    emit_all(op + "p", "sti", "st")
for op in ["fcom", "fcomp", "fld", "fxch", "fst", "fstp", "ffree", "fucom", "fucomp"]:
    emit_all(op, "sti")
for op in ["fcmovb", "fcmove", "fcmovbe", "fcmovu", "fcmovnb", "fcmovne", "fcmovnbe", "fcmovnu",
           "fucomi", "fcomi", "fucomip", "fcomip"]:
    emit_all(op, "st", "sti")
lines += ["fnop", "fchs", "fabs", "ftst", "fxam", "fld1", "fldl2t", "fldl2e", "fldpi", "fldlg2",
          "fldln2", "fldz", "f2xm1", "fyl2x", "fptan", "fpatan", "fxtract", "fprem1", "fdecstp",
          "fincstp", "fprem", "fyl2xp1", "fsqrt", "fsincos", "frndint", "fscale", "fsin", "fcos",
          "fucompp", "fnclex", "fninit", "fcompp", "fnstsw ax", "fstsw ax", "fclex", "finit"]
emit("fld", "m32")
emit("fld", "m64")
emit("fld", "m80")
emit("fst", "m32")
emit("fst", "m64")
emit("fstp", "m32")
emit("fstp", "m64")
emit("fstp", "m80")
for op in ["fldenv", "fnstenv", "frstor", "fnsave", "fstenv", "fsave"]:
    emit(op, "m", count=3)
for op in ["fldcw", "fnstcw", "fnstsw", "fstcw", "fstsw"]:
    emit(op, "m16", count=3)
emit("fild", "m32")
emit("fist", "m32")
emit("fistp", "m32")
emit("fild", "m16")
emit("fist", "m16")
emit("fistp", "m16")
emit("fild", "m64")
emit("fistp", "m64")
emit("fbld", "m80")
emit("fbstp", "m80")
emit_all("ffreep", "sti")

# --- Two-byte map: system.
for op in ["sldt", "str", "lldt", "ltr", "verr", "verw", "smsw", "lmsw"]:
    emit(op, "rm16", count=4)
for op in ["sgdt", "sidt", "lgdt", "lidt", "invlpg"]:
    emit(op, "m", count=3)
emit("lar", "r32", "rm16")
emit("lsl", "r32", "rm16")
lines += ["clts", "invd", "wbinvd", "ud2", "femms", "wrmsr", "rdtsc", "rdmsr", "rdpmc", "sysenter",
          "sysexit", "cpuid", "rsm", "emms", "lfence", "mfence", "sfence"]
emit("mov", "r32", "cr")
emit("mov", "cr", "r32")
emit("mov", "r32", "dr")
emit("mov", "dr", "r32")
for op in ["prefetch", "prefetchw", "prefetchnta", "prefetcht0", "prefetcht1", "prefetcht2",
           "fxsave", "fxrstor", "clflush"]:
    emit(op, "m", count=3)
emit("ldmxcsr", "m32", count=3)
emit("stmxcsr", "m32", count=3)
emit("cmpxchg8b", "m64", count=3)
lines.append("lock cmpxchg8b qword ptr [esi]")

# --- Two-byte map: integer.
for cc in ["o", "no", "b", "ae", "e", "ne", "be", "a", "s", "ns", "p", "np", "l", "ge", "le", "g"]:
    emit("cmov" + cc, "r32", "rm32", count=3)
    emit("set" + cc, "rm8", count=3)
for op in ["bt", "bts", "btr", "btc"]:
    emit(op, "rm32", "r32")
    emit(op, "rm32", "imm8")
    emit(op, "rm16", "r16", count=2)
    if op != "bt":
        lines.append("lock %s dword ptr [eax], ecx" % op)
for op in ["shld", "shrd"]:
    emit(op, "rm32", "r32", "imm8")
    emit(op, "rm32", "r32", "cl")
emit("imul", "r32", "rm32")
emit("imul", "r16", "rm16", count=3)
emit("cmpxchg", "rm8", "r8")
emit("cmpxchg", "rm32", "r32")
lines.append("lock cmpxchg dword ptr [edi], edx")
for op in ["lss", "lfs", "lgs"]:
    emit(op, "r32", "mf", count=3)
emit("movzx", "r32", "rm8")
emit("movzx", "r32", "rm16")
emit("movsx", "r32", "rm8")
emit("movsx", "r32", "rm16")
emit("movzx", "r16", "rm8", count=3)
emit("bsf", "r32", "rm32")
emit("bsr", "r32", "rm32")
emit("xadd", "rm8", "r8")
emit("xadd", "rm32", "r32")
lines.append("lock xadd dword ptr [eax], ebx")
emit("movnti", "m32", "r32")
emit_all("bswap", "r32")

# --- SSE and SSE2.
for op in ["movups", "movupd", "movaps", "movapd"]:
    emit(op, "xmm", "xm128")
    emit(op, "m128", "xmm")
emit("movss", "xmm", "xm32")
emit("movss", "m32", "xmm")
emit("movsd", "xmm", "xm64")
emit("movsd", "m64", "xmm")
for op in ["movlps", "movlpd", "movhps", "movhpd"]:
    emit(op, "xmm", "m64")
    emit(op, "m64", "xmm")
emit("movhlps", "xmm", "xmm")
emit("movlhps", "xmm", "xmm")
for op in ["unpcklps", "unpckhps", "sqrtps", "rsqrtps", "rcpps", "andps", "andnps", "orps", "xorps",
           "addps", "mulps", "subps", "minps", "divps", "maxps", "cvtdq2ps", "sqrtpd", "andpd",
           "andnpd", "orpd", "xorpd", "addpd", "mulpd", "subpd", "minpd", "divpd", "maxpd",
           "cvtpd2ps", "cvtps2dq", "cvttps2dq", "cvttpd2dq", "cvtpd2dq", "unpcklpd", "unpckhpd"]:
    emit(op, "xmm", "xm128")
for op in ["sqrtss", "rsqrtss", "rcpss", "addss", "mulss", "subss", "minss", "divss", "maxss",
           "cvtss2sd", "ucomiss", "comiss"]:
    emit(op, "xmm", "xm32")
for op in ["sqrtsd", "addsd", "mulsd", "subsd", "minsd", "divsd", "maxsd", "cvtsd2ss", "ucomisd",
           "comisd", "cvtps2pd", "cvtdq2pd"]:
    emit(op, "xmm", "xm64")
emit("cvtpi2ps", "xmm", "mmm")
emit("cvtpi2pd", "xmm", "mmm")
emit("cvtsi2ss", "xmm", "rm32")
emit("cvtsi2sd", "xmm", "rm32")
emit("cvttps2pi", "mm", "xm64")
emit("cvtps2pi", "mm", "xm64")
emit("cvttpd2pi", "mm", "xm128")
emit("cvtpd2pi", "mm", "xm128")
for op in ["cvttss2si", "cvtss2si"]:
    emit(op, "r32", "xm32")
for op in ["cvttsd2si", "cvtsd2si"]:
    emit(op, "r32", "xm64")
emit("movntps", "m128", "xmm")
emit("movntpd", "m128", "xmm")
emit("movntdq", "m128", "xmm")
emit("movntq", "m64", "mm")
emit("movmskps", "r32", "xmm")
emit("movmskpd", "r32", "xmm")
for suffix in ["ps", "ss", "pd", "sd"]:
    size = {"ps": "xm128", "pd": "xm128", "ss": "xm32", "sd": "xm64"}[suffix]
    for i, p in enumerate(["eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"]):
        lines.append("cmp%s%s %s, %s" % (p, suffix, XMM[i % 4], SHAPES[size][i % len(SHAPES[size])]))
emit("shufps", "xmm", "xm128", "imm8")
emit("shufpd", "xmm", "xm128", "imm8")

# --- MMX and their XMM forms.
MMX = ["punpcklbw", "punpcklwd", "punpckldq", "packsswb", "pcmpgtb", "pcmpgtw", "pcmpgtd",
       "packuswb", "punpckhbw", "punpckhwd", "punpckhdq", "packssdw", "pcmpeqb", "pcmpeqw",
       "pcmpeqd", "psrlw", "psrld", "psrlq", "paddq", "pmullw", "psubusb", "psubusw", "pminub",
       "pand", "paddusb", "paddusw", "pmaxub", "pandn", "pavgb", "psraw", "psrad", "pavgw",
       "pmulhuw", "pmulhw", "psubsb", "psubsw", "pminsw", "por", "paddsb", "paddsw", "pmaxsw",
       "pxor", "psllw", "pslld", "psllq", "pmuludq", "pmaddwd", "psadbw", "psubb", "psubw",
       "psubd", "psubq", "paddb", "paddw", "paddd"]
for op in MMX:
    emit(op, "mm", "mmm32" if op in ("punpcklbw", "punpcklwd", "punpckldq") else "mmm", count=3)
    emit(op, "xmm", "xm128", count=3)
emit("punpcklqdq", "xmm", "xm128")
emit("punpckhqdq", "xmm", "xm128")
emit("maskmovq", "mm", "mm", count=3)
emit("maskmovdqu", "xmm", "xmm", count=3)
for op in ["psrlw", "psraw", "psllw", "psrld", "psrad", "pslld", "psrlq", "psllq"]:
    emit(op, "mm", "imm8", count=3)
    emit(op, "xmm", "imm8", count=3)
emit("psrldq", "xmm", "imm8", count=3)
emit("pslldq", "xmm", "imm8", count=3)
emit("movd", "mm", "rm32")
emit("movd", "rm32", "mm")
emit("movd", "xmm", "rm32")
emit("movd", "rm32", "xmm")
emit("movq", "mm", "mmm")
emit("movq", "m64", "mm")
emit("movq", "xmm", "xm64")
emit("movq", "m64", "xmm")
emit("movdqa", "xmm", "xm128")
emit("movdqa", "m128", "xmm")
emit("movdqu", "xmm", "xm128")
emit("movdqu", "m128", "xmm")
emit("movq2dq", "xmm", "mm", count=3)
emit("movdq2q", "mm", "xmm", count=3)
emit("pshufw", "mm", "mmm", "imm8")
emit("pshufd", "xmm", "xm128", "imm8")
emit("pshufhw", "xmm", "xm128", "imm8")
emit("pshuflw", "xmm", "xm128", "imm8")
emit("pinsrw", "mm", "r32", "imm8", count=3)
emit("pinsrw", "mm", "m16", "imm8", count=3)
emit("pinsrw", "xmm", "r32", "imm8", count=3)
emit("pinsrw", "xmm", "m16", "imm8", count=3)
emit("pextrw", "r32", "mm", "imm8", count=3)
emit("pextrw", "r32", "xmm", "imm8", count=3)
emit("pmovmskb", "r32", "mm", count=3)
emit("pmovmskb", "r32", "xmm", count=3)

# --- 3DNow!
for op in ["pi2fw", "pi2fd", "pf2iw", "pf2id", "pfnacc", "pfpnacc", "pfcmpge", "pfmin", "pfrcp",
           "pfrsqrt", "pfsub", "pfadd", "pfcmpgt", "pfmax", "pfrcpit1", "pfrsqit1", "pfsubr",
           "pfacc", "pfcmpeq", "pfmul", "pfrcpit2", "pmulhrw", "pswapd", "pavgusb"]:
    emit(op, "mm", "mmm", count=4)

# --- Forms written in AT&T syntax: absolute addresses (the Intel parser of
# llvm-mc 14 does not take them), far pointers and segment overrides of
# string instructions.
att = ["movb 0x1234, %al", "movl 0x403000, %eax", "movb %al, 0x1234", "movl %eax, 0x12345678",
       "movw 0x10, %ax", "movl %fs:0, %eax", "movl %eax, %fs:0", "movl %gs:0x14, %ecx",
       "call *0x403000", "jmp *0x403004", "addl 0x1000, %ecx", "movl $1, 0x2000",
       "movl (,%eax,4), %ecx", "movl %ss:(%ebp), %eax", "movl %es:8(%eax), %eax",
       "lcall $0x10, $0x20", "ljmp $0x18, $0x12345678",
       "movsb %cs:(%esi), %es:(%edi)", "movsl %fs:(%esi), %es:(%edi)", "movsw %ds:(%esi), %es:(%edi)",
       "cmpsb %es:(%edi), %ss:(%esi)", "cmpsl %es:(%edi), %cs:(%esi)",
       "lodsb %ds:(%esi), %al", "lodsl %gs:(%esi), %eax", "outsb %cs:(%esi), %dx", "outsl %ds:(%esi), %dx",
       "rep movsb %cs:(%esi), %es:(%edi)", "fldl 0x403000", "fildl 0x10", "pushl 0x403000",
       "lock incl %fs:4"]

print("# Generated by make_corpus.py; do not edit.")
print(".text")
print(".intel_syntax noprefix")
print(".Lfar_start:")
for line in lines:
    print(line if line.endswith(":") else "\t" + line)
print(".att_syntax")
for line in att:
    print("\t" + line)
print(".intel_syntax noprefix")
# Encodings llvm-mc never chooses but llvm-objdump reads: the 82 group (an
# alias of 80) and the move to cs.
for reg in [0, 2, 3, 5, 7]:
    print("\t.byte 0x82, 0x%02x, 0x%02x" % (0xC0 | reg << 3 | 1, 0x85))
    print("\t.byte 0x82, 0x%02x, 0x10, 0x7f" % (0x40 | reg << 3 | 5))
print("\t.byte 0x8e, 0xc8")
print(".Lfar_end:")
print("\tret")
