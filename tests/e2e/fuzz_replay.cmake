# The fuzz corpora as ordinary tests: fuzz_replay/<target> runs every input of
# fuzz/corpus/<target>/ and of fuzz/findings/<target>/ (the fixed findings, kept as regression
# inputs) once through the target with the replay driver, in every build (gcc, the sanitizer
# build, and the Windows build under Wine).
include(${PROJECT_SOURCE_DIR}/fuzz/targets.cmake)

# The targets write each input to a scratch file in the working folder. scripts/fuzz.sh fuzzes
# in /dev/shm, where any position below 2^63 can be sought; replaying there too keeps a damaged
# header's far-away block an early end, not the seek error that ext4 gives beyond 16 TB.
set(VEXLOR_REPLAY_FOLDER ${CMAKE_CURRENT_BINARY_DIR})
if(IS_DIRECTORY /dev/shm)
  set(VEXLOR_REPLAY_FOLDER /dev/shm)
endif()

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
           WORKING_DIRECTORY ${VEXLOR_REPLAY_FOLDER})
  if(WIN32)
    set_tests_properties(fuzz_replay/${NAME} PROPERTIES TIMEOUT 600)
  else()
    set_tests_properties(fuzz_replay/${NAME} PROPERTIES TIMEOUT 600)
  endif()
endforeach()
