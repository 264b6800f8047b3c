# Adds a test executable's tests to ctest, included by ctest as it starts (see add_unit_test). The
# executable lists its tests offscreen, with no display or emulator to start; the list is kept
# beside it until the executable or the way it is run changes. A listing that fails or hangs adds
# one failing test that shows what it printed, so the run goes on and the next one lists again.

# Each argument as a bracket argument of a ctest command.
function(bracketed out)
    set(quoted "")
    foreach(argument IN LISTS ARGN)
        string(APPEND quoted " [==[${argument}]==]")
    endforeach()
    set(${out} "${quoted}" PARENT_SCOPE)
endfunction()

function(wendroft_discover_tests)
    cmake_parse_arguments(ARG "" "EXECUTABLE;TESTS_FILE;WORKING_DIRECTORY;SOURCE"
                          "EMULATOR;PROPERTIES" ${ARGN})
    get_filename_component(name "${ARG_EXECUTABLE}" NAME)
    if(NOT EXISTS "${ARG_EXECUTABLE}")
        add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
        return()
    endif()
    if(EXISTS "${ARG_TESTS_FILE}"
       AND NOT "${ARG_EXECUTABLE}" IS_NEWER_THAN "${ARG_TESTS_FILE}"
       AND NOT "${ARG_SOURCE}" IS_NEWER_THAN "${ARG_TESTS_FILE}"
       AND NOT "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" IS_NEWER_THAN "${ARG_TESTS_FILE}")
        include("${ARG_TESTS_FILE}")
        return()
    endif()
    file(REMOVE "${ARG_TESTS_FILE}")
    execute_process(
        COMMAND env QT_QPA_PLATFORM=offscreen "${ARG_EXECUTABLE}" --gtest_list_tests
        WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
        TIMEOUT 60
        RESULT_VARIABLE result
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        set(report "${ARG_TESTS_FILE}.failed.txt")
        file(WRITE "${report}"
             "${name} could not list its tests (${result}):\n${listing}\n${errors}\n")
        add_test(${name}.ListsItsTests /bin/sh -c "cat \"$0\"; exit 1" "${report}")
        return()
    endif()
    bracketed(emulator ${ARG_EMULATOR})
    bracketed(properties ${ARG_PROPERTIES})
    set(script "")
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([^ ]+)\\.( +#.*)?$")
            set(suite "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^  ([^ ]+)(.*)$" AND DEFINED suite)
            set(test "${CMAKE_MATCH_1}")
            string(STRIP "${CMAKE_MATCH_1}${CMAKE_MATCH_2}" shown)
            # A value's test is named after the value, as GoogleTest prints it.
            string(REGEX REPLACE "/[0-9]+[ #]+GetParam\\(\\) = " "/" shown "${shown}")
            if(NOT shown MATCHES "GetParam")
                string(REGEX REPLACE " +#.*" "" shown "${shown}")
            endif()
            set(full "[==[${suite}.${shown}]==]")
            string(APPEND script
                   "add_test(${full} ${emulator} [==[${ARG_EXECUTABLE}]==] "
                   "[==[--gtest_filter=${suite}.${test}]==] --gtest_also_run_disabled_tests)\n"
                   "set_tests_properties(${full} PROPERTIES WORKING_DIRECTORY "
                   "[==[${ARG_WORKING_DIRECTORY}]==] SKIP_REGULAR_EXPRESSION "
                   "[==[\\[  SKIPPED \\]]==] ${properties})\n")
        endif()
    endforeach()
    file(WRITE "${ARG_TESTS_FILE}" "${script}")
    include("${ARG_TESTS_FILE}")
endfunction()
