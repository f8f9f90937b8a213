// Build-time shader compiler, run under Wine by the Windows build: compiles one HLSL file
// (its includes already expanded) with D3DCompile and writes the bytecode.
//
//   VyShaderCompile <source.hlsl> <profile> <output.cso> [--optional]
//
// The entry point is "main". On failure the compiler's messages go to standard error and the
// exit code is 1; with --optional a failure removes any stale output and exits with 0 after
// saying so in one line with the compiler's first message (the order-independent
// transparency shaders, which some compilers reject, are then compiled by the program at run
// time where it can).

#include <d3dcompiler.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char ** argv)
{
    if (argc < 4 || argc > 5 || (argc == 5 && std::strcmp(argv[4], "--optional") != 0)) {
        std::fprintf(stderr, "usage: VyShaderCompile <source.hlsl> <profile> <output.cso> [--optional]\n");
        return 2;
    }
    char const * const sourcePath = argv[1];
    char const * const profile = argv[2];
    char const * const outPath = argv[3];
    bool const optional = argc == 5;

    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "VyShaderCompile: cannot read %s\n", sourcePath);
        return 1;
    }
    std::string const source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    ID3DBlob * code = nullptr;
    ID3DBlob * errors = nullptr;
    HRESULT const hr = D3DCompile(source.data(), source.size(), sourcePath, nullptr, nullptr, "main", profile,
                                  D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &errors);
    std::string messages;
    if (errors) {
        messages.assign(static_cast<char const *>(errors->GetBufferPointer()), errors->GetBufferSize());
        errors->Release();
    }
    bool const failed = FAILED(hr) || code == nullptr;
    if (failed && optional) {
        // An optional shader this compiler rejects is expected: one line, not its listing.
        std::string const first = messages.substr(0, messages.find_first_of("\r\n"));
        std::fprintf(stderr,
                     "VyShaderCompile: %s (%s) not compiled by this compiler (%s); left to the run-time compiler\n",
                     sourcePath, profile, first.c_str());
    } else if (!messages.empty()) {
        std::fwrite(messages.data(), 1, messages.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (failed) {
        if (code)
            code->Release();
        std::remove(outPath);
        if (!optional)
            std::fprintf(stderr, "VyShaderCompile: %s (%s) failed, HRESULT 0x%08lX\n", sourcePath, profile,
                         static_cast<unsigned long>(hr));
        return optional ? 0 : 1;
    }
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(static_cast<char const *>(code->GetBufferPointer()), static_cast<std::streamsize>(code->GetBufferSize()));
    code->Release();
    out.close();
    if (!out) {
        std::fprintf(stderr, "VyShaderCompile: cannot write %s\n", outPath);
        std::remove(outPath);
        return 1;
    }
    return 0;
}
