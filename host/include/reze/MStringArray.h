/*
 * Generates the MStringArray class with MString elements; MString.h only forward-declares it, so
 * callers of MString::split need this header as well.
 */
#pragma once
#include <reze/MArrayBase.h>
#include <reze/MString.h>

REZE_ARRAY_CLASS(MStringArray, MString)
