#pragma once
// Rounding to a whole number, halves to the even neighbour, as every real stored into an
// integer.

// The nearest whole number to value; a half goes to the even neighbour (2.5 is 2, 3.5 is 4,
// -2.5 is -2). The floating-point rounding mode in force does not change the result.
// Infinities and NaN come back as they are.
double RoundHalfEven(double value);
