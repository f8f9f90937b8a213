// The data generator: builds the program's data folder from the packaged sources.
//   VyDataGen <source cache dir> <data dir>
// It writes into a temporary folder beside the data folder, checks every file through
// the program's own readers, and only then replaces the data folder, so a failure never
// leaves a data folder that the program would accept. Deterministic: the same sources
// give the same files.

#include "VyDgCheck.hpp"
#include "VyDgDaz.hpp"
#include "VyDgDazG9.hpp"
#include "VyDgGui.hpp"
#include "VyDgPhotoFit.hpp"
#include "VyDgWrite.hpp"

#include "core/VyException.hpp"

#include <filesystem>
#include <iostream>
#include <unistd.h>

using namespace Vy;
namespace fs = std::filesystem;

int main(int argc, char ** argv)
{
    if (argc != 3) {
        std::cerr << "usage: VyDataGen <source cache dir> <data dir>\n";
        return 2;
    }
    std::string src = argv[1];
    if (!src.empty() && src.back() != '/')
        src += '/';
    fs::path const out = fs::absolute(argv[2]).lexically_normal();
    fs::path const base = out.has_filename() ? out : out.parent_path();
    fs::path const tmp = base.string() + ".tmp-" + std::to_string(getpid());
    try {
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        std::cout << "datagen: building the face model from " << src << std::endl;
        DgSources const sources = loadDgSources(src);
        DgModel model = makeDgModel(sources);
        writeDgModel(model, tmp.string() + "/");
        writeDgGuiFiles(model, sources, tmp.string() + "/");
        writeDgPhotoFitExtras(model, tmp.string() + "/");
        writeDgDazFigures(tmp.string() + "/");
        writeDgDazG9(tmp.string() + "/");
        std::cout << "datagen: checking the files through the program's readers" << std::endl;
        checkDataDir(tmp.string() + "/");
        checkGuidePoints(tmp.string() + "/");
        checkDgDazFigures(tmp.string() + "/");
        checkDgDazG9(tmp.string() + "/");
        fs::path const old = base.string() + ".old-" + std::to_string(getpid());
        if (fs::exists(base))
            fs::rename(base, old);
        fs::rename(tmp, base);
        fs::remove_all(old);
        std::cout << "datagen: wrote " << base.string() << std::endl;
        return 0;
    }
    catch (VyException const & e) {
        std::cerr << "datagen: FAILED\n" << e.englishMessage().as_utf8();
    }
    catch (std::exception const & e) {
        std::cerr << "datagen: FAILED\n" << e.what() << "\n";
    }
    std::error_code ec;
    fs::remove_all(tmp, ec);
    return 1;
}
