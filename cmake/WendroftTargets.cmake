# Shared helpers so that no folder copies compiler flags.

# Qt and standard headers are precompiled once per kind of target and reused by every other one: a
# precompiled header per target would cost about 150 MB of disk each.
set(WENDROFT_PRECOMPILED <QtCore/QString> <QtCore/QList> <QtCore/QHash> <QtCore/QVariant>
    <QtCore/QObject> <memory> <optional> <vector>)
add_library(WendroftPrecompiled STATIC ${CMAKE_CURRENT_LIST_DIR}/Precompiled.cpp)
target_link_libraries(WendroftPrecompiled PUBLIC Qt6::Core)
target_precompile_headers(WendroftPrecompiled PRIVATE ${WENDROFT_PRECOMPILED})

# A library of one source folder: includes start at src/, Qt headers are precompiled.
function(wendroft_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    # Folders join the build in layer order, so a library of ours that is not defined yet belongs
    # to a layer above this one: linking it would point up.
    foreach(dependency IN LISTS ARG_PUBLIC ARG_PRIVATE)
        if(NOT dependency MATCHES "::" AND NOT TARGET ${dependency})
            message(FATAL_ERROR "${name} links ${dependency}, which is not in a layer below it")
        endif()
    endforeach()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    target_precompile_headers(${name} REUSE_FROM WendroftPrecompiled)
endfunction()

# One test executable: our test main, GoogleTest, its tests listed when ctest starts
# (cmake/DiscoverTests.cmake). Tests get a test main without Qt Widgets unless they test views or
# widgets (WIDGETS). Tests draw offscreen; WINDOW gives each of them a virtual display of its own,
# for the few that must show a window (on one shared display parallel tests take each other's
# input focus, and hundreds of processes connecting to one X server at once is flaky). PRIVATE_BUS
# gives each test a session bus of its own on which no installed service starts, for tests whose
# fakes take a desktop service's name (tools/private-bus).
function(add_unit_test name)
    cmake_parse_arguments(ARG "WIDGETS;WINDOW;PRIVATE_BUS" "TIMEOUT" "SOURCES;LINKS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set(main WendroftTestMain)
    if(ARG_WIDGETS OR ARG_WINDOW)
        set(main WendroftWidgetTestMain)
    endif()
    set(limit ${CMAKE_CURRENT_BINARY_DIR}/${name}TimeLimit.cpp)
    file(GENERATE OUTPUT ${limit} CONTENT
         "namespace wendroft::test {\nextern const int kTimeLimitSeconds = ${ARG_TIMEOUT};\n}\n")
    add_executable(${name} ${ARG_SOURCES} ${limit})
    target_link_libraries(${name} PRIVATE ${main} ${ARG_LINKS} GTest::gtest GTest::gmock)
    target_precompile_headers(${name} REUSE_FROM WendroftTestPrecompiled)
    # Diagrams and formulas render in the helper program, wherever a test reaches them from.
    if(TARGET wendroft-render)
        add_dependencies(${name} wendroft-render)
    endif()
    set(emulator "")
    if(ARG_WINDOW)
        list(APPEND emulator ${PROJECT_SOURCE_DIR}/tools/own-display)
    endif()
    if(ARG_PRIVATE_BUS)
        list(APPEND emulator ${PROJECT_SOURCE_DIR}/tools/private-bus)
    endif()
    list(TRANSFORM emulator REPLACE "(.+)" "[==[\\1]==]")
    list(JOIN emulator " " emulator)
    set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
    file(GENERATE OUTPUT ${include} CONTENT "\
include([==[${PROJECT_SOURCE_DIR}/cmake/DiscoverTests.cmake]==])
wendroft_discover_tests(
    EXECUTABLE [==[$<TARGET_FILE:${name}>]==]
    TESTS_FILE [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake]==]
    WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
    SOURCE \"\${CMAKE_CURRENT_LIST_FILE}\"
    EMULATOR ${emulator}
    PROPERTIES TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT [==[WENDROFT_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data]==]
               ENVIRONMENT_MODIFICATION [==[WENDROFT_TEST_WINDOW=set:${ARG_WINDOW}]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
