# cmake --install: the server and its components side by side in the library folder (the
# server loads its hub and the recognition module from its own folder), the command-line
# program, the client headers (platform, class library and the type library's header), a
# CMake package (find_package(Tavrelix): target Tavrelix::Client) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TAV_MODULES tavplatform Tavrelix Morlisk Quenbase QuenbaseTess Duskmere Brellham Pellwick)
foreach(module IN LISTS TAV_MODULES)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endforeach()

set(TAV_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/tavrelix)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/include/ DESTINATION ${TAV_INCLUDE_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/atl DESTINATION ${TAV_INCLUDE_DIR})
get_target_property(TAV_IDL_HEADER TavrelixIdl TAV_IDL_HEADER)
install(FILES ${TAV_IDL_HEADER} DESTINATION ${TAV_INCLUDE_DIR})

set(TAV_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tavrelix)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TavrelixConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/TavrelixConfig.cmake INSTALL_DESTINATION ${TAV_CONFIG_DIR}
                              PATH_VARS TAV_INCLUDE_DIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TavrelixConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TavrelixConfig.cmake ${CMAKE_BINARY_DIR}/TavrelixConfigVersion.cmake
        DESTINATION ${TAV_CONFIG_DIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/tavrelix.pc.in ${CMAKE_BINARY_DIR}/tavrelix.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tavrelix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
