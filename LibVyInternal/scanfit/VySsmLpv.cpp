/*
 * Loads a linear shape model with its marker vertices, fits it to a scan and turns the result into
 * a verdict for the user. The last model loaded stays in a process-wide cache behind a mutex and
 * is reloaded when the base path, marker names or file stamps change. One list of marker names
 * selects both the model's vertices and the scan's points, so its order is what pairs them for
 * nrrFit. judgeScanFit then works on the returned fit alone.
 */
#include "scanfit/VySsmLpv.hpp"

#include "core/VyException.hpp"
#include "face/Vy3Sam.hpp"
#include "io/VyDataDir.hpp"
#include "mesh/Vy3dMeshTri.hpp"
#include "platform/VyFileSys.hpp"

#include <cmath>
#include <filesystem>
#include <mutex>

namespace Vy {

std::vector<String8> scanMarkerNames()
{
    return {"ExocanthionR", "EndocanthionR", "EndocanthionL", "ExocanthionL", "MouthCornerR", "MouthCornerL"};
}

ScanFitModel loadScanFitModel(String8 const & basePath, std::vector<String8> const & markerNames)
{
    Mesh const mesh = loadTri(basePath + ".tri");
    Ssm3 const ssm(mesh.verts, basePath + ".egm");
    // Symmetric modes come first, and this order fixes which coefficient belongs to which mode in
    // both bases.
    std::vector<SsmMode> modes = ssm.symmModes;
    modes.insert(modes.end(), ssm.asymModes.begin(), ssm.asymModes.end());
    size_t const numModes = modes.size();
    VY_ASSERT_M(numModes == 50 || numModes == 80 || numModes == 130, "scan-fit model mode count");
    ScanFitModel ret;
    ret.markers.modes.resize(numModes);
    for (String8 const & name : markerNames) {
        // The first vertex with the label wins; later duplicates are ignored.
        MarkedVert const * found = nullptr;
        for (MarkedVert const & mv : mesh.markedVerts)
            if (mv.label == name) {
                found = &mv;
                break;
            }
        VY_ASSERT_M(found != nullptr, "scan-fit model lacks a marker");
        VY_ASSERT(found->idx < mesh.verts.size());
        ret.markers.meanVerts.push_back(mesh.verts[found->idx]);
        for (size_t kk = 0; kk < numModes; ++kk) {
            // The index was tested against the mesh only, so the mode's length must match before
            // it is used there.
            VY_ASSERT(modes[kk].size() == mesh.verts.size());
            ret.markers.modes[kk].push_back(modes[kk][found->idx]);
        }
    }
    // Also covers an empty marker list, for which the loop above checks no mode.
    for (SsmMode const & mode : modes)
        VY_ASSERT(mode.size() == mesh.verts.size());
    ret.shape.meanVerts = mesh.verts;
    ret.shape.modes = std::move(modes);
    return ret;
}

namespace {
namespace VY_LOCAL {

// Size and modification time of a file; zeros when it cannot be read.
std::pair<uintmax_t, int64_t> fileStamp(String8 const & path)
{
    std::error_code ec;
    std::filesystem::path const fp = toFsPath(path);
    uintmax_t const size = std::filesystem::file_size(fp, ec);
    if (ec)
        return {0, 0};
    // If only the time is unreadable the size is kept, so a change of length still alters the
    // stamp.
    auto const time = std::filesystem::last_write_time(fp, ec);
    if (ec)
        return {size, 0};
    return {size, int64_t(time.time_since_epoch().count())};
}

// A single entry: the path, names and stamps are the key to model, and the mutex guards them all.
struct ModelCache
{
    std::mutex mutex;
    String8 basePath;
    std::vector<String8> names;
    std::pair<uintmax_t, int64_t> triStamp, egmStamp;
    std::shared_ptr<ScanFitModel const> model;
    uint64_t loads = 0;
};

ModelCache & modelCache()
{
    static ModelCache cache;
    return cache;
}

}
}

// Counts completed loads, not lookups: a cache hit or a load that throws leaves it unchanged.
uint64_t scanFitModelLoads()
{
    std::lock_guard<std::mutex> const lock(VY_LOCAL::modelCache().mutex);
    return VY_LOCAL::modelCache().loads;
}

std::shared_ptr<ScanFitModel const> scanFitModelAt(String8 const & base, std::vector<String8> const & markerNames)
{
    VY_LOCAL::ModelCache & cache = VY_LOCAL::modelCache();
    // Stamps are taken before loading, so files replaced during the load differ from the stored
    // stamps and the next call loads again.
    auto const triStamp = VY_LOCAL::fileStamp(base + ".tri"), egmStamp = VY_LOCAL::fileStamp(base + ".egm");
    std::lock_guard<std::mutex> const lock(cache.mutex);
    if (cache.model && cache.basePath == base && cache.names == markerNames && cache.triStamp == triStamp &&
        cache.egmStamp == egmStamp)
        return cache.model;
    // Loading under the lock makes concurrent callers wait instead of loading twice. If it throws,
    // the previous entry is still intact, as the key is written only afterwards.
    auto model = std::make_shared<ScanFitModel const>(loadScanFitModel(base, markerNames));
    cache.basePath = base;
    cache.names = markerNames;
    cache.triStamp = triStamp;
    cache.egmStamp = egmStamp;
    cache.model = model;
    ++cache.loads;
    return model;
}

std::shared_ptr<ScanFitModel const> scanFitModel(std::vector<String8> const & markerNames)
{
    return scanFitModelAt(dataDir() + "tools/nrr/ko8kTrmMv", markerNames);
}

ScanFit fitSsmToScan(std::vector<String8> const & markerNames, Mesh const & scan, NrrCancelFn const & cancelled)
{
    // The temporary shared pointer lives until the call returns, so the model survives even if
    // another thread replaces the cache entry meanwhile.
    return fitSsmToScanWith(*scanFitModel(markerNames), markerNames, scan, cancelled);
}

ScanFit fitSsmToScanWith(ScanFitModel const & model, std::vector<String8> const & markerNames, Mesh const & scan,
                         NrrCancelFn const & cancelled)
{
    std::vector<Vec3F> const scanMarkers = scan.surfPointPositions(markerNames);
    TriSurf const surf = scan.asTriSurf();
    return nrrFit(model.markers, scanMarkers, model.shape, surf, cancelled);
}

// Starts from the failure caption and clears it only at the end, so each early return needs just
// its own text.
ScanFitVerdict judgeScanFit(ScanFit const & fit)
{
    ScanFitVerdict ret;
    ret.caption = "Unable to find a good match";
    String8 const advice = "Perhaps you placed the markers incorrectly\nSelect 'Start Over' and try again";
    if (fit.coeffs.empty()) {
        ret.text = String8("The fit did not converge\n") + advice;
        return ret;
    }
    bool finite = std::isfinite(fit.pose.scale) && fit.pose.scale > 0.0;
    for (double c : fit.coeffs)
        finite = finite && std::isfinite(c);
    // Both are RMS values in model units: six marker residuals of length 3 at scale 2 give 1.5.
    // Without residuals they are NaN, which must be caught here because NaN compares false with
    // the limits below and would pass.
    double const err = scanFitMarkerError(fit), surfErr = scanFitSurfaceError(fit);
    if (!finite || !std::isfinite(err) || !std::isfinite(surfErr)) {
        ret.text = String8("The fit gave no finite result\n") + advice;
        return ret;
    }
    size_t const n = fit.coeffs.size();
    VY_ASSERT_M(n == 50 || n == 80 || n == 130, "scan fit coefficient count");
    if (err > maxScanFitMarkerError) {
        ret.text = advice;
        return ret;
    }
    // Markers swapped between the sides still fit one another about as well as right ones
    // (the six corners lie nearly in one plane), but the face they pose is turned backwards
    // into the head, far from the scan's surface.
    if (surfErr > maxScanFitSurfaceError) {
        ret.text = "The fitted face lies far from the scan's surface\nCheck that the markers are on the subject's own "
                   "right and left: when the face looks at you, its right eye is on your left\nSelect 'Start Over' and "
                   "try again";
        return ret;
    }
    ret.ok = true;
    ret.caption.clear();
    return ret;
}

}
