// The scan fit's entry: fits the scan-fit shape model of the data directory to a scan
// mesh on which six labelled surface points mark the eye and mouth corners. The model
// holds the face model's shape modes (same order and scaling) on its own face-region
// mesh, so the coefficients are face-coordinate shape coefficients.
//
// The model is loaded on first use and kept while its two files keep their size and
// modification time; the cache is guarded, so a fit may run on any thread.
#ifndef VY_SSM_LPV_HPP
#define VY_SSM_LPV_HPP

#include "core/VyString.hpp"
#include "mesh/Vy3dMesh.hpp"
#include "scanfit/VyNrrLpv.hpp"
#include "scanfit/VyShapeBasis.hpp"

#include <memory>
#include <vector>

namespace Vy {

// "ExocanthionR", "EndocanthionR", "EndocanthionL", "ExocanthionL", "MouthCornerR",
// "MouthCornerL": the marker index everywhere in the scan fit.
std::vector<String8> scanMarkerNames();

// The scan-fit model: the shape basis over all its vertices (symmetric modes first) and
// the marker basis over its marked vertices in the order of the names.
struct ScanFitModel
{
    ShapeBasis shape;
    ShapeBasis markers;
};

// Loads base + ".tri" and base + ".egm"; a marker name no marked vertex carries, or a
// mode count the face coordinate cannot take (50, 80, 130), is an internal error.
ScanFitModel loadScanFitModel(String8 const & basePath, std::vector<String8> const & markerNames);

// The model of the base path, shared and re-read only when the path, the names or the
// size or modification time of either file changed. scanFitModelLoads counts the reads.
std::shared_ptr<ScanFitModel const> scanFitModelAt(String8 const & basePath, std::vector<String8> const & markerNames);
uint64_t scanFitModelLoads();
// The data directory's model, "tools/nrr/ko8kTrmMv".
std::shared_ptr<ScanFitModel const> scanFitModel(std::vector<String8> const & markerNames);

// The fit. A marker name not placed on the scan raises "Surface point not found" (the
// name as data); see nrrFit for the rest.
ScanFit fitSsmToScan(std::vector<String8> const & markerNames, Mesh const & scan, NrrCancelFn const & cancelled = {});
// The same with a given model (marker basis in the order of the names).
ScanFit fitSsmToScanWith(ScanFitModel const & model, std::vector<String8> const & markerNames, Mesh const & scan,
                         NrrCancelFn const & cancelled = {});

// Whether a fit's coefficients may replace the face's shape, and what to tell the user
// otherwise. Refused: no coefficients (not converged), a non-finite coefficient, pose,
// marker or surface error, a coefficient count the face coordinate cannot take, an RMS
// marker error above maxScanFitMarkerError model units, or an RMS surface distance
// (scanFitSurfaceError) above maxScanFitSurfaceError model units, as markers placed on the
// wrong sides give.
struct ScanFitVerdict
{
    bool ok = false;
    String8 caption;
    String8 text;
};
constexpr double maxScanFitMarkerError = 10.0;
constexpr double maxScanFitSurfaceError = 10.0;
ScanFitVerdict judgeScanFit(ScanFit const & fit);

}

#endif
