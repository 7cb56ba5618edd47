#pragma once
// The MEL interpreter: parsing, variables, procedures and the built-in commands.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include <reze/MStatus.h>
#include "mel/MelValue.h"

namespace reze {

class Host;
struct MelNode;
struct MelProc;
struct MelFrame;

class Mel {
public:
    explicit Mel(Host& host);
    ~Mel();

    // Runs MEL text. The text is journaled; the result of the last statement is returned.
    MStatus execute(const std::string& text, MelValue& result, bool undoEnabled = true);
    // How many times MEL text has been run (execute, at any depth) in this session.
    unsigned long long runs() const { return runs_; }
    MStatus executeFile(const std::string& path, MelValue& result);
    // Reads the text as MEL without running it: false, with the syntax error, when it does not parse.
    static bool parses(const std::string& text, std::string* error = nullptr);

    // A built-in command gets its words (flags as "-name", values as MEL values).
    using Builtin = std::function<MStatus(Mel&, const std::vector<MelValue>& args, MelValue& result)>;
    void addBuiltin(const std::string& name, Builtin fn);
    bool hasBuiltin(const std::string& name) const { return builtins_.count(name) != 0; }
    std::vector<std::string> builtinNames() const;
    const Builtin* findBuiltin(const std::string& name) const {
        auto it = builtins_.find(name);
        return it == builtins_.end() ? nullptr : &it->second;
    }
    bool hasProc(const std::string& name) const { return procs_.count(name) != 0; }
    // "Unknown", "Command", "Mel procedure found in: ...", "Variable" answers of whatIs.
    std::string whatIs(const std::string& name) const;
    // "<name>.mel" along REZE_SCRIPT_PATH and then the user's script directory, or "".
    std::string findScript(const std::string& name) const;
    Host& host() { return host_; }

    // Reports a MEL error (shown through the host's error output) and returns kFailure.
    MStatus fail(const std::string& message);

    // Answers that tests give confirmDialog in place of its default button.
    std::vector<std::string> scriptedDialogAnswers;
    // Shows confirmDialog to a person and answers the button chosen (or the dismiss string); unset
    // in batch, where the default button answers.
    std::function<std::string(const std::string& title, const std::string& message,
                              const std::vector<std::string>& buttons, const std::string& defaultButton,
                              const std::string& dismiss)>
        dialogHook;
    // The most statements and expressions one top-level run may evaluate before it fails as
    // running too long; 0 sets no bound.
    unsigned long long stepLimit = 0;

    // Angles are stored in radians; MEL shows and takes them in the UI unit (currentUnit -angle).
    bool anglesInDegrees = true;
    double angleToUi(double radians) const { return anglesInDegrees ? radians * (180.0 / kPi) : radians; }
    double angleFromUi(double ui) const { return anglesInDegrees ? ui * (kPi / 180.0) : ui; }
    static constexpr double kPi = 3.14159265358979323846;

private:
    friend struct MelRun;
    Host& host_;
    std::unordered_map<std::string, Builtin> builtins_;
    std::unordered_map<std::string, std::shared_ptr<MelProc>> procs_;
    std::unique_ptr<MelFrame> globals_;
    std::vector<std::shared_ptr<MelNode>> keep_;
    int depth_ = 0;
    unsigned long long runs_ = 0;
    unsigned long long steps_ = 0;
};

void registerBuiltins(Mel& mel);
// filetest, sysFile, fopen, fprint, fgetline, feof, fclose, putenv, scriptEditorInfo.
void registerSystemBuiltins(Mel& mel);

}  // namespace reze
