// The error facility of the numerical services and of the entry points' input checks.
//
// A condition has a severity, a code and a text. Messages go to the standard output of the
// process that loaded the library (the console), never to the analysis report. A warning is
// printed and the computation goes on; a fatal or terminal condition is printed, followed by
// "Stop - Program terminated.", and the process ends with exit status 1, unless the program
// that holds this copy of the core has set a fatal handler (see below).
#pragma once

#include <string>

namespace bem::numerics {

enum class Severity { warning, fatal, terminal };

// Prints one message: the severity word ("WARNING", "FATAL" or "TERMINAL"), the code, the
// routine name and the text.
void print_condition(Severity severity, int code, const char* routine, const std::string& text);

// The message of a condition as printed, without the leading " *** ":
// "FATAL 3 from kelvin3d: <text>".
std::string condition_message(Severity severity,
                              int code,
                              const char* routine,
                              const std::string& text);

// Called by stop() in place of printing and ending the process. A handler must not return: it
// throws (an embedding that turns conditions into exceptions; the call's storage is RAII, so
// unwinding releases it). One handler serves the whole process, from any thread; the entry
// points of the libraries never set one, so they keep ending the host.
using FatalHandler = void (*)(Severity severity,
                              int code,
                              const char* routine,
                              const std::string& text);

// Sets the handler (null restores printing and ending the process); returns the previous one.
FatalHandler set_fatal_handler(FatalHandler handler);

// Calls the fatal handler when one is set; otherwise (or if the handler returns) prints the
// message, then "Stop - Program terminated.", flushes and ends the process.
[[noreturn]] void stop(Severity severity, int code, const char* routine, const std::string& text);

// Replaces the placeholders %(I1), %(i1) by an integer and %(D1) by a real.
std::string fill_placeholders(const std::string& text, long long i1);
std::string fill_placeholders(const std::string& text, double d1);

}  // namespace bem::numerics
