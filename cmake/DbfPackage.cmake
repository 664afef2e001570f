# Installing the engine as a package: the public headers under
# include/dbf/<layer>/, the layer libraries, a CMake package (find_package(dbf
# CONFIG) with the dbf:: targets) and a pkg-config file. Everything here is
# the Development component; dbftool is the Runtime one.

include(CMakePackageConfigHelpers)

set(DBF_INSTALLED_LAYERS platform storage expr index dataset)
set(DBF_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/dbf")

foreach(layer IN LISTS DBF_INSTALLED_LAYERS)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/src/${layer}/"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/dbf/${layer}"
    COMPONENT Development
    FILES_MATCHING PATTERN "*.h")
endforeach()

install(TARGETS dbf_platform dbf_storage dbf_expr dbf_index dbf_dataset dbf_engine
  EXPORT dbfTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Development
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Development)
install(EXPORT dbfTargets
  NAMESPACE dbf::
  DESTINATION "${DBF_CMAKE_DIR}"
  COMPONENT Development)

configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/dbfConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/package/dbfConfig.cmake"
  INSTALL_DESTINATION "${DBF_CMAKE_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/package/dbfConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/package/dbfConfig.cmake" "${PROJECT_BINARY_DIR}/package/dbfConfigVersion.cmake"
  DESTINATION "${DBF_CMAKE_DIR}"
  COMPONENT Development)

# The pkg-config file finds the prefix from its own place, so that it holds
# wherever the files are installed (cmake --install --prefix).
file(RELATIVE_PATH DBF_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" DBF_PC_TO_PREFIX "${DBF_PC_TO_PREFIX}")
configure_file("${PROJECT_SOURCE_DIR}/cmake/dbf.pc.in" "${PROJECT_BINARY_DIR}/package/dbf.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/package/dbf.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
  COMPONENT Development)
