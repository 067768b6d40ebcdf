# Installation of the manual page, the bash completion and the documents, and the Debian package
# (cpack -G DEB). Included by the top CMakeLists.txt after the program's own install rule.
#
# Debian wants manual pages, changelogs and documents compressed with gzip -9n (no name, no time
# stamp, so the package is reproducible), the copyright file uncompressed in
# /usr/share/doc/<package>/, and every installed binary stripped.

find_program(SORBATIX_GZIP gzip REQUIRED)

# The maker's home page, as the program shows it (startup/globals.h), for the package's Homepage.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/src/startup/globals.h sorbatix_home_page_line
     REGEX "kMakerHomePage\\[\\] = \"")
string(REGEX REPLACE ".*= \"([^\"]*)\".*" "\\1" SORBATIX_HOME_PAGE "${sorbatix_home_page_line}")
if(NOT SORBATIX_HOME_PAGE MATCHES "^https?://")
  message(FATAL_ERROR "src/startup/globals.h: no kMakerHomePage for the package's Homepage")
endif()

set(SORBATIX_DOC_OUT ${CMAKE_CURRENT_BINARY_DIR}/docs)
file(MAKE_DIRECTORY ${SORBATIX_DOC_OUT})

# The manual page carries the project version in its .TH line: the line in the source is replaced
# here, so project(... VERSION ...) stays the one place the version comes from.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/docs/sorbatix.1)
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/docs/sorbatix.1 sorbatix_manual)
string(REGEX REPLACE "(\n\\.TH [^\n]*\"sorbatix )[0-9][0-9.]*\"" "\\1${PROJECT_VERSION}\""
       sorbatix_manual "${sorbatix_manual}")
file(WRITE ${SORBATIX_DOC_OUT}/sorbatix.1.new "${sorbatix_manual}")
configure_file(${SORBATIX_DOC_OUT}/sorbatix.1.new ${SORBATIX_DOC_OUT}/sorbatix.1 COPYONLY)

