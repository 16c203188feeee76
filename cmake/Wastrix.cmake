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

# Every warning of the project's own code stops the build.
set(WASTRIX_WARNINGS -Wall -Wextra -Wpedantic -Werror)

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

# Unity builds: each library and test binary is compiled in batches of its
# units, so that the headers and the inline and template code they share are
# compiled once a batch instead of once a unit. Each test unit's body stands in
# a namespace of its own (WASTRIX_TEST_UNIT, unique per unit in a batch), so
# that the helpers two units name alike do not meet; in a library, the names
# a unit keeps to itself are unique within its folder.
option(WASTRIX_UNITY "Compile each library and test binary in batches of its units" ON)
set(WASTRIX_UNITY_BATCH 8 CACHE STRING "Units in one batch of a unity build")
function(wastrix_unity target)
  if(WASTRIX_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${WASTRIX_UNITY_BATCH}
                                               UNITY_BUILD_UNIQUE_ID WASTRIX_TEST_UNIT)
    # A fixture in a unit's anonymous namespace is the base of the tests beside
    # it; in a batch the unit is an included file, which this warning takes for
    # a header shared between units.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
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
  # Batches, as the test binaries are (the names the units of one folder keep
  # to themselves are unique within it); a type of a unit's own in a member of
  # its class is no header's type shared between units.
  if(WASTRIX_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${WASTRIX_UNITY_BATCH})
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
