// Opens a window, creates a Direct3D 11 device and swap chain on it, clears the
// back buffer to a known colour and reads one pixel back through a staging
// texture. With --check it prints the result and exits with 0 only when the
// pixel is exact; without it the window stays open until closed.

#include <d3d11.h>
#include <dxgi.h>
#include <windows.h>

#include "platform/VyProcessEnd.hpp"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {
namespace VY_LOCAL {

// Takes Direct3D 11 from a new window to one pixel in CPU memory and turns the outcome into an
// exit code. runSmoke makes the window first, because the swap chain needs its handle, and calls
// clearAndReadBack for the verdict; when the window stays open, the message loop calls it again to
// redraw. D3dState keeps the interfaces that outlive a frame, and the objects of a single frame
// are released within it. The exit code names the stage: 2 window, 3 device, 4 read-back, 5 wrong
// pixel, 0 match.
template<class T>
void release(T *& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_DESTROY) {
        // Makes GetMessageW return 0, which ends the loop in runSmoke.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Owns one reference to each interface. A copy would release them twice, so it is passed by
// reference.
struct D3dState
{
    ID3D11Device * device = nullptr;
    ID3D11DeviceContext * context = nullptr;
    IDXGISwapChain * swapChain = nullptr;
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_9_1;

    ~D3dState()
    {
        // The swap chain and context go before the device that they belong to.
        release(swapChain);
        release(context);
        release(device);
    }
};

constexpr UINT width = 320, height = 240;
// Times 255 these are 63.75, 127.5, 191.25 and 255, which round to the bytes in expected.
constexpr float clearColour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
// UNORM quantisation of the clear colour: round(x * 255).
constexpr BYTE expected[4] = {64, 128, 191, 255};

// Returns false so that a bool function can report and leave in one statement.
bool fail(char const * what, HRESULT hr)
{
    std::fprintf(stderr, "VySmoke: %s failed (HRESULT 0x%08lX)\n", what, static_cast<unsigned long>(hr));
    return false;
}

// Fills pixel only when it returns true; after a failure the caller's bytes are unchanged.
bool clearAndReadBack(D3dState & d3d, BYTE pixel[4])
{
    ID3D11Texture2D * backBuffer = nullptr;
    // GetBuffer adds a reference, so every path after it has to release backBuffer.
    HRESULT hr = d3d.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void **>(&backBuffer));
    if (FAILED(hr))
        return fail("IDXGISwapChain::GetBuffer", hr);
    ID3D11RenderTargetView * rtv = nullptr;
    hr = d3d.device->CreateRenderTargetView(backBuffer, nullptr, &rtv);
    if (FAILED(hr)) {
        release(backBuffer);
        return fail("CreateRenderTargetView", hr);
    }
    d3d.context->ClearRenderTargetView(rtv, clearColour);

    D3D11_TEXTURE2D_DESC desc{};
    // Starting from the back buffer's own description keeps size, format and sample count equal,
    // as CopyResource requires.
    backBuffer->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    // A staging texture cannot be bound to the pipeline, so the render target flag copied from the
    // back buffer has to go.
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    ID3D11Texture2D * staging = nullptr;
    hr = d3d.device->CreateTexture2D(&desc, nullptr, &staging);
    bool ok = false;
    if (FAILED(hr))
        fail("CreateTexture2D (staging)", hr);
    else {
        d3d.context->CopyResource(staging, backBuffer);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // With no flags, Map waits until the GPU has finished the clear and the copy.
        hr = d3d.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped);
        if (FAILED(hr))
            fail("ID3D11DeviceContext::Map", hr);
        else {
            // Rows are stepped by RowPitch, which may exceed 320 * 4 = 1280 bytes. The centre
            // pixel is in row 120, at byte 160 * 4 = 640.
            auto const * row = static_cast<BYTE const *>(mapped.pData) + (height / 2) * mapped.RowPitch;
            std::memcpy(pixel, row + (width / 2) * 4, 4);
            d3d.context->Unmap(staging, 0);
            ok = true;
        }
    }
    // Presented after the copy, because the discard swap effect leaves the back buffer undefined
    // afterwards.
    d3d.swapChain->Present(0, 0);
    release(staging);
    release(rtv);
    release(backBuffer);
    return ok;
}

int runSmoke(HINSTANCE instance, PWSTR cmdLine)
{
    bool const check = cmdLine && std::wcsstr(cmdLine, L"--check");

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = L"VySmokeWindow";
    if (!RegisterClassExW(&wc)) {
        std::fprintf(stderr, "VySmoke: RegisterClassEx failed (%lu)\n", GetLastError());
        return 2;
    }
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Veyrane Tavrin smoke test", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, width, height, nullptr, nullptr, instance, nullptr);
    if (!hwnd) {
        std::fprintf(stderr, "VySmoke: CreateWindowEx failed (%lu)\n", GetLastError());
        return 2;
    }
    ShowWindow(hwnd, SW_SHOW);

    DXGI_SWAP_CHAIN_DESC sd{};
    sd.BufferCount = 1;
    sd.BufferDesc.Width = width;
    sd.BufferDesc.Height = height;
    sd.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    sd.OutputWindow = hwnd;
    // A single sample lets the back buffer be copied straight into a texture the CPU can map.
    sd.SampleDesc.Count = 1;
    sd.Windowed = TRUE;
    sd.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;

    D3dState d3d;
    // Tried in order, so 11_1 is preferred and 11_0 is the lowest level accepted.
    D3D_FEATURE_LEVEL const levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    HRESULT hr =
        D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &sd,
                                      &d3d.swapChain, &d3d.device, &d3d.level, &d3d.context);
    if (FAILED(hr)) {
        fail("D3D11CreateDeviceAndSwapChain", hr);
        return 3;
    }

    BYTE pixel[4] = {};
    if (!clearAndReadBack(d3d, pixel))
        return 4;
    // Fixed here: later redraws overwrite pixel but not the exit code.
    bool const exact = std::memcmp(pixel, expected, 4) == 0;
    std::printf("VySmoke: feature level 0x%04X, pixel %u %u %u %u (expected %u %u %u %u): %s\n",
                static_cast<unsigned>(d3d.level), pixel[0], pixel[1], pixel[2], pixel[3], expected[0], expected[1],
                expected[2], expected[3], exact ? "ok" : "MISMATCH");
    std::fflush(stdout);

    if (check) {
        DestroyWindow(hwnd);
        return exact ? 0 : 5;
    }
    MSG msg;
    // Stops at 0 for WM_QUIT and also at -1 for an error.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (msg.message == WM_PAINT || msg.message == WM_SIZE)
            clearAndReadBack(d3d, pixel);
    }
    return exact ? 0 : 5;
}

}
} // namespace

// The process ends at once after the check's own clean-up, so a slow teardown of the
// graphics libraries under Wine cannot turn its exit code into a kill.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR cmdLine, int)
{
    Vy::endProcessNow(VY_LOCAL::runSmoke(instance, cmdLine));
}
