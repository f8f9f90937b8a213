// Benchmarks measured at the allocator's defaults and with freed memory kept.
//
// glibc cannot be put back to its defaults once mallopt has set a threshold: its dynamic
// mmap threshold stays off for the rest of the process, so every large block is mapped
// afresh and its pages touched again. A case that keeps freed memory would leave every
// later case, "allocator defaults" ones included, running at other settings. The bench
// program (VyBenchMain.cpp) therefore runs these cases in two processes: the families
// registered here run at the defaults in the main process with every other benchmark;
// then the program starts itself again with VY_BENCH_FREED_KEPT=1, and that process
// keeps freed memory from its start and runs only these families.
//
// Registration happens during static initialisation (one call per family); the main
// function calls each family's maker once, with the pass it runs.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace Vy {

// Registers the cases of one family for the given pass. Case names get the suffix of
// benchPassName so that the two passes' results are told apart.
using BenchAllocatorFamily = std::function<void(bool freedKept)>;

// Adds a family; returns true so that it can initialise a static.
bool addBenchAllocatorFamily(BenchAllocatorFamily make);

std::vector<BenchAllocatorFamily> & benchAllocatorFamilies();

// True in the process of the freed-memory-kept pass.
bool benchFreedKeptPass();

// "defaults" or "freedKept".
inline std::string benchPassName(bool freedKept) { return freedKept ? "freedKept" : "defaults"; }

// Keeps freed memory in this process: large blocks come from the heap too, and the heap
// is never trimmed.
void benchKeepFreedMemory();

}
