# cmake -DIN=file -DOUT=file -DVERSION=x.y.z -DLICENSE=file -P dos_text.cmake
# A text of the DOS release: @SFXKIT_VERSION@ and @SFXKIT_LICENSE@ (the
# LICENSE file's text) filled in, lines ended by
# CR LF, no line longer than 79 columns (80 would wrap on the screen and in
# the DOS viewers), no tabs.
file(READ "${IN}" text)
string(REPLACE "@SFXKIT_VERSION@" "${VERSION}" text "${text}")
if(text MATCHES "@SFXKIT_LICENSE@")
  file(READ "${LICENSE}" license)
  string(REPLACE "@SFXKIT_LICENSE@" "${license}" text "${text}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPEAT "[^\n]" 80 too_long)
string(REGEX MATCH "[^\n]*${too_long}[^\n]*" line "${text}")
if(line)
  message(FATAL_ERROR "${IN}: a line longer than 79 columns:\n${line}")
endif()
if(text MATCHES "\t")
  message(FATAL_ERROR "${IN}: a tab")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
