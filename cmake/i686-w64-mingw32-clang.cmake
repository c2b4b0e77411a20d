# Cross toolchain of the shipped module: clang and lld of one pinned version for 32-bit
# Windows, against the installed MinGW-w64 posix runtime (GCC's libstdc++, libgcc and
# winpthread), so both compilers link the same libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

include(${CMAKE_CURRENT_LIST_DIR}/PinnedLlvm.cmake)

set(QF_MINGW_PREFIX i686-w64-mingw32)
set(QF_MINGW_TARGET_DIR /usr/${QF_MINGW_PREFIX})
# GCC's libraries for the target sit in one folder per version and thread model (Debian 12's
# GCC 12 in "12-posix", Debian 13's GCC 14 in "14-posix"): take the posix one that is installed,
# the newest by version when there are several.
if(NOT QF_MINGW_GCC_ROOT)
    set(QF_MINGW_GCC_ROOT /usr/lib/gcc/${QF_MINGW_PREFIX})
endif()
file(GLOB qf_posix_dirs LIST_DIRECTORIES true ${QF_MINGW_GCC_ROOT}/*-posix)
list(FILTER qf_posix_dirs INCLUDE REGEX "/[0-9][0-9.]*-posix$")
if(NOT qf_posix_dirs)
    message(FATAL_ERROR "MinGW-w64 posix runtime not found (no ${QF_MINGW_GCC_ROOT}/*-posix): "
                        "install the Debian package g++-mingw-w64-i686-posix "
                        "(script/bootstrap does)")
endif()
list(SORT qf_posix_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET qf_posix_dirs 0 QF_MINGW_GCC_DIR)
get_filename_component(qf_gcc_version ${QF_MINGW_GCC_DIR} NAME)
string(REGEX REPLACE "-posix$" "" qf_gcc_version ${qf_gcc_version})

# clang reads GCC's version from the name of its library folder, sees "14-posix" and
# "14-win32" as the same version and takes the one the directory lists first (win32, without
# std::thread). A sysroot of two links in the build tree gives it one plain "14" beside the
# target folder.
# try_compile projects read this file again; they reuse the sysroot of the main build.
if(NOT QF_CLANG_SYSROOT)
    set(QF_CLANG_SYSROOT ${CMAKE_BINARY_DIR}/mingw-sysroot)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QF_CLANG_SYSROOT QF_MINGW_GCC_ROOT)
set(qf_sysroot_gcc ${QF_CLANG_SYSROOT}/lib/gcc/${QF_MINGW_PREFIX})
set(qf_linked "")
if(IS_SYMLINK ${qf_sysroot_gcc}/${qf_gcc_version})
    file(READ_SYMLINK ${qf_sysroot_gcc}/${qf_gcc_version} qf_linked)
endif()
if(NOT qf_linked STREQUAL QF_MINGW_GCC_DIR)
    # New, or made for another runtime folder (one version replaced by another): made afresh.
    file(REMOVE_RECURSE ${QF_CLANG_SYSROOT})
    file(MAKE_DIRECTORY ${qf_sysroot_gcc})
    file(CREATE_LINK ${QF_MINGW_TARGET_DIR} ${QF_CLANG_SYSROOT}/${QF_MINGW_PREFIX} SYMBOLIC)
    file(CREATE_LINK ${QF_MINGW_GCC_DIR} ${qf_sysroot_gcc}/${qf_gcc_version} SYMBOLIC)
endif()
unset(qf_posix_dirs)
unset(qf_sysroot_gcc)
unset(qf_linked)

set(CMAKE_C_COMPILER ${QF_CLANG})
set(CMAKE_CXX_COMPILER ${QF_CLANGXX})
set(CMAKE_AR ${QF_LLVM_AR} CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${QF_LLVM_RANLIB} CACHE FILEPATH "" FORCE)
set(CMAKE_NM ${QF_LLVM_NM} CACHE FILEPATH "" FORCE)
set(CMAKE_OBJDUMP ${QF_LLVM_OBJDUMP} CACHE FILEPATH "" FORCE)
set(CMAKE_DLLTOOL ${QF_DLLTOOL} CACHE FILEPATH "" FORCE)
set(CMAKE_LINKER ${QF_LD_LLD} CACHE FILEPATH "" FORCE)
set(CMAKE_C_COMPILER_TARGET ${QF_MINGW_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${QF_MINGW_PREFIX})
set(CMAKE_RC_COMPILER ${QF_MINGW_PREFIX}-windres)
set(CMAKE_SYSROOT ${QF_CLANG_SYSROOT})

# lld writes the PDB, and the driver is told which one; winpthread backs std::thread in the
# posix runtime.
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld --ld-path=${QF_LD_LLD} -pthread")
endforeach()

set(CMAKE_FIND_ROOT_PATH ${QF_MINGW_TARGET_DIR})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Tests and the bench run through Wine; script/lib.sh prepares the prefix.
find_program(QF_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QF_WINE})
