/*
 * Instantiates the shared array class macro for long long elements.
 */
#pragma once
#include <reze/MArrayBase.h>

REZE_ARRAY_CLASS(MInt64Array, long long)
