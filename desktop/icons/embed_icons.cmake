# Writes OUT: a C++ file defining the embedded icon group from the PNG files in DIR.
# Called as: cmake -DOUT=<file> -DDIR=<desktop/icons> -DSIZES=16,24,... -P embed_icons.cmake
# Each size N is read from "NxN.png"; the group keeps the order given.
set(text "// Generated from desktop/icons when the program is built; do not edit.\n#include \"app/icon.h\"\n\n")
string(APPEND text "namespace zephrune::app {\nnamespace {\n\n")
set(entries "")
string(REPLACE "," ";" sizes "${SIZES}")
foreach(size ${sizes})
  file(READ "${DIR}/${size}x${size}.png" hex HEX)
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  string(APPEND text "const std::uint8_t kImage${size}[] = {${bytes}};\n")
  string(APPEND entries "    IconImage{${size}, kImage${size}},\n")
endforeach()
string(APPEND text "\nconst IconImage kGroup[] = {\n${entries}};\n\n}  // namespace\n\n")
string(APPEND text "std::span<const IconImage> icon_group() { return kGroup; }\n\n}  // namespace zephrune::app\n")
file(WRITE "${OUT}" "${text}")
