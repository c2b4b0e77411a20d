# What a Windows developer needs from the installed SDK: a PDB and a map that name the export,
# and a Quenfar.lib that an MSVC-style /SAFESEH link accepts and that binds to the module.
foreach(tool QF_NM QF_LLD_LINK QF_CLANGXX QF_PDBUTIL)
    if(NOT ${tool})
        message(FATAL_ERROR "${tool} not found; script/bootstrap installs clang, lld and llvm")
    endif()
endforeach()

function(expect_mention file pattern what)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "${what}: ${file} missing")
    endif()
    file(STRINGS ${file} lines REGEX "${pattern}")
    if(NOT lines)
        message(FATAL_ERROR "${what}: ${file} does not name CreateObject")
    endif()
endfunction()

function(expect_output what pattern)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out
                    ERROR_VARIABLE out TIMEOUT 60)
    if(NOT result EQUAL 0 OR NOT out MATCHES "${pattern}")
        message(FATAL_ERROR "${what} (${result}):\n${out}")
    endif()
    message(STATUS "${what}: ok")
endfunction()

expect_mention(${QF_MAP} "CreateObject" "map")
if(QF_EXPECT_PDB)
    expect_output("PDB publics" "S_PUB32[^\n]*`_CreateObject`"
                  ${QF_PDBUTIL} dump -publics ${QF_PREFIX}/bin/Quenfar.pdb)
endif()

# MSVC decorates a cdecl function with one underscore; the import thunk and its slot.
foreach(symbol _CreateObject __imp__CreateObject)
    expect_output("Quenfar.lib defines ${symbol}" "T ${symbol}\n" ${QF_NM} ${QF_PREFIX}/lib/Quenfar.lib)
endforeach()

set(probe ${QF_WORK}/probe)
file(REMOVE_RECURSE ${probe})
file(MAKE_DIRECTORY ${probe})
expect_output("MSVC-format probe compiled" ""
              ${QF_CLANGXX} --target=i686-pc-windows-msvc -fno-exceptions -O1 -c
              ${QF_PROBE_SOURCE} -o ${probe}/probe.obj)
expect_output("/SAFESEH link against Quenfar.lib" ""
              ${QF_LLD_LINK} /nologo /safeseh /subsystem:console /entry:ProbeMain
              /nodefaultlib /out:${probe}/probe.exe ${probe}/probe.obj
              ${QF_PREFIX}/lib/Quenfar.lib)
# The import must name the undecorated export, or the loader refuses the program.
file(COPY ${QF_PREFIX}/bin/Quenfar.dll DESTINATION ${probe})
expect_output("probe run through the import" "" ${QF_WINE} ${probe}/probe.exe)
