# e2e/win32/dialogs-<case>: the Windows stub's dialogs under Wine (tests/e2e/dialogs_e2e.sh),
# answered by tests/e2e/dialogs_ui_driver.cpp, which also compares each dialog with its
# template (tests/e2e/dialogs_templates.cpp). Screenshots go to artifacts/dialogs/.
# The archives are made by a native vok when one is found (VEXLOR_NATIVE_VOK, by default the
# native preset's), else by vok.exe under Wine.

if(NOT WIN32 OR NOT TARGET voksfx OR NOT TARGET vok OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()

find_program(VEXLOR_PYTHON NAMES python3 python REQUIRED)
set(VEXLOR_NATIVE_VOK ${PROJECT_SOURCE_DIR}/build/native/vok
    CACHE FILEPATH "a native vok that makes the archives of the dialog tests")

add_executable(e2e_dialog_driver ${PROJECT_SOURCE_DIR}/tests/e2e/dialogs_ui_driver.cpp
                                 ${PROJECT_SOURCE_DIR}/tests/e2e/dialogs_templates.cpp
                                 ${PROJECT_SOURCE_DIR}/tests/e2e/ui_driver_common.cpp)
target_link_options(e2e_dialog_driver PRIVATE -static)

set(DIALOGS_TESTS)
foreach(CASE default browse licence replace rename cancel errors silent templates)
  set(NAME e2e/win32/dialogs-${CASE})
  add_test(NAME ${NAME}
           COMMAND ${CMAKE_COMMAND} -E env WINE=${CMAKE_CROSSCOMPILING_EMULATOR}
                   UI_DRIVER=$<TARGET_FILE:e2e_dialog_driver> PYTHON=${VEXLOR_PYTHON}
                   NATIVE_VOK=${VEXLOR_NATIVE_VOK}
                   bash ${PROJECT_SOURCE_DIR}/tests/e2e/dialogs_e2e.sh ${CASE}
                   $<TARGET_FILE:voksfx>
                   $<TARGET_FILE:vok>
                   ${CMAKE_BINARY_DIR}/artifacts/dialogs)
  list(APPEND DIALOGS_TESTS ${NAME})
endforeach()
# One display and prefix, dialogs found by caption: never beside another display test.
set_tests_properties(${DIALOGS_TESTS} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
                                                 RESOURCE_LOCK wine_display)
