# Writes the header that names this build: the packager's WENDROFT_BUILD when set, else the
# checkout's commit. Run at every build; the header changes only when the name does, so nothing
# recompiles needlessly.
if(DEFINED ENV{WENDROFT_BUILD} AND NOT "$ENV{WENDROFT_BUILD}" STREQUAL "")
    set(build "$ENV{WENDROFT_BUILD}")
else()
    execute_process(COMMAND git -C "${SOURCE}" rev-parse --short=10 HEAD
                    OUTPUT_VARIABLE build OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE failed)
    if(failed)
        set(build "")
    endif()
endif()
string(REPLACE "\"" "" build "${build}")
set(content "#define WENDROFT_BUILD \"${build}\"\n")
set(old "")
if(EXISTS "${OUT}")
    file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL content)
    file(WRITE "${OUT}" "${content}")
endif()
