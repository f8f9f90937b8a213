/*
 * A save compares each file with the disk, writes the changed ones as ".next" files, then the
 * manifest, and renames last. A restore reads the manifest back and uses its sizes and hashes to
 * tell which files are in place and which still wait as ".next". The two directions meet in the
 * manifest's text, so manifestBytes and parseManifest must change together, and a different
 * fileSetHash would make existing manifests fail to match their files. The order of steps carries
 * the guarantee: the manifest is written after the content it names and before that content
 * replaces a file.
 */
#include "io/VyFileSet.hpp"

#include "core/VyException.hpp"
#include "core/VyOut.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"
#include "io/VyTypeSig.hpp"
#include "platform/VyFileSys.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>
#include <sstream>

namespace Vy {

namespace {
namespace VY_LOCAL {

char const manifestHeader[] = "vy-file-set 1";

struct ManifestEntry
{
    uint64_t size = 0;
    uint64_t hash = 0;
    String8 name;
};

String8 nextPath(String8 const & dir, String8 const & name) { return dir + name + ".next"; }

// Separators would lead out of the folder, and a line break would split the name's manifest line
// in two.
bool plainName(String8 const & name)
{
    return !name.empty() && name.m_str.find_first_of("/\\\n\r") == std::string::npos;
}

std::vector<uint8_t> manifestBytes(std::vector<FileSetFile> const & files)
{
    std::string text = std::string(manifestHeader) + "\n";
    for (FileSetFile const & file : files) {
        // The hash is written as two 32-bit halves, high half first, giving the 16 digits
        // parseManifest insists on. The name goes last because it may contain spaces.
        uint64_t const hash = fileSetHash(file.bytes);
        text += toStr(file.bytes.size()).m_str + " " + toHex32(uint32_t(hash >> 32)).m_str +
                toHex32(uint32_t(hash)).m_str + " " + file.name.m_str + "\n";
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The whole text as a number; nothing when it is anything else.
std::optional<uint64_t> parseWhole(std::string const & text, int base)
{
    uint64_t value = 0;
    auto const [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character that does not fit: "12x" yields 12 with end at the
    // 'x', which the last test rejects. A value too large for 64 bits sets err.
    if (text.empty() || err != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The entries of a manifest; raises when it is not one in every detail. The failure names
// the line, never its bytes, which may be anything.
std::vector<ManifestEntry> parseManifest(String8 const & text)
{
    std::istringstream lines(text.m_str);
    std::string line;
    if (!std::getline(lines, line) || line != manifestHeader)
        throw VyException("File set manifest has no header");
    std::vector<ManifestEntry> entries;
    for (size_t number = 2; std::getline(lines, line); ++number) {
        // In "5 0123456789abcdef a b.txt" gap1 is 1 and gap2 is 18: the distance of 17 means
        // exactly 16 characters between them, and the name is all that follows, spaces included. A
        // line without a space leaves both at npos and is rejected below.
        size_t const gap1 = line.find(' ');
        size_t const gap2 = gap1 == std::string::npos ? gap1 : line.find(' ', gap1 + 1);
        std::optional<uint64_t> const size = parseWhole(line.substr(0, gap1), 10);
        std::optional<uint64_t> const hash =
            gap2 == std::string::npos || gap2 - gap1 != 17 ? std::nullopt : parseWhole(line.substr(gap1 + 1, 16), 16);
        ManifestEntry entry;
        if (size && hash)
            entry = ManifestEntry{*size, *hash, String8(line.substr(gap2 + 1))};
        if (!size || !hash || !plainName(entry.name))
            throw VyException("File set manifest has a bad line", "line " + toStr(number));
        entries.push_back(entry);
    }
    return entries;
}

// Order does not matter but repeats do: a manifest listing a name twice does not match a set
// holding it once.
bool sameNames(std::vector<ManifestEntry> const & entries, std::vector<String8> names)
{
    std::vector<String8> listed;
    for (ManifestEntry const & entry : entries)
        listed.push_back(entry.name);
    std::sort(listed.begin(), listed.end());
    std::sort(names.begin(), names.end());
    return listed == names;
}

// Whether the file exists and holds the content the entry names.
bool holds(String8 const & path, ManifestEntry const & entry)
{
    if (!pathExists(path))
        return false;
    std::vector<uint8_t> const bytes = loadRaw(path);
    // The size is compared first, so only a file of the right length is hashed. Unlike in
    // alreadyHolds, a failed read is passed on to the caller.
    return bytes.size() == entry.size && fileSetHash(bytes) == entry.hash;
}

// Whether the file holds exactly these bytes; a file that cannot be read does not.
bool alreadyHolds(String8 const & path, std::vector<uint8_t> const & bytes)
{
    try {
        return pathExists(path) && loadRaw(path) == bytes;
    }
    catch (...) {
        // Treating an unreadable file as different makes saveFileSet write it anew.
        return false;
    }
}

// The error_code form keeps a failed delete from replacing the exception that saveFileSet is about
// to rethrow.
void removeQuietly(String8 const & path)
{
    std::error_code ec;
    std::filesystem::remove(toFsPath(path), ec);
}

void removeNextFiles(String8 const & dir, std::vector<String8> const & names)
{
    for (String8 const & name : names)
        if (pathExists(nextPath(dir, name)))
            deleteFile(nextPath(dir, name));
}

// One line, whatever bytes the failure's texts hold.
String8 failureText(VyException const & exc)
{
    if (exc.contexts.empty())
        return "unknown failure";
    std::string text = exc.englishMessage().m_str;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return String8(std::move(text));
}

// Puts the committed ".next" files in place; mixed when a file holds neither its
// committed content nor has it waiting.
FileSetRestore completeSet(String8 const & dir, std::vector<ManifestEntry> const & entries)
{
    // The first pass only reads, so a mixed set is reported before a file has been touched. If a
    // rename fails midway, a later run finds the renamed files already matching and goes on with
    // the rest.
    std::vector<String8> waiting;
    for (ManifestEntry const & entry : entries) {
        if (holds(dir + entry.name, entry))
            continue;
        if (!holds(nextPath(dir, entry.name), entry))
            return FileSetRestore::mixed;
        waiting.push_back(entry.name);
    }
    for (String8 const & name : waiting)
        replaceFile(nextPath(dir, name), dir + name);
    if (waiting.empty())
        return FileSetRestore::whole;
    flushDirToDisk(dir);
    return FileSetRestore::completed;
}

}
}

uint64_t fileSetHash(std::vector<uint8_t> const & bytes)
{
    // The hash takes 31-bit lengths: longer contents are hashed in pieces, each piece
    // seeded with the hash so far.
    constexpr size_t piece = size_t(1) << 30;
    uint64_t hash = bytes.size();
    size_t pos = 0;
    // The body runs once even for empty content, which is hashed with length 0. Content of 2.5 GiB
    // is taken as pieces of 1, 1 and 0.5 GiB.
    do {
        size_t const len = std::min(piece, bytes.size() - pos);
        hash = murmurHash64A(bytes.data() + pos, int32_t(len), hash);
        pos += len;
    } while (pos < bytes.size());
    return hash;
}

bool saveFileSet(String8 const & dir, String8 const & manifestName, std::vector<FileSetFile> const & files)
{
    std::vector<String8> written; // the names whose ".next" file this save wrote
    try {
        for (FileSetFile const & file : files) {
            VY_ASSERT_M(VY_LOCAL::plainName(file.name), file.name);
            if (VY_LOCAL::alreadyHolds(dir + file.name, file.bytes))
                continue;
            saveRaw(file.bytes, VY_LOCAL::nextPath(dir, file.name), false);
            written.push_back(file.name);
        }
        // The manifest lists the whole set, not just the files written above. It can change while
        // written stays empty, for example when a file is dropped from the set.
        bool const committed = saveRaw(VY_LOCAL::manifestBytes(files), dir + manifestName, true);
        if (written.empty() && !committed)
            return false;
    }
    catch (...) {
        for (String8 const & name : written)
            VY_LOCAL::removeQuietly(VY_LOCAL::nextPath(dir, name));
        throw;
    }
    // From here on the ".next" files are the committed content, so a failure must not delete them;
    // that is why the renames stand outside the try.
    for (String8 const & name : written)
        replaceFile(VY_LOCAL::nextPath(dir, name), dir + name);
    if (!written.empty())
        flushDirToDisk(dir);
    return true;
}

FileSetRestore restoreFileSet(String8 const & dir, String8 const & manifestName, std::vector<String8> const & names)
{
    String8 const manifest = dir + manifestName;
    try {
        if (!pathExists(manifest)) {
            VY_LOCAL::removeNextFiles(dir, names);
            return FileSetRestore::noManifest;
        }
        // A manifest that cannot be read, or names other files, describes no set of these.
        std::vector<VY_LOCAL::ManifestEntry> entries;
        String8 problem;
        // This inner try turns a bad manifest into a mixed set that is cleaned up below. Failures
        // in completeSet go to the outer handlers instead, which leave the manifest in place for
        // another attempt.
        try {
            entries = VY_LOCAL::parseManifest(loadRawString(manifest));
            if (!VY_LOCAL::sameNames(entries, names))
                problem = "it names other files";
        }
        catch (VyException const & exc) {
            problem = VY_LOCAL::failureText(exc);
        }
        FileSetRestore const state = problem.empty() ? VY_LOCAL::completeSet(dir, entries) : FileSetRestore::mixed;
        if (state == FileSetRestore::mixed) {
            outputWarning("File set not restored as one",
                          manifest + ": " +
                              (problem.empty() ? String8("the files do not hold what it names") : problem) +
                              "; the files are taken as they are");
            deleteFile(manifest);
        }
        // This must follow completeSet: before it, the ".next" files may be the only copy of the
        // committed content.
        VY_LOCAL::removeNextFiles(dir, names);
        return state;
    }
    catch (VyException const & exc) {
        outputWarning("File set not restored as one", manifest + ": " + VY_LOCAL::failureText(exc));
    }
    catch (std::exception const & exc) {
        outputWarning("File set not restored as one", manifest + ": " + String8(exc.what()));
    }
    return FileSetRestore::mixed;
}

}
