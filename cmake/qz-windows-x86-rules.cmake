# The build rules of qz-windows-x86.cmake, read after cmake's own for each
# language: objects, libraries and programs named as on Windows; -gccinc
# before the include folders, so that target_include_directories serves
# #include <...> as well as #include "..."; static libraries made by qzlink;
# the dependency list qzcomp writes beside each object handed to Ninja under
# the name it expects.
set(CMAKE_STATIC_LIBRARY_PREFIX "")
set(CMAKE_STATIC_LIBRARY_SUFFIX ".lib")
set(CMAKE_EXECUTABLE_SUFFIX ".exe")
set(CMAKE_FIND_LIBRARY_PREFIXES "" "lib")
set(CMAKE_FIND_LIBRARY_SUFFIXES ".lib" ".a")

foreach(lang C CXX)
  set(CMAKE_${lang}_OUTPUT_EXTENSION ".obj")
  set(CMAKE_DEPFILE_FLAGS_${lang} "-MD -gccdep")
  set(CMAKE_${lang}_DEPFILE_FORMAT gcc)
  # qzcomp names the dependency list after the object (a.c.obj, a.c.dep).
  set(CMAKE_${lang}_COMPILE_OBJECT
      "<CMAKE_${lang}_COMPILER> -gccinc <DEFINES> <INCLUDES> <FLAGS> -o <OBJECT> -c <SOURCE> && o=<OBJECT> && ( test ! -f \"$\${o%.obj}.dep\" || mv -f \"$\${o%.obj}.dep\" <DEP_FILE> )")
  set(CMAKE_${lang}_CREATE_STATIC_LIBRARY "<CMAKE_AR> -library <OBJECTS> -o <TARGET>")
  # Beside each program a script of its name without .exe runs it under
  # Wine, for the tests that name their program by its path (./name) rather
  # than as a target, which ctest would run through the emulator.
  set(CMAKE_${lang}_LINK_EXECUTABLE
      "<CMAKE_${lang}_COMPILER> <FLAGS> <CMAKE_${lang}_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES> && t=<TARGET> && ( test -d \"$\${t%.exe}\" || ( printf '%s\\n' '#!/bin/sh' 'exec env WINEDEBUG=-all wine \"$$0.exe\" \"$$@\"' > \"$\${t%.exe}\" && chmod +x \"$\${t%.exe}\" ) )")
endforeach()
# Wine's <math.h> is C99.
set(CMAKE_C_FLAGS_INIT "-lang c99")
set(CMAKE_C_FLAGS_DEBUG_INIT "-g")
set(CMAKE_C_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELWITHDEBINFO_INIT "-O2 -g -DNDEBUG")
set(CMAKE_C_FLAGS_MINSIZEREL_INIT "-Os -DNDEBUG")
set(CMAKE_CXX_FLAGS_DEBUG_INIT "-g")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "-O2 -g -DNDEBUG")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os -DNDEBUG")
