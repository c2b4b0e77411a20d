# Cross toolchain for a client of Quenfar.dll on Linux: clang 19 and lld 19 for 32-bit Windows,
# on the MinGW-w64 runtime with the posix thread model (GCC's libstdc++, libgcc and
# winpthread). It needs clang 19, lld 19, the MinGW-w64 runtime and CMake, nothing else:
#   cmake -S SOURCE -B BUILD -DCMAKE_TOOLCHAIN_FILE=THIS_FILE -DCMAKE_PREFIX_PATH=SDK_DIR
# On Debian: clang-19, lld-19, g++-mingw-w64-i686-posix (the runtime's libraries; it brings the
# MinGW-w64 headers and binutils) and cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(_quenfar_triple i686-w64-mingw32)
set(_quenfar_target_dir /usr/${_quenfar_triple})

# GCC keeps its libraries in one folder per thread model, such as 12-posix and 12-win32 (14-posix
# on a newer Debian). clang reads a version from the folder's name, takes both for the same
# one and uses the folder the directory lists first, often win32, whose libstdc++ has no
# std::thread. So the build gets a sysroot of two links to the posix runtime, where clang
# finds one plain version folder. try_compile projects read this file again and reuse it.
if(NOT QUENFAR_MINGW_SYSROOT)
    set(QUENFAR_MINGW_SYSROOT ${CMAKE_BINARY_DIR}/mingw-sysroot)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUENFAR_MINGW_SYSROOT)
file(GLOB _quenfar_posix_dirs LIST_DIRECTORIES true /usr/lib/gcc/${_quenfar_triple}/*-posix)
list(SORT _quenfar_posix_dirs COMPARE NATURAL ORDER DESCENDING)
list(LENGTH _quenfar_posix_dirs _quenfar_posix_count)
if(_quenfar_posix_count EQUAL 0)
    message(FATAL_ERROR "No MinGW-w64 posix runtime in /usr/lib/gcc/${_quenfar_triple}/*-posix: "
                        "install GCC's MinGW-w64 posix runtime (Debian: g++-mingw-w64-i686-posix)")
endif()
list(GET _quenfar_posix_dirs 0 _quenfar_posix_dir)
get_filename_component(_quenfar_gcc_version ${_quenfar_posix_dir} NAME)
string(REGEX REPLACE "-posix$" "" _quenfar_gcc_version ${_quenfar_gcc_version})
set(_quenfar_gcc_link ${QUENFAR_MINGW_SYSROOT}/lib/gcc/${_quenfar_triple}/${_quenfar_gcc_version})
if(NOT EXISTS ${_quenfar_gcc_link})
    file(MAKE_DIRECTORY ${QUENFAR_MINGW_SYSROOT}/lib/gcc/${_quenfar_triple})
    file(CREATE_LINK ${_quenfar_target_dir} ${QUENFAR_MINGW_SYSROOT}/${_quenfar_triple} SYMBOLIC)
    file(CREATE_LINK ${_quenfar_posix_dir} ${_quenfar_gcc_link} SYMBOLIC)
endif()
set(CMAKE_SYSROOT ${QUENFAR_MINGW_SYSROOT})

set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_COMPILER_TARGET ${_quenfar_triple})
set(CMAKE_CXX_COMPILER_TARGET ${_quenfar_triple})
# CMake links a MinGW program through an archive of its objects. The archiver and the resource
# compiler are MinGW-w64's binutils, which come with its runtime.
find_program(CMAKE_AR NAMES ${_quenfar_triple}-ar llvm-ar-19 REQUIRED)
find_program(CMAKE_RANLIB NAMES ${_quenfar_triple}-ranlib llvm-ranlib-19 REQUIRED)
set(CMAKE_RC_COMPILER ${_quenfar_triple}-windres)
# lld 19, which clang 19 finds beside itself; -pthread links winpthread for std::thread.
foreach(_quenfar_kind EXE SHARED MODULE)
    set(CMAKE_${_quenfar_kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -pthread")
endforeach()

set(CMAKE_FIND_ROOT_PATH ${_quenfar_target_dir})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# With Wine on the PATH, ctest runs the built programs through it. Configuring and building
# need no Wine, and none is recorded in the cache.
find_program(_quenfar_wine wine NO_CACHE)
if(_quenfar_wine)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${_quenfar_wine})
endif()
unset(_quenfar_wine)
