# Where an install puts things, relative to the prefix:
#   bin/mcsteps                              the sequence runner
#   lib/motionsteps/_binARM32/*.so           the module and the host modules
#   LIBDIR/libmotionsteps-host.a             interface identifiers and module loading, for hosts
#   include/motionsteps/                     the interfaces
#   LIBDIR/cmake/MotionSteps/, LIBDIR/pkgconfig/  the CMake package and the pkg-config file
#   share/motionsteps/                       examples, the sequence-file schema, the host example
#   share/man/man1/, share/bash-completion/  manual page and completion of mcsteps
# The module folder keeps its name: the modules load one another from
# ./_binARM32/. Installed programs find it relative to their own folder, so
# an installed tree can be moved (or unpacked anywhere) as a whole.
include(GNUInstallDirs)
# Installing (and cpack) takes what the build made; it does not build all
# targets first (the tests need not be built to install).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# LIBDIR is Debian's multiarch folder (lib/x86_64-linux-gnu, lib/arm-linux-gnueabihf) where
# the compiler has one, so that build tools of either architecture find the
# right development files.
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
set(MOTIONSTEPS_MODULE_INSTALL_DIR lib/motionsteps/_binARM32)
set(MOTIONSTEPS_SHARE_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/motionsteps)
set(MOTIONSTEPS_INCLUDE_INSTALL_DIR ${CMAKE_INSTALL_INCLUDEDIR}/motionsteps)
set(MOTIONSTEPS_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/MotionSteps)
file(RELATIVE_PATH MOTIONSTEPS_MODULES_FROM_BIN /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${MOTIONSTEPS_MODULE_INSTALL_DIR})
