# Flags of the embedded Perl 5 interpreter, as ExtUtils::Embed reports them.
find_program(PERL_EXECUTABLE perl REQUIRED)
execute_process(COMMAND ${PERL_EXECUTABLE} -MExtUtils::Embed -e ccopts
  OUTPUT_VARIABLE ZEPH_PERL_CCOPTS OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${PERL_EXECUTABLE} -MExtUtils::Embed -e ldopts
  OUTPUT_VARIABLE ZEPH_PERL_LDOPTS OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(ZEPH_PERL_CCOPTS UNIX_COMMAND "${ZEPH_PERL_CCOPTS}")
separate_arguments(ZEPH_PERL_LDOPTS UNIX_COMMAND "${ZEPH_PERL_LDOPTS}")
# Keep the include directories and defines; drop optimisation and warning flags of perl's own build.
set(_perl_inc "")
set(_perl_def "")
foreach(f ${ZEPH_PERL_CCOPTS})
  if(f MATCHES "^-I")
    string(SUBSTRING "${f}" 2 -1 d)
    list(APPEND _perl_inc "${d}")
  elseif(f MATCHES "^-D")
    string(SUBSTRING "${f}" 2 -1 d)
    list(APPEND _perl_def "${d}")
  endif()
endforeach()
add_library(zeph_perl INTERFACE)
target_include_directories(zeph_perl SYSTEM INTERFACE ${_perl_inc})
target_compile_definitions(zeph_perl INTERFACE ${_perl_def})
# Items starting with - are passed to the linker in place, after the objects that need them.
target_link_libraries(zeph_perl INTERFACE ${ZEPH_PERL_LDOPTS})
