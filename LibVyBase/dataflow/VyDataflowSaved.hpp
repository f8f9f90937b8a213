// Persisted inputs: dataflow inputs that restore their value from a settings file when
// they are set up and write it back when their node is destroyed normally.
//
// One setting is one input and one small file, `path` + ".bin" (type signature and
// byte encoding, VySerial) or `path` + ".txt" (reflection text, VyReflect, ended by a
// line feed). Restoring never fails visibly: a missing file silently leaves the
// default, and a file that cannot be restored in full (cut short, corrupt, written for
// another type, a text that is not valid UTF-8) leaves the default with one warning on
// the log. Saving happens only
// when the node is destroyed while no exception is unwinding, goes through the atomic
// whole-file writer and touches the file only when its bytes change; a failed save keeps
// the old file and logs one warning naming the file. The input keeps its file and the
// encoder of its value (DfgInput::savedFile and savedBytes), through which the autosave
// of the face writes it as part of a set of files.
//
// A value type is made persistable, for both forms, by one line in one source file of
// the library that owns the type (it must be a VyRecord or a kind VySerial knows):
//
//   VY_DFG_SAVED_TYPE(Sam3Coord)
#ifndef VY_DATAFLOW_SAVED_HPP
#define VY_DATAFLOW_SAVED_HPP

#include "dataflow/VyDataflow.hpp"
#include "io/VyReflect.hpp"
#include "io/VySerial.hpp"

#include <optional>

namespace Vy {

namespace detail {

// The settings text of a value: its reflection text and a final line feed, whose
// absence on reading shows a file cut short (a number cut short is still a number).
String8 savedTextOf(RflNode const & tree);
// The reflection text of a settings text: Windows line ends read as line feeds
// (rflTextOfFile), then without its final line feed, if it has one (a file edited by
// hand may not; whatever then parses completely is restored).
String8 savedTextBody(String8 const & fileText);
// The text of a settings text holding one string: everything between the first and
// the last byte, which must both be double quotes. Read whole rather than tokenised,
// so that text such as 42, true or one with quotes or line breaks reads back as written.
String8 savedTextString(String8 const & body);

// The restored text itself, which must be valid UTF-8: the program converts its texts to
// UTF-16 for Windows, and text written by an editor in a legacy code page (a Latin-1 é
// as the single byte 0xE9) would make every later conversion fail. Raises otherwise.
String8 const & savedValidText(String8 const & text);

template<class T>
T savedFromText(String8 const & fileText)
{
    String8 const body = savedTextBody(fileText);
    T val{};
    if constexpr (std::same_as<T, String8>)
        val = savedValidText(savedTextString(body));
    else if constexpr (ByteList<T>)
        val = stringToBytes(savedTextString(body));
    else
        fromRfl(textToRfl(body), val);
    return val;
}

template<class T>
T savedFromBinary(Bytes const & fileBytes)
{
    if constexpr (std::same_as<T, String8>)
        return savedValidText(fromMessage<T>(fileBytes));
    else
        return fromMessage<T>(fileBytes);
}

// Runs 'decode' on the file's content unless the file does not exist. Returns whether
// it succeeded; any failure is reported as one warning naming the file.
bool restoreSettingsFile(String8 const & file, bool binary, std::function<void(Bytes const &)> const & decode);

// Logs one warning naming the file, with the reason of the exception being handled.
// Called only from inside a catch block.
void warnSettingsNotSaved(String8 const & file) noexcept;

// The bytes of the settings file for a value, which must be a T (else DfgBadAnyCast).
template<class T>
Bytes savedBytesOf(std::any const & value, bool binary)
{
    T const & val = dfgCast<T>(&value);
    if (binary)
        return toMessage(val);
    return stringToBytes(savedTextOf(toRfl(val)));
}

// The onDestruct action of a persisted input: writes the file unless it already holds
// the value's bytes. A value of another type, or any failure while writing, leaves the
// file as it was and logs one warning naming it; nothing is raised (the node is being
// destroyed).
void saveSettingsFile(String8 const & file, std::function<Bytes(std::any const &)> const & encode,
                      std::any const & value) noexcept;

}

template<class T>
void IPT<T>::initSaved(T const & defaultVal, String8 const & path, bool binary) const
{
    VY_ASSERT_M(!path.empty(), "settings path is empty");
    node->value = defaultVal;
    node->defaultValue = defaultVal;
    node->markSinksDirty();
    String8 const file = path + (binary ? ".bin" : ".txt");
    std::optional<T> restored;
    // The value is touched only once the whole file has been read and converted.
    detail::restoreSettingsFile(file, binary, [&restored, binary](Bytes const & bytes) {
        if (binary)
            restored = detail::savedFromBinary<T>(bytes);
        else
            restored = detail::savedFromText<T>(bytesToString(bytes));
    });
    if (restored)
        *node->valueForWrite() = std::move(*restored);
    node->savedFile = file;
    node->savedBytes = [binary](std::any const & value) { return detail::savedBytesOf<T>(value, binary); };
    node->onDestruct = [file, encode = node->savedBytes](std::any const & value) {
        detail::saveSettingsFile(file, encode, value);
    };
}

template<class T>
IPT<T> makeSavedIPT(T const & defaultVal, String8 const & path, bool binary)
{
    IPT<T> ret;
    ret.initSaved(defaultVal, path, binary);
    return ret;
}

}

// Compiles both forms of persisted inputs for the value type. The type may contain commas.
#define VY_DFG_SAVED_TYPE(...)                                                                                         \
    template void ::Vy::IPT<__VA_ARGS__>::initSaved(__VA_ARGS__ const &, ::Vy::String8 const &, bool) const;           \
    template ::Vy::IPT<__VA_ARGS__> Vy::makeSavedIPT<__VA_ARGS__>(__VA_ARGS__ const &, ::Vy::String8 const &, bool);

#endif
