# The Debian package: cpack -G DEB in the build folder writes vokt_<version>_<arch>.deb, which
# installs the program in /usr/bin and its manual page in /usr/share/man/man1.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vokt)
set(CPACK_PACKAGE_VERSION ${VOKT_VERSION})
set(CPACK_PACKAGE_VENDOR "The VOKT project")
set(CPACK_PACKAGE_CONTACT "The VOKT project <vokt@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "report, extract and build the sections of PC EPS files")
set(CPACK_PACKAGE_DESCRIPTION [[VOKT works on PC EPS files: plain PostScript, or the 30-byte DOS EPS binary
header followed by a PostScript section and optional TIFF and Windows Metafile
previews. It reports where a file's sections lie and whether they are intact,
extracts the sections into files of their own, builds an EPS with binary part
from a PostScript EPS and its previews, builds a DCS (Desktop Color Separation)
main file from up to four color plates, renders TIFF and WMF previews with
Ghostscript, and moves the comments that a PostScript EPS defers to its end
with (atend) to its header. It takes DOS file names with drive letters and
wild cards, and shows its manual in a full-screen pager.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the libraries it links. libtiff, which it loads when first needed
# (render/libtiff.h), is not among them: its package is the one that holds the library
# found, at the version that the package's shlibs file gives for that soname. Ghostscript is
# a program that the previews of /r run, not a library, so it is recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
get_filename_component(TiffReal ${TiffFile} REALPATH)
execute_process(COMMAND dpkg-query -S ${TiffReal} OUTPUT_VARIABLE TiffOwner ERROR_QUIET)
string(REGEX MATCH "^[^ ,]+:" TiffPackage "${TiffOwner}")
string(REGEX REPLACE ":$" "" TiffPackage "${TiffPackage}")
if(TiffPackage)
  execute_process(COMMAND dpkg-query --control-show ${TiffPackage} shlibs
                  OUTPUT_VARIABLE TiffShlibs ERROR_QUIET)
endif()
string(REGEX MATCH "^(.+)\\.so\\.(.+)$" _ "${VOKT_LIBTIFF_SONAME}")
string(REGEX MATCH "(^|\n)${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ([^\n]+)" _ "${TiffShlibs}")
if(CMAKE_MATCH_2)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_2}")
else()
  message(WARNING "no package's shlibs file names ${VOKT_LIBTIFF_SONAME}: the Debian package "
                  "will not depend on libtiff")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ghostscript)
set(CPACK_STRIP_FILES ON)
include(CPack)
