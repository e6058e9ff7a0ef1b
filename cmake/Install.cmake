# `cmake --install` puts the kernel layer, the component, the reference host, their headers, the default
# resources and a CMake package into the prefix; a client then finds it all with find_package(TarnCore).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TARN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/TarnCore)
set(TARN_INSTALL_MODULE ${CMAKE_INSTALL_LIBDIR}/libTarnCore_10_0.so)
set(TARN_INSTALL_RESOURCES ${CMAKE_INSTALL_DATADIR}/TarnCore/resources)

install(TARGETS QuorKernelUtil_24_8 TarnCoreInterfaces TarnHost TarnHostFaults TarnHostGraph
        EXPORT TarnCoreTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS TarnCore_10_0 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY platform/include/ include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY host/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/TarnHost FILES_MATCHING PATTERN "*.h")
install(DIRECTORY resources/ DESTINATION ${TARN_INSTALL_RESOURCES})

install(EXPORT TarnCoreTargets NAMESPACE TarnCore:: DESTINATION ${TARN_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/TarnCoreConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/TarnCoreConfig.cmake
                              INSTALL_DESTINATION ${TARN_INSTALL_CMAKEDIR}
                              PATH_VARS TARN_INSTALL_MODULE TARN_INSTALL_RESOURCES)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TarnCoreConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TarnCoreConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/TarnCoreConfigVersion.cmake
        DESTINATION ${TARN_INSTALL_CMAKEDIR})
