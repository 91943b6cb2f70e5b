// Timing regions to and from their wire form, the agent's ProfRegions message.
#pragma once

#include "ombrel/profiling.h"
#include "protocols/profiling.pb.h"

namespace ombrel::profiling {

// Start and duration from the wire's nanoseconds.
Sample sample_from_wire(const protocols::profiling::prof_region::Sample& wire);
// Start and duration in nanoseconds, each cut to 64 bits.
protocols::profiling::prof_region::Sample sample_to_wire(const Sample& sample);

// A set named "test" holding each wire region under its name as sent; of two regions with one
// name the later one's samples stay.
ProfRegions regions_from_wire(const protocols::profiling::ProfRegions& wire);
// One wire region per key, in key order, named by the key.
protocols::profiling::ProfRegions regions_to_wire(const ProfRegions& regions);

}  // namespace ombrel::profiling
