# cmake -DINPUT=file -DOUTPUT=header -DNAME=kName -DNAMESPACE=ns -P embed_text.cmake
# Writes a header holding the file's text as one string_view constant.
file(READ ${INPUT} text)
string(FIND "${text}" ")tervalon_text\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter")
endif()
file(WRITE ${OUTPUT}.tmp "#pragma once\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n\n"
     "inline constexpr std::string_view ${NAME} = R\"tervalon_text(${text})tervalon_text\";\n\n}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
