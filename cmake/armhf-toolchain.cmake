# Cross build for 32-bit ARM (armhf) with Debian's cross compiler; programs
# built here run under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Multiarch libraries (libsqlite3-dev:armhf, libxml2-dev:armhf) are found
# in /usr/lib/arm-linux-gnueabihf. Programs run under qemu-arm with the
# multiarch runtime (libc6:armhf, libstdc++6:armhf) that those packages
# bring, through the ordinary loader /lib/ld-linux-armhf.so.3; mixing in the
# cross toolchain's own copy of the C library (qemu-arm -L) breaks threads.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
