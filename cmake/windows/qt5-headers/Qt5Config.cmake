# Qt 5 for the Windows compile check: the host's Qt headers, nothing to link.
# Debian has no Qt built for Windows; the device link only uses QFile from Qt
# Core, whose declarations are the same on every platform, and the check builds
# static libraries, which are never linked into a program here.
file(GLOB rav_qt_header_roots /usr/include/*-linux-gnu/qt5 /usr/include/qt5)
find_path(RAV_HOST_QT_HEADERS QtCore/qglobal.h
  PATHS ${rav_qt_header_roots} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT RAV_HOST_QT_HEADERS)
  set(Qt5_FOUND FALSE)
  set(Qt5_NOT_FOUND_MESSAGE "the host's Qt 5 headers (qtbase5-dev) are missing")
  return()
endif()
if(NOT TARGET Qt5::Core)
  add_library(Qt5::Core INTERFACE IMPORTED)
  set_target_properties(Qt5::Core PROPERTIES
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${RAV_HOST_QT_HEADERS};${RAV_HOST_QT_HEADERS}/QtCore"
    INTERFACE_INCLUDE_DIRECTORIES "${RAV_HOST_QT_HEADERS};${RAV_HOST_QT_HEADERS}/QtCore")
endif()
set(Qt5_FOUND TRUE)
set(Qt5Core_FOUND TRUE)
set(Qt5_Core_FOUND TRUE)
