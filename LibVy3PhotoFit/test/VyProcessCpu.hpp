// Processor time used by the whole process (all threads), in seconds.
#ifndef VY_PROCESS_CPU_HPP
#define VY_PROCESS_CPU_HPP

namespace Vy {

double processCpuSeconds();

}

#endif
