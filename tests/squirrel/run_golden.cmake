# Runs one golden script case: cmake -DSQ=<runner> -DCASE=<x.nut> -DWORK=<dir> -P run_golden.cmake
#
# The script is copied into a fresh working directory and run there as
# `sq <name>.nut`, so file names in error reports and any files the script
# creates stay predictable. Expected: stdout equals <name>.out (empty if the
# file is missing); if <name>.err exists, stderr must equal it and the runner
# must fail (unless the script's first line is `// exit: success`), otherwise
# stderr must be empty and the runner must succeed.

foreach(var SQ CASE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_golden.cmake: ${var} is not set")
  endif()
endforeach()

get_filename_component(case_dir ${CASE} DIRECTORY)
get_filename_component(case_name ${CASE} NAME_WE)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${CASE} DESTINATION ${WORK})

execute_process(COMMAND ${SQ} ${case_name}.nut
                WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE actual_out
                ERROR_VARIABLE actual_err
                RESULT_VARIABLE rc
                TIMEOUT 50)

set(expected_out "")
if(EXISTS ${case_dir}/${case_name}.out)
  file(READ ${case_dir}/${case_name}.out expected_out)
endif()
set(expected_err "")
set(must_fail FALSE)
if(EXISTS ${case_dir}/${case_name}.err)
  file(READ ${case_dir}/${case_name}.err expected_err)
  # A script that reports to stderr but still finishes says so on its first line.
  file(STRINGS ${CASE} first_line LIMIT_COUNT 1)
  if(NOT first_line MATCHES "^// exit: success")
    set(must_fail TRUE)
  endif()
endif()

file(WRITE ${WORK}/actual.out "${actual_out}")
file(WRITE ${WORK}/actual.err "${actual_err}")

set(problems "")
if(NOT rc MATCHES "^[0-9]+$")
  # a signal or a timeout, never an acceptable way to fail
  string(APPEND problems "the runner did not exit normally: ${rc}\n")
endif()
if(NOT "${actual_out}" STREQUAL "${expected_out}")
  execute_process(COMMAND diff -u ${case_dir}/${case_name}.out ${WORK}/actual.out
                  OUTPUT_VARIABLE d)
  if(NOT EXISTS ${case_dir}/${case_name}.out)
    set(d "expected no output, got:\n${actual_out}")
  endif()
  string(APPEND problems "stdout differs:\n${d}\n")
endif()
if(NOT "${actual_err}" STREQUAL "${expected_err}")
  if(must_fail)
    execute_process(COMMAND diff -u ${case_dir}/${case_name}.err ${WORK}/actual.err
                    OUTPUT_VARIABLE d)
  else()
    set(d "expected no error output, got:\n${actual_err}")
  endif()
  string(APPEND problems "stderr differs:\n${d}\n")
endif()
if(must_fail AND "${rc}" STREQUAL "0")
  string(APPEND problems "the runner succeeded but the script must fail\n")
elseif(NOT must_fail AND NOT "${rc}" STREQUAL "0")
  string(APPEND problems "the runner failed (${rc}) but the script must succeed\n")
endif()

if(problems)
  message(FATAL_ERROR "${case_name}.nut:\n${problems}")
endif()
