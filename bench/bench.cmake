# Micro benchmarks: every bench/micro/*.cpp goes into the Google Benchmark program bench_micro,
# linked with the subsystem libraries. Run it by hand (build/<preset>/bench_micro); it prints
# each throughput next to the memcpy throughput measured in the same run.

find_package(benchmark QUIET)
file(GLOB BENCH_MICRO_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/micro/*.cpp)
if(benchmark_FOUND AND BENCH_MICRO_SOURCES AND NOT WIN32)
  add_executable(bench_micro ${BENCH_MICRO_SOURCES})
  target_include_directories(bench_micro PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  # The optimised build of the libraries, whatever the preset: timings of a debug build mean
  # nothing.
  target_compile_options(bench_micro PRIVATE -O2)
  foreach(LIB vex_pack vex_extract vex_archive vex_unpack vex_ppm vex_crypt vex_fs vex_base)
    if(TARGET ${LIB})
      target_link_libraries(bench_micro PRIVATE ${LIB})
    endif()
  endforeach()
  target_link_libraries(bench_micro PRIVATE benchmark::benchmark)
endif()

# The LZ peer benchmark (gzip, xz, zstd, libdeflate).
include(${PROJECT_SOURCE_DIR}/bench/peers/peers.cmake OPTIONAL)
