# Writes OUTPUT, the definition of ProgramVersion(): VERSION (the project's version) and, when
# SOURCE is a git repository, what "git describe" says of it, in brackets. Run at every build;
# the file is only rewritten when the text changes, so nothing is rebuilt for nothing.
#   cmake -DVERSION=1.0.0 -DSOURCE=<checkout> -DGIT=<git or empty> -DOUTPUT=<file> -P Version.cmake
set(text "${VERSION}")
if(GIT AND EXISTS "${SOURCE}/.git")
  execute_process(COMMAND "${GIT}" -C "${SOURCE}" describe --tags --always --dirty
    OUTPUT_VARIABLE described RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(result EQUAL 0 AND NOT described STREQUAL "")
    set(text "${VERSION} (${described})")
  endif()
endif()
set(content "// Written by cmake/Version.cmake at build time.\n#include \"base/CommandLine.h\"\n\nconst char* ProgramVersion() { return \"${text}\"; }\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
