/*
 * Defines an array of MDagPath values with the MArrayBase calls.
 */
#pragma once
#include <reze/MArrayBase.h>
#include <reze/MDagPath.h>
REZE_ARRAY_CLASS(MDagPathArray, MDagPath)
