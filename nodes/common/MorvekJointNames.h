#pragma once
// Joints that share a name cannot be told apart by the pose data, which keeps joints by name.
#include <functional>
#include <string>
#include <vector>

// For every ordered pair (i, j) of equal names, asks the user (the "Dorvanta" dialog, default
// "Yes") whether to rename joint j; "Yes" calls rename(j, name_i + "_" + i + "to" + j) and keeps
// the name it answers, anything else counts as a refusal. Each outcome is reported. False when
// any pair was refused.
bool ResolveDuplicateJointNames(std::vector<std::string>& names,
                                const std::function<std::string(int, const std::string&)>& rename);
