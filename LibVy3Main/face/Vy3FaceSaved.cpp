// Persisted inputs of the face coordinate: its settings file must hold a coordinate of
// the standard sizes with finite values (vyRecordCheck), otherwise the default is used
// and one warning is logged.
#include "dataflow/VyDataflowSaved.hpp"
#include "face/Vy3Face.hpp"

VY_DFG_SAVED_TYPE(Vy::Sam3Coord)
