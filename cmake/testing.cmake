# Tests run on both targets. The Windows build's test executables run under Wine through
# CMAKE_CROSSCOMPILING_EMULATOR (set by the toolchain file), so CTest exercises the very
# binaries we ship. GoogleTest for the cross build is compiled from Debian's sources.
enable_testing()
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
  if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  endif()
  set(YAWPA_GTEST_LIBS gtest gtest_main)
else()
  find_package(GTest REQUIRED)
  set(YAWPA_GTEST_LIBS GTest::gtest GTest::gtest_main)
endif()

# yawpa_add_gtest(NAME SOURCES ... [LIBS ...] [LABELS ...])
# Natively every GoogleTest case becomes its own CTest test; under Wine the executable is one
# CTest test (listing the cases at build time would start Wine once per binary for nothing).
function(yawpa_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${YAWPA_GTEST_LIBS})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
