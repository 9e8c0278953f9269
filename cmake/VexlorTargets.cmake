# Helpers that turn the folder tree into targets.
#
# vexlor_subsystem(NAME DEPENDS ...): every src/NAME/*.cpp plus the platform folder
# (src/NAME/win32 or src/NAME/posix, or POSIX_FOLDER) becomes the static library vex_NAME. Entry points
# (main.cpp, win_main.cpp) and the stub-only operator new are left to the product targets.
# The DEPENDS list is the layer picture: a subsystem sees only what it depends on.

if(WIN32)
  set(VEXLOR_PLATFORM win32)
else()
  set(VEXLOR_PLATFORM posix)
endif()

set(VEXLOR_ENTRY_FILES_REGEX "/(main|win_main|operator_new)\\.cpp$")

function(vexlor_subsystem NAME)
  cmake_parse_arguments(ARG "" "POSIX_FOLDER" "DEPENDS" ${ARGN})
  # A subsystem may name its Linux folder otherwise (ui/console).
  set(PLATFORM_FOLDER ${VEXLOR_PLATFORM})
  if(ARG_POSIX_FOLDER AND NOT WIN32)
    set(PLATFORM_FOLDER ${ARG_POSIX_FOLDER})
  endif()
  file(GLOB SOURCES CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/${NAME}/*.cpp
       ${PROJECT_SOURCE_DIR}/src/${NAME}/${PLATFORM_FOLDER}/*.cpp)
  list(FILTER SOURCES EXCLUDE REGEX "${VEXLOR_ENTRY_FILES_REGEX}")
  if(SOURCES)
    add_library(vex_${NAME} STATIC ${SOURCES})
    target_include_directories(vex_${NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(vex_${NAME} PRIVATE ${VEXLOR_WARNINGS} ${VEXLOR_CORE_FLAGS})
    foreach(DEP ${ARG_DEPENDS})
      target_link_libraries(vex_${NAME} PUBLIC vex_${DEP})
    endforeach()
  else()
    add_library(vex_${NAME} INTERFACE)
    target_include_directories(vex_${NAME} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    foreach(DEP ${ARG_DEPENDS})
      target_link_libraries(vex_${NAME} INTERFACE vex_${DEP})
    endforeach()
  endif()
  if(WIN32 AND TARGET vex_${NAME})
    get_target_property(TYPE vex_${NAME} TYPE)
    if(TYPE STREQUAL "STATIC_LIBRARY")
      target_compile_definitions(vex_${NAME} PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX
                                                    _WIN32_WINNT=0x0600 WINVER=0x0600)
    endif()
  endif()
endfunction()
