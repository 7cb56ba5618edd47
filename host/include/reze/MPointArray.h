/*
 * Instantiates the shared array class macro with MPoint as element.
 */
#pragma once
#include <reze/MArrayBase.h>
#include <reze/MPoint.h>

REZE_ARRAY_CLASS(MPointArray, MPoint)
