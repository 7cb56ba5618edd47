#pragma once
// Text from outside (scene names, status texts) put into MEL as a string literal: backslashes and
// quotes escaped and new lines written as \n, so the text can never end the command it is part of.
#include <string>
#include <reze/MString.h>

std::string MelQuoted(const std::string& text);
inline MString MelQuoted(const MString& text) { return MString(MelQuoted(std::string(text.asChar())).c_str()); }
