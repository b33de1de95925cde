# The folders the build puts beside veldra-manager: cmake -DDIR=<program folder> -P this file.
foreach(folder "arquivos auxiliares" "programas auxiliares" "programas auxiliares/bibliotecas")
  if(NOT IS_DIRECTORY "${DIR}/${folder}")
    message(FATAL_ERROR "missing beside the program: ${DIR}/${folder}")
  endif()
endforeach()
if(NOT EXISTS "${DIR}/programas auxiliares/index.htm")
  message(FATAL_ERROR "missing beside the program: ${DIR}/programas auxiliares/index.htm")
endif()
