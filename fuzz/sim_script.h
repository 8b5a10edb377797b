// The fuzzer's bytes as the simulated runtime's answers: its module and
// COM, the codec catalogue, the files (attributes, streams with their
// media types, timelines and maximum sample sizes, detector answers) and
// which calls fail with which result.
#ifndef TESSRA_FUZZ_SIM_SCRIPT_H
#define TESSRA_FUZZ_SIM_SCRIPT_H

#include "fuzz_input.h"

#include <string>
#include <vector>

// Scripts a freshly reset sim. Returns the names worth opening: the
// scripted files, the name a writer may make, and one that is missing.
std::vector<std::string> script_runtime(fuzz_input &in);

// Injects the failures the input asks for (counted from the next call on).
void script_failures(fuzz_input &in);

#endif
