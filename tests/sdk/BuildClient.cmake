# Configures and builds the separate client project against the installed package with the
# same cross toolchain, then runs its programs under Wine beside the installed module.
set(build ${QF_WORK}/client)
file(REMOVE_RECURSE ${build})

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out
                    ERROR_VARIABLE out TIMEOUT 180)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}):\n${out}")
    endif()
    message(STATUS "${what}: ok")
endfunction()

run("client configure"
    ${CMAKE_COMMAND} -S ${QF_CLIENT_SOURCE} -B ${build} -G ${QF_GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${QF_MAKE} -DCMAKE_TOOLCHAIN_FILE=${QF_TOOLCHAIN}
    -DCMAKE_BUILD_TYPE=${QF_BUILD_TYPE} -DCMAKE_PREFIX_PATH=${QF_PREFIX})
run("client build" ${CMAKE_COMMAND} --build ${build} --parallel 2)

# The package's PDB, copied beside the module by the client's build.
if(QF_EXPECT_PDB AND NOT EXISTS ${build}/Quenfar.pdb)
    message(FATAL_ERROR "the client's build copied no Quenfar.pdb from Quenfar_PDB")
endif()

# Built into the client's own folder; the linked program's build copied the module beside it.
foreach(program linked_client loading_client)
    execute_process(COMMAND ${QF_WINE} ${build}/${program}.exe WORKING_DIRECTORY ${build}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 60)
    message(STATUS "${program}: ${out}")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${program} failed (${result})")
    endif()
endforeach()
