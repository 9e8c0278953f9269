# The libFuzzer programs (fuzz preset: clang, ASan and UBSan). scripts/fuzz.sh builds and runs
# them; the replay of their corpora in ordinary builds is tests/e2e/fuzz_replay.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)

# fuzz_heap.cpp takes the place of the product's memory wrappers (see there why).
foreach(NAME ${VEXLOR_FUZZ_TARGETS})
  vexlor_fuzz_executable(fuzz_${NAME} ${NAME} ${CMAKE_CURRENT_LIST_DIR}/fuzz_heap.cpp)
  target_link_options(fuzz_${NAME} PRIVATE -fsanitize=fuzzer)
endforeach()
add_custom_target(fuzz_all)
foreach(NAME ${VEXLOR_FUZZ_TARGETS})
  add_dependencies(fuzz_all fuzz_${NAME})
endforeach()
