// The yardstick with 512-bit vectors preferred (where the compiler would
// choose 256 for this machine).
#define YARDSTICK_ADD YardstickAdd512
#include "Yardstick.cpp"