# The changelog of a native Debian package is /usr/share/doc/<package>/changelog.gz in Debian's own
# format; it points to CHANGELOG.md, which holds the changes. Its date is the manual page's date
# (the .TH line), so that a rebuild gives the same bytes; SOURCE_DATE_EPOCH, when set, wins.
string(REGEX MATCH "\n\\.TH [^\n]*\"([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\"" _
       "${sorbatix_manual}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "docs/sorbatix.1: the .TH line has no date of the form YYYY-MM-DD")
endif()
# Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
math(EXPR sorbatix_y "${CMAKE_MATCH_1}")
math(EXPR sorbatix_m "1${CMAKE_MATCH_2} - 100")
math(EXPR sorbatix_d "1${CMAKE_MATCH_3} - 100")
if(sorbatix_m LESS_EQUAL 2)
  math(EXPR sorbatix_y "${sorbatix_y} - 1")
  math(EXPR sorbatix_mp "${sorbatix_m} + 9")
else()
  math(EXPR sorbatix_mp "${sorbatix_m} - 3")
endif()
math(EXPR sorbatix_era "${sorbatix_y} / 400")
math(EXPR sorbatix_yoe "${sorbatix_y} - ${sorbatix_era} * 400")
math(EXPR sorbatix_doy "(153 * ${sorbatix_mp} + 2) / 5 + ${sorbatix_d} - 1")
math(EXPR sorbatix_doe
     "${sorbatix_yoe} * 365 + ${sorbatix_yoe} / 4 - ${sorbatix_yoe} / 100 + ${sorbatix_doy}")
math(EXPR sorbatix_epoch "(${sorbatix_era} * 146097 + ${sorbatix_doe} - 719468) * 86400")
set(sorbatix_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(sorbatix_saved_epoch STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} ${sorbatix_epoch})
endif()
string(TIMESTAMP sorbatix_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(sorbatix_saved_epoch STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
file(WRITE ${SORBATIX_DOC_OUT}/changelog.new
     "sorbatix (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${PROJECT_VERSION}. The changes are listed in\n"
     "    /usr/share/doc/sorbatix/CHANGELOG.md.gz.\n\n"
     " -- Sorbatix developers <sorbatix@example.org>  ${sorbatix_changelog_date}\n")
configure_file(${SORBATIX_DOC_OUT}/changelog.new ${SORBATIX_DOC_OUT}/changelog COPYONLY)

add_custom_command(
  OUTPUT ${SORBATIX_DOC_OUT}/sorbatix.1.gz
  COMMAND ${SORBATIX_GZIP} -9nkf sorbatix.1
  DEPENDS ${SORBATIX_DOC_OUT}/sorbatix.1
  WORKING_DIRECTORY ${SORBATIX_DOC_OUT}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_command(
  OUTPUT ${SORBATIX_DOC_OUT}/changelog.gz
  COMMAND ${SORBATIX_GZIP} -9nkf changelog
  DEPENDS ${SORBATIX_DOC_OUT}/changelog
  WORKING_DIRECTORY ${SORBATIX_DOC_OUT}
  VERBATIM)
foreach(document README.md CHANGELOG.md)
  add_custom_command(
    OUTPUT ${SORBATIX_DOC_OUT}/${document}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${document} ${document}
    COMMAND ${SORBATIX_GZIP} -9nf ${document}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${document}
    WORKING_DIRECTORY ${SORBATIX_DOC_OUT}
    VERBATIM)
endforeach()
add_custom_target(sorbatix_docs ALL
                  DEPENDS ${SORBATIX_DOC_OUT}/sorbatix.1.gz ${SORBATIX_DOC_OUT}/changelog.gz
                          ${SORBATIX_DOC_OUT}/README.md.gz ${SORBATIX_DOC_OUT}/CHANGELOG.md.gz)

set(SORBATIX_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/sorbatix)
install(FILES ${SORBATIX_DOC_OUT}/sorbatix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/sorbatix.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME sorbatix)
install(FILES ${SORBATIX_DOC_OUT}/README.md.gz ${SORBATIX_DOC_OUT}/CHANGELOG.md.gz
              ${CMAKE_CURRENT_SOURCE_DIR}/docs/copyright ${SORBATIX_DOC_OUT}/changelog.gz
        DESTINATION ${SORBATIX_DOCDIR})
# The spellings the program's own texts keep, told to lintian (the file says why).
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME sorbatix)

# Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorbatix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Sorbatix developers")
set(CPACK_PACKAGE_CONTACT "Sorbatix developers <sorbatix@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MP3 collection lister and MP3 to WAV Layer III wrapper")
set(CPACK_PACKAGE_DESCRIPTION
    "Sorbatix is a console utility for people who keep collections of MP3 files.\n"
    "LIST walks a directory tree, decodes the first MPEG audio frame header of\n"
    "every audio file and writes a listing with bit rate, channels, sample rate\n"
    "and playing time per file, per-directory totals and final statistics.\n"
    "MP3TOWAV wraps one MP3 file, unchanged, into a RIFF WAVE file that declares\n"
    "MPEG Layer III audio. HELP shows the help text and an information screen.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_NAME sorbatix)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Sorbatix developers <sorbatix@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SORBATIX_HOME_PAGE}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# The package checks join the test suite (label "packaging"): the completion rows, and the .deb
# built in its own Release build directory, unpacked (or, as root with CI set, installed) and
# checked. check_package.sh exits 77 when a tool it needs is missing.
if(SORBATIX_TESTS)
  add_test(NAME packaging.completion
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/packaging/check_completion.sh)
  add_test(NAME packaging.deb
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/packaging/check_package.sh
                   ${CMAKE_CURRENT_BINARY_DIR}/package)
  set_tests_properties(packaging.completion packaging.deb PROPERTIES LABELS packaging)
  set_tests_properties(packaging.deb PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
endif()

set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")
include(CPack)
