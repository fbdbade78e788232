# Run by ctest before it runs anything: lists the tests of one test program
# and hands them to ctest in small groups of one suite each, one process a
# group. A sanitizer build's test program needs a third of a second or more
# to start (relocations, shadow memory, the leak check at exit), so one
# process a test spent more time starting than testing. A group stays within
# its suite, so `ctest -R Suite` still finds it, and stays small, so a slow
# suite still spreads over the cores. Each group carries its program's target
# name as its label: `ctest -L '^imaging_tests$'` runs that program's tests.
#
# Set by the include file that tests/CMakeLists.txt writes:
#   KV_GROUP_EXE       the test program
#   KV_GROUP_LIST      where the generated tests are kept between runs
#   KV_GROUP_SIZE      tests a group at most
#   KV_GROUP_WORKDIR   the directory the tests run in
#   KV_GROUP_ENV       the tests' environment (a ;-list)
#   KV_GROUP_TARGET    the program's target name, for messages

if(NOT EXISTS "${KV_GROUP_EXE}")
  add_test("${KV_GROUP_TARGET}_NOT_BUILT" "${KV_GROUP_TARGET}_NOT_BUILT")
  set_tests_properties("${KV_GROUP_TARGET}_NOT_BUILT" PROPERTIES LABELS "${KV_GROUP_TARGET}")
  return()
endif()

# The list is made again only when the program or this script is newer than it.
if(NOT EXISTS "${KV_GROUP_LIST}" OR "${KV_GROUP_EXE}" IS_NEWER_THAN "${KV_GROUP_LIST}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${KV_GROUP_LIST}")
  execute_process(COMMAND "${KV_GROUP_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${KV_GROUP_WORKDIR}"
    TIMEOUT 120
    RESULT_VARIABLE _result
    OUTPUT_VARIABLE _output
    ERROR_VARIABLE _error)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${KV_GROUP_TARGET}: listing its tests failed (${_result}):\n${_output}\n${_error}")
  endif()

  # gtest prints "Suite." and then "  Test" lines; either may end in a
  # "  # GetParam() = ..." comment.
  string(REPLACE ";" "\\;" _output "${_output}")
  string(REPLACE "\n" ";" _lines "${_output}")
  set(_script "")
  set(_suite "")
  set(_tests "")
  set(_part 0)
  macro(_kv_flush_group)
    list(LENGTH _tests _count)
    if(_count GREATER 0)
      math(EXPR _part "${_part} + 1")
      list(JOIN _tests ":" _filter)
      # A group may take a test's time several times over; a hang is still
      # caught, later.
      math(EXPR _timeout "150 * ${_count} + 150")
      string(APPEND _script
        "add_test([==[${_suite}.${_part}]==] [==[${KV_GROUP_EXE}]==] [==[--gtest_filter=${_filter}]==])\n"
        "set_tests_properties([==[${_suite}.${_part}]==] PROPERTIES WORKING_DIRECTORY [==[${KV_GROUP_WORKDIR}]==]"
        " TIMEOUT ${_timeout} ENVIRONMENT [==[${KV_GROUP_ENV}]==] LABELS [==[${KV_GROUP_TARGET}]==])\n")
      set(_tests "")
    endif()
  endmacro()
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE " *#.*$" "" _line "${_line}")
    if(_line MATCHES "^  +([^ ]+)$")
      list(APPEND _tests "${_suite}.${CMAKE_MATCH_1}")
      list(LENGTH _tests _count)
      if(_count EQUAL KV_GROUP_SIZE)
        _kv_flush_group()
      endif()
    elseif(_line MATCHES "^([^ ]+)\\.$")
      _kv_flush_group()
      set(_suite "${CMAKE_MATCH_1}")
      set(_part 0)
    endif()
  endforeach()
  _kv_flush_group()
  file(WRITE "${KV_GROUP_LIST}" "${_script}")
endif()
include("${KV_GROUP_LIST}")
