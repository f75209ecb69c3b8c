# The Debian package, made by CPack from the install rules
# (cmake/TesselInstall.cmake): `cpack -G DEB` in the build folder writes
# tessel_<version>_<arch>.deb. Installed under /usr, the server is
# activatable by every user's session bus with no -RegServer.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessel)
set(CPACK_PACKAGE_VENDOR "The Tessel team")
set(CPACK_PACKAGE_CONTACT "The Tessel team <tessel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small single-table database engine served on the D-Bus session bus")
set(CPACK_PACKAGE_DESCRIPTION
  "Tessel is a single-table database engine served as an automation object:\n\
the tssl16 server offers the tessel class on the session bus (activated by\n\
the bus, for every user), the tessel command line works on database files,\n\
and the C++ libraries (CMake package Tessel, pkg-config tessel and\n\
tessel-client) embed the engine or drive the server.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Packages carry stripped executables; the static libraries are left whole.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the executables' run-time libraries
# The server is only started by a session bus. Building against the static
# libraries needs the headers and libraries they were built on.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "default-dbus-session-bus | dbus-session-bus, libicu-dev, libsystemd-dev, pkg-config")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-dbus")

# One package per install component: tessel, and python3-tessel for the
# Python module when it is built.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tessel)
set(CPACK_DEBIAN_TESSEL_PACKAGE_NAME tessel)
if(TARGET tessel_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tessel)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
    "Tessel database files from Python, in process and on the server\n\
The tessel module: tables as sequences of rows, finds as generators of rows,\n\
Python's own values, tessel.Error with the object's error record; tessel.bus\n\
has the same tables on the tssl16 server over the D-Bus session bus.")
  # The extension is built for this interpreter's version.
  execute_process(COMMAND ${TESSEL_PYTHON} -c "import sys; print('%d.%d' % sys.version_info[:2])"
    OUTPUT_VARIABLE tessel_python_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= ${tessel_python_version}~)")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "tessel")
endif()

include(CPack)
