/*
 * Holds four replaceable callbacks in one program-wide record: the locator and the fit engine are
 * handed out by reference, possibly empty, while the two pane makers are called here or replaced
 * by a text pane.
 */
#include "app/VyAppSeams.hpp"

#include "gui/VyGuiApiText.hpp"

namespace Vy {

namespace {

struct Seams
{
    FaceLocator locator;
    PhotofitEngine engine;
    ScanPaneMaker scan;
    ExportPaneMaker exporter;
};

Seams & seams()
{
    // Built on the first call, so a setter may run even while the statics of other source files
    // are still being initialised.
    static Seams st;
    return st;
}

}

void setFaceLocator(FaceLocator locator) { seams().locator = std::move(locator); }
FaceLocator const & faceLocator() { return seams().locator; }

void setPhotofitEngine(PhotofitEngine engine) { seams().engine = std::move(engine); }
PhotofitEngine const & photofitEngine() { return seams().engine; }

void setScanPaneMaker(ScanPaneMaker maker) { seams().scan = std::move(maker); }

GuiPtr makeScanPane(IPT<Sam3Coord> const & coord, String8 const & store)
{
    if (seams().scan)
        return seams().scan(coord, store);
    return guiText(noScanText);
}

void setExportPaneMaker(ExportPaneMaker maker) { seams().exporter = std::move(maker); }

GuiPtr makeExportPane(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail, String8 const & store)
{
    if (seams().exporter)
        return seams().exporter(coord, detail, store);
    return guiText(noExportText);
}

}
