# Test version_agrees: the banner and --version of the built program, the generated
# header, the manual page's title line and the changelog's latest entry
# all carry the version of project(). Run by ctest with -DVERSION=...
# -DPROGRAM=... -DHEADER=... -DMANUAL=... -DCHANGELOG=...
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" short "${VERSION}")
set(failures "")

execute_process(COMMAND "${PROGRAM}" -h
  OUTPUT_QUIET ERROR_VARIABLE console RESULT_VARIABLE status)
string(REGEX MATCH "^[^\n]*" banner "${console}")
if(NOT banner STREQUAL "Trovik v.${short}  -  GIF File Reporter")
  string(APPEND failures "banner reads '${banner}', not 'Trovik v.${short}  -  GIF File Reporter'\n")
endif()

execute_process(COMMAND "${PROGRAM}" --version
  OUTPUT_VARIABLE answer ERROR_VARIABLE console RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT answer STREQUAL "trovik ${VERSION}\n" OR
   NOT console STREQUAL "")
  string(APPEND failures "--version answers '${answer}' (status ${status}), not 'trovik ${VERSION}'\n")
endif()

file(READ "${HEADER}" header)
if(NOT header MATCHES "#define TROVIK_VERSION \"${VERSION}\"")
  string(APPEND failures "${HEADER} has no TROVIK_VERSION \"${VERSION}\"\n")
endif()
if(NOT header MATCHES "#define TROVIK_VERSION_SHORT \"${short}\"")
  string(APPEND failures "${HEADER} has no TROVIK_VERSION_SHORT \"${short}\"\n")
endif()

file(STRINGS "${MANUAL}" title REGEX "^\\.TH " LIMIT_COUNT 1)
if(NOT title MATCHES "\"trovik ${VERSION}\"")
  string(APPEND failures "${MANUAL}: '${title}' does not name \"trovik ${VERSION}\"\n")
endif()

file(STRINGS "${CHANGELOG}" entry LIMIT_COUNT 1)
if(NOT entry MATCHES "^trovik \\(${VERSION}\\) ")
  string(APPEND failures "${CHANGELOG}: latest entry '${entry}' is not version ${VERSION}\n")
endif()

if(failures)
  message(FATAL_ERROR "The version of project() is ${VERSION}, but\n${failures}")
endif()
message(STATUS "version ${VERSION} (banner v.${short}) in the banner, --version, header, manual page and changelog")
