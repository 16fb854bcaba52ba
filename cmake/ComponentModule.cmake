# Builds a component module: a shared library named exactly NAME.so in
# _binARM32/, compiled with hidden visibility, linked with undefined symbols
# refused, binding its own symbols to itself. Every module is recorded in the
# global property COMPONENT_MODULES so that tests and tools can depend on all,
# and installed into the module folder (component "runtime").
# NODELETE: the module is never unloaded once loaded (a dlclose of its last
# handle leaves it in place), for a module that starts threads of its own:
# their last instructions may run after the host has let go of the module.
function(component_module name)
  cmake_parse_arguments(ARG "NODELETE" "EXPORT_MAP" "SOURCES;LIBRARIES;INCLUDES" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${COMPONENT_MODULE_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(ARG_INCLUDES)
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  endif()
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
  # clang links its sanitizer runtimes into executables only: a module built
  # for fuzzing takes them from the program that loads it.
  if(NOT FUZZING)
    target_link_options(${name} PRIVATE -Wl,-z,defs)
  endif()
  if(ARG_NODELETE)
    target_link_options(${name} PRIVATE -Wl,-z,nodelete)
  endif()
  if(ARG_EXPORT_MAP)
    target_link_options(${name} PRIVATE -Wl,--version-script=${ARG_EXPORT_MAP})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${ARG_EXPORT_MAP})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} ${CMAKE_DL_LIBS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY COMPONENT_MODULES ${name})
  install(TARGETS ${name} LIBRARY DESTINATION ${MOTIONSTEPS_MODULE_INSTALL_DIR} COMPONENT runtime)
endfunction()
