# Cross-compiling for Windows with Debian's mingw-w64, included by the toolchain
# file of each architecture after it set RAV_MINGW_ARCH. The posix thread model:
# std::thread and std::mutex as on the other platforms.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${RAV_MINGW_ARCH})

set(RAV_MINGW_TRIPLET ${RAV_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${RAV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RAV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${RAV_MINGW_TRIPLET}-windres)

# Libraries and headers come from the mingw-w64 tree only; programs run on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${RAV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
