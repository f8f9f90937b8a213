/*
 * Loads, checks, derives and writes the face control data. loadCtl finds the label width by trying
 * one magic after the other, then CtlReader takes the linear controls and the demographic block in
 * file order, refusing numbers that are not finite. The matrices carry no sizes of their own in
 * the file, so reader and writer depend on the same dims and the same sequence, and a change to
 * one side needs its match in the other. deriveVanControls then computes the norms, unit
 * directions and inverse Gram matrices from the stored vectors, and only after that are the
 * caller's outputs replaced.
 */
#include "face/VanControls.hpp"

#include "face/VyModelFile.hpp"
#include "legacy/VyBinaryFile.hpp"

#include <cmath>
#include <stdexcept>

namespace Vy {

std::vector<String8> raceGroupNames()
{
    // Built on the first call; callers get their own copy. The position of a name is its race
    // group index, which groupPart relies on for its error text.
    static std::vector<String8> const names{"Any", "African", "East Asian", "South Asian", "European"};
    return names;
}

namespace {
namespace VY_LOCAL {

char const ctlMagic8[] = "VRCTL001";
char const ctlMagic16[] = "VRCTL002";

// Reads the numbers of a controls file, refusing any that is not finite.
class CtlReader
{
public:
    CtlReader(BinaryFile & file, String8 const & path) : m_file(file), m_path(path) {}

    [[noreturn]] void fail(String8 const & msg, String8 const & detail = String8()) const
    {
        throw VyException(msg, detail.empty() ? m_path : m_path + " (" + detail + ")");
    }

    uint32_t u32() { return m_file.readValue<uint32_t>(); }

    std::vector<float> floats(uint64_t count)
    {
        // The sizes of the sections follow from the dims; a file that ends inside one is
        // cut short.
        if (!countFits(count, sizeof(float), m_file.bytesLeft()))
            fail("Unable to read header data from file");
        // Reached only when the bytes are there, so a cut file is reported before a list of the
        // stated size is built.
        std::vector<float> ret = m_file.readList<float>(count);
        for (float v : ret)
            if (!std::isfinite(v))
                fail("Controls file holds a value that is not a finite number");
        return ret;
    }

    float value() { return floats(1)[0]; }

    // The product is widened to 64 bits before multiplying, so large dimensions cannot wrap to a
    // small count that would pass the size check.
    MatV<float> mat(uint32_t rows, uint32_t cols) { return MatV<float>(rows, cols, floats(uint64_t(rows) * cols)); }

    // The length counts bytes for 8-bit labels and UTF-16 code units for wide ones. The return
    // value is UTF-8 in both cases; labelWide keeps the stored units of a wide label, so that
    // saveCtl can write them back unchanged, and is emptied for an 8-bit one.
    String8 label(bool wide, std::u16string & labelWide)
    {
        uint32_t const length = u32();
        if (!wide) {
            std::vector<char> bytes = m_file.readList<char>(length);
            String8 ret(std::string(bytes.begin(), bytes.end()));
            try {
                // Called only for the range_error it throws on malformed UTF-8; the converted text
                // is dropped.
                utf8ToUtf32(ret);
            }
            catch (std::range_error const &) {
                fail("Controls file has a label that is not valid UTF-8");
            }
            labelWide.clear();
            return ret;
        }
        std::vector<char16_t> const units = m_file.readList<char16_t>(length);
        labelWide.assign(units.begin(), units.end());
        try {
            return wideToUtf8(labelWide);
        }
        catch (std::range_error const &) {
            fail("Controls file has a label that is not valid UTF-16");
        }
    }

