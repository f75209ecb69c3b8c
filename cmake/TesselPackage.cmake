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

include(CPack)
