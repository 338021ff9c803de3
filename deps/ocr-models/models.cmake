# Unpacks the float recognition models that deps/install-ocr-models.sh installed into
# tessdata/ next to the programs, where the recogniser looks first. A model that is not
# installed is left out, and the recogniser reads that language list with the system's models.
set(ZORVI_OCR_MODEL_DIR ${CMAKE_CURRENT_LIST_DIR}/node_modules/@tesseract.js-data)
set(ZORVI_OCR_MODELS)
foreach(model chi_sim chi_tra eng jpn kor)
  set(packed ${ZORVI_OCR_MODEL_DIR}/${model}/4.0.0/${model}.traineddata.gz)
  set(unpacked ${CMAKE_BINARY_DIR}/tessdata/${model}.traineddata)
  if(EXISTS ${packed})
    add_custom_command(OUTPUT ${unpacked}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tessdata
      COMMAND sh -c "gzip -dc \"$0\" > \"$1.part\" && mv \"$1.part\" \"$1\"" ${packed} ${unpacked}
      DEPENDS ${packed}
      COMMENT "Unpacking the ${model} recognition model"
      VERBATIM)
    list(APPEND ZORVI_OCR_MODELS ${unpacked})
  else()
    message(STATUS "No float ${model} model (run deps/install.sh); the system's is used")
  endif()
endforeach()
add_custom_target(zorvi_ocr_models ALL DEPENDS ${ZORVI_OCR_MODELS})
add_dependencies(zorvi_linux zorvi_ocr_models)
