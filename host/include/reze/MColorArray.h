/*
 * Defines an array of MColor values with the MArrayBase calls.
 */
#pragma once
#include <reze/MArrayBase.h>
#include <reze/MColor.h>
REZE_ARRAY_CLASS(MColorArray, MColor)
