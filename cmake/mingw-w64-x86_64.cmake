# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads: the
# win32 variant has no std::thread). MIRAL_WINSDK_PREFIX is the folder that
# scripts/windows-sdk fills with Qt and the libraries built for Windows; the
# copy of this file it leaves beside that folder sets it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-ranlib CACHE FILEPATH "")

if(NOT MIRAL_WINSDK_PREFIX AND DEFINED ENV{MIRAL_WINSDK_PREFIX})
  set(MIRAL_WINSDK_PREFIX $ENV{MIRAL_WINSDK_PREFIX})
endif()
# try_compile projects read this file again without the caller's variables.
set(ENV{MIRAL_WINSDK_PREFIX} "${MIRAL_WINSDK_PREFIX}")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${MIRAL_WINSDK_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's tools (moc, rcc, uic) run on the build machine: Debian's own.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# pkg-config must see only the Windows libraries, never the machine's.
if(MIRAL_WINSDK_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${MIRAL_WINSDK_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
