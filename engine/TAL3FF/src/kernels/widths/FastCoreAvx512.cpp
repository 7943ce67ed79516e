// The block kernels for 512-bit registers (compiled with -mavx512f and its
// companions and a preferred vector width of 512, see CMakeLists.txt).
#define TAL3FF_WIDTH avx512
#include "FastCoreKernels.h"
