# Precompiled headers: the first target of a kind compiles them and every later one of that
# kind reuses its file, since compiling one per target cost more build time than all the
# linking. gcc ignores a precompiled header made with other flags and reads the headers.
# Every such target compiles with -pthread (the program is threaded anyway), since the
# libraries found through pkg-config bring it, and with it a macro the header must agree on.
function(murmelo_shared_pch target kind)
  target_compile_options(${target} PRIVATE -pthread)
  get_property(_owner GLOBAL PROPERTY ${kind})
  if(_owner)
    target_precompile_headers(${target} REUSE_FROM ${_owner})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set_property(GLOBAL PROPERTY ${kind} ${target})
  endif()
endfunction()

# What the libraries' precompiled header holds.
set(MURMELO_LIBRARY_PCH_HEADERS
  <QtCore/QString> <QtCore/QVariant> <QtCore/QDateTime> <functional> <memory> <optional> <vector>)

# CTest runs every unit test program twice in one process, so that a test leaving something
# behind for the next (an installed service, a line logged once, a bus) fails here rather than
# in a later order. The real-desktop runs keep their own command lines.
set(MURMELO_UNIT_TEST_ARGS --gtest_repeat=2)

# Sanitized code runs two to three times slower. In such a build every test of the calling
# folder gets three times its bound, and so does the test desktop a test runs on (its own
# bound, 150 s unless the test names one).
function(murmelo_scale_test_timeouts)
  if(NOT MURMELO_SANITIZE)
    return()
  endif()
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(_test IN LISTS _tests)
    get_test_property(${_test} TIMEOUT _timeout)
    if(_timeout)
      math(EXPR _timeout "${_timeout} * 3")
      set_tests_properties(${_test} PROPERTIES TIMEOUT ${_timeout})
    endif()
    get_test_property(${_test} ENVIRONMENT _environment)
    if(NOT _environment)
      set(_environment "")
    endif()
    set(_session 150)
    if(_environment MATCHES "MURMELO_DESKTOP_TIMEOUT=([0-9]+)")
      set(_session ${CMAKE_MATCH_1})
      list(FILTER _environment EXCLUDE REGEX "^MURMELO_DESKTOP_TIMEOUT=")
    endif()
    math(EXPR _session "${_session} * 3")
    list(APPEND _environment "MURMELO_DESKTOP_TIMEOUT=${_session}")
    set_tests_properties(${_test} PROPERTIES ENVIRONMENT "${_environment}")
  endforeach()
endfunction()

