# cmake -DINPUT=file -DOUTPUT=header -DNAME=kName -DNAMESPACE=ns [-DINCLUDE=module -DMARKER=text] -P embed_text.cmake
# Writes a header holding the file's text as one string_view constant. With
# INCLUDE, the text of a JavaScript module, its `export`s dropped, stands in
# place of MARKER: a module the page imports is then part of a script too.
file(READ ${INPUT} text)
if(DEFINED INCLUDE)
  file(READ ${INCLUDE} included)
  string(REGEX REPLACE "(^|\n)export " "\\1" included "${included}")
  string(FIND "${text}" "${MARKER}" marked)
  if(marked EQUAL -1)
    message(FATAL_ERROR "${INPUT} lacks ${MARKER}")
  endif()
  string(REPLACE "${MARKER}" "${included}" text "${text}")
endif()
string(FIND "${text}" ")tervalon_text\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter")
endif()
file(WRITE ${OUTPUT}.tmp "#pragma once\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n\n"
     "inline constexpr std::string_view ${NAME} = R\"tervalon_text(${text})tervalon_text\";\n\n}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