    BinaryFile & file() { return m_file; }

private:
    BinaryFile & m_file;
    String8 m_path;
};

void readLinearControls(CtlReader & in, std::array<std::vector<LinearControl>, 4> & linear,
                        std::array<uint32_t, 4> const & dims, bool wide)
{
    for (size_t p = 0; p < 4; ++p) {
        uint32_t const count = in.u32();
        // The smallest record: the coefficients and the label length.
        in.file().requireBytes(count, uint64_t(dims[p]) * 4 + 4);
        // Sized only after the count was held against the bytes left. With dims[0] = 50 a record
        // of part 0 takes at least 50 x 4 + 4 = 204 bytes, so a false count fails before it can
        // ask for a huge allocation.
        linear[p].resize(count);
        for (LinearControl & ctl : linear[p]) {
            ctl.coeffs = in.mat(1, dims[p]);
            ctl.wide = wide;
            ctl.label = in.label(wide, ctl.labelWide);
        }
    }
}

RaceDist readDist(CtlReader & in, std::array<uint32_t, 4> const & dims, bool withCaricature)
{
    // The sample matrix covers shape and colour together: 50 + 50 gives n = 100 and 10,000 floats.
    // Without withCaricature the two caricature matrices stay empty, as the gender distributions
    // have none.
    uint32_t const n = dims[0] + dims[2];
    RaceDist ret;
    ret.mean[0] = in.mat(dims[0], 1);
    ret.mean[1] = in.mat(dims[2], 1);
    ret.sampleMatrix = in.mat(n, n);
    if (withCaricature) {
        ret.caricatureMatrix[0] = in.mat(dims[0], dims[0]);
        ret.caricatureMatrix[1] = in.mat(dims[2], dims[2]);
    }
    return ret;
}

void readDemographics(CtlReader & in, VanControls & van, std::array<uint32_t, 4> const & dims)
{
    // Demographic parts 0 and 1 work on coordinate lists 0 and 2, hence dims[0] and dims[2]; the
    // asymmetric lists take no part.
    uint32_t const partDims[2] = {dims[0], dims[2]};
    for (size_t r = 0; r < numRaceGroups; ++r)
        for (size_t kind = 0; kind < 2; ++kind)
            for (size_t p = 0; p < 2; ++p) {
                AgeGenderControl & c = van.ageGender[r][kind][p];
                c.vec = in.mat(1, partDims[p]);
                c.offset = in.value();
            }
    for (size_t from = 0; from < numRaceGroups; ++from)
        for (size_t to = 0; to < numRaceGroups; ++to) {
            // The diagonal is not stored: 5 x 4 = 20 morphs follow each other. Reading one for
            // from == to would shift everything after it.
            if (from == to)
                continue;
            RaceMorph & m = van.raceMorphs[from][to];
            m.vec[0] = in.mat(1, partDims[0]);
            m.vec[1] = in.mat(1, partDims[1]);
            m.bias = in.value();
        }
    for (size_t r = 0; r < numRaceGroups; ++r)
        van.raceDists[r] = readDist(in, dims, true);
    // One more byte is enough to announce the gender distributions. If they are then incomplete,
    // the size check in floats raises an error instead of treating them as absent.
    if (!in.file().atEof())
        for (size_t g = 0; g < 2; ++g) {
            RaceDist const d = readDist(in, dims, false);
            van.genderDists[g].mean = d.mean;
            van.genderDists[g].sampleMatrix = d.sampleMatrix;
        }
}

// Summed in double, since the square of a large float can exceed the float range while it still
// fits a double.
double sumSquares(MatV<float> const & m)
{
    double acc = 0.0;
    for (float v : m.data)
        acc += double(v) * double(v);
    return acc;
}

double dotD(MatV<float> const & a, MatV<float> const & b)
{
    double acc = 0.0;
    for (size_t i = 0; i < a.data.size(); ++i)
        acc += double(a.data[i]) * double(b.data[i]);
    return acc;
}

MatV<float> scaled(MatV<float> m, float s)
{
    for (float & v : m.data)
        v *= s;
    return m;
}

String8 groupPart(size_t r, size_t p)
{
    return "race group " + toStr(r) + " (" + raceGroupNames()[r] + "), " + (p == 0 ? "shape" : "colour");
}

}
}

// Throws at the first bad group, possibly with some derived fields already filled; 'loaded' is set
// last, so a failure does not set it. loadCtl runs this on a local object for that reason.
void deriveVanControls(VanControls & van, String8 const & source)
{
    auto fail = [&](char const * msg, size_t r, size_t p) {
        throw VyException(msg, source + " (" + VY_LOCAL::groupPart(r, p) + ")");
    };
    for (size_t r = 0; r < numRaceGroups; ++r)
        for (size_t kind = 0; kind < 2; ++kind)
            for (size_t p = 0; p < 2; ++p) {
                AgeGenderControl & c = van.ageGender[r][kind][p];
                double const ss = VY_LOCAL::sumSquares(c.vec);
                // A vector (3, 4) has the sum 25 and gets 0.04; a zero vector gets 0 instead of a
                // division by zero.
                c.invSqNorm = ss > 0.0 ? float(1.0 / ss) : 0.0f;
            }
    for (size_t from = 0; from < numRaceGroups; ++from)
        for (size_t to = 0; to < numRaceGroups; ++to) {
            if (from == to)
                continue;
            RaceMorph & m = van.raceMorphs[from][to];
            // Shape and colour share one norm because a set of both parts moves the two lists by
            // the same step.
            float const sum = float(VY_LOCAL::sumSquares(m.vec[0])) + float(VY_LOCAL::sumSquares(m.vec[1]));
            // Zero vectors have no direction to move along: a set then changes nothing.
            m.invSqNorm = sum > 0.0f ? 1.0f / sum : 0.0f;
        }
    for (size_t r = 0; r < numRaceGroups; ++r)
        for (size_t p = 0; p < 2; ++p) {
            MatV<float> const & a = van.ageGender[r][0][p].vec;
            MatV<float> const & g = van.ageGender[r][1][p].vec;
            if (a.cols != g.cols || a.rows != 1 || g.rows != 1)
                fail("Controls file has age and gender vectors of different sizes", r, p);
            float const aLen = float(std::sqrt(VY_LOCAL::sumSquares(a)));
            // Written as a negated comparison so that a NaN length fails too. The length is the
            // divisor of the next step.
            if (!(aLen > 0.001f))
                fail("Controls file has a degenerate age direction (norm 0.001 or less)", r, p);
            MatV<float> const u0 = VY_LOCAL::scaled(a, 1.0f / aLen);
            float k = 0.0f;
            // Gram-Schmidt: k is the length of the gender vector along the age direction, and what
            // remains after removing it is orthogonal to age. With a = (2, 0) and g = (3, 4), u0
            // is (1, 0), k is 3, g1 is (0, 4) and the gender unit becomes (0, 1).
            for (size_t i = 0; i < g.data.size(); ++i)
                k += g.data[i] * u0.data[i];
            MatV<float> g1 = g;
            for (size_t i = 0; i < g1.data.size(); ++i)
                g1.data[i] = g.data[i] - k * u0.data[i];
            float const gLen = float(std::sqrt(VY_LOCAL::sumSquares(g1)));
            if (!(gLen > 0.001f))
                fail("Controls file has a gender direction parallel to the age direction", r, p);
            // The index order here is race, part, slot, while ageGender uses race, kind, part.
            van.ageGenderUnits[r][p][0] = u0;
            van.ageGenderUnits[r][p][1] = VY_LOCAL::scaled(g1, 1.0f / gLen);

            // The Gram matrix is made of the stored vectors, not the units, because setAgeGender
            // moves along the stored ones. For a = (2, 0), g = (3, 4) it is 4, 6, 6, 25 with
            // determinant 64, and the inverse is 0.390625, -0.09375, -0.09375, 0.0625.
            double const g00 = VY_LOCAL::dotD(a, a), g01 = VY_LOCAL::dotD(a, g), g10 = VY_LOCAL::dotD(g, a),
                         g11 = VY_LOCAL::dotD(g, g);
            double const det = g00 * g11 - g01 * g10;
            double const inv[4] = {g11 / det, -g01 / det, -g10 / det, g00 / det};
            bool finite = det != 0.0 && std::isfinite(det);
            // Tested after narrowing, as an entry can be finite in double and still overflow the
            // float it is stored in.
            for (double v : inv)
                finite = finite && std::isfinite(float(v));
            if (!finite)
                fail("Controls file has age and gender vectors whose Gram matrix cannot be inverted", r, p);
            for (size_t i = 0; i < 2; ++i)
                for (size_t j = 0; j < 2; ++j)
                    van.ageGenderGramInv[r][p][i][j] = float(inv[i * 2 + j]);
        }
    van.loaded = true;
}

bool loadCtl(String8 const & path, std::array<std::vector<LinearControl>, 4> & linear, std::array<uint32_t, 4> & dims,
             VanControls & van)
{
    BinaryFile file(VY_LOCAL::ctlMagic8);
    bool wide = false;
    try {
        file.openRead(path);
    }
    catch (VyException const & exc) {
        // Only a wrong magic leads to the second attempt; a missing or unreadable file is passed
        // on as it is. The test compares the message text, so that text must stay the same as the
        // one openRead raises.
        if (exc.contexts.front().msg != String8("Incorrect file type"))
            throw;
        file.setMagic(VY_LOCAL::ctlMagic16);
        try {
            file.openRead(path);
        }
        catch (VyException const & exc2) {
            if (exc2.contexts.front().msg != String8("Incorrect file type"))
                throw;
            // Neither magic fits. The outputs are untouched, and the Sam3Controls constructor
            // turns this result into an exception.
            return false;
        }
        wide = true;
    }
    VY_LOCAL::CtlReader in(file, path);
    uint32_t header[6];
    file.read(header, sizeof(uint32_t), 6);
    std::array<uint32_t, 4> const fileDims{header[2], header[3], header[4], header[5]};
    // The sampling code uses the sizes 50, 30 and 50 as constants, so other sizes must stop here.
    if (fileDims != sam3StdDims)
        in.fail("Controls file has part sizes other than 50, 30, 50, 0",
                toStr(fileDims[0]) + "," + toStr(fileDims[1]) + "," + toStr(fileDims[2]) + "," + toStr(fileDims[3]));
    std::array<std::vector<LinearControl>, 4> lin;
    VY_LOCAL::readLinearControls(in, lin, fileDims, wide);
    VanControls v;
    VY_LOCAL::readDemographics(in, v, fileDims);
    file.close();
    deriveVanControls(v, path);
    // Everything that can reject the file has run by now, so a failed load leaves the caller's old
    // controls whole.
    linear = std::move(lin);
    dims = fileDims;
    van = std::move(v);
    return true;
}

Sam3Controls::Sam3Controls(String8 const & path)
{
    if (!loadCtl(path, linear, dims, van))
        throw VyException("Unable to load controls file", path);
}

size_t Sam3Controls::controlCount(uint32_t group, uint32_t part) const
{
    VY_ASSERT(group * 2 + part < 4);
    return linear[group * 2 + part].size();
}

String8 Sam3Controls::controlLabel(uint32_t group, uint32_t part, size_t index) const
{
    VY_ASSERT(group * 2 + part < 4);
    return linear[group * 2 + part].at(index).label;
}

namespace {
namespace VY_LOCAL {

void writeMat(ModelFileOut & out, MatV<float> const & m, uint32_t rows, uint32_t cols)
{
    // Checked against dims because the file records no matrix sizes: a matrix of another size
    // would be written without notice and misalign all that follows.
    VY_ASSERT_M(m.rows == rows && m.cols == cols && m.data.size() == size_t(rows) * cols,
                "saveCtl: matrix of another size");
    if (!m.data.empty())
        out.write(m.data.data(), m.data.size() * sizeof(float));
}

}
}

void saveCtl(Sam3Controls const & ctl, String8 const & path, bool wideLabels)
{
    std::array<uint32_t, 4> const & dims = ctl.dims;
    uint32_t const partDims[2] = {dims[0], dims[2]};
    uint32_t const n = dims[0] + dims[2];
    VanControls const & van = ctl.van;
    ModelFileOut out;
    out.writeMagic(wideLabels ? VY_LOCAL::ctlMagic16 : VY_LOCAL::ctlMagic8);
    out.writeValue(uint32_t(0));
    out.writeValue(uint32_t(0));
    for (uint32_t d : dims)
        out.writeValue(d);
    for (size_t p = 0; p < 4; ++p) {
        out.writeValue(static_cast<uint32_t>(ctl.linear[p].size()));
        for (LinearControl const & c : ctl.linear[p]) {
            VY_LOCAL::writeMat(out, c.coeffs, 1, dims[p]);
            if (wideLabels) {
                // A stored labelWide wins over label, so code that renames a control read from a
                // UTF-16 file must change or clear labelWide as well.
                std::u16string const units = c.labelWide.empty() ? utf8ToWide(c.label) : c.labelWide;
                out.writeValue(static_cast<uint32_t>(units.size()));
                out.write(units.data(), units.size() * sizeof(char16_t));
            } else {
                out.writeValue(static_cast<uint32_t>(c.label.size()));
                out.write(c.label.m_str.data(), c.label.size());
            }
        }
    }
    for (size_t r = 0; r < numRaceGroups; ++r)
        for (size_t kind = 0; kind < 2; ++kind)
            for (size_t p = 0; p < 2; ++p) {
                VY_LOCAL::writeMat(out, van.ageGender[r][kind][p].vec, 1, partDims[p]);
                out.writeValue(van.ageGender[r][kind][p].offset);
            }
    for (size_t from = 0; from < numRaceGroups; ++from)
        for (size_t to = 0; to < numRaceGroups; ++to) {
            if (from == to)
                continue;
            RaceMorph const & m = van.raceMorphs[from][to];
            VY_LOCAL::writeMat(out, m.vec[0], 1, partDims[0]);
            VY_LOCAL::writeMat(out, m.vec[1], 1, partDims[1]);
            out.writeValue(m.bias);
        }
    for (RaceDist const & d : van.raceDists) {
        VY_LOCAL::writeMat(out, d.mean[0], dims[0], 1);
        VY_LOCAL::writeMat(out, d.mean[1], dims[2], 1);
        VY_LOCAL::writeMat(out, d.sampleMatrix, n, n);
        VY_LOCAL::writeMat(out, d.caricatureMatrix[0], dims[0], dims[0]);
        VY_LOCAL::writeMat(out, d.caricatureMatrix[1], dims[2], dims[2]);
    }
    // The male shape mean decides for both genders. Once it is filled, the female distribution
    // must be complete too, or writeMat stops with an internal error.
    if (!van.genderDists[0].mean[0].empty())
        for (GenderDist const & d : van.genderDists) {
            VY_LOCAL::writeMat(out, d.mean[0], dims[0], 1);
            VY_LOCAL::writeMat(out, d.mean[1], dims[2], 1);
            VY_LOCAL::writeMat(out, d.sampleMatrix, n, n);
        }
    out.save(path);
}

}
