# Checks the `sq` runner itself: cmake -DSQ=<runner> -DWORK=<dir> -P runner_test.cmake
# (arguments reach vargv, a script can come from standard input, failures give
# a non-zero exit status, a file that cannot be opened is named on stderr).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(problems "")

function(expect name rc out err want_rc want_out want_err)
  if(NOT "${rc}" STREQUAL "${want_rc}" OR NOT "${out}" STREQUAL "${want_out}"
     OR NOT "${err}" STREQUAL "${want_err}")
    set(problems "${problems}${name}: rc=[${rc}] out=[${out}] err=[${err}]\n" PARENT_SCOPE)
  endif()
endfunction()

file(WRITE ${WORK}/args.nut "local s = \"\" + vargv.len(); foreach (a in vargv) s += \" \" + a; print(s)")
execute_process(COMMAND ${SQ} args.nut first "two words" WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect(args "${rc}" "${out}" "${err}" 0 "2 first two words" "")

file(WRITE ${WORK}/stdin.txt "print(\"from stdin \" + vargv.len())")
execute_process(COMMAND ${SQ} INPUT_FILE ${WORK}/stdin.txt WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect(stdin "${rc}" "${out}" "${err}" 0 "from stdin 0" "")

execute_process(COMMAND ${SQ} missing.nut WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect(missing "${rc}" "${out}" "${err}" 1 "" "sq: missing.nut: cannot open the file\n")

file(WRITE ${WORK}/throws.nut "throw null")
execute_process(COMMAND ${SQ} throws.nut WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect(throws "${rc}" "${out}" "${err}" 1 ""
       "\nAN ERROR HAS OCCURED [unknown]\n\nCALLSTACK\n*FUNCTION [main()] throws.nut line [1]\n\nLOCALS\n[vargv] ARRAY\n[this] TABLE\n")

if(problems)
  message(FATAL_ERROR "${problems}")
endif()
