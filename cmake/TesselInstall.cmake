# What `cmake --install` puts under the prefix, and the Debian package with
# it (cmake/TesselPackage.cmake):
#   bin/                         tssl16 and the tessel command line
#   share/man/man1/              their manual pages
#   share/bash-completion/       the command line's completion
#   include/tessel/              the public headers: tessel.hpp (the object
#                                in process, its state hidden), variant.hpp,
#                                error.hpp, the people API (table.hpp,
#                                value.hpp, bus_table.hpp), which include
#                                nothing else, and client.hpp (the object on
#                                the bus) with the bus client headers it
#                                includes, at their paths in the tree
#   lib/                         the static libraries
#   lib/cmake/Tessel/            find_package(Tessel): Tessel::tessel (the
#                                engine, in process), Tessel::table (the
#                                people API over it), Tessel::client (the bus
#                                client, and its tables)
#   lib/pkgconfig/               tessel.pc, tessel-client.pc
#   share/dbus-1/services/       the bus service file naming bin/tssl16
#   share/tessel/                the class registration entries
# The last two make the server activatable for every user of the machine,
# with no -RegServer: the session bus reads the services folder of each
# system data directory, and clients look for the class there.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TESSEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessel)
set(TESSEL_INSTALL_HEADERDIR ${CMAKE_INSTALL_INCLUDEDIR}/tessel)

install(TARGETS tessel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Manual pages and bash completion, written once beside the parsers' help.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/tessel.1 ${PROJECT_SOURCE_DIR}/packaging/man/tssl16.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/tessel
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# ---- Libraries and their CMake package ----
# Static libraries: every library an exported one links goes in the export
# set too.
set(tessel_exported tessel_base tessel_variant tessel_host tessel_engine tessel_api)
set(TESSEL_EXPORTS_CLIENT OFF)
if(TARGET tessel_client)
  list(APPEND tessel_exported tessel_dispatch tessel_bus tessel_client)
  set(TESSEL_EXPORTS_CLIENT ON)
endif()
foreach(lib ${tessel_exported})
  string(REGEX REPLACE "^tessel_" "" name ${lib})
  set_target_properties(${lib} PROPERTIES EXPORT_NAME ${name})
endforeach()
set_target_properties(tessel_engine PROPERTIES EXPORT_NAME tessel)
set_target_properties(tessel_api PROPERTIES EXPORT_NAME table)
# Every exported library links tessel_base: the installed include folders and
# the language level of the headers reach all of them through it.
target_include_directories(tessel_base INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  $<INSTALL_INTERFACE:${TESSEL_INSTALL_HEADERDIR}>)
target_compile_features(tessel_base INTERFACE cxx_std_20)

install(TARGETS ${tessel_exported} EXPORT TesselTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT TesselTargets NAMESPACE Tessel:: DESTINATION ${TESSEL_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TesselConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TesselConfig.cmake
  INSTALL_DESTINATION ${TESSEL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TesselConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TesselConfig.cmake ${PROJECT_BINARY_DIR}/TesselConfigVersion.cmake
  DESTINATION ${TESSEL_INSTALL_CMAKEDIR})

# ---- pkg-config ----
# The prefix is found from the file's own place, so an installed tree may be
# moved.
file(RELATIVE_PATH TESSEL_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TESSEL_PC_TO_PREFIX "${TESSEL_PC_TO_PREFIX}")
set(tessel_pc_files tessel)
if(TESSEL_EXPORTS_CLIENT)
  list(APPEND tessel_pc_files tessel-client)
endif()
foreach(pc ${tessel_pc_files})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# ---- Public headers ----
# The entry headers and, followed through their #include "..." lines, every
# project header they need. A header at include/<p> installs as include/<p>;
# any other at <p> as include/tessel/<p>, the same path below an include
# folder as in the tree, so the headers find each other unchanged. A header
# written while building (TESSEL_GENERATED_HEADERS, below
# TESSEL_GENERATED_HEADER_DIR) installs the same way, one at tessel/<p> as
# include/tessel/<p>, and includes nothing.
function(tessel_install_header_closure)
  get_property(generated GLOBAL PROPERTY TESSEL_GENERATED_HEADERS)
  get_property(generated_dir GLOBAL PROPERTY TESSEL_GENERATED_HEADER_DIR)
  set(pending ${ARGN})
  set(seen)
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${header})
    if(header IN_LIST generated)
      # One at tessel/<p> is public, as the headers of include/tessel/ are.
      if(header MATCHES "^tessel/")
        get_filename_component(folder ${CMAKE_INSTALL_INCLUDEDIR}/${header} DIRECTORY)
      else()
        get_filename_component(folder ${TESSEL_INSTALL_HEADERDIR}/${header} DIRECTORY)
      endif()
      install(FILES ${generated_dir}/${header} DESTINATION ${folder})
      continue()
    endif()
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY
      CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${header})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      if(included IN_LIST generated)
        list(APPEND pending ${included})
      elseif(EXISTS ${PROJECT_SOURCE_DIR}/${included})
        list(APPEND pending ${included})
      elseif(EXISTS ${PROJECT_SOURCE_DIR}/include/${included})
        list(APPEND pending include/${included})
      else()
        message(WARNING "${header} includes \"${included}\", which is not in the tree; "
                        "it is not installed")
      endif()
    endforeach()
    if(header MATCHES "^include/(.*)$")
      set(destination ${CMAKE_INSTALL_INCLUDEDIR}/${CMAKE_MATCH_1})
    else()
      set(destination ${TESSEL_INSTALL_HEADERDIR}/${header})
    endif()
    get_filename_component(folder ${destination} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${folder})
  endwhile()
endfunction()

set(tessel_public_headers include/tessel/tessel.hpp include/tessel/table.hpp)
if(TESSEL_EXPORTS_CLIENT)
  list(APPEND tessel_public_headers include/tessel/client.hpp include/tessel/bus_table.hpp)
endif()
tessel_install_header_closure(${tessel_public_headers})

# ---- The server and its system-wide activation ----
# The service file and registration entries name the executable by its final
# path, which only the install step knows (a package's prefix is not the
# configured one), so they are written then, by the server's own
# registration code (packaging/system_registration.cc).
if(TARGET tssl16 AND TARGET tessel_system_registration)
  install(TARGETS tssl16 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(CODE "
    set(server \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tssl16\")
    string(MD5 stage_key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(stage \"${PROJECT_BINARY_DIR}/system-registration/\${stage_key}\")
    file(REMOVE_RECURSE \"\${stage}\")
    execute_process(
      COMMAND \"$<TARGET_FILE:tessel_system_registration>\" \"\${stage}\" \"\${server}\"
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"Cannot write the system-wide registration of \${server}\")
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/dbus-1/services\"
      TYPE FILE FILES \"\${stage}/dbus-1/services/TesselServer16.tessel.service\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/tessel\"
      TYPE FILE FILES \"\${stage}/tessel/TesselServer16.tessel.reg\")
    file(REMOVE_RECURSE \"\${stage}\")
  ")
endif()
