/*
 * Expands the shared array macro to declare MFloatVectorArray with MFloatVector elements.
 */
#pragma once
#include <reze/MArrayBase.h>
#include <reze/MFloatVector.h>

REZE_ARRAY_CLASS(MFloatVectorArray, MFloatVector)
