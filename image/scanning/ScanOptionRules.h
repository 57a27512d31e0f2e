#pragma once

#include <cstdint>

struct SScanOption;

// How a requested value lands on what a device allows. Pure functions over an option's descriptor, so the
// rules can be checked without a device.

// The allowed value nearest to value: on a number list the nearest listed value (the first of two equally
// near ones); on a range the value clamped to minimum..maximum and, with a quant, moved to the nearest step
// from the minimum that stays inside the range; without a constraint the value itself.
double NearestScanValue(double value, const SScanOption& option);

// A level of -1000..1000 (brightness or contrast, 0 neutral) mapped proportionally onto the option's own span
// (its range, or the lowest to highest listed value) and then to the nearest allowed value. Without a
// constraint the level itself.
double MapLevelOntoOption(int32_t level, const SScanOption& option);
