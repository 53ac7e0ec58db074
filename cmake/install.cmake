# `cmake --install` of the host build (PREFIX and DESTDIR as usual):
#   bin/sfxwrap, bin/sfxprobe           relative symlinks into libexec
#   libexec/sfxkit/                     the two programs and the stand-ins
#                                       LHARC.EXE and COMMAND.COM, which the
#                                       packer finds beside its own file
#   share/man/man1/                     sfxwrap.1, sfxprobe.1
#   share/sfxkit/dos/                   the DOS release (SFX_DOS_DIR)
#   share/doc/sfxkit/                   README.md, CHANGELOG.md, LICENSE
set(SFX_DOS_DIR "" CACHE PATH "the DOS build's programs and manuals, installed under share/")
set(SFX_LIBEXEC "libexec/sfxkit")

install(TARGETS sfxwrap sfxprobe lharc command_interpreter
        RUNTIME DESTINATION ${SFX_LIBEXEC})
foreach(program sfxwrap sfxprobe)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(REMOVE \"\${link}\")
    message(STATUS \"Installing: \${link} -> ../${SFX_LIBEXEC}/${program}\")
    file(CREATE_LINK \"../${SFX_LIBEXEC}/${program}\" \"\${link}\" SYMBOLIC)")
endforeach()

foreach(page sfxwrap.1 sfxprobe.1)
  configure_file(man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page} DESTINATION share/man/man1)
endforeach()
install(FILES README.md CHANGELOG.md LICENSE DESTINATION share/doc/sfxkit)

if(SFX_DOS_DIR)
  foreach(file SFXWRAP.COM SFXPROBE.COM LHARC.EXE SFXWRAP.DOC SFXPROBE.DOC README.TXT FILE_ID.DIZ)
    install(FILES ${SFX_DOS_DIR}/${file} DESTINATION share/sfxkit/dos)
  endforeach()
endif()
