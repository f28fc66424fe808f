# Read by cpack before it makes a package: the Debian package's Depends, as dpkg-shlibdeps reads
# them from the built program and from the program linked against what it opens at run time.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
foreach(program ${CPACK_ZEPHRUNE_PROGRAM} ${CPACK_ZEPHRUNE_RUNTIME_LIBRARIES})
  if(NOT EXISTS ${program})
    message(FATAL_ERROR "${program} is missing: build the project before making the package")
  endif()
endforeach()
# dpkg-shlibdeps reads the package's name from a control file in its working folder.
file(WRITE ${CPACK_ZEPHRUNE_DEPENDS_DIR}/debian/control
  "Source: ${CPACK_PACKAGE_NAME}\n\nPackage: ${CPACK_PACKAGE_NAME}\nArchitecture: any\n")
execute_process(
  COMMAND dpkg-shlibdeps -O ${CPACK_ZEPHRUNE_PROGRAM} ${CPACK_ZEPHRUNE_RUNTIME_LIBRARIES}
  WORKING_DIRECTORY ${CPACK_ZEPHRUNE_DEPENDS_DIR}
  OUTPUT_VARIABLE substitution ERROR_VARIABLE warnings RESULT_VARIABLE failed)
if(failed OR NOT substitution MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps could not read the package's dependencies:\n${warnings}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, ${CPACK_ZEPHRUNE_EXTRA_DEPENDS}")
