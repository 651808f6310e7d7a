# Writes the man page OUTPUT of PROGRAM with help2man, from its --help and --version; for a
# program of several commands (COMMANDS, a ;-list of "pack", "render", ...), each command's own
# --help follows in a section COMMANDS.
#   cmake -DHELP2MAN=... -DPROGRAM=bin/zephkit -DNAME="..." -DOUTPUT=zephkit.1 [-DCOMMANDS=...] -P ManPage.cmake
get_filename_component(program_name "${PROGRAM}" NAME)
set(include "${OUTPUT}.include")
set(text "[SEE ALSO]\nzephkit(1), zephview(1), zephview-dev(1)\n")
if(COMMANDS)
  string(APPEND text "[COMMANDS]\n")
  foreach(command IN LISTS COMMANDS)
    separate_arguments(words UNIX_COMMAND "${command}")
    execute_process(COMMAND "${PROGRAM}" ${words} --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${program_name} ${command} --help failed")
    endif()
    # Backslashes and leading dots would be read as roff.
    string(REPLACE "\\" "\\e" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
    string(APPEND text ".SS \"${program_name} ${command}\"\n.nf\n${help}.fi\n")
  endforeach()
endif()
file(WRITE "${include}" "${text}")
execute_process(COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section=1 "--name=${NAME}"
    "--include=${include}" "--output=${OUTPUT}" "${PROGRAM}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${program_name}")
endif()
file(REMOVE "${include}")
