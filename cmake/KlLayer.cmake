# One library target per layer folder. Sources are picked up from the folder
# (recursively), so adding a file pair needs no edit here.
function(kl_add_layer target)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    # A layer that so far holds only headers.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest binary per layer, from tests/<layer>/*.cpp. CTest runs it as
# a few whole processes (SHARDS, through GoogleTest's sharding variables)
# rather than one process per case: each start of a large sanitizer binary
# costs a good part of a second. Cases matching a pattern of LONG (GoogleTest
# filter patterns) run as entries of their own beside the shards, scheduled
# first, and are left out of the shards. None needs to run alone: a case
# that needs fixed ports or addresses makes a network namespace of its own.
# Files matching EXCLUDE (a regular expression) belong to another binary.
function(kl_add_layer_tests layer)
  cmake_parse_arguments(ARG "" "SHARDS;EXCLUDE" "DEPS;LONG" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.cpp")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT sources)
    return()
  endif()
  set(target kl_${layer}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} kl_test_support kl_test_main
                        GTest::gtest GTest::gmock)
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  kl_register_gtest(${target} SHARDS ${ARG_SHARDS} LONG ${ARG_LONG})
endfunction()

# Registers a GoogleTest binary with CTest as described above. --gtest_brief
# keeps the output to the failing cases and the summary that names them.
# Every entry runs its cases in a shuffled order, so that a case that needs
# another one to run first, or is spoilt by one, shows; the entry prints the
# seed (tests/support/TestRunOptions.h). Shuffling leaves the shards whole:
# GoogleTest splits the cases among them in their order of definition and
# shuffles each shard's own. A filter in the environment (GTEST_FILTER)
# narrows every entry.
function(kl_register_gtest target)
  cmake_parse_arguments(ARG "" "SHARDS" "LONG" ${ARGN})
  set(environment "KL_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  set(filter "*")
  if(ARG_LONG)
    list(JOIN ARG_LONG ":" excluded)
    set(filter "*-${excluded}")
  endif()
  foreach(pattern ${ARG_LONG})
    string(REGEX REPLACE "[^A-Za-z0-9_.]" "_" suffix "${pattern}")
    add_test(NAME ${target}.${suffix}
             COMMAND ${target} --gtest_brief=1 --gtest_shuffle --gtest_filter=${pattern}
             WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(${target}.${suffix} PROPERTIES ENVIRONMENT "${environment}" COST 1000)
  endforeach()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    set(name ${target})
    if(ARG_SHARDS GREATER 1)
      set(name ${target}.shard${index})
    endif()
    add_test(NAME ${name}
             COMMAND ${target} --gtest_brief=1 --gtest_shuffle --gtest_filter=${filter}
             WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
      "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# The loopback servers of the transport tests (tests/support/transport/), also
# used by the benchmarks; without GoogleTest, so that the benchmark build can
# link them. Defined once, by whichever of tests/ and bench/ asks first.
function(kl_add_transport_fixtures)
  if(TARGET kl_transport_fixtures)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/tests/support/transport/*Fixture*.cpp"
       "${PROJECT_SOURCE_DIR}/tests/support/transport/*StandIn*.cpp")
  add_library(kl_transport_fixtures STATIC ${sources})
  target_include_directories(kl_transport_fixtures PUBLIC "${PROJECT_SOURCE_DIR}")
  # The network layer for the router's meeting controls, OpenSSL for its
  # check of the meeting password's proof (RouterMeetingsFixture).
  find_package(OpenSSL REQUIRED)
  target_link_libraries(kl_transport_fixtures PUBLIC kl_network kl_transport kl_crypto kl_settings kl_core
                        OpenSSL::Crypto)
endfunction()

# Gives every CTest entry of the calling directory a home of its own
# (KL_HOME), so that no test reads or writes the machine's or the user's real
# folders, and no two entries running at once share one. The homes lie under
# the build tree and are made empty before each run by the entry that
# kl_add_test_homes_setup() adds. Beside them lies the folder where the
# sanitizers' symbolizer of the scenarios keeps its answers
# (tests/e2e/llvm-symbolizer-cached.py), shared by all entries: its
# answers hold for a program until the program is built again; and the
# folder of the scenarios' compiled scripts (tests/e2e/run_compiled.py),
# which python keeps up to date with their sources.
function(kl_give_tests_homes)
  get_property(names DIRECTORY PROPERTY TESTS)
  foreach(name ${names})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
                 "KL_HOME=${KL_TEST_HOMES_ROOT}/${name}"
                 "KL_SYMBOLIZER_CACHE=${PROJECT_BINARY_DIR}/symbolizer-cache"
                 "KL_PYTHON_CACHE=${PROJECT_BINARY_DIR}/python-cache")
    set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED kl_test_homes)
    set_property(GLOBAL APPEND PROPERTY KL_TEST_HOME_NAMES ${name})
  endforeach()
endfunction()

# The entry that removes what the last run left in the homes and makes each
# entry's home afresh; CTest runs it before any entry that needs a home, also
# when only some entries are chosen.
function(kl_add_test_homes_setup)
  get_property(names GLOBAL PROPERTY KL_TEST_HOME_NAMES)
  list(JOIN names "," joined)
  add_test(NAME kl.TestHomes
           COMMAND "${CMAKE_COMMAND}" "-DROOT=${KL_TEST_HOMES_ROOT}" "-DNAMES=${joined}"
                   -P "${PROJECT_SOURCE_DIR}/cmake/KlTestHomes.cmake")
  set_tests_properties(kl.TestHomes PROPERTIES FIXTURES_SETUP kl_test_homes)
endfunction()
