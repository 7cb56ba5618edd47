/*
 * Instantiates the shared array class macro with MMatrix as element.
 */
#pragma once
#include <reze/MArrayBase.h>
#include <reze/MMatrix.h>

REZE_ARRAY_CLASS(MMatrixArray, MMatrix)
