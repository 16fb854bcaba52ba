# libmodbus of the target architecture, as the imported target Modbus::Modbus
# (Debian: libmodbus-dev, libmodbus-dev:armhf for the cross build).
if(NOT TARGET Modbus::Modbus)
  find_path(MODBUS_INCLUDE_DIR modbus.h PATH_SUFFIXES modbus REQUIRED)
  find_library(MODBUS_LIBRARY modbus REQUIRED)
  add_library(Modbus::Modbus UNKNOWN IMPORTED GLOBAL)
  set_target_properties(Modbus::Modbus PROPERTIES
    IMPORTED_LOCATION ${MODBUS_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${MODBUS_INCLUDE_DIR})
endif()
