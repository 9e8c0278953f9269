# The peer benchmark: bench/run.sh builds and runs it over the corpus of bench/peers/make_corpus.sh.
if(NOT WIN32)
  add_executable(lz_peer_bench ${PROJECT_SOURCE_DIR}/bench/peers/lz_peer_bench.cpp)
  target_compile_options(lz_peer_bench PRIVATE -O2)
  target_link_libraries(lz_peer_bench PRIVATE vex_pack vex_unpack vex_base ${CMAKE_DL_LIBS})
endif()
