# cmake --install: the control library, the host, the headers a C++ host
# needs and the package configuration for find_package(kelmpen).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS kelmpen LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS kelmpen-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kelm_com kelm_io EXPORT kelmpenTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT kelmpenTargets NAMESPACE kelmpen:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kelmpen)

# The COM-like layer's headers, the control's ids, and the few platform
# headers they name.
set(KELMPEN_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/kelmpen)
file(GLOB _kelm_com_headers ${PROJECT_SOURCE_DIR}/platform/com/*.h)
install(FILES ${_kelm_com_headers} DESTINATION ${KELMPEN_INCLUDE_DIR}/platform/com)
install(FILES control/KELMPenControlIds.h DESTINATION ${KELMPEN_INCLUDE_DIR}/control)
foreach(_header
    platform/gfx/Bitmap.h platform/gfx/Brushes.h platform/gfx/Graphics.h platform/gfx/GraphicsPath.h
    platform/gfx/Matrix.h platform/gfx/Types.h
    platform/win/MessageParam.h platform/win/MessageQueue.h platform/win/MessageTag.h
    platform/win/MessageTypes.h platform/win/Messages.h platform/win/Window.h platform/win/WindowHandle.h)
  get_filename_component(_dir ${_header} DIRECTORY)
  install(FILES ${_header} DESTINATION ${KELMPEN_INCLUDE_DIR}/${_dir})
endforeach()

set(KELMPEN_MODULE ${CMAKE_INSTALL_LIBDIR}/libkelmpen.so)
set(KELMPEN_HOST ${CMAKE_INSTALL_BINDIR}/kelmpen-host)
configure_package_config_file(cmake/kelmpenConfig.cmake.in ${PROJECT_BINARY_DIR}/kelmpenConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kelmpen
  PATH_VARS KELMPEN_INCLUDE_DIR KELMPEN_MODULE KELMPEN_HOST)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kelmpenConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kelmpenConfig.cmake ${PROJECT_BINARY_DIR}/kelmpenConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kelmpen)
