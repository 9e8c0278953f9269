# The fuzz targets and what each one links. Read by fuzz/fuzz.cmake (the libFuzzer programs of
# the fuzz preset) and by tests/e2e/fuzz_replay.cmake (the corpus replay in every build), so a
# target is added in one place. Target NAME is fuzz/NAME_fuzz.cpp; its corpus is
# fuzz/corpus/NAME/.
include_guard(GLOBAL)

set(VEXLOR_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

set(VEXLOR_FUZZ_TARGETS
    lz_stream
    ppm_stream
    filter_records
    filter_vm
    vm_vs_native
    roundtrip_lz
    roundtrip_ppm
    roundtrip_filters
    archive_reader
    header_crypto
    script_reader
    message_block
    safe_path
    sub_block_data
    stream_name
    security_descriptor)

set(VEXLOR_FUZZ_LIBS_lz_stream vex_unpack)
set(VEXLOR_FUZZ_LIBS_ppm_stream vex_unpack)
set(VEXLOR_FUZZ_LIBS_filter_records vex_unpack)
set(VEXLOR_FUZZ_LIBS_filter_vm vex_unpack)
set(VEXLOR_FUZZ_LIBS_vm_vs_native vex_pack vex_unpack)
set(VEXLOR_FUZZ_LIBS_roundtrip_lz vex_pack vex_unpack)
set(VEXLOR_FUZZ_LIBS_roundtrip_ppm vex_pack vex_unpack)
set(VEXLOR_FUZZ_LIBS_roundtrip_filters vex_pack vex_unpack)
set(VEXLOR_FUZZ_LIBS_archive_reader vex_extract vex_archive vex_unpack vex_crypt vex_fs)
set(VEXLOR_FUZZ_LIBS_header_crypto vex_archive vex_crypt vex_fs)
set(VEXLOR_FUZZ_LIBS_script_reader vex_driver)
set(VEXLOR_FUZZ_LIBS_message_block vex_ui)
set(VEXLOR_FUZZ_LIBS_safe_path vex_fs)
set(VEXLOR_FUZZ_LIBS_sub_block_data vex_extract vex_archive vex_unpack vex_crypt vex_fs)
set(VEXLOR_FUZZ_LIBS_stream_name vex_extract)
set(VEXLOR_FUZZ_LIBS_security_descriptor vex_extract)

# Built like the core (no RTTI), with the project's warnings.
if(NOT TARGET vex_fuzz_support)
  add_library(vex_fuzz_support STATIC ${VEXLOR_FUZZ_DIR}/fuzz_support.cpp)
  target_include_directories(vex_fuzz_support PUBLIC ${VEXLOR_FUZZ_DIR})
  target_compile_options(vex_fuzz_support PRIVATE ${VEXLOR_WARNINGS} -fno-rtti)
  target_link_libraries(vex_fuzz_support PUBLIC vex_unpack vex_fs vex_base)
endif()

# vexlor_fuzz_executable(EXE NAME EXTRA_SOURCES...): target NAME with the given main (the
# replay driver) or, without one, for libFuzzer's own main.
function(vexlor_fuzz_executable EXE NAME)
  add_executable(${EXE} ${VEXLOR_FUZZ_DIR}/${NAME}_fuzz.cpp ${ARGN})
  target_compile_options(${EXE} PRIVATE ${VEXLOR_WARNINGS} -fno-rtti)
  target_link_libraries(${EXE} PRIVATE vex_fuzz_support ${VEXLOR_FUZZ_LIBS_${NAME}})
  if(WIN32)
    target_link_options(${EXE} PRIVATE -static)
  endif()
endfunction()

# The seed writer (fuzz/make_seeds.cpp, run by scripts/fuzz.sh --make-seeds); native only.
if(NOT WIN32 AND NOT TARGET fuzz_make_seeds)
  add_executable(fuzz_make_seeds ${VEXLOR_FUZZ_DIR}/make_seeds.cpp)
  target_compile_options(fuzz_make_seeds PRIVATE ${VEXLOR_WARNINGS} -fno-rtti)
  target_link_libraries(fuzz_make_seeds PRIVATE vex_pack vex_unpack vex_fs vex_base)
endif()
