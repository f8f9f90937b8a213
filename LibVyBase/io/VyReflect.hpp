// The reflection tree and its text form, the content of every ".txt" settings file.
//
// A value becomes a tree (toRfl) of std::any nodes: numbers as double, bool as bool,
// String8 and byte lists as std::string, lists and fixed arrays as RflArray, records
// (VyRecord) as RflStruct with their member names. The tree is written as indented
// text (rflToText) and read back (textToRfl), then turned into the value (fromRfl).
// Reading is positional: member names in the text are informative only.
#ifndef VY_REFLECT_HPP
#define VY_REFLECT_HPP

#include "core/VyException.hpp"
#include "io/VyFile.hpp"
#include "io/VyRecord.hpp"

#include <any>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace Vy {

// A node holds one of: bool; int32_t, uint32_t or uint64_t; float or double;
// std::string (UTF-8 text); RflStruct; RflArray.
using RflNode = std::any;

struct RflMember
{
    String8 name;
    RflNode value;
};

// Named members in order; names need not be unique.
struct RflStruct
{
    std::vector<RflMember> members;
};

// Elements in order; they may be of different kinds.
struct RflArray
{
    std::vector<RflNode> elems;
};

template<class T>
RflNode toRfl(T const & val)
{
    if constexpr (std::same_as<T, bool>)
        return RflNode(val);
    else if constexpr (Number<T>)
        return RflNode(static_cast<double>(val));
    else if constexpr (std::same_as<T, String8>)
        return RflNode(val.m_str);
    else if constexpr (ByteList<T>)
        return RflNode(std::string(val.begin(), val.end()));
    else if constexpr (List<T> || FixedArray<T>) {
        RflArray arr;
        for (auto const & elem : val)
            arr.elems.push_back(toRfl(elem));
        return RflNode(std::move(arr));
    } else if constexpr (Record<T>) {
        RflStruct rec;
        forEachField<T>([&](auto const & field) {
            rec.members.push_back({String8(field.name), toRfl(field.get(val))});
        });
        return RflNode(std::move(rec));
    } else
        static_assert(alwaysFalse<T>, "this kind of value has no reflection tree");
}

// An integer from a number node: truncated toward zero, then its low bits kept (-1
// gives 4294967295 for 32 bits, 256 gives 0 for 8 bits). A number outside the range
// of 64-bit integers, or not a number, raises a VyException.
uint64_t rflIntegerBits(double num);
// A number node's value as a float; a finite value beyond the float range raises rather
// than being cast (which is undefined).
float rflFloatValue(double num);

// Raises "reflection array of the wrong length" unless an array node read for a fixed
// array has exactly its length (the text comes from outside the program).
void checkRflArrayLength(size_t have, size_t want);

// Fills 'val' from the node. A node of the wrong kind, or a record with too few
// members, raises std::bad_any_cast; an array of the wrong length for a fixed array, a
// VyException (checkRflArrayLength); surplus members are ignored. On failure 'val' may
// be partly written.
template<class T>
void fromRfl(RflNode const & node, T & val)
{
    if constexpr (std::same_as<T, bool>)
        val = std::any_cast<bool const &>(node);
    else if constexpr (std::same_as<T, float>)
        val = rflFloatValue(std::any_cast<double const &>(node));
    else if constexpr (std::floating_point<T>)
        val = static_cast<T>(std::any_cast<double const &>(node));
    else if constexpr (Number<T>)
        val = static_cast<T>(rflIntegerBits(std::any_cast<double const &>(node)));
    else if constexpr (std::same_as<T, String8>)
        val = String8(std::any_cast<std::string const &>(node));
    else if constexpr (ByteList<T>) {
        std::string const & bytes = std::any_cast<std::string const &>(node);
        val.assign(bytes.begin(), bytes.end());
    } else if constexpr (List<T>) {
        static_assert(!std::same_as<T, std::vector<bool>>, "std::vector<bool> has no reflection tree");
        RflArray const & arr = std::any_cast<RflArray const &>(node);
        val.clear();
        val.resize(arr.elems.size());
        for (size_t i = 0; i < arr.elems.size(); ++i)
            fromRfl(arr.elems[i], val[i]);
    } else if constexpr (FixedArray<T>) {
        RflArray const & arr = std::any_cast<RflArray const &>(node);
        checkRflArrayLength(arr.elems.size(), FixedArrayTraits<T>::size);
        for (size_t i = 0; i < arr.elems.size(); ++i)
            fromRfl(arr.elems[i], val[i]);
    } else if constexpr (Record<T>) {
        RflStruct const & rec = std::any_cast<RflStruct const &>(node);
        size_t idx = 0;
        forEachField<T>([&](auto const & field) {
            if (idx >= rec.members.size())
                throw std::bad_any_cast();
            fromRfl(rec.members[idx++].value, field.get(val));
        });
        checkRecord(val);
    } else
        static_assert(alwaysFalse<T>, "this kind of value has no reflection tree");
}

// A text as one quoted token: the text between double quotes, each quote in it doubled.
std::string quoteText(std::string const & text);

// The indented text of a tree (no final newline; a record starts with a newline).
// A node holding nothing is an internal error; a node of a type outside the list
// above is written as "ERROR: Unhandled node type " and the type's name.
String8 rflToText(RflNode const & node);

// The first complete node of the text; what follows it is ignored. Tokens are read
// as "[" arrays, "{" records (name token, value, ... "}"), true, false, numbers (as an
// input stream reads them) or else texts. A double-quoted token (a doubled quote inside
// stands for one quote) is always a text. Empty or blank text, text that ends inside an
// array or record, and text nested deeper than rflMaxDepth raise a VyException.
RflNode textToRfl(String8 const & text);

// The text of a settings text file as the program writes it. A file whose every line
// feed follows a carriage return has Windows line ends (an editor on Windows saved it):
// each carriage return and line feed then reads as a line feed, in texts too. A file
// with any line feed alone is read as it is, so a text holding a carriage return and
// line feed of its own (the program ends its files with a line feed alone) keeps them.
String8 rflTextOfFile(String8 const & fileText);

inline constexpr unsigned rflMaxDepth = 256;

// A settings text file: written only when its text changed; returns whether written.
template<class T>
bool saveRflText(T const & val, String8 const & path)
{
    return saveRawString(rflToText(toRfl(val)), path, true);
}

// Adds the context naming a settings text file to a failure while loading it and rethrows
// it unchanged (its own kind kept). Call it only inside the handler that caught 'exc'.
[[noreturn]] void rethrowRflTextFailure(VyException & exc, String8 const & path);


// Reads a settings text file into 'val'; on any failure 'val' is unchanged and a
// VyException naming the file is raised.
template<class T>
void loadRflText(String8 const & path, T & val)
{
    T loaded = val;
    try {
        fromRfl(textToRfl(rflTextOfFile(loadRawString(path))), loaded);
    }
    catch (VyException & exc) {
        rethrowRflTextFailure(exc, path);
    }
    catch (std::exception const & exc) {
        VyException wrapped("std::exception", exc.what());
        wrapped.addContext("Unable to load settings text file", path);
        throw wrapped;
    }
    val = std::move(loaded);
}

}

#endif
