/*
 * Turns a failure text into a scrambled message and sends it over TCP, and keeps the opt-in flag
 * file and the process-wide report settings. sendErrorReport works on its own copies of the
 * endpoint and the adapter text, so no lock is held while it gathers the remaining lines or waits
 * on the network. reportText then lays out the lines, and reportMessage puts the signature in
 * front of the scrambled bytes. The send does not look at the flag file: the choice takes effect
 * where the hook is installed.
 */
#include "app/VyAppTavReport.hpp"

#include "app/VyAppReportPrivacy.hpp"
#include "core/VyAppReport.hpp"
#include "io/VyDataDir.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"
#include "io/VySerial.hpp"
#include "platform/VyFileSys.hpp"
#include "platform/VySystemInfo.hpp"
#include "platform/VyTcp.hpp"

#include <cstdlib>
#include <mutex>
#include <random>

namespace Vy {

// The send ends before the program stops waiting for the report.
static_assert(reportSendLimit < reportWaitLimit);

namespace {
namespace VY_LOCAL {

// One mutex guards both other members. The setters may assign a string while a report thread reads
// it, so each access below takes the lock first.
struct ReportSettings
{
    std::mutex mutex;
    ReportEndpoint endpoint;
    String8 gpuText = "No GPUs detected";
};

// The local static is built on the first call, which C++ makes thread-safe, so a report thread may
// be the first caller.
ReportSettings & reportSettings()
{
    static ReportSettings st;
    return st;
}

}
}

void scramble(std::vector<uint8_t> & bytes, uint32_t seed)
{
    // The C++ standard fixes this generator's output sequence, so one seed gives the same keys on
    // every platform and the receiver can rebuild them.
    std::mt19937 gen(seed);
    // The division rounds down: 20 bytes give 2 words, and bytes 16 to 19 are left as they were.
    size_t const words = bytes.size() / 8;
    for (size_t kk = 0; kk < words; ++kk) {
        // The two draws are separate statements because their order matters: the first becomes the
        // high half of the key. Within one expression the order of the calls would be unspecified.
        uint64_t const aa = gen();
        uint64_t const bb = gen();
        uint64_t const key = ((aa << 32) | bb) ^ uint64_t(seed);
        // Putting the word together by shifts gives the same result on any byte order and needs no
        // alignment of the buffer.
        uint64_t word = 0;
        for (size_t ii = 0; ii < 8; ++ii)
            word |= uint64_t(bytes[kk * 8 + ii]) << (8 * ii);
        word ^= key;
        for (size_t ii = 0; ii < 8; ++ii)
            bytes[kk * 8 + ii] = uint8_t(word >> (8 * ii));
    }
}

std::vector<uint8_t> scrambled(std::vector<uint8_t> bytes, uint32_t seed)
{
    scramble(bytes, seed);
    return bytes;
}

std::vector<uint8_t> cat(std::vector<uint8_t> const & a, std::vector<uint8_t> const & b)
{
    std::vector<uint8_t> ret;
    ret.reserve(a.size() + b.size());
    ret.insert(ret.end(), a.begin(), a.end());
    ret.insert(ret.end(), b.begin(), b.end());
    return ret;
}

String8 errorReportingFlagPath() { return appDataDir() + "_diagnostics_reporting.flag"; }

bool isErrorReportingEnabled() { return pathExists(errorReportingFlagPath()); }

// Only the file's existence counts, so its content stays empty. The function takes no wanted
// state: two calls in a row restore the first one.
void setErrorReporting()
{
    String8 const path = errorReportingFlagPath();
    if (pathExists(path))
        deleteFile(path);
    else
        saveRawString(String8(""), path, false);
}

void setReportEndpoint(ReportEndpoint const & endpoint)
{
    std::lock_guard<std::mutex> lock(VY_LOCAL::reportSettings().mutex);
    VY_LOCAL::reportSettings().endpoint = endpoint;
}

ReportEndpoint reportEndpoint()
{
    std::lock_guard<std::mutex> lock(VY_LOCAL::reportSettings().mutex);
    return VY_LOCAL::reportSettings().endpoint;
}

bool validReportHost(String8 const & host)
{
    std::string const & str = host.as_utf8();
    if (str.empty() || str.size() > 253)
        return false;
    // The ranges are spelled out, so the locale plays no part, and any byte of a non-ASCII
    // character is refused.
    for (char ch : str)
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
              ch == '-' || ch == ':'))
            return false;
    return true;
}

void setReportGpuText(String8 const & text)
{
    std::lock_guard<std::mutex> lock(VY_LOCAL::reportSettings().mutex);
    VY_LOCAL::reportSettings().gpuText = text;
}

String8 currentUserName()
{
    // A variable that is set but empty counts as missing, so the search goes on to the next name.
    for (char const * var : {"USERNAME", "USER"}) {
        char const * val = std::getenv(var);
        if (val != nullptr && val[0] != '\0')
            return String8(val);
    }
    return String8();
}

String8 reportText(String8 const & message, String8 const & appName, String8 const & systemText,
                   String8 const & gpuText, std::optional<uint64_t> dataDirTime, String8 const & userName)
{
    String8 text = anonymizeReportText(message, userName);
    text += "\n" + (appName.empty() ? String8("UNNAMED") : appName) + "\n" + systemText + "\n" + gpuText + "\n";
    // The test is for presence, not for zero: a creation time of 0 still gets its line.
    if (dataDirTime)
        text += toStr(*dataDirTime) + "\n";
    return text;
}

std::vector<uint8_t> reportMessage(String8 const & text)
{
    std::vector<uint8_t> head;
    serializeU64(reportSignature, head);
    return cat(head, scrambled(stringToBytes(text), reportSeed));
}

bool sendErrorReport(String8 message)
{
    // Checked before anything is gathered: with the default empty host the function returns here
    // without touching the data directory or the network.
    ReportEndpoint const endpoint = reportEndpoint();
    if (!validReportHost(endpoint.host) || endpoint.port == 0)
        return false;
    String8 gpu;
    {
        std::lock_guard<std::mutex> lock(VY_LOCAL::reportSettings().mutex);
        gpu = VY_LOCAL::reportSettings().gpuText;
    }
    String8 const data = dataDir(true);
    uint64_t created = 0;
    std::optional<uint64_t> dataTime;
    if (getCreationTime(data, created))
        dataTime = created;
    String8 const text = reportText(message, appName(), describeWindowsVersion(), gpu, dataTime, currentUserName());
    TcpOptions options;
    options.timeout = reportSendLimit;
    // If the first address uses up its 2500 ms, 2000 ms of the 4500 ms total remain for the next
    // one.
    options.connectTimeout = std::chrono::milliseconds(2500);
    options.ioTimeout = std::chrono::milliseconds(2500);
    return sendOverTcp(endpoint.host, endpoint.port, reportMessage(text), nullptr, options);
}

}
