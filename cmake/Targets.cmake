# The three kinds of target: a library, a test program and a benchmark.
#
# Each takes the .h and .cpp files of its folder (RECURSE: and of the folders below), or the given SOURCES.
# QT marks a target that uses Qt: it is given moc and Qt's precompiled headers.

include(GoogleTest)

set(FENWA_STANDARD_HEADERS
    <algorithm> <array> <atomic> <chrono> <condition_variable> <coroutine> <deque> <expected> <filesystem>
    <functional> <map> <memory> <mutex> <optional> <ranges> <set> <span> <sstream> <string> <thread>
    <unordered_map> <unordered_set> <variant> <vector> <fmt/format.h>)

# Defines a target that exists for its precompiled headers, which other targets reuse.
function(fenwa_precompile name)
  cmake_parse_arguments(arg "" "" "HEADERS;LINK" ${ARGN})
  if(NOT FENWA_PCH)
    return()
  endif()
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/empty.cpp" CONTENT "")
  add_library(pch_${name} OBJECT "${PROJECT_BINARY_DIR}/empty.cpp")
  target_link_libraries(pch_${name} PRIVATE fmt::fmt ${arg_LINK})
  target_precompile_headers(pch_${name} PRIVATE ${FENWA_STANDARD_HEADERS} ${arg_HEADERS})
endfunction()

fenwa_precompile(std)
if(FENWA_DESKTOP)
  fenwa_precompile(qt HEADERS <QApplication> <QBoxLayout> <QDateTime> <QLabel> <QPainter> <QPainterPath>
                   <QPointer> <QProperty> <QTimer> <QUrl> <QWidget> <QtEvents> LINK Qt6::Widgets)
endif()

# Adds every folder below this one that has a CMakeLists.txt.
function(fenwa_add_folders)
  file(GLOB lists CONFIGURE_DEPENDS "*/CMakeLists.txt")
  foreach(list IN LISTS lists)
    get_filename_component(folder "${list}" DIRECTORY)
    if(FENWA_DESKTOP OR NOT folder MATCHES "/desktop$")
      add_subdirectory("${folder}")
    endif()
  endforeach()
endfunction()

# What all three kinds share; reads the caller's arg_ variables.
function(_fenwa_configure target)
  if(NOT arg_SOURCES AND arg_RECURSE)
    file(GLOB_RECURSE arg_SOURCES CONFIGURE_DEPENDS "*.h" "*.cpp")
  elseif(NOT arg_SOURCES)
    file(GLOB arg_SOURCES CONFIGURE_DEPENDS "*.h" "*.cpp")
  endif()
  target_sources(${target} PRIVATE ${arg_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC fmt::fmt ${arg_LINK} PRIVATE ${arg_PRIVATE})
  set(pch pch_std)
  if(arg_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOGEN_ORIGIN_DEPENDS OFF)
    target_link_libraries(${target} PUBLIC Qt6::Core)
    set(pch pch_qt)
    if(FENWA_PCH)
      # A precompiled header serves only targets that define the macros it was built with.
      target_compile_definitions(${target} PRIVATE QT_GUI_LIB QT_WIDGETS_LIB)
      target_include_directories(${target} SYSTEM PRIVATE ${Qt6Gui_INCLUDE_DIRS} ${Qt6Widgets_INCLUDE_DIRS})
    endif()
  endif()
  if(FENWA_PCH)
    target_precompile_headers(${target} REUSE_FROM ${pch})
  endif()
endfunction()

# fenwa_library(name [QT] [RECURSE] [SOURCES …] [LINK public libraries…] [PRIVATE private libraries…])
# Others link it as fenwa::name.
function(fenwa_library name)
  cmake_parse_arguments(arg "QT;RECURSE" "" "SOURCES;LINK;PRIVATE" ${ARGN})
  add_library(${name} STATIC)
  add_library(fenwa::${name} ALIAS ${name})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  _fenwa_configure(${name})
  string(JOIN "|" entry ${name} "${CMAKE_CURRENT_SOURCE_DIR}" ${arg_LINK} ${arg_PRIVATE})
  set_property(GLOBAL APPEND_STRING PROPERTY FENWA_LIBRARIES "${entry}\n")
endfunction()

# Makes the build fail when one of the libraries defined so far includes a header that it does not link.
function(fenwa_check_layers)
  get_property(libraries GLOBAL PROPERTY FENWA_LIBRARIES)
  file(WRITE "${PROJECT_BINARY_DIR}/libraries.txt" "${libraries}")
  add_custom_target(layers ALL COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/cmake/check_layers.py"
                    "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/libraries.txt" VERBATIM)
endfunction()

# fenwa_test(name LABEL label [QT] [RECURSE] [SOURCES …] [LINK …] [NEEDS programs it starts…])
# Every case runs as a process of its own. A QT test links its own main().
function(fenwa_test name)
  cmake_parse_arguments(arg "QT;RECURSE" "LABEL" "SOURCES;LINK;NEEDS" ${ARGN})
  add_executable(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/tests/bin")
  list(APPEND arg_LINK fenwa::test_support GTest::gmock)
  if(NOT arg_QT)
    list(APPEND arg_LINK GTest::gtest_main)
  endif()
  _fenwa_configure(${name})
  if(arg_NEEDS)
    add_dependencies(${name} ${arg_NEEDS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES LABELS ${arg_LABEL} TIMEOUT 300)
endfunction()

# fenwa_bench(name [QT] [SOURCES …] [LINK …] [NEEDS …])
# Built by the target "benchmarks"; scripts/bench runs every program in bench/bin.
function(fenwa_bench name)
  cmake_parse_arguments(arg "QT" "" "SOURCES;LINK;NEEDS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bench/bin")
  list(APPEND arg_LINK fenwa::bench_support)
  _fenwa_configure(${name})
  if(arg_NEEDS)
    add_dependencies(${name} ${arg_NEEDS})
  endif()
  add_dependencies(benchmarks ${name})
endfunction()

# fenwa_embed(target function file): gives the target `std::string_view fenwa::embedded::function()`, the
# bytes of the file. The target declares the function where it uses it.
function(fenwa_embed target function file)
  set(script "${PROJECT_SOURCE_DIR}/cmake/embed.py")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/embedded_${function}.cpp")
  add_custom_command(OUTPUT "${source}" DEPENDS "${file}" "${script}"
                     COMMAND Python3::Interpreter "${script}" ${function} "${file}" "${source}" VERBATIM)
  target_sources(${target} PRIVATE "${source}")
endfunction()
