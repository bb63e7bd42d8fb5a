# Runs one golden script case: cmake -DSQ=<runner> -DCASE=<x.nut> -DWORK=<dir> -P run_golden.cmake
#
# The script is copied into a fresh working directory and run there as
# `sq <name>.nut`, so file names in error reports and any files the script
# creates stay predictable. Expected: stdout equals <name>.out (empty if the
# file is missing); if <name>.err exists, stderr must equal it and the runner
# must fail (unless the script's first line is `// exit: success`), otherwise
# stderr must be empty and the runner must succeed.
#
# Then the compiled form: the script is compiled and written with
# writeclosuretofile into <name>.cnut (in WORK/compiled/), and `sq <name>.cnut`
# must give the same stdout, stderr and outcome. A script that does not
# compile (a compile-error case) has no compiled form and is run only once,
# and so is a script with a line `// compiled form: differs, <why>` (e.g. it
# compiles code at run time that uses its constants, which live in the VM that
# compiled it).

foreach(var SQ CASE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_golden.cmake: ${var} is not set")
  endif()
endforeach()

get_filename_component(case_dir ${CASE} DIRECTORY)
get_filename_component(case_name ${CASE} NAME_WE)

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

# Instrumented builds (the sanitizers) use several times a release build's
# native stack per nesting level, and the compiler nests as deep as the stack
# it finds allows: on Unix every case runs with a 64 MiB stack limit, so that
# deep-nesting cases give the release build's answer there too.
set(launch ${SQ})
if(UNIX)
  # (no `;` inside: CMake would split the list there)
  set(launch sh -c "ulimit -s 65536 2>/dev/null\nexec \"$0\" \"$@\"" ${SQ})
endif()

# Runs `sq <file>` in `dir` and appends what differs from the expectation,
# prefixed with `label`, to `all_problems`.
function(run_and_compare dir file label)
  execute_process(COMMAND ${launch} ${file}
                  WORKING_DIRECTORY ${dir}
                  OUTPUT_VARIABLE actual_out
                  ERROR_VARIABLE actual_err
                  RESULT_VARIABLE rc
                  TIMEOUT 50)
  file(WRITE ${dir}/actual.out "${actual_out}")
  file(WRITE ${dir}/actual.err "${actual_err}")
  set(problems "")
  if(NOT rc MATCHES "^[0-9]+$")
    # a signal or a timeout, never an acceptable way to fail
    string(APPEND problems "the runner did not exit normally: ${rc}\n")
  endif()
  if(NOT "${actual_out}" STREQUAL "${expected_out}")
    execute_process(COMMAND diff -u ${case_dir}/${case_name}.out ${dir}/actual.out
                    OUTPUT_VARIABLE d)
    if(NOT EXISTS ${case_dir}/${case_name}.out)
      set(d "expected no output, got:\n${actual_out}")
    endif()
    string(APPEND problems "stdout differs:\n${d}\n")
  endif()
  if(NOT "${actual_err}" STREQUAL "${expected_err}")
    if(must_fail OR EXISTS ${case_dir}/${case_name}.err)
      execute_process(COMMAND diff -u ${case_dir}/${case_name}.err ${dir}/actual.err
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
    set(all_problems "${all_problems}${label}${problems}" PARENT_SCOPE)
  endif()
endfunction()

set(all_problems "")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/compiled)
file(COPY ${CASE} DESTINATION ${WORK})
file(COPY ${CASE} DESTINATION ${WORK}/compiled)
run_and_compare(${WORK} ${case_name}.nut "")

# The compiled form, run next to a copy of the source (a script may read itself).
file(WRITE ${WORK}/compiled/write_compiled.nut
     "writeclosuretofile(vargv[1], loadfile(vargv[0]))\n")
execute_process(COMMAND ${SQ} write_compiled.nut ${case_name}.nut ${case_name}.cnut
                WORKING_DIRECTORY ${WORK}/compiled
                RESULT_VARIABLE compile_rc OUTPUT_QUIET ERROR_QUIET TIMEOUT 50)
file(REMOVE ${WORK}/compiled/write_compiled.nut)
file(STRINGS ${CASE} differs REGEX "^// compiled form: differs")
if("${compile_rc}" STREQUAL "0" AND NOT differs)
  run_and_compare(${WORK}/compiled ${case_name}.cnut "compiled form: ")
endif()

if(all_problems)
  message(FATAL_ERROR "${case_name}.nut:\n${all_problems}")
endif()
