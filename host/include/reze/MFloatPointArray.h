/*
 * Defines an array of MFloatPoint values with the MArrayBase calls.
 */
#pragma once
#include <reze/MArrayBase.h>
#include <reze/MFloatPoint.h>

REZE_ARRAY_CLASS(MFloatPointArray, MFloatPoint)
