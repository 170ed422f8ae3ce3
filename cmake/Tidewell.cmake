# tidewell_library(<target> DIR <folder> [LIBS <libs>...] [EXCLUDE <regex>])
# A static library from every .cpp/.h of a folder (not its sub-folders), so
# adding a source file never needs an edit here.
function(tidewell_library target)
  cmake_parse_arguments(TL "" "DIR;EXCLUDE" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${TL_DIR}/*.cpp ${TL_DIR}/*.h ${TL_DIR}/*.c)
  if(TL_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "${TL_EXCLUDE}")
  endif()
  set(_has_cpp FALSE)
  foreach(_s ${_srcs})
    if(_s MATCHES "\\.(cpp|c)$")
      set(_has_cpp TRUE)
    endif()
  endforeach()
  if(_has_cpp)
    add_library(${target} STATIC ${_srcs})
    target_include_directories(${target} PUBLIC ${TL_DIR})
    target_link_libraries(${target} PUBLIC ${TL_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${TL_DIR})
    target_link_libraries(${target} INTERFACE ${TL_LIBS})
  endif()
endfunction()

# tidewell_test(<name> [SERIAL] SOURCES <files>... [LIBS <libs>...] LABELS <tier> [TIMEOUT <s>]
#               [INPUTS <files>...])
# A Qt Test executable registered with CTest. Tests get the source and build
# folders in the environment so they can lay a private install tree. SERIAL:
# the test measures real time (serial lines, frames) and runs alone.
# INPUTS (Qt Quick test files): one test per file, <name>_<file name without
# "tst_" and extension>, the executable run with -input <file>, each with
# its own TIMEOUT; no test of the executable as a whole.
# Names: tst_<name> in lower case, the executable and the ctest alike.
# Tier (exactly one label): unit (no process, bus or display), db (a real
# encrypted file), bus, serial (pseudo-terminals), gui (a display), system
# (whole programs). `scripts/test -L unit` runs the fast tier.
set(TIDEWELL_TEST_TIERS unit db bus serial gui system)
function(tidewell_check_test_name name labels)
  if(NOT name MATCHES "^tst_[a-z0-9_]+$")
    message(FATAL_ERROR "test ${name}: tests are named tst_<name> in lower case")
  endif()
  list(LENGTH labels _n)
  list(FIND TIDEWELL_TEST_TIERS "${labels}" _tier)
  if(NOT _n EQUAL 1 OR _tier EQUAL -1)
    message(FATAL_ERROR "test ${name}: one tier label of ${TIDEWELL_TEST_TIERS}, not '${labels}'")
  endif()
endfunction()

# tidewell_add_test(<name> <tier> COMMAND...): a test that is not a Qt Test
# executable of ours (a script, a linter), under the same rules.
function(tidewell_add_test name tier)
  tidewell_check_test_name(${name} "${tier}")
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS ${tier}
    ENVIRONMENT "TIDEWELL_SOURCE_DIR=${PROJECT_SOURCE_DIR};TIDEWELL_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

function(tidewell_test name)
  cmake_parse_arguments(TT "SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;INPUTS" ${ARGN})
  tidewell_check_test_name(${name} "${TT_LABELS}")
  add_executable(${name} ${TT_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test tidewell_testsupport ${TT_LIBS})
  set(_tests)
  if(TT_INPUTS)
    foreach(_input ${TT_INPUTS})
      get_filename_component(_stem ${_input} NAME_WE)
      string(REGEX REPLACE "^tst_" "" _stem ${_stem})
      tidewell_check_test_name(${name}_${_stem} "${TT_LABELS}")
      add_test(NAME ${name}_${_stem} COMMAND ${name} -input ${_input})
      list(APPEND _tests ${name}_${_stem})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(_tests ${name})
  endif()
  if(NOT TT_TIMEOUT)
    set(TT_TIMEOUT 120)
  endif()
  set_tests_properties(${_tests} PROPERTIES TIMEOUT ${TT_TIMEOUT}
    ENVIRONMENT "TIDEWELL_SOURCE_DIR=${PROJECT_SOURCE_DIR};TIDEWELL_BUILD_DIR=${PROJECT_BINARY_DIR}")
  if(TT_SERIAL)
    set_tests_properties(${_tests} PROPERTIES RUN_SERIAL TRUE)
  endif()
  if(TT_LABELS)
    set_tests_properties(${_tests} PROPERTIES LABELS "${TT_LABELS}")
  endif()
endfunction()
