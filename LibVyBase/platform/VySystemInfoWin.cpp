// The system description and registry reads on Windows.

#include "platform/VySystemInfo.hpp"

#include "core/VyException.hpp"
#include "platform/VyWinText.hpp"

#include <windows.h>

#include <cstring>
#include <vector>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The version the system itself reports: RtlGetVersion is not subject to the
// compatibility shims that make GetVersionEx and VerifyVersionInfo report at most 6.2
// to programs whose manifest does not declare the newer systems.
RTL_OSVERSIONINFOEXW systemVersion()
{
    RTL_OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    using RtlGetVersionFn = LONG(WINAPI *)(RTL_OSVERSIONINFOEXW *);
    HMODULE const ntdll = ::GetModuleHandleW(L"ntdll.dll");
    auto const fn =
        ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void *>(::GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    if (fn == nullptr || fn(&info) != 0) {
        info = RTL_OSVERSIONINFOEXW{};
        info.dwOSVersionInfoSize = sizeof(info);
        info.wProductType = VER_NT_WORKSTATION;
    }
    return info;
}

struct KeyGuard
{
    HKEY key = nullptr;
    ~KeyGuard()
    {
        if (key != nullptr)
            ::RegCloseKey(key);
    }
};

// Opens the key; false when it does not exist.
bool openKey(String8 const & keyPath, KeyGuard & guard)
{
    LSTATUS const res = ::RegOpenKeyExW(HKEY_CURRENT_USER, toWin(keyPath).c_str(), 0, KEY_READ, &guard.key);
    if (res == ERROR_FILE_NOT_FOUND) {
        guard.key = nullptr;
        return false;
    }
    if (res != ERROR_SUCCESS) {
        guard.key = nullptr;
        throwWindowsError(uint32_t(res), "Error opening registry directory", keyPath);
    }
    return true;
}

// The value's type and bytes; false when it does not exist. The buffer grows to the
// size the system reports (values may change between the calls, hence the loop).
bool queryValue(HKEY key, String8 const & valueName, DWORD & type, std::vector<BYTE> & bytes)
{
    std::wstring const name = toWin(valueName);
    bytes.assign(4096, 0);
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD size = DWORD(bytes.size());
        LSTATUS const res = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, bytes.data(), &size);
        if (res == ERROR_SUCCESS) {
            bytes.resize(size);
            return true;
        }
        if (res == ERROR_FILE_NOT_FOUND)
            return false;
        if (res != ERROR_MORE_DATA)
            throwWindowsError(uint32_t(res), "Error reading registry value", valueName);
        bytes.assign(size_t(size) + 2, 0);
    }
    throwWindowsError(uint32_t(ERROR_MORE_DATA), "Error reading registry value", valueName);
}

}
}

String8 describeWindowsVersion()
{
    RTL_OSVERSIONINFOEXW const info = VY_LOCAL::systemVersion();
    auto atLeast = [&info](DWORD major, DWORD minor, WORD servicePack) {
        if (info.dwMajorVersion != major)
            return info.dwMajorVersion > major;
        if (info.dwMinorVersion != minor)
            return info.dwMinorVersion > minor;
        return info.wServicePackMajor >= servicePack;
    };
    String8 name = "Windows ";
    if (atLeast(10, 0, 0))
        name += "10";
    else if (atLeast(6, 3, 0))
        name += "8.1";
    else if (atLeast(6, 2, 0))
        name += "8";
    else if (atLeast(6, 1, 1))
        name += "7 SP1";
    else if (atLeast(6, 1, 0))
        name += "7";
    else
        name += "Vista/XP";
    if (info.wProductType != VER_NT_WORKSTATION)
        name += " Server";
    return name + " 64bit ";
}

std::optional<String8> readRegistryString(String8 const & keyPath, String8 const & valueName)
{
    VY_LOCAL::KeyGuard key;
    if (!VY_LOCAL::openKey(keyPath, key))
        return std::nullopt;
    DWORD type = 0;
    std::vector<BYTE> bytes;
    if (!VY_LOCAL::queryValue(key.key, valueName, type, bytes))
        return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return std::nullopt;
    // UTF-16 up to the first zero, never past the bytes read.
    size_t const units = bytes.size() / 2;
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), bytes.data(), units * 2);
    size_t const end = text.find(u'\0');
    if (end != std::u16string::npos)
        text.resize(end);
    return wideToUtf8(text);
}

std::optional<uint32_t> readRegistryDword(String8 const & keyPath, String8 const & valueName)
{
    VY_LOCAL::KeyGuard key;
    if (!VY_LOCAL::openKey(keyPath, key))
        return std::nullopt;
    DWORD type = 0;
    std::vector<BYTE> bytes;
    if (!VY_LOCAL::queryValue(key.key, valueName, type, bytes))
        return std::nullopt;
    if (type != REG_DWORD || bytes.size() != 4)
        return std::nullopt;
    uint32_t val = 0;
    std::memcpy(&val, bytes.data(), 4);
    return val;
}

}
