# Writes the service worker, <SITE>/sw.js, from its template (TEMPLATE) with the build's
# version written in: the first 16 hex digits of a SHA-256 over the template and over the name
# and SHA-256 of each precached file (FILES, "|"-separated and relative to SITE; a file not
# there yet counts as missing). Any change to any of them gives a new version, so the browser
# installs the new worker and it fetches a fresh cache; the same files give the same version.
# sw.js is rewritten only when its text changes.
#   cmake -DSITE=<folder> -DTEMPLATE=<sw.js.in> -DFILES=<a|b|...> -P make-sw.cmake
foreach(var SITE TEMPLATE FILES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make-sw.cmake: ${var} is not given")
  endif()
endforeach()
string(REPLACE "|" ";" files "${FILES}")
file(SHA256 ${TEMPLATE} template_hash)
set(manifest "sw.js.in ${template_hash}\n")
set(precache "")
foreach(f ${files})
  if(EXISTS ${SITE}/${f})
    file(SHA256 ${SITE}/${f} h)
  else()
    set(h missing)
  endif()
  string(APPEND manifest "${f} ${h}\n")
  list(APPEND precache "\"${f}\"")
endforeach()
string(SHA256 version "${manifest}")
string(SUBSTRING ${version} 0 16 QOR_WEB_VERSION)
list(JOIN precache ", " QOR_WEB_PRECACHE)
set(QOR_WEB_PRECACHE "[${QOR_WEB_PRECACHE}]")
file(READ ${TEMPLATE} text)
string(CONFIGURE "${text}" text @ONLY)
set(out ${SITE}/sw.js)
set(old "")
if(EXISTS ${out})
  file(READ ${out} old)
endif()
if(NOT old STREQUAL text)
  # Written beside and renamed into place, so a server never hands out half a file.
  file(WRITE ${out}.tmp "${text}")
  file(RENAME ${out}.tmp ${out})
endif()
