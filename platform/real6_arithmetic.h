// The run-time's arithmetic on 6-byte reals, with the run-time errors it stops with.
#pragma once
#include <cstdint>

#include "platform/real6.h"

// Correctly rounded quotient (to nearest, ties to even); division by zero is run-time error
// 200, a quotient beyond the format 205.
Real6 Real6Divide(Real6 a, Real6 b);
// Towards zero; outside the 32-bit range is run-time error 207.
int32_t Real6Trunc(Real6 a);
