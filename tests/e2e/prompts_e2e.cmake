# End-to-end runs of the Windows stub's licence and replace dialogs (tests/e2e/prompts_e2e.sh):
# the real stub of this build under Wine, each dialog answered from outside by
# tests/e2e/prompts_ui_driver.cpp. Sanitizer builds are not the stubs as they ship.

if(NOT WIN32 OR NOT TARGET voksfx OR NOT TARGET vok OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()

add_executable(e2e_prompts_driver ${PROJECT_SOURCE_DIR}/tests/e2e/prompts_ui_driver.cpp
                                  ${PROJECT_SOURCE_DIR}/tests/e2e/ui_driver_common.cpp)
target_link_options(e2e_prompts_driver PRIVATE -static)

set(PROMPTS_TESTS)
foreach(CASE license replace)
  add_test(NAME e2e/win32/prompts-${CASE}
           COMMAND ${CMAKE_COMMAND} -E env WINE=${CMAKE_CROSSCOMPILING_EMULATOR}
                   UI_DRIVER=$<TARGET_FILE:e2e_prompts_driver>
                   bash ${PROJECT_SOURCE_DIR}/tests/e2e/prompts_e2e.sh ${CASE}
                   $<TARGET_FILE:voksfx> $<TARGET_FILE:vok>)
  list(APPEND PROMPTS_TESTS e2e/win32/prompts-${CASE})
endforeach()
# Dialogs of one display and prefix: never two at once.
set_tests_properties(${PROMPTS_TESTS} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 RUN_SERIAL TRUE)
