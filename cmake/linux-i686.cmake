# 32-bit Linux build on an amd64 machine (Debian g++-multilib), with SSE
# arithmetic so that floats and doubles round exactly as on 64-bit builds.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# GoogleTest is built from Debian's sources for this architecture.
set(ZEFSEG_GTEST_FROM_SOURCE ON CACHE BOOL "" FORCE)