# Files compiled together, several to a unit (CMake's unity build): most of a file's compile
# time is its headers (read, instantiated and, in the libraries, optimised once per unit rather
# than once per file). So file-local names (static or in an anonymous namespace) must differ
# between the files of one library and between the test files of one program: a clash of one
# signature fails the build, but two of one name with different parameters would overload
# silently. A file that would change the files after it in its unit is compiled alone (found
# when CMake configures, by the lines that `apart` matches): one that includes Xlib's headers
# (None, Bool, Status, KeyPress... as macros) or takes Qt's `signals` macro away for glib, and
# in the libraries also one that defines a macro or brings names in with `using` at file scope.
function(murmelo_unity target batch apart)
  if(batch EQUAL 1)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  foreach(_src ${_sources})
    if(NOT _src MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${_src})
      set(_src ${_dir}/${_src})
    endif()
    file(STRINGS ${_src} _apart REGEX "${apart}" LIMIT_COUNT 1)
    if(_apart)
      set_source_files_properties(${_src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

set(MURMELO_LIBRARY_UNITY_BATCH 8 CACHE STRING "Library files compiled together in one unit (0: all, 1: each alone)")

# A test program builds without optimisation: the tests run for seconds, and the optimiser
# is most of their compile time. Its own files keep line tables only (-g1: a failure's
# backtrace still names file and line), which makes each object about a fifth cheaper to
# compile and a third of the size to link. Its files are compiled together as well (shared
# helpers live in a *TestSupport.h or tests/support).
set(MURMELO_TEST_UNITY_BATCH 8 CACHE STRING "Test files compiled together in one unit (0: all, 1: each alone)")
function(murmelo_test_program target)
  target_compile_options(${target} PRIVATE -O0 -g1)
  murmelo_unity(${target} ${MURMELO_TEST_UNITY_BATCH} "^#(include <X11/|undef signals)")
  if(NOT MURMELO_TEST_UNITY_BATCH EQUAL 1)
    # A unit includes its test files, so GCC takes a fixture in a file's anonymous namespace,
    # the base of that file's tests, for a header's type with internal linkage; the warning
    # is meant for headers.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  murmelo_shared_pch(${target} MURMELO_TEST_PCH <gtest/gtest.h> <QtCore/QString> <functional>)
endfunction()

# One static library per folder: every .cpp in the folder and its sub-folders except *Test.cpp
# goes into the library, every *Test.cpp into one test executable for the folder. Globbing
# keeps new files from needing CMake edits.
function(murmelo_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;INCLUDES" ${ARGN})
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS ${dir}/*Test.cpp)
  set(_src ${_all})
  if(_tests)
    list(REMOVE_ITEM _src ${_tests})
  endif()
  file(GLOB_RECURSE _hdr CONFIGURE_DEPENDS ${dir}/*.h)
  if(NOT _src)
    # A folder whose code has not arrived yet builds nothing.
    return()
  endif()
  add_library(${name} STATIC ${_src} ${_hdr})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  # Under Ninja, moc reruns only when a header it has already seen changes, so a new
  # Q_OBJECT header would get no moc file in an incremental build: when the folder's header
  # list changes, drop the moc step's stamp so that it runs again.
  string(JOIN "\n" _hdr_list ${_hdr})
  set(_hdr_record ${CMAKE_CURRENT_BINARY_DIR}/${name}_headers.txt)
  set(_hdr_old "")
  if(EXISTS ${_hdr_record})
    file(READ ${_hdr_record} _hdr_old)
  endif()
  if(NOT _hdr_old STREQUAL _hdr_list)
    file(WRITE ${_hdr_record} "${_hdr_list}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
  endif()
  if(ARG_INCLUDES)
    target_include_directories(${name} PUBLIC ${ARG_INCLUDES})
  endif()
  # Line tables, not full debug information, in the release build: a stack the stall watch or
  # a crash prints still names each function, file and line, and the libraries compile about
  # a quarter faster (a clean build and the tests have a time budget). A Debug build keeps -g.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
  murmelo_shared_pch(${name} MURMELO_LIBRARY_PCH ${MURMELO_LIBRARY_PCH_HEADERS})
  murmelo_unity(${name} ${MURMELO_LIBRARY_UNITY_BATCH}
    "^(#include <X11/|#undef signals|# *define |using namespace |using [A-Za-z_][A-Za-z0-9_]*::)")
  if(MURMELO_TESTS AND _tests)
    add_executable(${name}_tests ${_tests})
    target_link_libraries(${name}_tests PRIVATE ${name} murmelo_testsupport ${ARG_TEST_DEPS} GTest::gmock)
    murmelo_test_program(${name}_tests)
    add_test(NAME ${name} COMMAND ${name}_tests ${MURMELO_UNIT_TEST_ARGS})
    # Shuffled, so that a service one test leaves installed shows up as another's failure;
    # the seed is printed at the top of the output.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_SHUFFLE=1" TIMEOUT 300)
  endif()
endfunction()

# Every target of the outer build below dir, into out.
function(murmelo_targets_below dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirs})
    murmelo_targets_below(${_sub} _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# The fuzz drivers' own build (tests/fuzz) waits for everything else that "all" builds, so
# that its inner build can take all the jobs the outer one was given.
function(murmelo_fuzz_build_last)
  if(NOT TARGET murmelo_fuzz_build)
    return()
  endif()
  murmelo_targets_below(${PROJECT_SOURCE_DIR} _all)
  set(_before "")
  foreach(_t ${_all})
    get_target_property(_type ${_t} TYPE)
    get_target_property(_apart ${_t} EXCLUDE_FROM_ALL)
    if(_t STREQUAL "murmelo_fuzz_build" OR _type STREQUAL "INTERFACE_LIBRARY" OR _apart)
      continue()
    endif()
    list(APPEND _before ${_t})
  endforeach()
  add_dependencies(murmelo_fuzz_build ${_before})
endfunction()
