# Turns the stub's flat binary into a C++ array: cmake -DSTUB_BIN=... -DSTUB_CPP=... -P
file(SIZE "${STUB_BIN}" size)
if(NOT size EQUAL 1290)
  message(FATAL_ERROR "${STUB_BIN}: ${size} bytes; the layout needs a stub of exactly 1290")
endif()
# The batch name field at 98 must name the launcher batch.
file(READ "${STUB_BIN}" field OFFSET 98 LIMIT 12 HEX)
if(NOT field STREQUAL "5645444552415a4f2e424154")
  message(FATAL_ERROR "${STUB_BIN}: no VEDERAZO.BAT at offset 98")
endif()
file(READ "${STUB_BIN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n  " bytes "${bytes}")
file(WRITE "${STUB_CPP}.tmp"
  "// Generated from the stub's binary by embed_stub.cmake.\n"
  "#include <cstdint>\n\n"
  "extern const std::uint8_t kStubImage[1290];\n"
  "const std::uint8_t kStubImage[1290] = {\n  ${bytes}\n};\n")
file(RENAME "${STUB_CPP}.tmp" "${STUB_CPP}")
