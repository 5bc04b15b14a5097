# kavelo_add_test(<name> SOURCES ... LIBS ...)
# One gtest binary per unit; every test case becomes a CTest test that runs offscreen.
function(kavelo_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} kavelo_test_main GTest::gtest GTest::gmock Qt6::Test)
  kavelo_add_version_note(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    # One variable only: the discovery writes the properties out as a plain list, so a second
    # "A=B" would be read as a property name. scripts/test sets the sanitizer options.
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
               TIMEOUT 300)
endfunction()
