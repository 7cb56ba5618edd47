/*
 * Instantiates the shared array class macro with int as element.
 */
#pragma once
#include <reze/MArrayBase.h>

REZE_ARRAY_CLASS(MIntArray, int)
