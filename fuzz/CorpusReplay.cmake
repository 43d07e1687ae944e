# Each fuzz target built with the ordinary compiler and a main that feeds it every input of
# its committed corpus once: one test per target. The corpus files are the seeds themselves;
# a new seed is a new file there.
set(talmerix_fuzz_folder ${PROJECT_SOURCE_DIR}/fuzz)
function(talmerix_add_corpus_replay corpus source)
    set(name replay_${corpus})
    add_executable(${name} ${talmerix_fuzz_folder}/${source} ${talmerix_fuzz_folder}/CorpusReplay.cpp)
    target_include_directories(${name} PRIVATE ${talmerix_fuzz_folder})
    target_link_libraries(${name} PRIVATE talmerix_under_test)
    talmerix_test_target(${name})
    add_test(NAME FuzzCorpus.${corpus} COMMAND ${name} ${talmerix_fuzz_folder}/corpus/${corpus})
endfunction()

talmerix_add_corpus_replay(reader ReaderFuzzer.cpp)
talmerix_add_corpus_replay(conversion ConversionFuzzer.cpp)
talmerix_add_corpus_replay(number_text NumberTextFuzzer.cpp)
talmerix_add_corpus_replay(row_store RowStoreFuzzer.cpp)
