# Writes Binary.cpp and Binary.h into OUTPUT_DIR from the files in RESOURCE_FILES.
# Run as a script: cmake -DRESOURCE_FILES=a;b -DOUTPUT_DIR=dir -P EmbedResources.cmake
set(header "// Generated from updater/App/Binary/resources at build time; do not edit.\n#pragma once\n\n")
set(source "// Generated from updater/App/Binary/resources at build time; do not edit.\n#include \"Binary.h\"\n")

foreach(file ${RESOURCE_FILES})
  get_filename_component(file_name ${file} NAME)
  string(REGEX REPLACE "[^A-Za-z0-9]" "_" name ${file_name})
  file(SIZE ${file} length)
  file(READ ${file} hex HEX)
  if(length EQUAL 0)
    # An array needs one element; the length still says that the resource is empty.
    set(hex "00")
  endif()
  # Sixteen bytes a line, each as 0xNN.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPEAT "0x..," 16 sixteen_bytes)
  string(REGEX REPLACE "(${sixteen_bytes})" "\\1\n    " bytes "${bytes}")
  string(STRIP "${bytes}" bytes)

  string(APPEND header "extern const char* ${name}_pointer;\nextern const int ${name}_length;\n\n")
  string(APPEND source "\n// ${file_name}\n")
  string(APPEND source "static const unsigned char ${name}_array[] = {\n    ${bytes}\n};\n")
  string(APPEND source "const char* ${name}_pointer = reinterpret_cast<const char*>(${name}_array);\n")
  string(APPEND source "extern const int ${name}_length = ${length};\n")
endforeach()

# Rewrite only on change, so that an unchanged resource set rebuilds nothing.
file(CONFIGURE OUTPUT ${OUTPUT_DIR}/Binary.h CONTENT "${header}" @ONLY)
file(CONFIGURE OUTPUT ${OUTPUT_DIR}/Binary.cpp CONTENT "${source}" @ONLY)
