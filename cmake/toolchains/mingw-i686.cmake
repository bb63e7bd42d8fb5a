# 32-bit Windows (ravflash ships so) with mingw-w64.
set(RAV_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
