/*
 * Defines an array of floats with the MArrayBase calls.
 */
#pragma once
#include <reze/MArrayBase.h>

REZE_ARRAY_CLASS(MFloatArray, float)
