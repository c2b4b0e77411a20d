# The SDK a client builds against: the module, its import libraries, the public headers and
# a CMake package with Quenfar::Quenfar and Quenfar::Headers. Nothing else is installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QF_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quenfar)

install(TARGETS Quenfar quenfar_headers EXPORT QuenfarTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The whole folder, so every public header comes along.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/quenfar DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${QF_VERSION_HEADER_DIR}/quenfar/Version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quenfar)
if(QF_MSVC_IMPLIB)
    install(FILES ${QF_MSVC_IMPLIB} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
if(QF_PDB)
    install(FILES ${QF_PDB} DESTINATION ${CMAKE_INSTALL_BINDIR} OPTIONAL)
endif()

if(QF_PDB)
    set(QF_PACKAGE_HAS_PDB TRUE)
else()
    set(QF_PACKAGE_HAS_PDB FALSE)
endif()
install(EXPORT QuenfarTargets NAMESPACE Quenfar:: DESTINATION ${QF_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuenfarConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/QuenfarConfig.cmake
                              INSTALL_DESTINATION ${QF_PACKAGE_DIR}
                              PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_BINDIR)
# Not architecture-independent: the module is 32-bit, a 64-bit client cannot load it.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/QuenfarConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/QuenfarConfig.cmake
              ${CMAKE_BINARY_DIR}/package/QuenfarConfigVersion.cmake
        DESTINATION ${QF_PACKAGE_DIR})
