# cmake --install BUILD --prefix P: the libraries, their headers under
# P/include/varnel/, a CMake package (find_package(Varnel): Varnel::base,
# Varnel::engine, Varnel::api), varnel.pc for pkg-config and varnel-cli.
include(CMakePackageConfigHelpers)

set(varnel_installed_libraries varnel_base varnel_engine varnel_api)
set(varnel_installed_folders base engine api)
if(TARGET varnel_formats)
  list(APPEND varnel_installed_libraries varnel_formats)
  list(APPEND varnel_installed_folders formats)
endif()

foreach(library IN LISTS varnel_installed_libraries)
  string(REPLACE "varnel_" "" name ${library})
  set_target_properties(${library} PROPERTIES EXPORT_NAME ${name})
endforeach()
# Inline functions of the headers are compiled into the user's objects too,
# and the linker may keep the user's copy: they must round the same way.
target_compile_options(varnel_base INTERFACE $<INSTALL_INTERFACE:-ffp-contract=off>)

install(TARGETS ${varnel_installed_libraries} EXPORT VarnelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(folder IN LISTS varnel_installed_folders)
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.hpp)
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/varnel/${folder})
endforeach()

set(varnel_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Varnel)
install(EXPORT VarnelTargets NAMESPACE Varnel:: DESTINATION ${varnel_package_dir})
configure_package_config_file(cmake/VarnelConfig.cmake.in
  ${CMAKE_BINARY_DIR}/VarnelConfig.cmake INSTALL_DESTINATION ${varnel_package_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VarnelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VarnelConfig.cmake ${CMAKE_BINARY_DIR}/VarnelConfigVersion.cmake
        DESTINATION ${varnel_package_dir})

# pkg-config finds the prefix from the file's own place, so that the file
# holds wherever --prefix puts it.
set(varnel_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH VARNEL_PC_TO_PREFIX /prefix/${varnel_pc_dir} /prefix)
string(REGEX REPLACE "/$" "" VARNEL_PC_TO_PREFIX "${VARNEL_PC_TO_PREFIX}")
set(VARNEL_PC_LIBS "")
foreach(library IN LISTS varnel_installed_libraries)
  # Static libraries: users before what they use.
  string(PREPEND VARNEL_PC_LIBS "-l${library} ")
endforeach()
configure_file(cmake/varnel.pc.in ${CMAKE_BINARY_DIR}/varnel.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/varnel.pc DESTINATION ${varnel_pc_dir})

if(TARGET varnel-cli)
  install(TARGETS varnel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
