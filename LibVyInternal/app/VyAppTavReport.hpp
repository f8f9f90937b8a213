// The error report: what a failure sends to the report server when, and only when, the
// user has turned reporting on in the Help tab.
//
// Consent: reporting is off until the opt-in flag file "_diagnostics_reporting.flag"
// exists in the folder "Veyrane" of the local application-data folder (outside the
// settings directory, so a settings reset keeps the choice). The frame reads it once at
// start-up and installs sendErrorReport as the report hook only when it is on.
//
// Message: the 8-byte type signature 0xB321632E3F6F657B (little-endian) followed by the
// scrambled UTF-8 report text, sent over one TCP connection; no reply is read. The text
// is the failure text with every path cut to its file name and the user's name replaced
// (anonymizeReportText, VyAppReportPrivacy.hpp),
// then the application name, the system, the graphics adapter and, when readable, the
// data directory's creation time, each on a line of its own.
//
// The endpoint (host and port, default port 59406) is a setting. The whole send (the
// host's look-up, the connects to all its addresses, the send) ends within reportSendLimit,
// a little under the 5 s that the program waits for a report (reportWaitLimit); a connect
// to one address takes at most 2.5 s of it, so a second address still gets its turn.
//
// Threads: sendErrorReport runs on a report thread; the endpoint and the adapter text are
// set on the GUI thread and read under a lock. The flag-file functions: GUI thread.
#ifndef VY_APP_TAV_REPORT_HPP
#define VY_APP_TAV_REPORT_HPP

#include "core/VyString.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Vy {

inline constexpr uint64_t reportSignature = 0xB321632E3F6F657BULL;
inline constexpr uint16_t reportDefaultPort = 59406;
inline constexpr uint32_t reportSeed = 0x5EC0DA7Au;
inline constexpr std::chrono::milliseconds reportSendLimit{4500};

// XORs each whole 8-byte word k of 'bytes' (little-endian) with ((a << 32) | b) ^ seed,
// a and b the next two outputs of an MT19937 seeded with 'seed'; a tail of fewer than 8
// bytes stays as it is. Applying it twice with one seed gives the bytes back.
void scramble(std::vector<uint8_t> & bytes, uint32_t seed);
std::vector<uint8_t> scrambled(std::vector<uint8_t> bytes, uint32_t seed);
std::vector<uint8_t> cat(std::vector<uint8_t> const & a, std::vector<uint8_t> const & b);

// The opt-in flag file's path (its folder made when missing).
String8 errorReportingFlagPath();
// True when the user has turned reporting on (the flag file exists).
bool isErrorReportingEnabled();
// Toggles the flag file: deletes it when it exists, else writes it empty.
void setErrorReporting();

// Where reports go. An empty host means no server is configured: nothing is sent.
struct ReportEndpoint
{
    String8 host;
    uint16_t port = reportDefaultPort;
    bool operator==(ReportEndpoint const &) const = default;
};
void setReportEndpoint(ReportEndpoint const & endpoint);
ReportEndpoint reportEndpoint();
// A host text the sender accepts: 1 to 253 bytes of letters, digits, '.', '-', ':'.
bool validReportHost(String8 const & host);

// The graphics adapter line of reports; "No GPUs detected" until the host sets it.
void setReportGpuText(String8 const & text);

// The user's login name from the environment (USERNAME, else USER), or empty.
String8 currentUserName();

// The report text: the message anonymised by anonymizeReportText, "\n", the application name ("UNNAMED" when
// empty), "\n", the system text, "\n", the adapter text, "\n", and when given the data
// directory's creation time in decimal and "\n".
String8 reportText(String8 const & message, String8 const & appName, String8 const & systemText,
                   String8 const & gpuText, std::optional<uint64_t> dataDirTime, String8 const & userName);
// The signature followed by the scrambled bytes of the text: 8 bytes longer than the text.
std::vector<uint8_t> reportMessage(String8 const & text);

// The report hook: builds the report of the failure text and sends it to the endpoint.
// False when no host is configured, the host does not resolve or no connection is made;
// a missing data directory raises (so such a failure is never reported).
bool sendErrorReport(String8 message);

}

#endif
