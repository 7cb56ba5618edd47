/*
 * Instantiates the shared array class macro with MObject as element.
 */
#pragma once
#include <reze/MArrayBase.h>
#include <reze/MObject.h>

REZE_ARRAY_CLASS(MObjectArray, MObject)
