# Cross toolchain for a client of Quenfar.dll on Linux: MinGW-w64 GCC for 32-bit Windows, with
# the posix thread model (std::thread, std::mutex). It needs MinGW-w64 and CMake, nothing else:
#   cmake -S SOURCE -B BUILD -DCMAKE_TOOLCHAIN_FILE=THIS_FILE -DCMAKE_PREFIX_PATH=SDK_DIR
# On Debian: g++-mingw-w64-i686-posix (it brings the MinGW-w64 headers, libraries and
# binutils) and cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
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
