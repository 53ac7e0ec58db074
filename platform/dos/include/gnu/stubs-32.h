/* The 32-bit half of glibc's stubs.h, which libstdc++'s configuration header
   reaches even in freestanding code. No C library is linked on DOS, so no
   function is a stub. (Debian ships this file only with libc6-dev-i386.) */
