# The fuzz corpora as ordinary tests: fuzz_replay/<target> runs every input of
# fuzz/corpus/<target>/ and of fuzz/findings/<target>/ (the fixed findings, kept as regression
# inputs) once through the target with the replay driver, in every build (gcc, the sanitizer
# build, and the Windows build under Wine).
include(${PROJECT_SOURCE_DIR}/fuzz/targets.cmake)

foreach(NAME ${VEXLOR_FUZZ_TARGETS})
  vexlor_fuzz_executable(fuzz_replay_${NAME} ${NAME} ${VEXLOR_FUZZ_DIR}/replay_main.cpp)
  set(CORPUS ${VEXLOR_FUZZ_DIR}/corpus/${NAME})
  set(FINDINGS "")
  if(EXISTS ${VEXLOR_FUZZ_DIR}/findings/${NAME})
    set(FINDINGS ${VEXLOR_FUZZ_DIR}/findings/${NAME})
  endif()
  if(WIN32)
    set(CORPUS "Z:${CORPUS}")
    if(FINDINGS)
      set(FINDINGS "Z:${FINDINGS}")
    endif()
  endif()
  add_test(NAME fuzz_replay/${NAME} COMMAND fuzz_replay_${NAME} ${CORPUS} ${FINDINGS}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(WIN32)
    set_tests_properties(fuzz_replay/${NAME} PROPERTIES TIMEOUT 600)
  else()
    set_tests_properties(fuzz_replay/${NAME} PROPERTIES TIMEOUT 600)
  endif()
endforeach()
