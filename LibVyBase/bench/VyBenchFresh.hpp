// Work timed on its first run in a fresh process.
//
// A loader that runs again in the same process finds its memory already mapped and the
// allocator's free lists filled by the run before; a program that opens one file meets
// none of that. A fresh task is therefore run by a new process of the bench program: the
// case calls benchFreshSeconds, which starts the program again with VY_BENCH_FRESH set to
// the task's name and VY_BENCH_FRESH_ARG to its argument; that process runs the task once
// before the benchmark library starts, prints the seconds the task returned and exits.
//
// Registration happens during static initialisation (one call per task); the tasks run
// on the child's main thread.
#pragma once

#include <functional>
#include <string>

namespace Vy {

// Runs the work once on the argument and returns the seconds the timed part took.
using BenchFreshTask = std::function<double(std::string const & arg)>;

// Adds a task under a unique name; returns true so that it can initialise a static.
bool addBenchFreshTask(std::string const & name, BenchFreshTask task);

// Runs the task in a new process of this program and returns the seconds it reported;
// throws std::runtime_error when the process fails.
double benchFreshSeconds(std::string const & name, std::string const & arg);

// In a process started by benchFreshSeconds: runs the task, prints its seconds and
// returns true (the caller exits); in any other process returns false at once.
bool benchRunFreshTask();

}
