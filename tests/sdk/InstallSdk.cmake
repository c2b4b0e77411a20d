# Installs the build into a fresh prefix and checks the SDK's layout file by file: everything
# a client needs, and nothing of the stand-ins, tests or bench.
file(REMOVE_RECURSE ${QF_PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${QF_BUILD_DIR} --prefix ${QF_PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected bin/Quenfar.dll lib/libQuenfar.dll.a lib/Quenfar.lib
             lib/cmake/Quenfar/QuenfarConfig.cmake lib/cmake/Quenfar/QuenfarConfigVersion.cmake
             lib/cmake/Quenfar/QuenfarTargets.cmake include/quenfar/Version.h)
if(QF_EXPECT_PDB)
    list(APPEND expected bin/Quenfar.pdb)
endif()
# Every public header, in whatever subfolder.
file(GLOB_RECURSE headers RELATIVE ${QF_SOURCE_INCLUDE} ${QF_SOURCE_INCLUDE}/quenfar/*)
foreach(header IN LISTS headers)
    list(APPEND expected include/${header})
endforeach()

file(GLOB_RECURSE installed RELATIVE ${QF_PREFIX} ${QF_PREFIX}/*)
# One file of imported locations per installed configuration.
list(FILTER installed EXCLUDE REGEX "^lib/cmake/Quenfar/QuenfarTargets-[a-z]+\\.cmake$")
list(SORT expected)
list(SORT installed)
if(NOT installed STREQUAL expected)
    set(missing ${expected})
    list(REMOVE_ITEM missing ${installed})
    set(extra ${installed})
    list(REMOVE_ITEM extra ${expected})
    message(FATAL_ERROR "SDK layout differs.\n  missing: ${missing}\n  not part of the SDK: ${extra}")
endif()
file(GLOB locations ${QF_PREFIX}/lib/cmake/Quenfar/QuenfarTargets-*.cmake)
if(NOT locations)
    message(FATAL_ERROR "no imported locations installed")
endif()
list(LENGTH expected count)
message(STATUS "SDK installed: ${count} files as expected")
