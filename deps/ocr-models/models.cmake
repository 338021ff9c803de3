# Unpacks the float recognition models that deps/install-ocr-models.sh installed into tessdata/
# of the models folder (ZORVI_MODELS_BUILD_DIR), where the recogniser looks first; the models
# folder is installed as it stands. A model that is not installed is left out, and the
# recogniser reads that language list with the system's models.
set(ZORVI_OCR_MODEL_DIR ${CMAKE_CURRENT_LIST_DIR}/node_modules/@tesseract.js-data)
set(ZORVI_TESSDATA_DIR ${ZORVI_MODELS_BUILD_DIR}/tessdata)
set(ZORVI_OCR_MODELS)
# The languages' models, and those of them the build ships: the Debian package depends on the
# system's data for the others (packaging/packaging.cmake).
set(ZORVI_TESSERACT_MODELS chi_sim chi_tra eng jpn kor)
set(ZORVI_SHIPPED_TESSERACT_MODELS)
foreach(model ${ZORVI_TESSERACT_MODELS})
  set(packed ${ZORVI_OCR_MODEL_DIR}/${model}/4.0.0/${model}.traineddata.gz)
  set(unpacked ${ZORVI_TESSDATA_DIR}/${model}.traineddata)
  if(EXISTS ${packed})
    # The half-written file sits outside the models folder, so that an interrupted build leaves
    # nothing there that would be installed.
    set(partial ${CMAKE_BINARY_DIR}/${model}.traineddata.part)
    add_custom_command(OUTPUT ${unpacked}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ZORVI_TESSDATA_DIR}
      COMMAND sh -c "gzip -dc \"$0\" > \"$1\" && mv \"$1\" \"$2\"" ${packed} ${partial} ${unpacked}
      DEPENDS ${packed}
      COMMENT "Unpacking the ${model} recognition model"
      VERBATIM)
    list(APPEND ZORVI_OCR_MODELS ${unpacked})
    list(APPEND ZORVI_SHIPPED_TESSERACT_MODELS ${model})
  else()
    message(STATUS "No float ${model} model (run deps/install.sh); the system's is used")
  endif()
endforeach()
add_custom_target(zorvi_ocr_models ALL DEPENDS ${ZORVI_OCR_MODELS})
add_dependencies(zorvi_linux zorvi_ocr_models)
