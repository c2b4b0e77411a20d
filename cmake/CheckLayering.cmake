# Fails when a file outside the module includes one of its internal headers: the host, the
# stand-ins, the bench, the module tests and the examples see the module only through
# include/quenfar/ and the Win32 owners, as a foreign client would.
#   cmake -DQF_SOURCE_DIR=... -DQF_CLIENT_DIRS=host,bench,... -P CheckLayering.cmake
string(REPLACE "," ";" QF_CLIENT_DIRS "${QF_CLIENT_DIRS}")
set(internal_folders frame asyn threadpool registry lazy procwnd)
list(JOIN internal_folders "|" internal_alternatives)
# "frame/..." and the like as the module's own code writes them, or any path through src/.
set(internal_include
    "#[ \t]*include[ \t]*[\"<]((${internal_alternatives})/|[^\">]*src/)[^\">]*[\">]")

set(offenders "")
foreach(dir IN LISTS QF_CLIENT_DIRS)
    file(GLOB_RECURSE files ${QF_SOURCE_DIR}/${dir}/*.h ${QF_SOURCE_DIR}/${dir}/*.cpp
                            ${QF_SOURCE_DIR}/${dir}/*.rc)
    foreach(file IN LISTS files)
        file(STRINGS ${file} lines REGEX "${internal_include}")
        foreach(line IN LISTS lines)
            file(RELATIVE_PATH relative ${QF_SOURCE_DIR} ${file})
            string(STRIP "${line}" line)
            list(APPEND offenders "${relative}: ${line}")
        endforeach()
    endforeach()
endforeach()

if(offenders)
    list(JOIN offenders "\n  " listing)
    message(FATAL_ERROR "internal headers of the module included from outside src/:\n  ${listing}")
endif()
