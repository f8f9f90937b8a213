// Fuzz target of the text helpers: the UTF-8, UTF-16 and UTF-32 conversions, the
// splitting and tokenising helpers and the path parser, on arbitrary bytes, with the
// properties callers rely on (conversions that succeed are lossless, a split keeps
// every byte but the separators).
#include "VyFuzzSupport.hpp"
#include "core/VyParse.hpp"
#include "core/VyPath.hpp"
#include "core/VyString.hpp"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size)
{
    VyFuzz::captureLog();
    std::string const bytes(reinterpret_cast<char const *>(data), size);
    Vy::String8 const text(bytes);

    // Conversions: invalid text raises std::range_error, valid text survives both ways.
    try {
        std::u16string const wide = Vy::utf8ToWide(text);
        VyFuzz::fuzzCheck(Vy::wideToUtf8(wide) == text, "UTF-8 to UTF-16 and back");
        std::u32string const u32 = Vy::utf8ToUtf32(text);
        VyFuzz::fuzzCheck(Vy::utf32ToUtf8(u32) == text, "UTF-8 to UTF-32 and back");
        VyFuzz::fuzzCheck(Vy::lengthInCodepoints(text) == u32.size(), "code point count");
        VyFuzz::fuzzCheck(Vy::toLower(text).size() == text.size(), "lower case keeps the length");
        (void)Vy::toAscii(text);
        (void)Vy::toIdentifier(text);
        (void)Vy::replaceCharWithString(text, U'\u00e9', "e");
        (void)Vy::splitLinesU32(u32, U'#', true);
        (void)Vy::splitCharU32(u32, U'/', true);
        // Paths are decoded as code points, so only valid text makes one.
        Vy::Path const path(text);
        (void)path.str();
        (void)Vy::pathToBase(text);
        (void)Vy::pathToExt(text);
    }
    catch (std::range_error const &) {
    }
    // The same bytes read as UTF-16 units.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    try {
        Vy::String8 const narrow = Vy::wideToUtf8(units);
        VyFuzz::fuzzCheck(Vy::utf8ToWide(narrow) == units, "UTF-16 to UTF-8 and back");
    }
    catch (std::range_error const &) {
    }

    // Byte-wise helpers take any bytes.
    std::vector<Vy::String8> const fields = Vy::splitChar(text, ',', true);
    size_t commas = 0, kept = 0;
    for (char c : bytes)
        commas += c == ',';
    for (Vy::String8 const & field : fields)
        kept += field.size();
    VyFuzz::fuzzCheck(fields.size() == commas + 1 && kept + commas == size, "splitChar keeps every byte");
    (void)Vy::splitLines(text, '#');
    (void)Vy::tokenize(text);
    (void)Vy::trimLeadingSpace(text);
    (void)Vy::percentEncode(text);
    (void)Vy::toLowerAscii(text);
    (void)Vy::asDirPath(text);
    return 0;
}
