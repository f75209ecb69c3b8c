# tessel_add_test(NAME SOURCES a_test.cc ... LIBS lib ...
#                 [DEFINITIONS NAME=value ...] [DEPENDS target ...] [LABELS l ...]
#                 [FIXTURES fixture ...] [ENVIRONMENT VAR=value ...])
# One GoogleTest executable registered with CTest, test by test. Nothing is
# made when tests are off, so pass definitions and dependencies here rather
# than on the target afterwards. FIXTURES names CTest fixtures (FIXTURES_SETUP
# of other tests) that every test of the executable requires.
function(tessel_add_test name)
  if(NOT TESSEL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;DEFINITIONS;DEPENDS;FIXTURES;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(T_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${T_LABELS}" FIXTURES_REQUIRED "${T_FIXTURES}" ENVIRONMENT "${T_ENVIRONMENT}"
    DISCOVERY_TIMEOUT 60)
endfunction()
