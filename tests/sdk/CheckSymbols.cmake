# What a Windows developer needs from the installed SDK: a PDB and a map that name the export,
# and a Quenfar.lib that an MSVC-style /SAFESEH link accepts and that binds to the module.
foreach(tool QF_NM QF_LLD_LINK QF_CLANGXX QF_PDBUTIL QF_DLLTOOL)
    if(NOT ${tool})
        message(FATAL_ERROR "${tool} not found; script/bootstrap installs clang, lld and llvm")
    endif()
endforeach()

function(expect_failure what pattern)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out
                    ERROR_VARIABLE out TIMEOUT 60)
    if(result EQUAL 0 OR NOT out MATCHES "${pattern}")
        message(FATAL_ERROR "${what}: expected to fail with \"${pattern}\" (${result}):\n${out}")
    endif()
    message(STATUS "${what}: fails as expected")
endfunction()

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

# What the client guide says an MSVC-style /SAFESEH link needs besides Quenfar.lib: MinGW-w64's
# system import libraries fail it; llvm-dlltool's, imported under the plain names (-k), link
# and run, and so does /SAFESEH:NO with MinGW-w64's.
set(link ${QF_LLD_LINK} /nologo /subsystem:console /entry:ProbeMain /nodefaultlib)
expect_output("MSVC-format probe calling kernel32 compiled" ""
              ${QF_CLANGXX} --target=i686-pc-windows-msvc -fno-exceptions -O1 -c
              ${QF_SYSTEM_PROBE_SOURCE} -o ${probe}/system.obj)
expect_failure("/SAFESEH link against MinGW-w64's libkernel32.a" "is not compatible with SEH"
               ${link} /safeseh /out:${probe}/system-mingw.exe ${probe}/system.obj
               ${QF_MINGW_LIB_DIR}/libkernel32.a ${QF_PREFIX}/lib/Quenfar.lib)
expect_output("/SAFESEH:NO link against MinGW-w64's libkernel32.a" ""
              ${link} /safeseh:no /out:${probe}/system-noseh.exe ${probe}/system.obj
              ${QF_MINGW_LIB_DIR}/libkernel32.a ${QF_PREFIX}/lib/Quenfar.lib)
expect_output("probe linked with /SAFESEH:NO run" "" ${QF_WINE} ${probe}/system-noseh.exe)
file(WRITE ${probe}/kernel32-imports.def "LIBRARY kernel32.dll\nEXPORTS\nGetCurrentThreadId@0\n")
expect_output("llvm-dlltool -k import library for kernel32" ""
              ${QF_DLLTOOL} -m i386 -k -d ${probe}/kernel32-imports.def -l ${probe}/kernel32.lib)
expect_output("/SAFESEH link against llvm-dlltool's kernel32.lib" ""
              ${link} /safeseh /out:${probe}/system-seh.exe ${probe}/system.obj
              ${probe}/kernel32.lib ${QF_PREFIX}/lib/Quenfar.lib)
expect_output("probe linked with /SAFESEH run" "" ${QF_WINE} ${probe}/system-seh.exe)

# The package's word on libQuenfar.dll.a: lld (the clang build, the one released) writes it
# byte for byte as Quenfar.lib; GNU ld's, of the GCC build, fails /SAFESEH.
if(QF_LLD)
    expect_output("libQuenfar.dll.a is Quenfar.lib byte for byte" ""
                  ${CMAKE_COMMAND} -E compare_files ${QF_PREFIX}/lib/libQuenfar.dll.a
                  ${QF_PREFIX}/lib/Quenfar.lib)
else()
    expect_failure("/SAFESEH link against GNU ld's libQuenfar.dll.a" "is not compatible with SEH"
                   ${link} /safeseh /out:${probe}/probe-gnu.exe ${probe}/probe.obj
                   ${QF_PREFIX}/lib/libQuenfar.dll.a)
endif()
