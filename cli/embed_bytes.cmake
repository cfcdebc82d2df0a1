# A file's bytes as a C++ array, compiled into a program:
#   cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DNAME=kName -P embed_bytes.cmake
# defines txtseal::cli::NAME (the bytes) and NAME##Size.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.new
  "// Made from ${INPUT} by embed_bytes.cmake.\n"
  "#include <cstddef>\n\n"
  "namespace txtseal::cli {\n\n"
  "extern const unsigned char ${NAME}[];\n"
  "extern const std::size_t ${NAME}Size;\n"
  "const unsigned char ${NAME}[] = {\n${bytes}};\n"
  "const std::size_t ${NAME}Size = ${size};\n\n"
  "}  // namespace txtseal::cli\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
