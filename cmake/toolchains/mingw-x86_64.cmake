# 64-bit Windows (ravdump ships so) with mingw-w64.
set(RAV_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
