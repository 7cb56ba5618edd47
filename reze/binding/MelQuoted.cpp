/*
 * Builds the quoted literal in one pass, so the backslashes it adds are never escaped again.
 */
#include "reze/binding/MelQuoted.h"

std::string MelQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}
