from e2e import Case, Contains, Exact, Lacks

# The compiler's option tables end to end: the optimizer and warning
# summaries of the "display" keywords, the code languages' warnings and
# failures, and options of the Visual C++-compatible syntax. Without a file
# to build every run ends with "Nothing to do"; the summaries come first.

NOTHING = "Nothing to do:  no source or object files specified"

OPT_DEFAULT = ("\t- global optimizer level 0\n"
               "\t- global optimize for speed\n"
               "\t- no extra global optimizations\n"
               "Backend-specific optimizer options:\n"
               "\t- no instruction scheduling\n")

WARN_OFF = ("Command-line warning options:\n"
            "\t- no command-line warnings\n"
            "\t- warnings are not errors\n"
            "\t- no warnings at all\n"
            "C language warning options:\n"
            "\t- warnings are not errors\n")

CASES = [
    Case(name="-opt display with nothing set", argv=["qzcomp", "-opt", "display"], status=1,
         stdout=Exact(OPT_DEFAULT), stderr=Contains(NOTHING)),
    Case(name="-opt display after switches and a level",
         argv=["qzcomp", "-O4", "-opt", "nocse,nopeep", "-opt", "display"], status=1,
         stdout=Exact("\t- global optimizer level 4\n"
                      "\t- global optimize for speed\n"
                      "\t- common subexpression elimination off\n"
                      "Backend-specific optimizer options:\n"
                      "\t- peephole optimization off\n"
                      "\t- inline intrinsics on\n"
                      "\t- schedule for generic x86\n"),
         stderr=Contains(NOTHING)),
    Case(name="a level after optimizer switches warns and forgets them",
         argv=["qzcomp", "-opt", "cse,level=1", "-opt", "display"], status=1,
         stdout=Lacks("common subexpression"),
         stderr=Contains("Option overrides previously specified optimizations")),
    Case(name="-w display after -w off", argv=["qzcomp", "-w", "off", "-w", "display"], status=1,
         stdout=Exact(WARN_OFF), stderr=Contains(NOTHING)),
    Case(name="-w display after -w all lists checking prototypes", argv=["qzcomp", "-w", "all,display"], status=1,
         stdout=Contains("\t- illegal pragmas\n", "\t- checking prototypes\n\t- warnings are not errors\n"),
         stderr=Contains(NOTHING)),
    Case(name="opt level out of range", argv=["qzcomp", "-opt", "level=5"], status=1,
         stderr=Contains("Numeric constant 5 is out of the legal range 0 - 4")),
    Case(name="Visual C++ syntax: /OPT:display after /O4", argv=["qzcomp", "--ms-compat", "/O4", "/OPT:display"],
         status=1, stdout=Contains("\t- global optimizer level 4\n", "\t- inline intrinsics on\n"),
         stderr=Contains(NOTHING)),
    Case(name="Visual C++ syntax: /OPT:off after /Oi", argv=["qzcomp", "--ms-compat", "/Oi", "/OPT:off", "/OPT:display"],
         status=1, stdout=Exact(OPT_DEFAULT), stderr=Exact("### qzcomp Usage Error:\n#   " + NOTHING + "\n\nErrors caused tool to abort.\n")),
    Case(name="conflicting keywords of one option", argv=["qzcomp", "-align", "2,4"], status=1,
         stderr=Contains("### qzcomp Usage Warning:\n#   Option overrides the effect of '2'; only one of "
                         "'1|byte|packed, 2, 4, 8, \n#   or 16' should be specified\n"
                         "#   while parsing option '-align 4'\n")),
    Case(name="Visual C++ syntax: conflicting precompile options", argv=["qzcomp", "--ms-compat", "/Yc", "/Fpx.pch"],
         status=1, stderr=Contains("Option overrides the effect of 'Yc'", "while parsing option '/Fp'")),
    Case(name="unknown optimizer keyword lists the keywords", argv=["qzcomp", "-opt", "zz"], status=1,
         stderr=Contains("Unknown option 'zz'; expected one of 'off|none, on, all|full, [no]space,",
                         "while parsing option '-opt'")),
    # The Visual C++ syntax's general options.
    Case(name="Visual C++ syntax: /? lists its own general options", argv=["qzcomp", "/?"],
         env={"QZCL_MS_COMPAT": "1"},
         stdout=Contains("General Command-Line Options", "  /? |", "/help[:keyword[,...]]", "  /logo ",
                         "  /nologo ", "  /time ", "  /Ne+max ", "  /Nw+max ", "  /msgstyle:keyword ",
                         "use IDE-parseable message style"),
         stderr=Exact("")),
    Case(name="Visual C++ syntax: the general list has no native-only names", argv=["qzcomp", "--ms-compat", "/help"],
         stdout=Lacks("/timing", "/maxerrors", "/version", "/stderr", "/stdopt", "msvs", "Visual Studio message")),
    Case(name="Visual C++ syntax: /logo shows the banner and is something to do",
         argv=["qzcomp", "--ms-compat", "/logo"], stdout=Contains("Copyright (c)", "Runtime Built: "),
         stderr=Exact("")),
    Case(name="Visual C++ syntax: /nologo keeps /logo and /v from showing the banner",
         argv=["qzcomp", "--ms-compat", "/nologo", "/logo", "/v"], stdout=Lacks("Copyright (c)"),
         stderr=Exact("")),
    Case(name="Visual C++ syntax: /msgstyle without msvs", argv=["qzcomp", "--ms-compat", "/msgstyle:msvs"],
         status=1, stderr=Contains("Unknown option 'msvs'; expected one of 'mpw, std, gcc, IDE, or parseable'\n"
                                   "#   while parsing option '/msgstyle'")),
    Case(name="Visual C++ syntax: /V is ignored with its text", argv=["qzcomp", "--ms-compat", "/Vanything"],
         status=1, stderr=Contains("Option ignored\n#   while parsing option '/V'\n", NOTHING)),
    # Deprecated, ignored, substituted and warning options name their replacement or reason.
] + [
    Case(name=f"message of {' '.join(args)}", argv=["qzcomp"] + args, status=1, stderr=Contains(text))
    for args, text in [
        (["-ARM", "on"], "Option deprecated, accepted this time; use 'for_scoping' instead\n"
                         "#   while parsing option '-ARM'"),
        (["-multibyte"], "use '-encoding <...>' instead"),
        (["-inst", "comp"], "use '-inst cmov' instead"),
        (["-machinecodelist"], "use '-dis or -S' instead"),
        (["-sched"], "Option ignored;\n#   scheduling is controlled implicitly through the 'opt' option"),
        (["-dialect", "objc"], "Objective C no longer supported on this target"),
        (["-inline", "always"], "always inlining functions is currently unstable"),
        (["--ms-compat", "/GG"], "use '/QI' instead"),
        (["--ms-compat", "/C"], "comments are always stripped"),
        (["--ms-compat", "/Qlf"], "Option 'Qlf' substituted with /DEBUG"),
        (["--ms-compat", "/GF"], "Option 'GF' substituted with /Gf"),
        (["--ms-compat", "/Tcx.c"], "Option 'c' substituted with /TC"),
        (["--ms-compat", "/OPT:size"], "use 'opt space' instead"),
        (["--ms-compat", "/FAs"], "there are no options for the assembly listing"),
        (["--ms-compat", "/Faout.asm"], "filename ignored; output is <source>.asm"),
        (["--ms-compat", "/YXstdafx.h"], "you must create and use precompiled headers in separate steps"),
    ]
]
