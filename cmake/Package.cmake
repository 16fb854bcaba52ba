# Installing for host authors (component "development"), the examples and
# the sequence-file schema (component "tools"), and the Debian packages
# built from the three components by CPack:
#   motionsteps         the module and the host modules (component runtime)
#   motionsteps-tools   mcsteps, its manual page and completion, examples, schema
#   motionsteps-dev     interfaces, libmotionsteps-host.a, CMake and pkg-config files
# Build them from a configured and built tree with
#   cpack --config <build>/CPackConfig.cmake -B <build>/packages
# The cross build (armhf preset) makes the armhf packages.
include(CMakePackageConfigHelpers)

# The interfaces, as an imported target of their own (MotionSteps::Interfaces)
# for hosts that bring their own loading.
add_library(motionsteps_interfaces INTERFACE)
target_include_directories(motionsteps_interfaces INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/module>
  $<INSTALL_INTERFACE:${MOTIONSTEPS_INCLUDE_INSTALL_DIR}>)
set_target_properties(motionsteps_interfaces PROPERTIES EXPORT_NAME Interfaces)
target_link_libraries(host_loader PUBLIC motionsteps_interfaces)

file(GLOB MOTIONSTEPS_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/include/*.h)
install(FILES ${MOTIONSTEPS_PUBLIC_HEADERS}
              ${PROJECT_SOURCE_DIR}/module/CObject.h
              ${PROJECT_SOURCE_DIR}/module/SmartPtr.h
              ${PROJECT_SOURCE_DIR}/tools/HostLoader.h
        DESTINATION ${MOTIONSTEPS_INCLUDE_INSTALL_DIR} COMPONENT development)
install(TARGETS motionsteps_interfaces host_loader EXPORT MotionStepsTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(EXPORT MotionStepsTargets NAMESPACE MotionSteps:: DESTINATION ${MOTIONSTEPS_CMAKE_INSTALL_DIR}
        COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/MotionStepsConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/MotionStepsConfig.cmake
  INSTALL_DESTINATION ${MOTIONSTEPS_CMAKE_INSTALL_DIR}
  PATH_VARS MOTIONSTEPS_INCLUDE_INSTALL_DIR MOTIONSTEPS_MODULE_INSTALL_DIR MOTIONSTEPS_SHARE_INSTALL_DIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/MotionStepsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/MotionStepsConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/MotionStepsConfigVersion.cmake
        DESTINATION ${MOTIONSTEPS_CMAKE_INSTALL_DIR} COMPONENT development)
file(RELATIVE_PATH MOTIONSTEPS_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/motionsteps.pc.in ${CMAKE_CURRENT_BINARY_DIR}/motionsteps.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/motionsteps.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/host/ DESTINATION ${MOTIONSTEPS_SHARE_INSTALL_DIR}/examples/host
        COMPONENT development)

file(GLOB MOTIONSTEPS_EXAMPLES ${PROJECT_SOURCE_DIR}/examples/*.xml)
install(FILES ${MOTIONSTEPS_EXAMPLES} DESTINATION ${MOTIONSTEPS_SHARE_INSTALL_DIR}/examples COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/share/sequence.xsd DESTINATION ${MOTIONSTEPS_SHARE_INSTALL_DIR} COMPONENT tools)

# Debian packages.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "arm")
  set(MOTIONSTEPS_DEB_ARCH armhf)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(MOTIONSTEPS_DEB_ARCH amd64)
else()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE MOTIONSTEPS_DEB_ARCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(MOTIONSTEPS_DEB_RELEASE 1)
set(MOTIONSTEPS_DEB_VERSION ${PROJECT_VERSION}-${MOTIONSTEPS_DEB_RELEASE})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME motionsteps)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description (CPACK_DEBIAN_<COMPONENT>_DESCRIPTION) starts
# with its own summary line; no summary is put in front of it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_CONTACT "MotionSteps developers <motionsteps@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime tools development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MOTIONSTEPS_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${MOTIONSTEPS_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME motionsteps)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "motion step components for a component host
MotionSteps.so is a component module that a host loads at run time to obtain
twelve motion step components: home, move, move by offsets, verify and
publish positions, jog, stop, initialise the controller, run a controller
program, map carriage coordinates, read and write scanners.

This package holds the module and the reference host's modules (Brindal,
Quorvel, Streams, MotionSimulation, Fieldbus) in /usr/lib/motionsteps/_binARM32/.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME motionsteps-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "motionsteps (= ${MOTIONSTEPS_DEB_VERSION})")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "sequence runner for the MotionSteps components
mcsteps runs sequences of motion steps against simulated controllers,
carriages and scanners, describes the step components and reports results
as a table, as JSON or as a JUnit file.

This package holds mcsteps with its manual page and bash completion, the
example sequences, the XML Schema of sequence files and mcsteps-drive-sim,
a Modbus TCP server emulating CiA 402 drives for the drive controller.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME motionsteps-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "motionsteps (= ${MOTIONSTEPS_DEB_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "interfaces for writing hosts of the MotionSteps components
The interface declarations of the component framework and the motion
services, a static library with the interface identifiers and module
loading, a CMake package (find_package(MotionSteps)), a pkg-config file and
an example host.")
# The development package holds a static library and headers only.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps looks up the libraries of the target architecture.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
include(CPack)

# What an install needs, without the tests: build this target, then
# cmake --install or cpack. Installing does not build everything first.
get_property(MOTIONSTEPS_MODULES_ALL GLOBAL PROPERTY COMPONENT_MODULES)
add_custom_target(installable DEPENDS ${MOTIONSTEPS_MODULES_ALL} mcsteps mcsteps-drive-sim mcsteps_manpage host_loader)
