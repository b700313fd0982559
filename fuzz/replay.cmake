# The fuzzers' entry points built as plain programs (replay_main.cpp) and
# run by the test suite over the checked-in seed corpus, so that every build
# exercises them under its own sanitizers, with no need for clang. Also the
# seed generator: wld_fuzz_seeds fuzz/corpus writes the corpus anew.
set(WLD_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
foreach(entry texture_sets load_wld copy_texture_set)
  add_executable(fuzz_${entry}_replay ${WLD_FUZZ_DIR}/${entry}_fuzzer.cpp ${WLD_FUZZ_DIR}/replay_main.cpp)
  target_link_libraries(fuzz_${entry}_replay PRIVATE quenby_core ostrel_core wld_test_support)
  add_test(NAME fuzz_replay.${entry} COMMAND fuzz_${entry}_replay ${WLD_FUZZ_DIR}/corpus)
  set_tests_properties(fuzz_replay.${entry} PROPERTIES TIMEOUT 60)
endforeach()

add_executable(wld_fuzz_seeds ${WLD_FUZZ_DIR}/make_seeds.cpp)
target_link_libraries(wld_fuzz_seeds PRIVATE wld_test_support)
