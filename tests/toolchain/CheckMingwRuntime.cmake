# Configures a small project with the clang toolchain against a stand-in folder of GCC's
# libraries and expects it to take the newest posix runtime there, whatever its version, to
# follow a version replaced by another in a configured build folder, and to fail, naming the
# package to install, when there is none.
#   cmake -DQF_TOOLCHAIN=... -DQF_RUNTIME=<an installed posix runtime> -DQF_WORK=... -P CheckMingwRuntime.cmake
cmake_minimum_required(VERSION 3.21)

file(REMOVE_RECURSE ${QF_WORK})
file(MAKE_DIRECTORY ${QF_WORK}/project)
file(WRITE ${QF_WORK}/project/CMakeLists.txt "cmake_minimum_required(VERSION 3.21)\nproject(probe CXX)\n")
get_filename_component(win32_runtime ${QF_RUNTIME} DIRECTORY)
file(GLOB win32_runtime ${win32_runtime}/*-win32)
set(gcc ${QF_WORK}/gcc)
set(linked ${QF_WORK}/build/mingw-sysroot/lib/gcc/i686-w64-mingw32)
set(failures "")

# configure FOLDER...: the stand-in holds these folders (each a link to the installed runtime),
# then the probe project is configured in the same build folder as before.
function(configure)
    file(REMOVE_RECURSE ${gcc})
    file(MAKE_DIRECTORY ${gcc})
    foreach(folder IN LISTS ARGN)
        set(target ${QF_RUNTIME})
        if(folder MATCHES "-win32$" AND win32_runtime)
            set(target ${win32_runtime})
        endif()
        file(CREATE_LINK ${target} ${gcc}/${folder} SYMBOLIC)
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${QF_WORK}/project -B ${QF_WORK}/build
                            --toolchain ${QF_TOOLCHAIN} -DQF_MINGW_GCC_ROOT=${gcc}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(REGEX REPLACE "\n +" " " out "${out}")
    set(result ${result} PARENT_SCOPE)
    set(out "${out}" PARENT_SCOPE)
endfunction()

# expect_linked NAME VERSION FOLDER: the build's sysroot gives clang GCC VERSION, FOLDER's.
function(expect_linked name version folder)
    file(GLOB versions RELATIVE ${linked} ${linked}/*)
    if(NOT result EQUAL 0)
        list(APPEND failures "${name}: the configuration failed:\n${out}")
    elseif(NOT versions STREQUAL version OR NOT IS_SYMLINK ${linked}/${version})
        list(APPEND failures "${name}: the sysroot holds '${versions}', not one link '${version}'")
    else()
        file(READ_SYMLINK ${linked}/${version} target)
        if(NOT target STREQUAL ${gcc}/${folder})
            list(APPEND failures "${name}: ${version} links ${target}, not ${gcc}/${folder}")
        else()
            message(STATUS "${name}: ${folder} taken: ok")
        endif()
    endif()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

# 13 is newer than 9, though "9" sorts after "13" by name; the win32 folder is never taken.
configure(9-posix 13-posix 13-win32)
expect_linked("newest of several" 13 13-posix)
# The same build folder after GCC 13 gave way to GCC 14, as an upgrade of Debian does.
configure(14-posix 14-win32)
expect_linked("version replaced in a configured build" 14 14-posix)

configure(14-win32)
set(expected "MinGW-w64 posix runtime not found.*install the Debian package g\\+\\+-mingw-w64-i686-posix")
if(result EQUAL 0)
    list(APPEND failures "no posix runtime: the configuration succeeded")
elseif(NOT out MATCHES "${expected}")
    list(APPEND failures "no posix runtime: the failure does not name the package:\n${out}")
else()
    message(STATUS "no posix runtime: refused, naming g++-mingw-w64-i686-posix: ok")
endif()

file(REMOVE_RECURSE ${QF_WORK})
if(failures)
    list(JOIN failures "\n" failures)
    message(FATAL_ERROR "${failures}")
endif()
