# A program's manual page from its --help and --version, gzip-compressed:
# cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=... -DNAME="what it is" -DOUTPUT=x.1.gz -P this file
get_filename_component(page "${OUTPUT}" NAME_WLE)
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
# The page must not depend on where the build runs: no display for the manager, the C locale.
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{LC_ALL} C)
execute_process(
  COMMAND "${HELP2MAN}" --no-info --no-discard-stderr "--name=${NAME}" "--output=${folder}/${page}"
          "${PROGRAM}"
  RESULT_VARIABLE status ERROR_VARIABLE errors TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}: ${errors}")
endif()
execute_process(COMMAND "${GZIP}" -9nf "${folder}/${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${folder}/${page}")
endif()
