# The Windows test clients, built by the cross build of com/ beside
# TSSL16.EXE and run under Wine by scripts/windows-test.sh.
set(tessel_windows_tests ${CMAKE_CURRENT_LIST_DIR})

add_executable(com_client_test ${tessel_windows_tests}/com_client_test.cc)
target_include_directories(com_client_test PRIVATE ${gen})
target_link_options(com_client_test PRIVATE -municode)
target_link_libraries(com_client_test PRIVATE tessel_com)
add_dependencies(com_client_test tessel_com_generated)

add_executable(resources_test ${tessel_windows_tests}/resources_test.cc)
target_link_options(resources_test PRIVATE -municode)
target_link_libraries(resources_test PRIVATE tessel_com version)

add_executable(session_com ${tessel_windows_tests}/session_com.cc)
target_include_directories(session_com PRIVATE ${gen})
target_link_options(session_com PRIVATE -municode)
target_link_libraries(session_com PRIVATE tessel_com)
add_dependencies(session_com tessel_com_generated)

add_executable(com_value_test ${tessel_windows_tests}/com_value_test.cc)
target_link_libraries(com_value_test PRIVATE tessel_com)

add_executable(win32_env_test ${tessel_windows_tests}/win32_env_test.cc)
target_link_libraries(win32_env_test PRIVATE tessel_host)

add_executable(locale_win32_test ${tessel_windows_tests}/locale_win32_test.cc)
target_link_libraries(locale_win32_test PRIVATE tessel_variant)

# Not a test: the text-find benchmark, run by hand under Wine
# (bench/windows/text_find_bench.cc says how).
add_executable(text_find_bench ${TESSEL_ROOT}/bench/windows/text_find_bench.cc)
target_link_libraries(text_find_bench PRIVATE tessel_engine)

# Not a test: the moves' benchmark, run by hand under Wine
# (bench/windows/move_bench.cc says how).
add_executable(move_bench ${TESSEL_ROOT}/bench/windows/move_bench.cc)
target_link_libraries(move_bench PRIVATE tessel_engine)

# Not a test: the host's append of a record against a bare append, run by
# hand under Wine (bench/windows/append_bench.cc says how).
add_executable(append_bench ${TESSEL_ROOT}/bench/windows/append_bench.cc)
target_link_libraries(append_bench PRIVATE tessel_host)
