# Every test rule lives here, so nothing under tests/ can change the product build.
#
# tests/unit/<subsystem>/*_test.cpp (and its win32/ or posix/ folder) becomes the GoogleTest
# program unit_<subsystem>, linked with that subsystem and the test support library.

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

file(GLOB SUPPORT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp
     ${PROJECT_SOURCE_DIR}/tests/support/${VEXLOR_PLATFORM}/*.cpp)
if(SUPPORT_SOURCES)
  add_library(vex_test_support STATIC ${SUPPORT_SOURCES})
  target_include_directories(vex_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests
                                                     ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vex_test_support PUBLIC vex_fs vex_base gtest)
else()
  add_library(vex_test_support INTERFACE)
  target_include_directories(vex_test_support INTERFACE ${PROJECT_SOURCE_DIR}/tests)
endif()

function(vexlor_test NAME)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${NAME} ${ARG_SOURCES})
  target_link_libraries(${NAME} PRIVATE ${ARG_LIBS} vex_test_support gtest_main)
  target_compile_definitions(${NAME} PRIVATE
                             VEXLOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             VEXLOR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(WIN32)
    target_link_options(${NAME} PRIVATE -static)
    # Tests that open windows share one display and find dialogs by caption: one at a time.
    # The others run in parallel, each in its own Wine process.
    if(NAME STREQUAL "unit_ui" OR NAME STREQUAL "unit_driver")
      set(LOCK RESOURCE_LOCK wine_display)
    else()
      set(LOCK "")
    endif()
    gtest_discover_tests(${NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 180
                         PROPERTIES ${LOCK} TIMEOUT 300)
  else()
    gtest_discover_tests(${NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

set(UNIT_LIBS_base vex_base)
set(UNIT_LIBS_fs vex_fs)
set(UNIT_LIBS_crypt vex_crypt)
set(UNIT_LIBS_ppm vex_ppm)
set(UNIT_LIBS_unpack vex_unpack)
set(UNIT_LIBS_archive vex_archive)
# The decode-ahead tests make their LZ and PPM entries with the archiver's encoders.
set(UNIT_LIBS_extract vex_extract vex_pack)
set(UNIT_LIBS_ui vex_ui)
set(UNIT_LIBS_driver vex_driver)
set(UNIT_LIBS_pack vex_pack)

foreach(SUB base fs crypt ppm unpack archive extract ui driver pack)
  file(GLOB TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/unit/${SUB}/*_test.cpp
       ${PROJECT_SOURCE_DIR}/tests/unit/${SUB}/${VEXLOR_PLATFORM}/*_test.cpp)
  if(TEST_SOURCES)
    vexlor_test(unit_${SUB} SOURCES ${TEST_SOURCES} LIBS ${UNIT_LIBS_${SUB}})
  endif()
endforeach()

# The Windows user-interface tests use the stub's own resources (dialog, strings, manifest).
if(WIN32 AND TARGET unit_ui)
  target_sources(unit_ui PRIVATE ${PROJECT_SOURCE_DIR}/src/ui/win32/voksfx.rc)
endif()

# The Windows build's narrow scans once more under a double-byte ANSI code page (932), which
# Wine takes from the locale.
if(WIN32 AND TARGET unit_fs)
  add_test(NAME unit_fs_dbcs
           COMMAND unit_fs --gtest_filter=Win32CharsetTest.*:CharsetTest.*:PathTest.*:WildcardTest.*)
  set_tests_properties(unit_fs_dbcs PROPERTIES ENVIRONMENT "LC_ALL=ja_JP.UTF-8;VEXLOR_EXPECT_ACP=932"
                                               TIMEOUT 300)
endif()

# Round trips: the archiver writes, the extractor reads back.
file(GLOB ROUNDTRIP_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/roundtrip/*_test.cpp)
if(ROUNDTRIP_SOURCES)
  vexlor_test(roundtrip SOURCES ${ROUNDTRIP_SOURCES}
              LIBS vex_pack vex_extract vex_ui vex_archive vex_unpack vex_ppm vex_crypt vex_fs
                   vex_base)
endif()

# End-to-end tests of vok and both stubs, and checks on the built images.
file(GLOB E2E_RULES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/e2e/*.cmake)
foreach(RULE ${E2E_RULES})
  include(${RULE})
endforeach()

# Benchmarks build with the tests (they are run by hand or by scripts/bench.sh).
file(GLOB BENCH_RULES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.cmake)
foreach(RULE ${BENCH_RULES})
  include(${RULE})
endforeach()
