/*
 * Generates the MTimeArray class with MTime elements, each of which carries its own unit.
 */
#pragma once
#include <reze/MArrayBase.h>
#include <reze/MTime.h>

REZE_ARRAY_CLASS(MTimeArray, MTime)
