# e2e/<system>/messages: translated self-extractors (tests/e2e/messages_e2e.sh): vok messages
# --template, vok sfx --messages with the shipped translations, and the real stub of this build
# showing them; under Wine tests/e2e/messages_ui_driver.cpp reads the start dialog's texts.
# Sanitizer builds are not the stubs as they ship.

if(NOT TARGET voksfx OR NOT TARGET vok OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()

if(WIN32)
  set(MESSAGES_SYSTEM win32)
  add_executable(e2e_messages_driver ${PROJECT_SOURCE_DIR}/tests/e2e/messages_ui_driver.cpp
                                      ${PROJECT_SOURCE_DIR}/tests/e2e/ui_driver_common.cpp)
  target_link_options(e2e_messages_driver PRIVATE -static)
  set(MESSAGES_ENV WINE=${CMAKE_CROSSCOMPILING_EMULATOR}
                   UI_DRIVER=$<TARGET_FILE:e2e_messages_driver>)
else()
  set(MESSAGES_SYSTEM linux)
  set(MESSAGES_ENV)
endif()

add_test(NAME e2e/${MESSAGES_SYSTEM}/messages
         COMMAND ${CMAKE_COMMAND} -E env ${MESSAGES_ENV}
                 bash ${PROJECT_SOURCE_DIR}/tests/e2e/messages_e2e.sh ${MESSAGES_SYSTEM}
                 $<TARGET_FILE:voksfx> $<TARGET_FILE:vok> ${PROJECT_SOURCE_DIR}/translations)
set_tests_properties(e2e/${MESSAGES_SYSTEM}/messages PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
if(WIN32)
  # Dialogs of one display and prefix: never two at once.
  set_tests_properties(e2e/${MESSAGES_SYSTEM}/messages PROPERTIES RUN_SERIAL TRUE)
endif()
