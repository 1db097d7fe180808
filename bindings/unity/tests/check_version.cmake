# The Unity package follows the project's version: package.json's
# "version", and the changelog's newest heading, "## VERSION — YYYY-MM-DD".
#   cmake -DVERSION=... -DPACKAGE_DIR=... -P check_version.cmake
file(READ ${PACKAGE_DIR}/package.json manifest)
string(JSON package_version GET "${manifest}" version)
if(NOT package_version STREQUAL VERSION)
  message(FATAL_ERROR "package.json says version ${package_version}, the project ${VERSION}")
endif()
file(STRINGS ${PACKAGE_DIR}/CHANGELOG.md headings REGEX "^## " ENCODING UTF-8)
list(GET headings 0 newest)
if(NOT newest MATCHES "^## ${VERSION} — [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  message(FATAL_ERROR "the changelog's newest heading is '${newest}', not '## ${VERSION} — <date>'")
endif()
