# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P embed.cmake
# Writes a C++ source that holds the input file's bytes as `core::builtin_dicts::<name>` and its
# size as `<name>_size`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n\nnamespace core::builtin_dicts\n{\n    extern const unsigned char ${SYMBOL}[] = {\n${bytes}\n    };\n    extern const size_t ${SYMBOL}_size = ${size};\n}\n")
