# The news store's request handler, on a temporary store folder of its own. Seeds: one
# request of each kind; the fuzzer finds the stored-record form (record, NUL, request).
add_executable(news_request_fuzz news_request_fuzz.cpp ${YAWPA_NEWS_SOURCES})
target_include_directories(news_request_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(news_request_fuzz PRIVATE ${fuzz_flags})
target_link_options(news_request_fuzz PRIVATE ${fuzz_flags})

set(news_corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus)
set(news_seeds ${news_corpus}/news_request)
set(news_seed_requests
  "kivoV1 init f" "kivoV1 getNews " "kivoV1 newSid s" "kivoV1 syncNews - r"
  "kivoV1 syncNews TAG00001 r" "kivoV1 syncLatest f TAG00001 r" "kivoV1 syncNewsForce r"
  "kivoV1 syncLatestForce f r")
set(n 0)
foreach(seed ${news_seed_requests})
  file(WRITE ${news_seeds}/seed-${n} "${seed}")
  math(EXPR n "${n} + 1")
endforeach()
file(MAKE_DIRECTORY ${news_corpus}/news_found ${CMAKE_CURRENT_BINARY_DIR}/artifacts)

add_test(NAME news_request_fuzz
  COMMAND news_request_fuzz -max_total_time=30 -timeout=10 -max_len=4096 -print_final_stats=1
          -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/artifacts/
          ${news_corpus}/news_found ${news_seeds})
set_tests_properties(news_request_fuzz PROPERTIES LABELS fuzz TIMEOUT 120)
