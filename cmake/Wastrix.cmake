# Shared build rules of the Wastrix targets.

# ccache where it is installed (CCACHE_DISABLE=1 turns it off). Paths are
# taken relative to the source tree and the build folder is left out of the
# hash, so another clone of the tree (CI's) reuses the builds of this one; the
# precompiled headers need the sloppiness.
find_program(WASTRIX_CCACHE ccache)
if(WASTRIX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(WASTRIX_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${WASTRIX_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${WASTRIX_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${WASTRIX_LAUNCHER})
endif()

# mold links where it is installed: the test binaries are large, and the
# default linker spends most of a rebuild on them.
find_program(WASTRIX_MOLD mold)
if(WASTRIX_MOLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-fuse-ld=mold)
endif()

# The project's own code is compiled with these warnings. They stop the builds
# the project runs itself (make test and CI turn WASTRIX_WERROR on), so that no
# warning lands; a plain build, make run and make package keep them warnings,
# so that a newer compiler's new warning does not stop a user or a packager.
option(WASTRIX_WERROR "Stop the build on a warning in the project's own code" OFF)
set(WASTRIX_WARNINGS -Wall -Wextra -Wpedantic)
if(WASTRIX_WERROR)
  list(APPEND WASTRIX_WARNINGS -Werror)
endif()

if(WASTRIX_SANITIZE)
  set(WASTRIX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${WASTRIX_SANITIZER_FLAGS} -O1 -g1)
  add_link_options(${WASTRIX_SANITIZER_FLAGS})
endif()

# The fuzz targets: every library gets libFuzzer's coverage and the
# sanitizers, which clang alone gives.
if(WASTRIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "WASTRIX_FUZZ needs clang: tools/install-deps --fuzz, then "
                        "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ in a build folder of its own")
  endif()
  set(WASTRIX_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  add_compile_options(${WASTRIX_FUZZ_FLAGS} -O1 -g)
  add_link_options(-fsanitize=address,undefined)
endif()

# Unity builds: each test binary is compiled in batches of its units, so that
# the headers and the inline and template code they share are compiled once a
# batch instead of once a unit: a test unit shares most of its compile with
# its batch. Each test unit's body stands in a namespace of its own
# (WASTRIX_TEST_UNIT, unique per unit in a batch), so that the helpers two
# units name alike do not meet. The libraries and the test kit are compiled
# unit by unit: batches would halve their compile, but checking each of their
# units on its own (below) costs as much again.
option(WASTRIX_UNITY "Compile each test binary in batches of its units" ON)
set(WASTRIX_UNITY_BATCH 8 CACHE STRING "Units in one batch of a unity build")

# A batch hides what a unit fails to include when an earlier unit of the batch
# includes it. With WASTRIX_UNIT_CHECK (on in make test and CI) every unit of a
# target built in batches is compiled once more on its own, for its syntax only,
# over the same precompiled header, and the build fails on a unit that leans on
# a neighbour. A unit is checked once, by the first target that has it, and
# checked again when it or a header it includes changes.
option(WASTRIX_UNIT_CHECK "Compile each unit of a unity build on its own too, for its syntax only" OFF)
set(WASTRIX_SYNTAX_ONLY ${CMAKE_CURRENT_LIST_DIR}/compile-syntax-only)
function(wastrix_check_units target)
  if(WASTRIX_UNIT_CHECK)
    # At the end of the folder, when the target has all its sources and flags.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL wastrix_check_units_now [[${target}]])")
  endif()
endfunction()
function(wastrix_check_units_now target)
  get_target_property(sources ${target} SOURCES)
  get_property(checked GLOBAL PROPERTY WASTRIX_CHECKED_UNITS)
  set(units)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE)
    if(path MATCHES "\\.(cpp|cxx|cc)$" AND NOT path IN_LIST checked)
      list(APPEND units ${path})
      list(APPEND checked ${path})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY WASTRIX_CHECKED_UNITS ${checked})
  if(NOT units)
    return()
  endif()
  set(check ${target}_units_alone)
  add_library(${check} OBJECT ${units})
  # Through ccache too, where the build uses it: a unit checked before, in
  # this tree or another clone, is not compiled again.
  set(launcher ${WASTRIX_SYNTAX_ONLY} ${WASTRIX_LAUNCHER})
  set_target_properties(${check} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF
                                            CXX_COMPILER_LAUNCHER "${launcher}")
  foreach(property LINK_LIBRARIES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(value_${property} ${target} ${property})
    if(NOT value_${property})
      set(value_${property})
    endif()
  endforeach()
  target_link_libraries(${check} PRIVATE ${value_LINK_LIBRARIES})
  target_include_directories(${check} PRIVATE ${value_INCLUDE_DIRECTORIES})
  target_compile_definitions(${check} PRIVATE ${value_COMPILE_DEFINITIONS} WASTRIX_TEST_UNIT=test_unit)
  target_compile_options(${check} PRIVATE ${value_COMPILE_OPTIONS})
  get_target_property(owner ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  get_target_property(headers ${target} PRECOMPILE_HEADERS)
  if(owner)
    target_precompile_headers(${check} REUSE_FROM ${owner})
  elseif(headers)
    target_precompile_headers(${check} REUSE_FROM ${target})
  endif()
endfunction()
function(wastrix_unity target)
  if(WASTRIX_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${WASTRIX_UNITY_BATCH}
                                               UNITY_BUILD_UNIQUE_ID WASTRIX_TEST_UNIT)
    # A fixture in a unit's anonymous namespace is the base of the tests beside
    # it; in a batch the unit is an included file, which GCC's warning takes
    # for a header shared between units.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    wastrix_check_units(${target})
  else()
    target_compile_definitions(${target} PRIVATE WASTRIX_TEST_UNIT=test_unit)
  endif()
endfunction()

# Precompiled headers: most of the build time goes to them. Each kind is
# compiled once, by the first target of that kind, and the others take it
# from there (their other flags are the same).
function(wastrix_precompile target kind)
  if(kind STREQUAL "tests")
    set(owner wastrix_testkit)
    set(header pch_tests.h)
  elseif(kind STREQUAL "widgets")
    set(owner wastrix_ui)
    set(header pch_widgets.h)
  else()
    set(owner wastrix_platform)
    set(header pch_core.h)
  endif()
  if(TARGET ${owner} AND NOT target STREQUAL owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/${header})
  endif()
endfunction()

# wastrix_library(<folder> [WIDGETS] DEPENDS <targets...>)
# One static library per source folder, from every source file in it.
function(wastrix_library folder)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  # A folder's main.cpp is its executable's, not the library's.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(target wastrix_${folder})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${WASTRIX_WARNINGS})
  target_compile_definitions(${target} PUBLIC
    WASTRIX_VERSION="${PROJECT_VERSION}" QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  if(ARG_WIDGETS)
    wastrix_precompile(${target} widgets)
  else()
    wastrix_precompile(${target} core)
  endif()
endfunction()
