/*
 * Instantiates the shared array class macro with MPlug as element.
 */
#pragma once
#include <reze/MArrayBase.h>
#include <reze/MPlug.h>

REZE_ARRAY_CLASS(MPlugArray, MPlug)
