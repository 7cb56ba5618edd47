/*
 * Generates the MVector array class from the shared array macro.
 */
#pragma once
#include <reze/MArrayBase.h>
#include <reze/MVector.h>

REZE_ARRAY_CLASS(MVectorArray, MVector)
