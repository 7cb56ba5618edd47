/*
 * Keeps a single log file object and a stopwatch that turns steady-clock ticks into millisecond
 * lines. SetLoggingOn opens or closes the file through the host's temporary directory, and opening
 * it writes the first timing line. TimeLogInit arms the stopwatch, the next TimeLogStep starts it,
 * and later steps and TimeLogFinish measure from there. The stopwatch is shared by all targets, so
 * lines sent to a file and to standard output advance the same times.
 */
#include "core/foundation/KLog.h"

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/foundation/KHostHook.h"

namespace DorvantaSDK {

namespace {

KTextFile* g_log = nullptr;
bool g_loggingOn = false;
// Set by TimeLogInit and consumed by the next TimeLogStep, which then takes the zero point instead
// of printing durations.
bool g_firstLine = false;
int64_t g_start = 0;
int64_t g_last = 0;

const char* kLogName = "morvek_reze.log";

// A steady clock, so changes to the system time cannot make a step negative; the printed time of
// day is read separately.
int64_t Counter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
const double kFrequency = 1e9;  // counter ticks per second

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...)
{
    // Measured first, so no caller text can overflow the line.
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The measuring pass uses up ap, so the writing pass needs its own copy taken beforehand.
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        // The measured length leaves out the terminating zero that vsnprintf also writes; room is
        // made for it here and trimmed off afterwards.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&out[0], out.size(), fmt, ap2);
        out.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    return out;
}

std::string TimeOfDay()
{
    std::time_t t = std::time(nullptr);
    std::tm tm {};
    localtime_r(&t, &tm);
    // Fields are not padded: five past nine and three seconds prints as 9:5:3.
    return Format("%i:%i:%i", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

bool Emit(KTextFile* file, const std::string& line)
{
    if (file) return file->WriteString(line.c_str());
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    return true;
}

void Say(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

KTextFile* OpenLogFile()
{
    KHostHook* host = KHostHook::Get();
    std::string dir = host ? host->RunMelString("internalVar -userTmpDir") : std::string();
    // This return comes before the old log is deleted, so a log that is already open stays in use.
    if (dir.empty()) {
        Say("cant write log, internalVar -userBitmapsDir returned empty path\n");
        return nullptr;
    }
    // No separator is inserted, so the directory has to end with one.
    std::string path = dir + kLogName;
    // The old object goes first because the new one opens the same path.
    delete g_log;
    g_log = new KTextFile(path.c_str(), "wt");
    if (g_log->IsNotOpen()) {
        // The unopened object stays the log: its writes do nothing.
        Say(Format("Dorvanta: can't write log to %s\n", path.c_str()));
        if (host) host->ShowInformation(("Dorvanta: can't write log to " + path).c_str());
        return nullptr;
    }
    Say(Format("Dorvanta: writing log to %s\n", path.c_str()));
    if (host) host->ShowInformation(("Dorvanta: writing log to " + path).c_str());
    TimeLogInit(g_log);
    return g_log;
}

void CloseLogFile()
{
    if (!g_log) return;
    delete g_log;
    g_log = nullptr;
}

KTextFile* GetLogFile()
{
    return g_log;
}

void SetLoggingOn(bool on)
{
    g_loggingOn = on;
    // Only the pointer is tested: after a failed open it is still set, so switching on again does
    // not retry until logging has been switched off.
    if (on && !g_log)
        OpenLogFile();
    else if (!on && g_log)
        CloseLogFile();
}

bool IsLoggingOn()
{
    return g_loggingOn;
}

bool TimeLogInit(KTextFile* file)
{
    std::string now = TimeOfDay();
    bool ok = Emit(file, file ? Format("[%s] initalized \n", now.c_str()) : Format("[%s] initalized\n", now.c_str()));
    g_firstLine = true;
    return ok;
}

bool TimeLogStep(const char* text, KTextFile* file)
{
    if (!text) text = "";
    std::string now = TimeOfDay();
    if (g_firstLine) {
        // Both marks start equal, so the next step reports the same value for its own time and the
        // total.
        g_start = g_last = Counter();
        g_firstLine = false;
        return Emit(file, file ? Format("[%s] started | %s\n", now.c_str(), text)
                               : Format("[%s] started | %s \n", now.c_str(), text));
    }
    int64_t t = Counter();
    // The difference is taken in 64-bit ticks and narrowed to float last, which keeps short steps
    // exact: 2500000 ticks * 1000 / 1e9 gives 2.5 ms.
    float step = static_cast<float>(static_cast<double>(t - g_last) * 1000.0 / kFrequency);
    float total = static_cast<float>(static_cast<double>(t - g_start) * 1000.0 / kFrequency);
    g_last = t;
    return Emit(file, file ? Format("[%s] %f (total %f) | %s\n", now.c_str(), step, total, text)
                           : Format("[%s] %f  (total %f) | %s\n", now.c_str(), step, total, text));
}

bool TimeLogFinish(KTextFile* file)
{
    std::string now = TimeOfDay();
    float total = static_cast<float>(static_cast<double>(Counter() - g_start) * 1000.0 / kFrequency);
    return Emit(file, file ? Format("[%s] finished: %f\n", now.c_str(), total)
                           : Format("[%s] finished: %f \n", now.c_str(), total));
}

}  // namespace DorvantaSDK
