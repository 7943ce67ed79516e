// The block kernels for 256-bit registers (compiled with -mavx2, see CMakeLists.txt).
#define TAL3FF_WIDTH avx2
#include "FastCoreKernels.h"
