# Writes DIR/sw.js from TEMPLATE: the files it keeps (FILES, "|"-separated, relative to DIR),
# the SHA-256 of each, which the worker checks at install, and a cache name made from their
# names and content, so that every change to one of them makes a new cache that replaces the
# old.
#   cmake -DDIR=... -DFILES=a|b -DTEMPLATE=.../sw.js.in -P offline.cmake
string(REPLACE "|" ";" files "${FILES}")
set(digests "")
set(names "")
set(checks "")
foreach(file IN LISTS files)
  if(NOT EXISTS "${DIR}/${file}")
    message(FATAL_ERROR "the offline cache's ${file} is not in ${DIR}")
  endif()
  file(SHA256 "${DIR}/${file}" digest)
  string(APPEND digests "${file} ${digest}\n")
  string(APPEND names "  '${file}',\n")
  string(APPEND checks "  '${file}': '${digest}',\n")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 VERSION)
string(REGEX REPLACE ",\n$" "" FILE_LIST "${names}")
string(REGEX REPLACE ",\n$" "" DIGEST_LIST "${checks}")
file(READ "${TEMPLATE}" template)
string(CONFIGURE "${template}" text @ONLY)
# In place only when whole: a temporary file renamed over the old one.
file(WRITE "${DIR}/sw.js.tmp" "${text}")
file(RENAME "${DIR}/sw.js.tmp" "${DIR}/sw.js")
