// The iteration preferences of the interim engine base, before any reading.
#include "nodes/sculpt/MorvekNode2Binding.h"

int MorvekNode2Binding::s_smoothIterations = 1;
int MorvekNode2Binding::s_sharpenIterations = 1;
