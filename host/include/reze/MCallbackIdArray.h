/*
 * Defines an array of callback ids with the MArrayBase calls.
 */
#pragma once
#include <reze/MArrayBase.h>
#include <reze/MMessage.h>

REZE_ARRAY_CLASS(MCallbackIdArray, MCallbackId)
