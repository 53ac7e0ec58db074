# Real-mode DOS programs from the machine's own g++: 16-bit code (-m16, a 386
# or later), no library, linked flat at 0x100 by platform/dos.
#   cmake -S . -B build/dos-obj -DCMAKE_TOOLCHAIN_FILE=cmake/dos-toolchain.cmake \
#         -DSFX_BIN_DIR=$PWD/build/dos
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(SFX_TARGET "dos" CACHE STRING "host or dos" FORCE)

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER g++)

# -march=i386: newer instructions (cmov) hang DOSBox 0.74.
# -fno-pie: 16-bit address fields in inline asm need absolute addresses.
# -fomit-frame-pointer: -m16 keeps a frame pointer otherwise (6% of the code).
set(SFX_DOS_MACHINE_FLAGS
  "-m16 -march=i386 -Os -ffreestanding -fno-pie -fno-pic -fno-exceptions -fno-rtti \
-fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector \
-fomit-frame-pointer -nostdlib -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${SFX_DOS_MACHINE_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
# Size over speed in every configuration: the image shares 64 KB with its stack.
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Os")
set(CMAKE_CXX_FLAGS_DEBUG_INIT "-Os")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "-Os")

# Nothing links without the platform's start-up and link script.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
